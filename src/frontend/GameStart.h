// GameStart: the splash scene's component. It starts the ad service, applies
// the stored language and loads the next scene in the background, letting it
// appear only when the splash has shown for `animationTime` seconds and the
// analytics check has answered (whatever its answer): at least 4.5 s, and
// for as long as the check takes. The next scene is the scene's own setting
// (`nextSceneName`), so a scene can be put between the splash and the title.
// A press (key, click, touch, gamepad button) cuts the animation's wait
// short: the splash then ends as soon as it has shown for `skipMinimum`
// seconds and the check has answered.
#pragma once
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"

class GameStart : public engine::Behaviour {
public:
  std::string nextSceneName = "GameLogoScene";
  static constexpr const char* kUpdateSceneName = "UpdateScene";
  bool isPlayAnimation = false;
  float animationTime = 4.5f;
  // The least a skipped splash shows, so the logo is seen at all.
  float skipMinimum = 1.0f;
  float passTime = 0.0f;
  bool isAnimationEnd = false;
  bool isGoogleEnd = false;
  std::shared_ptr<engine::AsyncOperation> async;

  void Start() override;
  void Update() override;

  engine::Routine DoNextScene();
  // Game time since the splash started (what the log line reports).
  float shownFor() const;
  // Lets the loaded scene appear once both the time and the check are done.
  void CheckSceneAsync();

private:
  float startedAt_ = 0.0f;
  bool skipRequested_ = false;
};
