/*
 * Keeps the count of lives in step with their icons and plays a short effect for each one lost.
 * DecreaseLives takes a life, hides its icon and starts a coroutine for the effect, then asks
 * GameManager for the revive panel at zero.
 */
#include "gameplay/PlayerLive.h"

#include "engine/assets/Prefab.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "gameplay/GameManager.h"
#include "state/Global.h"

void PlayerLive::Awake() { instance = this; }

void PlayerLive::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void PlayerLive::Init() {
  totalLive = kLives;
  for (auto& icon : lives)
    if (icon) icon->SetActive(true);
}

void PlayerLive::DecreaseLives() {
  if (totalLive > 0) {
    totalLive -= 1;
    // The count is already lowered, so it indexes the icon just lost: 7 becomes 6 and hides
    // lives[6]. Short lists and empty entries are skipped.
    if (totalLive < static_cast<int>(lives.size()) && lives[totalLive]) {
      engine::GameObject* icon = lives[totalLive].get();
      icon->SetActive(false);
      StartCoroutine(DoLiveRemoveEff(engine::ObjectRef<engine::Transform>(icon->transform())));
    }
  }
  if (totalLive == 0) {
    engine::Log::Info("玩家死亡，游戏结束");
    if (Global::gameMode != GameMode::Guide && GameManager::instance) GameManager::instance->ShowRevivePanel();
  }
}

// The copies hang under the icon's grandparent, apart from the hidden icon. Over about a second
// the moving copy shifts by -3 in x and -10 in y, scaled by frame time.
engine::Routine PlayerLive::DoLiveRemoveEff(engine::ObjectRef<engine::Transform> liveTransform) {
  if (!liveTransform) co_return;
  engine::Transform* parent = liveTransform->parent();
  engine::Transform* grandparent = parent ? parent->parent() : nullptr;
  const engine::Vector3 at = liveTransform->position();
  engine::ObjectRef<engine::GameObject> removeCopy;
  engine::ObjectRef<engine::GameObject> moveCopy;
  if (liveRemoveEff)
    removeCopy = engine::ObjectRef<engine::GameObject>(
        engine::Instantiate(liveRemoveEff, at, engine::Quaternion::identity(), grandparent));
  if (liveMoveEff)
    moveCopy = engine::ObjectRef<engine::GameObject>(
        engine::Instantiate(liveMoveEff, at, engine::Quaternion::identity(), grandparent));
  co_await engine::NextFrame{};
  float passed = 0.0f;
  while (passed < 1.0f) {
    const float dt = engine::Time::deltaTime;
    passed += dt;
    if (moveCopy) moveCopy->transform()->Translate(engine::Vector3{-3.0f * dt, -10.0f * dt, 0.0f}, true);
    co_await engine::NextFrame{};
  }
  if (removeCopy) engine::Object::Destroy(removeCopy.get());
  if (moveCopy) engine::Object::Destroy(moveCopy.get());
}
