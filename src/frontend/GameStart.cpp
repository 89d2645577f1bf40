#include "frontend/GameStart.h"

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "frontend/LanguageScrollView.h"
#include "hotupdate/UpdateCheck.h"
#include "services/ADSDKManager.h"
#include "services/AnalyticsSDKManager.h"

float GameStart::shownFor() const { return engine::Time::time - startedAt_; }

void GameStart::Start() {
  // From the start of this frame: its time is already counted in Time::time.
  startedAt_ = engine::Time::time - engine::Time::deltaTime;
  ADSDKManager::instance().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
  ApplyStoredLanguage();
  StartCoroutine(DoNextScene());
}

void GameStart::Update() {
  if (!isPlayAnimation) return;
  passTime += engine::Time::deltaTime;
  if (!skipRequested_ && engine::Input::anyPress()) {
    skipRequested_ = true;
    engine::Log::Info(fmt::format("GameStart: splash skip asked at {:.2f} s", shownFor()));
  }
  if (passTime > animationTime || (skipRequested_ && passTime >= skipMinimum)) {
    isPlayAnimation = false;
    isAnimationEnd = true;
    CheckSceneAsync();
  }
}

engine::Routine GameStart::DoNextScene() {
  // With a resource server configured, the update screen comes between the
  // splash and the next scene (it continues to the same scene).
  if (UpdateCheck::HasUpdateServer() && engine::SceneManager::Exists(kUpdateSceneName))
    nextSceneName = kUpdateSceneName;
  if (!engine::SceneManager::Exists(nextSceneName)) {
    // Nothing to wait for: say so instead of showing the splash for ever unexplained.
    engine::Log::Error(fmt::format("GameStart: there is no scene \"{}\" to open after the splash", nextSceneName));
    co_return;
  }
  async = engine::SceneManager::LoadSceneAsync(nextSceneName);
  async->allowSceneActivation = false;
  isPlayAnimation = true;
  AnalyticsSDKManager& analytics = AnalyticsSDKManager::instance();
  analytics.CheckGooglePlayVersion();
  while (true) {
    co_await engine::EndOfFrame{};
    if (analytics.checkFinish.load(std::memory_order_acquire)) {
      isGoogleEnd = true;
      CheckSceneAsync();
      co_return;
    }
  }
}

void GameStart::CheckSceneAsync() {
  if (!isAnimationEnd || !isGoogleEnd || !async || async->allowSceneActivation) return;
  engine::Log::Info(fmt::format("GameStart: {} opens after {:.2f} s of splash", nextSceneName, shownFor()));
  async->allowSceneActivation = true;
}
