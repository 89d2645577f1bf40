// Small song widgets of the menus and the game scene.
//
// ShowSongName: a name label that scrolls from right to left through its
// own rectangle when the name does not fit (or always, with `mustMove`),
// restarting at the right each time it has left on the left.
// StartButton: hands the decoded song to the game session and hides itself.
// SongItem: a button that plays one song from the resources in the game scene.
#pragma once
#include <memory>
#include <string>

#include "engine/anim/Tween.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {
class AudioClip;
class Button;
class GameObject;
class Text;
}  // namespace engine

class ShowSongName : public engine::Behaviour {
public:
  static constexpr float kSecondsPerUnit = 0.03f;  // scroll time per unit of label width

  engine::ObjectRef<engine::Text> nameText;
  engine::ObjectRef<engine::GameObject> textObj;
  engine::Tween::Handle tweener;
  float parentWidth = 0.0f;
  bool mustMove = false;

  void Awake() override;
  void OnDestroy() override;

  std::string Text() const;
  void SetText(const std::string& text);
  void DoTextMove();
  void DoTextStopMove();
};

class StartButton : public engine::Behaviour {
public:
  void Start() override;
  void OnStarButtonClick();
};

class SongItem : public engine::Behaviour {
public:
  engine::ObjectRef<engine::Button> songItemButton;
  engine::ObjectRef<engine::Text> songNameText;  // "SongText"
  engine::ObjectRef<engine::Text> songResult;    // "TextResult"
  std::shared_ptr<engine::AudioClip> audioClip;
  std::string songPath;  // scene: resource path of the song

  void Awake() override;

  std::string SongName() const;
  void SetSongName(const std::string& name);
  void SelectSongClick();
  // Plays a music file chosen on the device (the file browser's answer).
  engine::Routine LoadMusic(std::string filepath);

private:
  engine::Routine LogLoadProgress(std::shared_ptr<engine::AsyncOperation> async);
};
