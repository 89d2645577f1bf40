/*
 * Scales a cover in front of the camera in step with a scene change. ShowOutScene starts the load
 * and holds it back, and DoTransition releases it once the cover has grown; ShowInScene runs the
 * same routine with the scales swapped and no load. GoToScene is the static way in for callers
 * that do not know whether a manager exists.
 */
#include "frontcommon/TransitionManager.h"

#include <fmt/format.h>

#include "engine/assets/Prefab.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SurvivingInstance.h"
#include "engine/core/Time.h"
#include "frontcommon/AudioManager.h"
#include "state/NotificationCenter.h"

void TransitionManager::Awake() {
  duplicate_ = !engine::ClaimSurvivingInstance(instance, this, gameObject()->transform()->root()->gameObject());
}

void TransitionManager::OnDestroy() {
  // A duplicate that goes away must not clear the pointer to the surviving manager.
  if (instance == this) instance = nullptr;
}

engine::Transform* TransitionManager::MainCameraTransform() {
  engine::GameObject* cam = engine::GameObject::FindWithTag("MainCamera");
  return cam ? cam->transform() : nullptr;
}

void TransitionManager::GoToScene(const std::string& nextSceneName) {
  if (instance) {
    instance->ShowOutScene(MainCameraTransform(), nextSceneName);
    return;
  }
  engine::Log::Warning(
      fmt::format("TransitionManager: none in this scene; loading \"{}\" without transition", nextSceneName));
  engine::SceneManager::LoadScene(nextSceneName);
}

void TransitionManager::ShowOutScene(engine::Transform* parent, const std::string& nextSceneName) {
  std::shared_ptr<engine::AsyncOperation> load = engine::SceneManager::LoadSceneAsync(nextSceneName);
  // Set right after the start, or the load could finish and switch scenes under a half-grown
  // cover.
  load->allowSceneActivation = false;
  AudioManager::Play(SongEff::Whoosh, 1.0f);
  StartCoroutine(DoTransition(false, parent, load));
}

void TransitionManager::ShowInScene(engine::Transform* parent) { StartCoroutine(DoTransition(true, parent, nullptr)); }

engine::Routine TransitionManager::DoTransition(bool isIn, engine::Transform* parent,
                                                std::shared_ptr<engine::AsyncOperation> async) {
  // Held through the whole routine, so the incoming half shows the same canvas it hid. The
  // outgoing half leaves its canvas hidden.
  engine::ObjectRef<engine::GameObject> canvas(engine::GameObject::Find("Canvas"));
  if (canvas) canvas->SetActive(false);
  if (isIn) NotificationCenter::GetInstance().SendNotification(kInSceneNotification, std::any(this));

  const engine::Vector3 start = isIn ? kInStart : kOutStart;
  const engine::Vector3 target = isIn ? kInTarget : kOutTarget;
  engine::ObjectRef<engine::GameObject> cover;
  if (transtionPre) {
    cover = engine::ObjectRef<engine::GameObject>(engine::Instantiate(transtionPre, parent));
  } else {
    engine::Log::Warning("TransitionManager: no cover template; the transition runs without a cover");
  }
  // Set before the first wait, so no frame shows the cover at the template's own size.
  if (cover) cover->transform()->localScale = start;

  float elapsed = 0.0f;
  // Timing starts a frame later, so the frame that began the transition does not count towards it.
  co_await engine::NextFrame{};
  while (elapsed < kDuration) {
    elapsed += engine::Time::unscaledDeltaTime;
    // With frames of 0.125 s the outgoing scale is (0.5, 0.5, 0.25) after the first step and (2,
    // 2, 1) after the fourth.
    if (cover) cover->transform()->localScale = engine::Vector3::Lerp(start, target, elapsed / kDuration);
    co_await engine::NextFrame{};
  }
  // One frame after the cover reached its full size.
  if (isIn) {
    if (canvas) canvas->SetActive(true);
    if (cover) engine::Object::Destroy(cover.get());
  } else if (async) {
    // Without this the load would stay held back.
    async->allowSceneActivation = true;
  }
  co_await engine::NextFrame{};
}
