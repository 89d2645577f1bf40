/*
 * Times presses against the beats of the schedule and books each judged figure in a tier. Under
 * Precise, touches go through OnPreciseTouch to TouchDown and, for swipe figures, Resolve, which
 * mark a figure Hit or Spoiled; OnHitPerformed later counts the hit with the error stored then.
 * Under Classic, OnClassicArm only leaves a time that the next performed hit uses up. Both paths
 * end in CountHit or CountMiss and share the per-figure states, which Reset must clear before a
 * new game. In Guide mode the arm, performed and missed reports are dropped.
 */
#include "gameplay/HitJudge.h"

#include <cmath>

#include "engine/audio/AudioSource.h"
#include "frontcommon/AudioManager.h"
#include "gameplay/DancerController.h"
#include "gameplay/GameManager.h"
#include "gameplay/HitErrorBar.h"

// The sign is dropped, so early and late presses count alike, and each limit belongs to the better
// tier: 0.08 s early is past 0.050 but within 0.100, so Great.
HitTier TimingWindows::TierOf(float errorSeconds) {
  const float e = std::fabs(errorSeconds);
  if (e <= kPerfect) return HitTier::Perfect;
  if (e <= kGreat) return HitTier::Great;
  if (e <= kGood) return HitTier::Good;
  return HitTier::Wide;
}

ResultType PreciseGrade(int lives, const HitSummary& summary) {
  if (lives <= 0) return ResultType::E;
  const double accuracy = summary.AccuracyPercent();
  if (accuracy >= 95.0 && summary.miss == 0 && summary.stray == 0) return ResultType::S;
  if (accuracy >= 88.0) return ResultType::A;
  if (accuracy >= 78.0) return ResultType::B;
  if (accuracy >= 65.0) return ResultType::C;
  return ResultType::D;
}

// ---------------------------------------------------------------- JudgeBook

void JudgeBook::Reset(RuleSet rules, Difficulty difficulty) {
  summary_ = HitSummary{};
  summary_.rules = rules;
  summary_.difficulty = difficulty;
  states_.clear();
  hitErrors_.clear();
  armTime_.reset();
  pendingFigure_ = -1;
  pendingError_ = 0.0f;
}

JudgeBook::State& JudgeBook::At(int figure) {
  static State scratch;  // figures without an index are counted, not tracked
  if (figure < 0) return scratch = State::Open;
  if (static_cast<size_t>(figure) >= states_.size()) {
    // Both vectors grow together, so an index valid in one is valid in the other. Growth can move
    // the elements, so a reference from an earlier At must not be used after a call that grows
    // them.
    states_.resize(static_cast<size_t>(figure) + 1, State::Open);
    hitErrors_.resize(states_.size(), 0.0f);
  }
  return states_[static_cast<size_t>(figure)];
}

JudgeBook::State JudgeBook::Get(int figure) const {
  if (figure < 0 || static_cast<size_t>(figure) >= states_.size()) return State::Open;
  return states_[static_cast<size_t>(figure)];
}

bool JudgeBook::IsHit(int figure) const { return Get(figure) == State::Hit; }
bool JudgeBook::IsPerformed(int figure) const { return Get(figure) == State::Performed; }

JudgeBook::Press JudgeBook::TouchDown(const std::vector<NodeAction>& schedule, float songTime) {
  int best = -1;
  float bestError = 0.0f;
  for (int i = 0; i < static_cast<int>(schedule.size()); ++i) {
    const float error = songTime - schedule[static_cast<size_t>(i)].nodeActionTime;
    if (error < -TimingWindows::kGood) break;  // the schedule is in time order
    if (error > TimingWindows::kGood || Get(i) != State::Open) continue;
    // A tie keeps the earlier figure because the comparison is strict. With open beats at 10.0 and
    // 10.2, a press at 10.12 is 0.12 late for the first and 0.08 early for the second, so it binds
    // to the second.
    if (best < 0 || std::fabs(error) < std::fabs(bestError)) {
      best = i;
      bestError = error;
    }
  }
  if (best < 0) return {Outcome::Stray, -1, 0.0f};
  if (schedule[static_cast<size_t>(best)].actionhandle == Actionhandle::Click) {
    At(best) = State::Hit;
    hitErrors_[static_cast<size_t>(best)] = bestError;
    return {Outcome::Hit, best, bestError};
  }
  pendingFigure_ = best;
  pendingError_ = bestError;
  return {Outcome::Pending, best, bestError};
}

JudgeBook::Press JudgeBook::Resolve(const std::vector<NodeAction>& schedule, Actionhandle gesture) {
  const int figure = pendingFigure_;
  // The binding is cleared before the checks, so one touch settles at most one figure; a figure
  // performed or missed in the meantime yields outcome None.
  pendingFigure_ = -1;
  if (figure < 0 || static_cast<size_t>(figure) >= schedule.size() || Get(figure) != State::Open) return {};
  if (schedule[static_cast<size_t>(figure)].actionhandle == gesture) {
    At(figure) = State::Hit;
    hitErrors_[static_cast<size_t>(figure)] = pendingError_;
    return {Outcome::Hit, figure, pendingError_};
  }
  // Spoiled shuts the figure to later presses, since TouchDown binds only Open ones. No miss is
  // added here; summary_.miss rises in CountMiss.
  At(figure) = State::Spoiled;
  return {Outcome::Spoiled, figure, pendingError_};
}

