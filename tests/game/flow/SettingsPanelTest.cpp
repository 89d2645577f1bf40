// The settings panel on the shipped title and game scenes, as a player uses
// it: with the pointer, with the keyboard, from the title and from the pause
// panel; what it changes is heard, seen and kept.
#include <gtest/gtest.h>

#include <fstream>

#include "GameFlowFixture.h"
#include "PlaySteps.h"
#include "SongClockProbe.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSystem.h"
#include "engine/input/Input.h"
#include "engine/input/InputEvent.h"
#include "engine/l10n/Localization.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/KeyboardFocus.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontcommon/AudioManager.h"
#include "frontcommon/SettingsPanel.h"
#include "frontend/CalibrationPanel.h"
#include "gameplay/GamePause.h"
#include "gameplay/HitFeedback.h"
#include "state/GameSettings.h"
#include "state/PlayChoice.h"

using engine::GameObject;
using engine::KeyCode;
using engine::UI;

namespace {

constexpr const char* kPanel = "Canvas/PanelSettings";
constexpr const char* kMusic = "Canvas/PanelSettings/RowMusic/Slider";
constexpr const char* kEffects = "Canvas/PanelSettings/RowEffects/Slider";
constexpr const char* kReduced = "Canvas/PanelSettings/RowReducedFlashing/Toggle";
constexpr const char* kFullscreen = "Canvas/PanelSettings/RowFullscreen/Toggle";
constexpr const char* kShowFps = "Canvas/PanelSettings/RowFullscreen/ToggleFps";
constexpr const char* kPrecise = "Canvas/PanelSettings/RowReducedFlashing/TogglePrecise";
constexpr const char* kOffset = "Canvas/PanelSettings/RowOffset/Value";
constexpr const char* kBack = "Canvas/PanelSettings/ButtonBack";

class SettingsPanelTest : public GameFlowTest {
protected:
  void TearDown() override {
    engine::Localization::SetCurrentLanguage(engine::Localization::kEnglish);
    engine::KeyboardFocus::SetEnabled(true);
    GameFlowTest::TearDown();
  }

  // The title as it is after the first visit: the buttons at once.
  void OpenTitle() {
    Global::isGamePlaying = true;
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GameLogoScene"));
    Play("wait-for Canvas/LogoButtons/ButtonSettings 2\n");
  }

  // A player's steps on the running scenes; fails with the runner's account.
  void Play(const std::string& steps, int maxFrames = 60 * 30) { PlaySteps(steps, maxFrames); }

  // A finger down and up at `t` (0..1) along a slider.
  static void TouchSlider(const char* path, float t) {
    GameObject* go = GameObject::Find(path);
    ASSERT_NE(go, nullptr) << path;
    auto* rect = go->GetComponent<engine::RectTransform>();
    const engine::Rect r = rect->canvasRect();
    const engine::Vector2 p = rect->rootCanvas()->CanvasToScreenPoint({r.x + r.width * t, r.y + r.height * 0.5f});
    engine::Input::Inject(engine::InputEvent::MouseDown(0, p));
    Frames(1);
    engine::Input::Inject(engine::InputEvent::MouseUp(0, p));
    Frames(1);
  }

  static void Key(KeyCode key) {
    engine::Input::Inject(engine::InputEvent::KeyDown(key));
    Frames(1);
    engine::Input::Inject(engine::InputEvent::KeyUp(key));
    Frames(1);
  }

