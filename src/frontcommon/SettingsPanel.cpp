/*
 * Connects the controls of the settings page to the stored settings. Awake wires each control to
 * its handler, enabling the panel copies the stored values into the controls, and a handler stores
 * the new value before anything that depends on it is updated. Every control is optional, so a
 * template may leave some out. The language and calibration pages are laid over the panel through
 * OpenOverlay, which keeps at most one of each in a slot.
 */
#include "frontcommon/SettingsPanel.h"

#include <cmath>
#include <set>

#include <fmt/format.h>

#include "engine/assets/Prefab.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/l10n/Localization.h"
#include "engine/render/Screen.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontcommon/AudioManager.h"
#include "state/GameSettings.h"
#include "state/PlayChoice.h"

using engine::Log;

namespace {

// Rounds to the nearest whole per cent: 0.756 shows as 76%, not 75%.
std::string Percent(float volume) { return fmt::format("{}%", static_cast<int>(std::lround(volume * 100.0f))); }

// With a window the switch shows what the window is (--windowed may have
// overridden the stored wish for this run); without one, the stored wish.
bool ShownFullscreen() {
  return engine::Screen::fullScreenHost ? engine::Screen::fullScreen : GameSettings::Fullscreen();
}

void SetText(engine::Text* text, const std::string& value) {
  // Writes only a changed text, because Update comes here through ShowOffset every frame.
  if (text && text->text != value) text->text = value;
}

}  // namespace

bool SettingsPanel::CalibrationAvailable() {
  // Remembers the names already warned about, since this is asked at each enabling and each press
  // of the button. It goes by name, so a changed calibrationTemplate that is not found gets its
  // own warning.
  static std::set<std::string> warned;
  const bool found = engine::Resources::FindFile(calibrationTemplate, {".prefab.json"}).has_value();
  if (!found && warned.insert(calibrationTemplate).second)
    Log::Warning(fmt::format("SettingsPanel: no calibration screen \"{}\"; the Calibrate button is hidden",
                             calibrationTemplate));
  return found;
}

void SettingsPanel::Awake() {
  // Wired here rather than in OnEnable, which runs at every showing and would add the listeners
  // again. They hold a bare this, so the controls must not fire once the panel is gone.
  if (musicSlider) musicSlider->onValueChanged.AddListener([this](float v) { OnMusicVolumeChanged(v); });
  if (effectsSlider) effectsSlider->onValueChanged.AddListener([this](float v) { OnEffectsVolumeChanged(v); });
  if (fullscreenToggle) fullscreenToggle->onValueChanged.AddListener([this](bool on) { OnFullscreenChanged(on); });
  if (reducedFlashingToggle)
    reducedFlashingToggle->onValueChanged.AddListener([this](bool on) { OnReducedFlashingChanged(on); });
  if (showFpsToggle) showFpsToggle->onValueChanged.AddListener([this](bool on) { OnShowFpsChanged(on); });
  if (preciseToggle) preciseToggle->onValueChanged.AddListener([this](bool on) { OnPreciseChanged(on); });
  if (languageButton) languageButton->onClick.AddListener([this] { OnLanguageButtonClick(); });
  if (offsetDownButton) offsetDownButton->onClick.AddListener([this] { NudgeOffset(-1); });
  if (offsetUpButton) offsetUpButton->onClick.AddListener([this] { NudgeOffset(1); });
  if (calibrateButton) calibrateButton->onClick.AddListener([this] { OnCalibrateButtonClick(); });
  if (closeButton) closeButton->onClick.AddListener([this] { Close(); });
}

void SettingsPanel::OnEnable() {
  if (calibrateButton) calibrateButton->gameObject()->SetActive(CalibrationAvailable());
  Refresh();
}

// The calibration screen and F11 change these while the panel is up.
void SettingsPanel::Update() {
  ShowOffset(GameSettings::AudioOffsetMs());
  if (fullscreenToggle && ShownFullscreen() != fullscreenToggle->isOn())
    fullscreenToggle->SetIsOnWithoutNotify(ShownFullscreen());
}

void SettingsPanel::Open() {
  gameObject()->SetActive(true);
  // As the last sibling the panel lies over the others on its level.
  transform()->SetAsLastSibling();
}

void SettingsPanel::Close() {
  // A panel that is already hidden returns here, so onClosed runs once for each closing.
  if (!gameObject()->activeSelf()) return;
  gameObject()->SetActive(false);
  if (onClosed) onClosed();
}

// Sets the controls through the WithoutNotify calls. The notifying setters would run the handlers,
// which store the value just read and play a click.
void SettingsPanel::Refresh() {
  const float music = GameSettings::MusicVolume(), effects = GameSettings::EffectsVolume();
  if (musicSlider) musicSlider->SetValueWithoutNotify(music);
  if (effectsSlider) effectsSlider->SetValueWithoutNotify(effects);
  SetText(musicValue.get(), Percent(music));
  SetText(effectsValue.get(), Percent(effects));
  if (fullscreenToggle) fullscreenToggle->SetIsOnWithoutNotify(ShownFullscreen());
  if (reducedFlashingToggle) reducedFlashingToggle->SetIsOnWithoutNotify(GameSettings::ReducedFlashing());
  if (showFpsToggle) showFpsToggle->SetIsOnWithoutNotify(GameSettings::ShowFps());
  if (preciseToggle) preciseToggle->SetIsOnWithoutNotify(PlayChoice::PreferredRules() == RuleSet::Precise);
  ShowOffset(GameSettings::AudioOffsetMs());
}