JudgeBook::Counted JudgeBook::CountHit(int figure, float beat) {
  Counted counted;
  State& state = At(figure);
  if (summary_.rules == RuleSet::Precise && state == State::Hit) {
    counted.errorMs = hitErrors_[static_cast<size_t>(figure)] * 1000.0f;
  } else if (armTime_) {
    // Positive is late: an arm at 10.08 for a beat at 10.0 gives about 80 ms, a Great.
    counted.errorMs = (*armTime_ - beat) * 1000.0f;
  }
  // One arm times one hit; left set, it would also time the next performed figure.
  armTime_.reset();
  state = State::Performed;
  counted.tier = counted.errorMs ? TimingWindows::TierOf(*counted.errorMs / 1000.0f) : HitTier::Wide;
  switch (counted.tier) {
    case HitTier::Perfect:
      ++summary_.perfect;
      break;
    case HitTier::Great:
      ++summary_.great;
      break;
    case HitTier::Good:
      ++summary_.good;
      break;
    case HitTier::Wide:
      ++summary_.wide;
      break;
  }
  // A tier other than Wide is reached only with a measured error, so errorMs holds a value here;
  // Wide errors stay out of the list.
  if (counted.tier != HitTier::Wide) summary_.errorsMs.push_back(*counted.errorMs);
  return counted;
}

void JudgeBook::CountMiss(int figure) {
  State& state = At(figure);
  if (state == State::Performed || state == State::Missed) return;
  state = State::Missed;
  if (pendingFigure_ == figure) pendingFigure_ = -1;
  ++summary_.miss;
}

// ---------------------------------------------------------------- HitJudge

void HitJudge::Awake() {
  instance = this;
  BeginGame();
}

void HitJudge::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void HitJudge::BeginGame() { book_.Reset(Global::g_Rules, Global::g_Difficulty); }

bool HitJudge::precise() const { return book_.rules() == RuleSet::Precise && Global::gameMode != GameMode::Guide; }

float HitJudge::BeatOf(int figure) const {
  GameManager* game = GameManager::instance;
  if (!game || figure < 0 || static_cast<size_t>(figure) >= game->nodeActionTimes.size()) return 0.0f;
  return game->nodeActionTimes[static_cast<size_t>(figure)].nodeActionTime;
}

void HitJudge::OnClassicArm(float songTime) {
  if (Global::gameMode == GameMode::Guide) return;
  book_.NoteArm(songTime);
}

void HitJudge::OnPreciseTouch(engine::TouchPhase phase, Actionhandle gesture, float songTime,
                              DancerController& dancer) {
  GameManager* game = GameManager::instance;
  if (!game) return;
  const auto& schedule = game->nodeActionTimes;
  switch (phase) {
    case engine::TouchPhase::Began:
      // A finger that never lifted before the next one landed was a tap.
      if (book_.pending()) Apply(book_.Resolve(schedule, Actionhandle::Click), dancer);
      Apply(book_.TouchDown(schedule, songTime), dancer);
      break;
    case engine::TouchPhase::Moved:
      if (book_.pending() && gesture != Actionhandle::Click) Apply(book_.Resolve(schedule, gesture), dancer);
      break;
    case engine::TouchPhase::Ended:
    case engine::TouchPhase::Canceled:
      // Tap figures were hit on landing, so a touch still pending belongs to another gesture, and
      // lifting it as Click spoils the figure.
      if (book_.pending()) Apply(book_.Resolve(schedule, Actionhandle::Click), dancer);
      break;
    case engine::TouchPhase::Stationary:
      break;
  }
}

void HitJudge::Apply(const JudgeBook::Press& press, DancerController& dancer) {
  // Hits and spoiled figures are already marked in the book, so only a stray press has an effect
  // here.
  if (press.outcome != JudgeBook::Outcome::Stray) return;
  // Nothing to press for: under Precise that is a miss like any other.
  book_.CountStray();
  AudioManager::Play(SongEff::Obstacle, 1.0f);
  dancer.CalculationCombo(false);
}

void HitJudge::OnHitPerformed(int figure) {
  if (Global::gameMode == GameMode::Guide) return;
  const JudgeBook::Counted counted = book_.CountHit(figure, BeatOf(figure));
  if (HitErrorBar::instance) HitErrorBar::instance->AddHit(counted.tier, counted.errorMs);
}

void HitJudge::OnFigureMissed(int figure) {
  if (Global::gameMode == GameMode::Guide) return;
  book_.CountMiss(figure);
}