  static std::string Label(const char* path) {
    GameObject* go = GameObject::Find(path);
    auto* text = go ? go->GetComponent<engine::Text>() : nullptr;
    return text ? text->text : "<no label at " + std::string(path) + ">";
  }
  template <class T>
  static T* At(const char* path) {
    GameObject* go = GameObject::Find(path);
    return go ? go->GetComponent<T>() : nullptr;
  }
  static float MixerGain(engine::AudioBus bus) { return engine::AudioSystem::mixer().busGain(bus); }
  static bool PanelShown() { return GameObject::Find(kPanel) != nullptr; }
  static std::string Focused() {
    engine::Selectable* s = engine::KeyboardFocus::focusedControl();
    return s ? s->gameObject()->name + " in " + s->transform()->parent()->gameObject()->name : "nothing";
  }
};

// Title → settings: the music down to 40 %, reduced flashing on, the offset
// nudged to +2 ms, Back. The mixer follows at once; the next start of the
// game finds everything as it was left.
TEST_F(SettingsPanelTest, ChangesFromTheTitleAreHeardAtOnceAndKeptForTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(OpenTitle());
  ASSERT_NE(AudioManager::instance, nullptr);
  const float underMusic = AudioManager::instance->effectsUnderMusic;
  Play(
      "click ButtonSettings\n"
      "wait-for Canvas/PanelSettings 1\n"
      "expect-text Music volume\n"
      "expect-text Reduced flashing\n"
      "expect-text 100%\n"
      "expect-text 0 ms\n");
  TouchSlider(kMusic, 0.4f);
  EXPECT_NEAR(GameSettings::MusicVolume(), 0.4f, 0.01f);
  EXPECT_NEAR(MixerGain(engine::AudioBus::Music), GameSettings::MusicVolume(), 1e-6f) << "heard at once";
  EXPECT_EQ(Label("Canvas/PanelSettings/RowMusic/Value"), "40%");
  TouchSlider(kEffects, 0.0f);
  EXPECT_FLOAT_EQ(GameSettings::EffectsVolume(), 0.0f);
  EXPECT_FLOAT_EQ(MixerGain(engine::AudioBus::Effects), 0.0f);
  TouchSlider(kEffects, 1.0f);
  EXPECT_NEAR(MixerGain(engine::AudioBus::Effects), underMusic, 1e-6f) << "full effects still sit under the music";
  Play("click " + std::string(kReduced) + "\nclick " + kShowFps + "\nclick " + kPrecise +
       "\n"
       "click ButtonMore\nclick ButtonMore\nclick ButtonMore\nclick ButtonLess\n"
       "expect-text +2 ms\n"
       "click ButtonBack\n");
  EXPECT_FALSE(PanelShown());
  EXPECT_TRUE(GameSettings::ReducedFlashing());
  EXPECT_TRUE(GameSettings::ShowFps());
  EXPECT_EQ(PlayChoice::PreferredRules(), RuleSet::Precise) << "the next game is played under Precise";
  EXPECT_EQ(GameSettings::AudioOffsetMs(), 2);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "GameLogoScene") << "Back stays on the title";

  // The next start: the settings file read afresh, the mixer set from it.
  engine::PlayerPrefs::Close();
  engine::AudioSystem::mixer().SetBusGain(engine::AudioBus::Music, 1.0f);
  engine::ResetEngineState();
  RegisterGameComponents();
  engine::PlayerPrefs::Open(dataDir);
  ASSERT_NO_FATAL_FAILURE(OpenTitle());
  EXPECT_NEAR(MixerGain(engine::AudioBus::Music), 0.4f, 0.01f) << "the stored volume applies from the start";
  Play("click ButtonSettings\nwait-for Canvas/PanelSettings 1\nexpect-text 40%\nexpect-text +2 ms\n");
  EXPECT_NEAR(At<engine::Slider>(kMusic)->value(), 0.4f, 0.01f);
  EXPECT_TRUE(At<engine::Toggle>(kReduced)->isOn());
  EXPECT_TRUE(At<engine::Toggle>(kShowFps)->isOn());
  EXPECT_TRUE(At<engine::Toggle>(kPrecise)->isOn());
  EXPECT_FALSE(At<engine::Toggle>(kFullscreen)->isOn());
}

TEST_F(SettingsPanelTest, TheOffsetIsNudgedOneMillisecondAtATimeAndStopsAtItsLimit) {
  ASSERT_NO_FATAL_FAILURE(OpenTitle());
  const int limit = GameSettings::kAudioOffsetLimitMs;
  struct Case {
    int from;
    const char* button;
    int expected;
    const char* shown;
  } cases[] = {
      {0, "ButtonMore", 1, "+1 ms"},
      {0, "ButtonLess", -1, "-1 ms"},
      {1, "ButtonLess", 0, "0 ms"},
      {limit, "ButtonMore", limit, "+300 ms"},
      {-limit, "ButtonLess", -limit, "-300 ms"},
  };
  Play("click ButtonSettings\nwait-for Canvas/PanelSettings 1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.button);
    GameSettings::SetAudioOffsetMs(c.from);
    Play(std::string("click ") + c.button + "\n");
    EXPECT_EQ(GameSettings::AudioOffsetMs(), c.expected);
    EXPECT_EQ(Label(kOffset), c.shown);
  }
}