void SettingsPanel::ShowOffset(int ms) {
  if (!offsetValue) return;
  std::string text = engine::Localization::Get("Settings/OffsetValue", "{0} ms");
  // The format always writes a sign: 12 gives "+12 ms", -5 gives "-5 ms" and 0 gives "+0 ms" at
  // first. A translation without {0} is shown as it is.
  if (const size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, fmt::format("{:+}", ms));
  // Turns "+0 ms" into "0 ms"; the plus is looked for at the start of the text.
  if (ms == 0 && text.starts_with("+")) text.erase(0, 1);
  SetText(offsetValue.get(), text);
}

void SettingsPanel::OnMusicVolumeChanged(float value) {
  GameSettings::SetMusicVolume(value);
  // Read back from the settings rather than taken from value, so the label shows what was kept.
  SetText(musicValue.get(), Percent(GameSettings::MusicVolume()));
  // ApplyVolumes is handed no level, so the new one has to be stored before this call.
  if (AudioManager::instance) AudioManager::instance->ApplyVolumes();
}

void SettingsPanel::OnEffectsVolumeChanged(float value) {
  GameSettings::SetEffectsVolume(value);
  SetText(effectsValue.get(), Percent(GameSettings::EffectsVolume()));
  if (AudioManager::instance) AudioManager::instance->ApplyVolumes();
  // A click at the new level, so the player hears what was set; a drag
  // gives one now and then, not one per move.
  if (engine::Time::unscaledTime - lastEffectsSample_ >= kEffectsSampleGap) {
    // With a gap of 0.15 s, changes at 1.00, 1.05 and 1.16 s give clicks at 1.00 and 1.16. The
    // starting value of -1 lets the first change sound even at time 0, and unscaled time keeps
    // this working in a paused game.
    lastEffectsSample_ = engine::Time::unscaledTime;
    AudioManager::Play(SongEff::CommonButton);
  }
}

void SettingsPanel::OnFullscreenChanged(bool on) {
  AudioManager::Play(SongEff::CommonButton);
  engine::Screen::SetFullScreen(on);
  // The window may refuse; what it became is what is kept and shown.
  GameSettings::SetFullscreen(engine::Screen::fullScreen);
  // Puts the switch back after a refusal without a second pass through this handler.
  if (fullscreenToggle) fullscreenToggle->SetIsOnWithoutNotify(engine::Screen::fullScreen);
}

void SettingsPanel::OnReducedFlashingChanged(bool on) {
  AudioManager::Play(SongEff::CommonButton);
  GameSettings::SetReducedFlashing(on);
}

void SettingsPanel::OnShowFpsChanged(bool on) {
  AudioManager::Play(SongEff::CommonButton);
  GameSettings::SetShowFps(on);
}

// The choice is the song pages' Rules button's: a game under way keeps the
// rules it started with, the next one takes the new choice.
void SettingsPanel::OnPreciseChanged(bool on) {
  AudioManager::Play(SongEff::CommonButton);
  PlayChoice::SetPreferredRules(on ? RuleSet::Precise : RuleSet::Classic);
}

void SettingsPanel::NudgeOffset(int ms) {
  // Works from the stored offset and reads it back afterwards, so the label follows the settings
  // even if they keep another value than the one asked for.
  GameSettings::SetAudioOffsetMs(GameSettings::AudioOffsetMs() + ms);
  ShowOffset(GameSettings::AudioOffsetMs());
}

// Not fresh: a language page left from an earlier press is shown again.
void SettingsPanel::OnLanguageButtonClick() { OpenOverlay(kLanguageTemplate, languagePanel_, false); }

void SettingsPanel::OnCalibrateButtonClick() {
  if (!CalibrationAvailable()) return;
  // Each calibration starts afresh: a screen left from the last one goes.
  OpenOverlay(calibrationTemplate, calibrationPanel_, true);
}

// Shows the template's instance on top of the panel and returns it, or null when none could be
// made. An overlay still in the slot is used again unless fresh is set, which replaces it.
engine::GameObject* SettingsPanel::OpenOverlay(const std::string& path, engine::ObjectRef<engine::GameObject>& slot,
                                               bool fresh) {
  if (slot && fresh) {
    engine::Object::Destroy(slot.get());
    // The empty slot makes the branch below build a new overlay.
    slot.reset();
  }
  if (!slot) {
    auto prefab = engine::Prefab::Load(path);
    engine::GameObject* go = prefab ? engine::Instantiate(prefab, transform()) : nullptr;
    if (!go) return nullptr;  // the loader said why
    go->name = prefab->rootName();
    slot = engine::ObjectRef<engine::GameObject>(go);
  }
  // Needed for a reused overlay too, which may be hidden or lie under siblings added since.
  slot->SetActive(true);
  slot->transform()->SetAsLastSibling();
  return slot.get();
}
