// CountIn: the 3-2-1 before play goes on after a pause (Continue, a revive's
// OK, or Continue once the window has its focus back). The song is rewound
// so that it leads into the moment play stopped: the player hears a bar of
// it while "3", "2", "1" show (each with a click, each logged "count-in N")
// on the song's own beats, and the game, frozen all along, goes on exactly
// where it stopped, so no figure is lost or sprung on the player.
//
// A component of the game scene's "Canvas/CountIn", which stays active (its
// routine runs there); its child "Text" shows the count and is hidden from
// the moment it exists. The session driver begins it and cancels it (a
// pause during the count).
#pragma once
#include <array>
#include <functional>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {
class AudioSource;
class Text;
}  // namespace engine

class CountIn : public engine::Behaviour {
public:
  static inline CountIn* instance = nullptr;
  static constexpr int kCounts = 3;

  // Where the song restarts and where "3", "2", "1" fall, in song seconds,
  // for play to go on at `resumeAt`. The counts sit on the song's beat grid
  // (`beatSeconds` apart through `firstBeat`): "1" on the last beat at least
  // half a beat before `resumeAt`; the song restarts one beat before "3".
  // The whole count is thus 3.5 to 4.5 beats long. `start` may be
  // below 0 near the song's start (silence until the song's own start).
  struct Plan {
    float start = 0.0f;
    std::array<float, kCounts> counts{};
  };
  static Plan MakePlan(float resumeAt, float beatSeconds, float firstBeat);

  // Starts the count on `song` (paused at `resumeAt`); `done` runs when play
  // may go on, the song then standing at `resumeAt`.
  void Begin(engine::AudioSource* song, float resumeAt, float beatSeconds, float firstBeat, std::function<void()> done);
  // Stops a running count; the song is paused at the moment play stopped.
  void Cancel();
  bool running() const { return running_; }

  void Awake() override;
  void OnDestroy() override;

private:
  engine::Routine Run(Plan plan, float resumeAt);
  void Show(int count);

  engine::ObjectRef<engine::Text> label_;
  engine::ObjectRef<engine::AudioSource> song_;
  std::function<void()> done_;
  engine::RoutineHandle routine_;
  float resumeAt_ = 0.0f;
  bool running_ = false;
};