// A settings file edited by hand (or left by an older version) holds offsets
// beyond what the panel offers: the panel and the song clock read them the
// same way, as the nearest offset the panel could have set.
TEST_F(SettingsPanelTest, AnOutOfRangeStoredOffsetIsTheSameOnTheScreenAndOnTheSongClock) {
  struct Case {
    int stored;
    const char* shown;
    double clockMs;
  };
  for (const Case& c : {Case{1500, "+300 ms", 300.0}, Case{-2500, "-300 ms", -300.0}, Case{120, "+120 ms", 120.0}}) {
    SCOPED_TRACE(c.stored);
    engine::PlayerPrefs::SetInt(GameSettings::kAudioOffsetMs, c.stored);
    songclock::Probe probe;
    if (!probe.Open()) GTEST_SKIP() << "SDL's disk audio driver could not be opened";
    ASSERT_NO_FATAL_FAILURE(OpenTitle());
    Play("click ButtonSettings\nwait-for Canvas/PanelSettings 1\n");
    EXPECT_EQ(Label(kOffset), c.shown);
    EXPECT_DOUBLE_EQ(probe.device->offsetMilliseconds(), c.clockMs) << "what the song clock holds back";
    engine::AudioSystem::Reset();
  }
}

// Switching the language from the settings: the language panel opens over
// the settings, a choice closes it, and every label speaks the new language.
TEST_F(SettingsPanelTest, TheLanguageChosenInTheSettingsChangesTheLabelsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(OpenTitle());
  Play(
      "click ButtonSettings\nwait-for Canvas/PanelSettings 1\n"
      "click Canvas/PanelSettings/RowLanguage/ButtonLanguage\n"
      "wait-for Canvas/PanelSettings/PanelLanguage 1\n"
      "click LangugeItem 40\n"
      "expect-text 音乐音量\n"
      "expect-text 0 毫秒\n"
      "expect-text 简体中文\n");
  EXPECT_EQ(GameObject::Find("Canvas/PanelSettings/PanelLanguage"), nullptr) << "a choice closes the list";
  EXPECT_TRUE(PanelShown()) << "and leaves the settings open";
  EXPECT_EQ(engine::PlayerPrefs::GetInt("Language", 0), 40);
}

// From the pause panel: the game stays paused while the settings are open
// and after they close; Continue then plays on from where it stopped.
TEST_F(SettingsPanelTest, SettingsFromThePausePanelKeepTheGamePaused) {
  MakeSong(1, 30.0f, {});
  LoadGame();
  ASSERT_TRUE(StepUntil([] { return SongTime() >= 1.0f; }, 60 * 5, "a second of song"));
  ASSERT_TRUE(UI::Click(kPause));
  const float pausedAt = SongTime();
  ASSERT_TRUE(UI::Click("Canvas/PanelPause/ButtonSettings"));
  ASSERT_TRUE(PanelShown());
  Frames(60);
  EXPECT_FALSE(Game()->isPlay);
  EXPECT_FLOAT_EQ(SongTime(), pausedAt);
  TouchSlider(kMusic, 0.5f);
  EXPECT_NEAR(MixerGain(engine::AudioBus::Music), 0.5f, 0.01f) << "the mixer follows during a game too";
  ASSERT_TRUE(UI::Click(kReduced));
  EXPECT_TRUE(GameSettings::ReducedFlashing());
  ASSERT_TRUE(UI::Click(kBack));
  EXPECT_FALSE(PanelShown());
  EXPECT_TRUE(GamePause::instance->gameObject()->activeSelf()) << "back on the pause panel";
  Frames(60);
  EXPECT_FALSE(Game()->isPlay);
  EXPECT_FLOAT_EQ(SongTime(), pausedAt);
  ASSERT_TRUE(UI::Click(kContinue));
  ASSERT_TRUE(PlayGoesOnAfterTheCountIn(pausedAt));
  Frames(60);
  EXPECT_NEAR(SongTime(), pausedAt + 1.0f, 0.05f);
  // The game plays on with the calmer marks the player just chose.
  ASSERT_NE(HitFeedback::instance, nullptr);
  HitFeedback::instance->ShowJudgement(true);
  auto* mark = HitFeedback::instance->hitMark->GetComponentInChildren<engine::Image>();
  ASSERT_NE(mark, nullptr);
  EXPECT_LT(mark->color.a, 0.6f) << "a hit mark at reduced strength";
}

