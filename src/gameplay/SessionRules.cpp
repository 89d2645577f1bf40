/*
 * Decides, from plain data and the song time, which samples become figures and when camera actions
 * run. TurnHolds::For turns the camera schedule into blocked spans, which FigureWindow::Next
 * consults for each peak. The caller owns the cursor and the index, and both only move forward.
 */
#include "gameplay/SessionRules.h"

#include <algorithm>

std::optional<int> FigureWindow::Next(const std::vector<SpectralFluxInfo>& samples, int& cursor, float now,
                                      float previousFigureTime, const TurnHolds& holds) const {
  const int count = static_cast<int>(samples.size());
  while (cursor < count) {
    const int p = cursor;
    const SpectralFluxInfo& s = samples[static_cast<size_t>(p)];
    // Stops at the first sample not yet due, which relies on samples ascending in time.
    if (!(s.time < now + advanceTime)) break;
    if (s.isPeak && s.time - previousFigureTime > nodePassTime && !holds.Holds(s.time)) {
      cursor = p + 1;
      return p;
    }
    // May step past the end; the loop condition copes with that.
    cursor = p + 2;
  }
  return std::nullopt;
}

TurnHolds TurnHolds::For(const std::vector<CameraAction>& actions, float advanceTime) {
  TurnHolds holds;
  float reached = -1e30f;   // the schedule stands at an action once the one before it ran
  float turnEnds = -1e30f;  // a turn under way announces no other
  for (const CameraAction& c : actions) {
    if (c.actionEnum == CameraActionEnum::Round) {
      // With a look-ahead of 4, a turn at 10 lasting 2 is announced at 6 and holds beats from 10
      // up to 16. Another turn at 11 could only be announced at 12, after its own start, so it
      // adds no span.
      const float announced = std::max({c.nodeTime - advanceTime, reached, turnEnds});
      const float ends = c.nodeTime + c.totalTime;
      if (announced < c.nodeTime) {
        // Announced on the first frame, it also holds what that frame reaches.
        const float from = announced <= 0.0f ? -1e30f : announced + advanceTime;
        holds.spans.push_back({from, ends + advanceTime});
        turnEnds = ends;
      }
    }
    reached = std::max(reached, c.nodeTime);
  }
  return holds;
}

bool TurnHolds::Holds(float beat) const {
  for (const Span& s : spans)
    if (beat >= s.from && beat < s.to) return true;
  return false;
}

// An upcoming turn is reported every frame until the caller passes `turning`. An action falls due
// strictly after its time, and overdue ones run one per call. `due` points into `actions`, so the
// vector must stay unchanged while it is used.
CameraScheduleStep StepCameraSchedule(const std::vector<CameraAction>& actions, int& index, float now,
                                      float advanceTime, bool turning) {
  CameraScheduleStep step;
  if (index < 0 || index >= static_cast<int>(actions.size())) return step;
  const CameraAction& c = actions[static_cast<size_t>(index)];
  if (c.actionEnum == CameraActionEnum::Round && !turning && c.nodeTime > now && c.nodeTime - now < advanceTime)
    step.beginTurn = true;
  if (now > c.nodeTime) {
    step.due = &c;
    ++index;
  }
  return step;
}

ResultParameter SongEnd::Result(int songId, int lives, int comboTotal, int comboCount, int comboMax, bool isDead) {
  ResultParameter result;
  result.playerLives = isDead ? 0 : lives;
  result.comboTotal = comboTotal;
  result.comboCount = comboCount;
  result.comboMax = comboMax;
  result.songId = songId;
  return result;
}
