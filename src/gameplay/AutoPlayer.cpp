#include "gameplay/AutoPlayer.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "gameplay/GameManager.h"
#include "state/Global.h"

void AutoPlayer::StartGesture(Actionhandle handle) {
  using engine::InputEvent;
  const engine::Vector2 p = touchPoint;
  pending_.push_back(InputEvent::TouchDown(0, p));
  if (handle == Actionhandle::Up) pending_.push_back(InputEvent::TouchMove(0, p + engine::Vector2{0.0f, swipeLength}));
  if (handle == Actionhandle::Right)
    pending_.push_back(InputEvent::TouchMove(0, p + engine::Vector2{swipeLength, 0.0f}));
  if (handle == Actionhandle::Left)
    pending_.push_back(InputEvent::TouchMove(0, p - engine::Vector2{swipeLength, 0.0f}));
  if (handle == Actionhandle::Down)
    pending_.push_back(InputEvent::TouchMove(0, p - engine::Vector2{0.0f, swipeLength}));
  pending_.push_back(InputEvent::TouchUp(0, pending_.back().position));
  ++gestures_;
}

void AutoPlayer::StepSpam(float now) {
  if (nextSpam_ < 0.0f) nextSpam_ = now;
  if (now < nextSpam_) return;
  static constexpr Actionhandle kCycle[] = {Actionhandle::Click, Actionhandle::Up, Actionhandle::Right};
  StartGesture(kCycle[spamTurn_ % 3]);
  ++spamTurn_;
  nextSpam_ += spamPeriod;
}

void AutoPlayer::Step() {
  // A gesture in progress: one event per frame, as a finger would make them.
  if (!pending_.empty()) {
    engine::Input::Inject(pending_.front());
    pending_.pop_front();
    return;
  }
  GameManager* game = GameManager::instance;
  if (!game || !game->isPlay || !game->audioSource) return;
  const float now = game->audioSource->time();
  if (style == Style::Spam) {
    StepSpam(now);
    return;
  }
  const auto& schedule = game->nodeActionTimes;
  if (schedule.empty()) lastBeat_ = -1.0f;  // a new game
  // The next figure on the screen not yet pressed for (the schedule is in time order).
  const NodeAction* next = nullptr;
  for (const NodeAction& a : schedule) {
    if (a.nodeActionTime > lastBeat_ + 1e-4f) {
      next = &a;
      break;
    }
  }
  if (!next) return;
  if (target_ < 0.0f) {
    float offset = biasMs / 1000.0f;
    if (style == Style::Jittered) offset += std::normal_distribution<float>(0.0f, jitterMs / 1000.0f)(random_);
    target_ = next->nodeActionTime + offset;
  }
  // An event injected now is read on the frame after the coming one, which
  // the song clock reaches two frames from now: go when that frame is the
  // one nearest the target.
  const float frame = engine::Time::unscaledDeltaTime > 0.0f ? engine::Time::unscaledDeltaTime : 1.0f / 60.0f;
  if (now + frame * 2.5f < target_) return;
  lastBeat_ = next->nodeActionTime;
  target_ = -1.0f;
  StartGesture(next->actionhandle);
}