// The keyboard alone, in a game: Escape pauses, the focus reaches the
// settings button, Return opens the panel, the arrows set the music, Return
// flips reduced flashing; Escape closes the settings (not the pause panel),
// a second Escape continues.
TEST_F(SettingsPanelTest, ThePanelWorksFromTheKeyboardOverThePausePanel) {
  MakeSong(1, 30.0f, {});
  LoadGame();
  ASSERT_TRUE(StepUntil([] { return SongTime() >= 1.0f; }, 60 * 5, "a second of song"));
  Key(KeyCode::Escape);
  ASSERT_TRUE(GamePause::instance->gameObject()->activeSelf());
  Key(KeyCode::Tab);
  Key(KeyCode::Tab);
  Key(KeyCode::Tab);
  ASSERT_EQ(Focused(), "ButtonSettings in PanelPause");
  Key(KeyCode::Return);
  ASSERT_TRUE(PanelShown());
  Key(KeyCode::Tab);
  ASSERT_EQ(Focused(), "Slider in RowMusic");
  Key(KeyCode::LeftArrow);
  Key(KeyCode::LeftArrow);
  EXPECT_NEAR(GameSettings::MusicVolume(), 0.9f, 1e-4f);
  EXPECT_NEAR(MixerGain(engine::AudioBus::Music), 0.9f, 1e-4f);
  EXPECT_EQ(Label("Canvas/PanelSettings/RowMusic/Value"), "90%");
  Key(KeyCode::DownArrow);
  Key(KeyCode::DownArrow);
  Key(KeyCode::DownArrow);
  ASSERT_EQ(Focused(), "ToggleFps in RowFullscreen") << "the frame-rate switch beside Full screen";
  Key(KeyCode::DownArrow);
  ASSERT_EQ(Focused(), "Toggle in RowReducedFlashing");
  Key(KeyCode::Return);
  EXPECT_TRUE(GameSettings::ReducedFlashing());
  Key(KeyCode::DownArrow);
  ASSERT_EQ(Focused(), "TogglePrecise in RowReducedFlashing") << "the rules switch beside it";
  Key(KeyCode::DownArrow);
  ASSERT_EQ(Focused(), "ButtonLanguage in RowLanguage");
  Key(KeyCode::DownArrow);
  ASSERT_EQ(Focused(), "ButtonLess in RowOffset");
  Key(KeyCode::RightArrow);
  Key(KeyCode::Return);
  Key(KeyCode::Return);
  EXPECT_EQ(GameSettings::AudioOffsetMs(), 2) << "the focus stays on + for the next press";

  Key(KeyCode::Escape);
  EXPECT_FALSE(PanelShown()) << "Escape closes the settings";
  EXPECT_TRUE(GamePause::instance->gameObject()->activeSelf()) << "and only them";
  EXPECT_FALSE(Game()->isPlay);
  Key(KeyCode::Escape);
  EXPECT_TRUE(StepUntil([] { return Game()->isPlay; }, 60 * 4, "play after the count-in"))
      << "the next Escape is Continue";
}

// On the title the open panel takes the keys: Return and Escape act on the
// settings, never on the title's buttons beneath.
TEST_F(SettingsPanelTest, OnTheTitleTheOpenPanelTakesReturnAndEscape) {
  engine::PlayerPrefs::SetInt("GuidePlay", 1);
  ASSERT_NO_FATAL_FAILURE(OpenTitle());
  Play("click ButtonSettings\nwait-for Canvas/PanelSettings 1\n");
  log.Clear();
  Key(KeyCode::Return);
  EXPECT_EQ(Focused(), "Slider in RowMusic") << "the first Return shows where the focus starts";
  Key(KeyCode::Return);
  Key(KeyCode::Tab);
  Key(KeyCode::Tab);
  Key(KeyCode::Return);
  EXPECT_TRUE(GameSettings::Fullscreen()) << "headless, the wish is kept";
  Key(KeyCode::Escape);
  EXPECT_FALSE(PanelShown());
  Frames(30);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "GameLogoScene");
  EXPECT_FALSE(log.Contains("---OnStartButtonClick---"));
  EXPECT_FALSE(log.Contains("---OnHowToPlayButtonClick---"));
  EXPECT_FALSE(log.Contains("---OnLanguageButtonClick---"));
  // Closed, the title's own buttons have the keys again.
  Key(KeyCode::Tab);
  EXPECT_EQ(Focused(), "ButtonStart in LogoButtons");
}

