/*
 * Decides, without touching the scene, what a frame brings: the next figure, a camera step or the
 * final result. The caller owns the cursors, which move through references, so each call goes on
 * where the last one stopped.
 */
#include "gameplay/SessionRules.h"

std::optional<int> FigureWindow::Next(const std::vector<SpectralFluxInfo>& samples, int& cursor, float now,
                                      float previousFigureTime, bool turning) const {
  const int count = static_cast<int>(samples.size());
  while (cursor < count) {
    const int p = cursor;
    const SpectralFluxInfo& s = samples[static_cast<size_t>(p)];
    if (!(s.time < now + advanceTime)) break;
    // With now at 10, samples before 14 are due; a peak at 13.5 after a figure at 13 is refused,
    // as 0.5 is not above 0.6. A turn drops due peaks rather than delaying them.
    if (s.isPeak && !turning && s.time - previousFigureTime > nodePassTime) {
      cursor = p + 1;
      return p;
    }
    cursor = p + 2;
  }
  return std::nullopt;
}

CameraScheduleStep StepCameraSchedule(const std::vector<CameraAction>& actions, int& index, float now,
                                      float advanceTime, bool turning) {
  CameraScheduleStep step;
  if (index < 0 || index >= static_cast<int>(actions.size())) return step;
  const CameraAction& c = actions[static_cast<size_t>(index)];
  // For a Round at 20 and a look-ahead of 4, beginTurn needs now strictly between 16 and 20, while
  // due needs now past 20.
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
