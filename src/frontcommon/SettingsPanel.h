// SettingsPanel: the player's settings, one row each: music and effects
// volume (sliders), full screen and reduced flashing (switches), the
// language (opens the language panel, "UI/PanelLanguage"), and the audio
// offset (shown in ms, nudged by 1 ms, with a button that opens the
// calibration screen, "UI/PanelCalibration", when the game has one). Every
// change is stored in the settings at once and takes hold at once: the
// mixer's gains, the window, the effects and the labels follow.
//
// The panel is the template "UI/PanelSettings"; the title and the pause panel
// each hold one, hidden, and show it with Open(). Back (or Escape, through
// the keyboard focus) hides it again and calls `onClosed`. While it shows it
// covers what lies under it, so neither clicks nor keys reach that screen.
#pragma once
#include <functional>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace engine {
class Button;
class GameObject;
class Slider;
class Text;
class Toggle;
}  // namespace engine

class SettingsPanel : public engine::Behaviour {
public:
  static constexpr const char* kLanguageTemplate = "UI/PanelLanguage";
  // The calibration screen's template (a setting only so that tests can
  // name one that is there, or one that is not).
  static inline std::string calibrationTemplate = "UI/PanelCalibration";

  // Template: the rows' controls and labels.
  engine::ObjectRef<engine::Slider> musicSlider, effectsSlider;
  engine::ObjectRef<engine::Text> musicValue, effectsValue;
  engine::ObjectRef<engine::Toggle> fullscreenToggle, reducedFlashingToggle;
  engine::ObjectRef<engine::Toggle> showFpsToggle;  // the frame-rate counter
  engine::ObjectRef<engine::Toggle> preciseToggle;  // the rule set new games are played under
  engine::ObjectRef<engine::Button> languageButton;
  engine::ObjectRef<engine::Button> offsetDownButton, offsetUpButton, calibrateButton;
  engine::ObjectRef<engine::Text> offsetValue;
  engine::ObjectRef<engine::Button> closeButton;

  // Called after the panel hid itself.
  std::function<void()> onClosed;

  void Awake() override;
  void OnEnable() override;
  void Update() override;

  void Open();
  void Close();
  // Shows the stored settings.
  void Refresh();

  void OnMusicVolumeChanged(float value);
  void OnEffectsVolumeChanged(float value);
  void OnFullscreenChanged(bool on);
  void OnReducedFlashingChanged(bool on);
  void OnShowFpsChanged(bool on);
  void OnPreciseChanged(bool on);
  void OnLanguageButtonClick();
  void NudgeOffset(int ms);
  void OnCalibrateButtonClick();

  // The overlays the panel opened, or null.
  engine::GameObject* languagePanel() const { return languagePanel_.get(); }
  engine::GameObject* calibrationPanel() const { return calibrationPanel_.get(); }

  // Whether the game has a calibration screen; the first time it has none,
  // a warning says so.
  static bool CalibrationAvailable();

private:
  // The template, instantiated over the panel.
  engine::GameObject* OpenOverlay(const std::string& path, engine::ObjectRef<engine::GameObject>& slot, bool fresh);
  void ShowOffset(int ms);

  engine::ObjectRef<engine::GameObject> languagePanel_, calibrationPanel_;
  static constexpr float kEffectsSampleGap = 0.15f;  // seconds between sample clicks
  float lastEffectsSample_ = -1.0f;
};
