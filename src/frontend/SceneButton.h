// SceneButton: the stand-in menus' buttons (title and main menu until their
// own screens exist). On click it either starts a built-in song, starts the
// tutorial, or opens a scene, through the zoom transition. A title scene
// marks the title entrance when it starts, so later scenes play the
// incoming half of the transition, and starts the ad service.
#pragma once
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace engine {
class Button;
}

class SceneButton : public engine::Behaviour {
public:
  enum class Action { OpenScene = 0, PlaySong = 1, PlayTutorial = 2, StartFromTitle = 3 };

  Action action = Action::OpenScene;
  std::string sceneName;       // OpenScene
  int songId = 1;              // PlaySong
  bool titleEntrance = false;  // the scene is the title: later scenes transition in

  void Awake() override;
  void Start() override;
  void OnClick();

private:
  void PlaySong();
  engine::ObjectRef<engine::Button> button_;
};
