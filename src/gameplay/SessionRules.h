// SessionRules: the parts of a game's frame step that need no scene - which
// analysis sample becomes the next figure, when the next camera action is
// due, when the song is over and what result it leaves. GameManager keeps
// the state (its cursors and flags) and drives these rules once per frame.
#pragma once
#include <optional>
#include <vector>

#include "analysis/CameraActionData.h"
#include "analysis/SpectralFluxInfo.h"
#include "state/Global.h"

// The beats a camera turn holds back, in song time. A turn is announced
// `advanceTime` before it starts (or as soon as the schedule reaches it) and
// lasts its totalTime; the figure window reaches `advanceTime` ahead, so it
// holds back the beats from the announcement plus the look-ahead to the
// turn's end plus the look-ahead. Reckoned from the schedule alone, so the
// figures of a song are the same whatever the frames' timing, the load of
// the machine or a hitch while the camera turns.
struct TurnHolds {
  struct Span {
    float from, to;  // beats in [from, to) are held back
  };
  std::vector<Span> spans;

  // `actions` ascending by nodeTime, as the schedule runs them.
  static TurnHolds For(const std::vector<CameraAction>& actions, float advanceTime);
  bool Holds(float beat) const;
};

// Figures are laid out ahead of the song: a peak up to `advanceTime` seconds
// ahead becomes a figure when it comes more than `nodePassTime` after the
// previous figure and no camera turn holds it back.
struct FigureWindow {
  float advanceTime = 4.0f;
  float nodePassTime = 0.6f;

  // Moves `cursor` over the samples that are due at song time `now` and
  // returns the index of the one that becomes a figure now, if any (the
  // cursor then stands just after it). A due sample that is refused takes
  // its follower with it: the cursor skips two. `previousFigureTime` is the
  // beat of the last figure laid out; `holds` are the camera turns.
  std::optional<int> Next(const std::vector<SpectralFluxInfo>& samples, int& cursor, float now,
                          float previousFigureTime, const TurnHolds& holds) const;
};

// One frame of the camera schedule (ascending by nodeTime), at most one
// action a frame.
struct CameraScheduleStep {
  bool beginTurn = false;             // a turn is coming within the look-ahead: hold back figures
  const CameraAction* due = nullptr;  // the action to run now; `index` has moved past it
};
CameraScheduleStep StepCameraSchedule(const std::vector<CameraAction>& actions, int& index, float now,
                                      float advanceTime, bool turning);

// The end of a song and what it leaves for the result screen.
struct SongEnd {
  // The song is over once the summed frame time reaches the clip's length.
  static bool Reached(float songPlayTime, float clipLength) { return songPlayTime >= clipLength; }
  // The result of a game that ended; a lost game keeps no lives.
  static ResultParameter Result(int songId, int lives, int comboTotal, int comboCount, int comboMax, bool isDead);
};
