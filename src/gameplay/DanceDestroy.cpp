#include "gameplay/DanceDestroy.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

void DanceDestroy::DoDestroy(float delayTime, std::function<void()> endAciton) {
  if (endAciton) _endAciton = std::move(endAciton);
  _time = 0.0f;
  _delayTime = delayTime;
  toDoDestroy = true;
}

void DanceDestroy::Update() {
  if (!toDoDestroy) return;
  // Unscaled: a model swap finishes even while the game is paused.
  _time += engine::Time::unscaledDeltaTime;
  if (_time <= _delayTime) return;
  toDoDestroy = false;
  if (_endAciton) _endAciton();
  engine::Object::Destroy(gameObject());
}