// The calibration screen, when the game has one, opens over the settings and
// takes the pointer; the offset it stores is shown when it has gone. Without
// one the button is not offered and one warning says so.
TEST_F(SettingsPanelTest, CalibrateOpensTheCalibrationScreenOverThePanelWhenThereIsOne) {
  namespace fs = std::filesystem;
  const std::string shipped = SettingsPanel::calibrationTemplate;
  const auto roots = engine::Resources::roots();
  const fs::path root = dataDir / "resources";
  fs::create_directories(root / "Test");
  std::ofstream(root / "Test" / "Calibration.prefab.json") << R"({ "name": "PanelCalibration",
    "components": [ { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
                    { "type": "Image" } ] })";
  engine::Resources::AddRoot(root);

  SettingsPanel::calibrationTemplate = "Test/NoCalibration";
  ASSERT_NO_FATAL_FAILURE(OpenTitle());
  Play("click ButtonSettings\nwait-for Canvas/PanelSettings 1\nclick ButtonBack\nclick ButtonSettings\n");
  EXPECT_EQ(GameObject::Find("Canvas/PanelSettings/RowOffset/ButtonCalibrate"), nullptr) << "not offered";
  EXPECT_EQ(log.Count("SettingsPanel: no calibration screen \"Test/NoCalibration\"; the Calibrate button is hidden"),
            1u);
  for (const engine::LogEntry& e : log.Entries()) EXPECT_NE(e.level, engine::LogLevel::Error) << e.text;
  Play("click ButtonBack\n");

  SettingsPanel::calibrationTemplate = "Test/Calibration";
  Play("click ButtonSettings\nwait-for Canvas/PanelSettings/RowOffset/ButtonCalibrate 1\nclick ButtonCalibrate\n");
  GameObject* screen = GameObject::Find("Canvas/PanelSettings/PanelCalibration");
  ASSERT_NE(screen, nullptr);
  auto* back = At<engine::Button>(kBack);
  const engine::Vector2 backAt = back->GetComponent<engine::RectTransform>()->canvasRect().center();
  EXPECT_NE(UI::Raycast(backAt).selectable, back) << "the screen lies over the settings";
  // The screen stores what the player tapped, then goes away.
  GameSettings::SetAudioOffsetMs(37);
  screen->SetActive(false);
  Frames(1);
  EXPECT_EQ(Label(kOffset), "+37 ms");
  Play("click ButtonCalibrate\n");
  EXPECT_NE(GameObject::Find("Canvas/PanelSettings/PanelCalibration"), nullptr) << "a second calibration";

  SettingsPanel::calibrationTemplate = shipped;
  engine::Resources::SetRoots(roots);
}

// The shipped calibration screen from the pause panel's settings: it opens
// over everything, Escape leaves it alone (the settings stay open beneath),
// and what it saved shows on the settings at once.
TEST_F(SettingsPanelTest, TheShippedCalibrationScreenOpensFromThePauseSettingsAndItsOffsetShows) {
  auto calibration = [] {
    for (GameObject* go : engine::World::Get().AllGameObjects())
      if (auto* c = go->GetComponent<CalibrationPanel>(); c && !go->destroyPending()) return c;
    return static_cast<CalibrationPanel*>(nullptr);
  };
  MakeSong(1, 30.0f, {});
  LoadGame();
  ASSERT_TRUE(StepUntil([] { return SongTime() >= 1.0f; }, 60 * 5, "a second of song"));
  ASSERT_TRUE(UI::Click(kPause));
  ASSERT_TRUE(UI::Click("Canvas/PanelPause/ButtonSettings"));
  ASSERT_TRUE(UI::Click("Canvas/PanelSettings/RowOffset/ButtonCalibrate"));
  Frames(2);
  CalibrationPanel* screen = calibration();
  ASSERT_NE(screen, nullptr);
  auto* back = At<engine::Button>(kBack);
  const engine::Vector2 backAt = back->GetComponent<engine::RectTransform>()->canvasRect().center();
  EXPECT_NE(UI::Raycast(backAt).selectable, back) << "the screen lies over the settings";
  screen->StartTrack();
  Frames(2);
  Key(KeyCode::Escape);
  Frames(1);
  EXPECT_EQ(calibration(), nullptr) << "Escape during the track ends the calibration";
  EXPECT_TRUE(PanelShown()) << "and only the calibration";
  EXPECT_FALSE(Game()->isPlay);

  ASSERT_TRUE(UI::Click("Canvas/PanelSettings/RowOffset/ButtonCalibrate"));
  Frames(1);
  ASSERT_NE(calibration(), nullptr);
  GameSettings::SetAudioOffsetMs(-12);  // what a saved proposal leaves
  calibration()->Cancel();
  Frames(2);
  EXPECT_EQ(Label(kOffset), "-12 ms");
  EXPECT_TRUE(GamePause::instance->gameObject()->activeSelf());
}

}  // namespace
