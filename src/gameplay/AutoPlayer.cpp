#include "gameplay/AutoPlayer.h"

#include "engine/audio/AudioSource.h"
#include "engine/input/Input.h"
#include "gameplay/DancerController.h"
#include "gameplay/GameManager.h"
#include "gameplay/GraphicManager.h"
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

void AutoPlayer::Step() {
  // A gesture in progress: one event per frame, as a finger would make them.
  if (!pending_.empty()) {
    engine::Input::Inject(pending_.front());
    pending_.pop_front();
    return;
  }
  GameManager* game = GameManager::instance;
  DancerController* dancer = DancerController::instance;
  if (!game || !dancer || !game->isPlay || !game->audioSource) return;

  if (currentAction_ >= 0 && dancer->toDoAction) {
    handledActions_.insert(currentAction_);
    currentAction_ = -1;
  }
  // The figure whose window the dancer is in: the dancer has passed the
  // start of its action zone (so the zone has been entered and wants its
  // gesture) and not yet its miss trigger. Positions, not times: the zone
  // is entered on a physics step, which a frame may not have.
  const float x = dancer->transform()->position().x;
  const float v = Global::g_XMoveVelocity;
  const auto& schedule = game->nodeActionTimes;
  for (int i = 0; i < static_cast<int>(schedule.size()); ++i) {
    if (handledActions_.count(i)) continue;
    const NodeAction& a = schedule[static_cast<size_t>(i)];
    const FigureLayout f = FigureLayout::For(a.nodeActionTime, v, 0.0f);
    const float opens = f.checkPositonX - f.sizeX * 0.5f + 1e-3f;
    if (x < opens) break;
    if (x > f.missX) {
      handledActions_.insert(i);  // gone by; nothing left to do for it
      continue;
    }
    if (dancer->isCanDoAction && !dancer->isDoAction && !dancer->toDoAction &&
        dancer->obstacleHandle == a.actionhandle) {
      currentAction_ = i;
      StartGesture(a.actionhandle);
    }
    break;
  }
}
