// HitJudge: the timing of every hit. Each press is timed against its
// figure's beat on the song clock (the audio source's time, which already
// has the player's audio offset taken off, so it is the sample being heard)
// and sorted into a tier. Under Classic the track's triggers still decide
// hit or miss by position and the tier only reports; under Precise this
// component decides: a press hits only inside a tier window, a wrong
// gesture spoils its figure, a press with nothing in reach is a miss.
//
// Lifecycle: the session driver adds it to its own object and calls
// BeginGame whenever a game starts; the dancer hands it the touches (Precise)
// or its arms (Classic); the triggers report performed and missed figures by
// their index in the driver's schedule. Summary() goes with the result.
#pragma once
#include <optional>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/input/Input.h"
#include "gameplay/NodeAction.h"
#include "state/Global.h"

class DancerController;

enum class HitTier { Perfect, Great, Good, Wide };

// Half-widths of the tier windows, in seconds either side of the beat.
struct TimingWindows {
  static constexpr float kPerfect = 0.050f;
  static constexpr float kGreat = 0.100f;
  static constexpr float kGood = 0.150f;
  // The tier of a press `errorSeconds` off its beat; Wide outside Good.
  static HitTier TierOf(float errorSeconds);
};

// Precise: a lost game is E; otherwise the accuracy decides, S only
// without a single miss or stray press.
ResultType PreciseGrade(int lives, const HitSummary& summary);

// The per-game book of judgements, without a scene: what the component
// does, on plain values, so the rules can be tested on a schedule alone.
class JudgeBook {
public:
  void Reset(RuleSet rules, Difficulty difficulty);
  RuleSet rules() const { return summary_.rules; }

  // Classic: the dancer was armed at `songTime`; the next performed hit is
  // timed by this press.
  void NoteArm(float songTime) { armTime_ = songTime; }

  // Precise. What a press did.
  enum class Outcome { Stray, Hit, Pending, Spoiled, None };
  struct Press {
    Outcome outcome = Outcome::None;
    int figure = -1;
    float errorSeconds = 0.0f;
  };
  // A finger lands at `songTime`: it binds to the nearest open figure within
  // the Good window (else it is a stray miss); a tap figure is hit at once,
  // a swipe figure waits for the gesture to be read.
  Press TouchDown(const std::vector<NodeAction>& schedule, float songTime);
  // The bound touch turned out to be `gesture` (a swipe direction once it has
  // travelled far enough, Click when it ended without travelling).
  Press Resolve(const std::vector<NodeAction>& schedule, Actionhandle gesture);
  bool pending() const { return pendingFigure_ >= 0; }

  bool IsHit(int figure) const;        // Precise: a press hit it
  bool IsPerformed(int figure) const;  // its hit has been played and counted
  // The figure's hit was played: counted in its tier (the HitTier returned,
  // with the error in ms when it was timed).
  struct Counted {
    HitTier tier = HitTier::Wide;
    std::optional<float> errorMs;
  };
  Counted CountHit(int figure, float beat);
  void CountMiss(int figure);
  void CountStray() { ++summary_.stray; }

  const HitSummary& summary() const { return summary_; }

private:
  enum class State : unsigned char { Open, Hit, Spoiled, Performed, Missed };
  State& At(int figure);
  State Get(int figure) const;

  HitSummary summary_;
  std::vector<State> states_;
  std::vector<float> hitErrors_;  // Precise: the error of each hit figure, seconds
  std::optional<float> armTime_;
  int pendingFigure_ = -1;
  float pendingError_ = 0.0f;
};

class HitJudge : public engine::Behaviour {
public:
  static inline HitJudge* instance = nullptr;

  void Awake() override;
  void OnDestroy() override;

  // A game starts with the chart and the rules in Global.
  void BeginGame();
  bool precise() const;

  // From the dancer's gesture reader.
  void OnClassicArm(float songTime);
  // One frame of the first touch under Precise: its phase this frame and the
  // gesture it reads as so far.
  void OnPreciseTouch(engine::TouchPhase phase, Actionhandle gesture, float songTime, DancerController& dancer);

  // From the triggers, with the figure's index in the driver's schedule.
  void OnHitPerformed(int figure);
  void OnFigureMissed(int figure);
  bool IsHit(int figure) const { return book_.IsHit(figure); }
  bool IsPerformed(int figure) const { return book_.IsPerformed(figure); }

  HitSummary Summary() const { return book_.summary(); }
  const JudgeBook& book() const { return book_; }

private:
  void Apply(const JudgeBook::Press& press, DancerController& dancer);
  float BeatOf(int figure) const;
  JudgeBook book_;
};
