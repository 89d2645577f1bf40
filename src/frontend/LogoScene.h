// LogoScene: the title scene's component. When created it finds the title's
// button group ("LogoButtons": "ButtonStart", "ButtonHowToPlay",
// "ButtonLanguage", "ButtonSettings"), the language panel ("PanelLanguage")
// and the settings panel ("PanelSettings") among its children and runs the start-up loader chain (catalogue, then
// first-run files) before the scene's first frame. On the first visit of the process the dancer walks in, dances, and
// slides off while the buttons rise in (DoLogoSceneMove), and an interstitial starts loading; later visits show the
// buttons at once. Any key, click, touch or gamepad button skips the entrance to its end (the buttons up, the dancer
// sliding off). Quit
// ("ButtonQuit", and Escape, which presses it) asks first and then ends the
// game as closing the window does.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {
class Button;
class GameObject;
}  // namespace engine

class Loader;
class SettingsPanel;

class LogoScene : public engine::Behaviour {
public:
  static inline LogoScene* instance = nullptr;
  // The entrance, in world positions and seconds.
  static constexpr engine::Vector3 kWalkStart{-10.0f, -3.33f, 0.0f};
  static constexpr engine::Vector3 kWalkEnd{0.0f, -3.33f, 0.0f};
  static constexpr engine::Vector3 kSlideEnd{4.5f, -3.33f, 0.0f};
  static constexpr float kWalkTime = 2.0f;
  static constexpr float kDanceTime = 8.0f;
  static constexpr float kSlideTime = 1.0f;

  engine::ObjectRef<engine::Button> startButton, languageButton, howToPlayButton, settingsButton;
  engine::ObjectRef<engine::Button> quitButton;
  engine::ObjectRef<engine::GameObject> dancer;  // scene
  engine::ObjectRef<engine::GameObject> logoButtons;
  engine::ObjectRef<engine::GameObject> languagePanel;
  engine::ObjectRef<SettingsPanel> settingsPanel;

  // Built once per process, on first use.
  static Loader& DBDatasLoader();
  static Loader& CopyFileLoader();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void StartLoader();
  static void LoadDatas();
  engine::Routine DoLogoSceneMove();

  void OnStartButtonClick();
  void OnHowToPlayButtonClick();
  void OnLanguageButtonClick();
  void OnSettingsButtonClick();
  // Asks "Quit Kuvo?"; its OK ends the game.
  void OnQuitButtonClick();

private:
  bool entering_ = false;      // the entrance's walk and dance are running
  bool skipEntrance_ = false;  // a press asked to go to its end
};
