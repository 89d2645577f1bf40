/*
 * Runs the title screen: loads the data, plays the dancer's entrance and sends the player on to a
 * scene or a panel. Awake connects the buttons and runs the loader chain, then Start begins the
 * entrance or shows the buttons at once. Update and the entrance routine talk through two flags:
 * `entering_` says a press may skip, `skipEntrance_` says one came. The loaders and
 * `Global::isGamePlaying` outlive the scene object, so they carry over to later visits.
 */
#include "frontend/LogoScene.h"

#include <algorithm>

#include <fmt/format.h>

#include "data/CatalogueLoader.h"
#include "data/DataFolders.h"
#include "data/FileManager.h"
#include "engine/anim/Animator.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/l10n/Localization.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Selectable.h"
#include "frontcommon/SettingsPanel.h"
#include "frontcommon/Tip.h"
#include "frontcommon/TransitionManager.h"
#include "frontend/Loader.h"
#include "services/ADSDKManager.h"
#include "state/Global.h"

using engine::Log;

Loader& LogoScene::DBDatasLoader() {
  static Loader loader("DBDatasLoader");
  return loader;
}

Loader& LogoScene::CopyFileLoader() {
  static Loader loader("CopyFileLoader");
  return loader;
}

namespace {
// The chain's steps, wired once: the catalogue first, the first-run copy after it.
void WireLoaders() {
  // The callbacks sit on process-wide loaders and capture nothing, so they hold no pointer to a
  // LogoScene that has since been destroyed.
  static bool wired = false;
  if (wired) return;
  wired = true;
  Loader& db = LogoScene::DBDatasLoader();
  Loader& copy = LogoScene::CopyFileLoader();
  // Success() is called inside OnStart, so the chain runs nested: LoadDatas, db.Success,
  // copy.Start, FirstOpenApp, copy.Success. Both steps are over when StartLoader returns to Awake.
  db.OnStart = [](Loader& l) {
    LogoScene::LoadDatas();
    l.Success();
  };
  db.OnSuccess = [](Loader&) { LogoScene::CopyFileLoader().Start(); };
  copy.OnStart = [](Loader& l) {
    FileManager::FirstOpenApp();
    l.Success();
  };
}

// Gives null, with a warning, when the group, the child or its Button is absent. Callers test the
// result, so the other buttons still work.
engine::Button* FindButton(engine::GameObject* group, const char* name) {
  engine::Transform* t = group ? group->transform()->Find(name) : nullptr;
  auto* button = t ? t->gameObject()->GetComponent<engine::Button>() : nullptr;
  if (!button) Log::Warning(fmt::format("LogoScene: no button \"LogoButtons/{}\"", name));
  return button;
}
}  // namespace

void LogoScene::Awake() {
  instance = this;
  engine::Transform* group = transform()->Find("LogoButtons");
  engine::Transform* panel = transform()->Find("PanelLanguage");
  logoButtons = engine::ObjectRef<engine::GameObject>(group ? group->gameObject() : nullptr);
  languagePanel = engine::ObjectRef<engine::GameObject>(panel ? panel->gameObject() : nullptr);
  if (!logoButtons) Log::Warning("LogoScene: no child \"LogoButtons\"");
  startButton = engine::ObjectRef<engine::Button>(FindButton(logoButtons.get(), "ButtonStart"));
  languageButton = engine::ObjectRef<engine::Button>(FindButton(logoButtons.get(), "ButtonLanguage"));
  howToPlayButton = engine::ObjectRef<engine::Button>(FindButton(logoButtons.get(), "ButtonHowToPlay"));
  if (startButton) startButton->onClick.AddListener([this] { OnStartButtonClick(); });
  if (languageButton) languageButton->onClick.AddListener([this] { OnLanguageButtonClick(); });
  if (howToPlayButton) howToPlayButton->onClick.AddListener([this] { OnHowToPlayButtonClick(); });
  settingsButton = engine::ObjectRef<engine::Button>(FindButton(logoButtons.get(), "ButtonSettings"));
  if (settingsButton) settingsButton->onClick.AddListener([this] { OnSettingsButtonClick(); });
  quitButton = engine::ObjectRef<engine::Button>(FindButton(logoButtons.get(), "ButtonQuit"));
  if (quitButton) quitButton->onClick.AddListener([this] { OnQuitButtonClick(); });
  if (engine::Transform* t = transform()->Find("PanelSettings"))
    settingsPanel = engine::ObjectRef<SettingsPanel>(t->gameObject()->GetComponent<SettingsPanel>());
  if (!settingsPanel) Log::Warning("LogoScene: no settings panel \"PanelSettings\"");
  StartLoader();
}

void LogoScene::OnDestroy() {
  // A newer title may have registered before this one is destroyed; its pointer must survive.
  if (instance == this) instance = nullptr;
}

// Runs at each title Awake. The wiring happens once, but the steps themselves run again, so both
// have to bear being repeated.
void LogoScene::StartLoader() {
  WireLoaders();
  DBDatasLoader().Start();
}

void LogoScene::LoadDatas() {
  CatalogueLoader::LoadDatas();
  // Set before the catalogue step reports success, so the path is in place when the copy step
  // starts.
  Global::g_ApplicationpPersistentDataPath = DataFolders::Current().persistentDataPath.string();
}

void LogoScene::Start() {
  if (!Global::isGamePlaying) {
    // Set before the routine starts, so a return to the title skips the entrance even if the first
    // one was cut short.
    Global::isGamePlaying = true;
    if (dancer) dancer->SetActive(true);
    StartCoroutine(DoLogoSceneMove());
    CheckADModel insert;
    insert.adType = ADType::Insert;
    ADSDKManager::instance().ExcuteFun(ExcuteADType::CHECKAD, insert);
  } else {
    if (logoButtons) logoButtons->SetActive(true);
    if (dancer) dancer->SetActive(false);
  }
}

engine::Routine LogoScene::DoLogoSceneMove() {
  engine::Vector3 from = kWalkStart, to = kWalkEnd;
  // The reference is tested again after each wait, since the dancer may be destroyed while the
  // routine is suspended.
  engine::ObjectRef<engine::GameObject> who = dancer;
  if (who) who->transform()->SetPosition(from);
  float time = 0.0f;
  entering_ = true;
  // The walk fills the first 2 of these 8 seconds: at 1 s the dancer is at x = -5, halfway from
  // -10 to 0. After that the loop just counts out the dance.
  while (time < kDanceTime) {
    co_await engine::NextFrame{};
    time += engine::Time::deltaTime;
    if (skipEntrance_) {
      Log::Info(fmt::format("title: entrance skipped at {:.2f} s", time));
      break;
    }
    if (time < kWalkTime && who) who->transform()->SetPosition(engine::Vector3::Lerp(from, to, time / kWalkTime));
  }
  entering_ = false;
  // The last walking frame falls short of kWalkTime, and a skip can come anywhere on the way, so
  // the end point is set outright.
  if (who) who->transform()->SetPosition(to);
  if (logoButtons) {
    logoButtons->SetActive(true);
    // Skipped, the buttons are in place at once: the press was for them.
    if (auto* animator = logoButtons->GetComponent<engine::Animator>())
      animator->Play("UI_DownToUpOut", -1, skipEntrance_ ? 1.0f : 0.0f);
  }
  from = to;
  to = kSlideEnd;
  time = 0.0f;
  if (who)
    if (auto* animator = who->GetComponent<engine::Animator>()) animator->Play("Sliping");
  while (time < kSlideTime) {
    co_await engine::NextFrame{};
    time += engine::Time::deltaTime;
    // The last frame can overstep the second, say 1.02 s; the clamp ends the slide exactly at x =
    // 4.5.
    if (who) who->transform()->SetPosition(engine::Vector3::Lerp(from, to, std::min(1.0f, time / kSlideTime)));
  }
}

void LogoScene::Update() {
  // The entrance is a welcome, not a wait: any press goes to its end, where
  // the buttons are. The press itself presses nothing (they are not up yet).
  if (entering_ && engine::Input::anyPress()) skipEntrance_ = true;
}

void LogoScene::OnQuitButtonClick() {
  Log::Info("---OnQuitButtonClick---");
  Tip tip;
  tip.Content = engine::Localization::Get("Title/QuitAsk", "Quit Kuvo?");
  tip.Mode = 2;
  // The host's shutdown saves the settings and closes the databases, as
  // closing the window does.
  tip.OnOKClick = [] { engine::Application::Quit(); };
  tip.Show();
}

void LogoScene::OnStartButtonClick() {
  Log::Info("---OnStartButtonClick---");
  // While "GuidePlay" is unset or 0, the start button leads to the guide instead of the menu.
  if (engine::PlayerPrefs::GetInt("GuidePlay", 0) == 0) {
    OnHowToPlayButtonClick();
    return;
  }
  if (TransitionManager::instance) {
    TransitionManager::instance->ShowOutScene(TransitionManager::MainCameraTransform(), "MainScene");
  } else {
    engine::SceneManager::LoadScene("MainScene");
  }
}

void LogoScene::OnHowToPlayButtonClick() {
  Log::Info("---OnHowToPlayButtonClick---");
  // Set before the load, so the mode is already Guide when the game scene comes up.
  Global::gameMode = GameMode::Guide;
  engine::SceneManager::LoadScene("GameScene");
}

void LogoScene::OnLanguageButtonClick() {
  Log::Info("---OnLanguageButtonClick---");
  if (languagePanel) languagePanel->SetActive(true);
}

void LogoScene::OnSettingsButtonClick() {
  Log::Info("---OnSettingsButtonClick---");
  if (settingsPanel) settingsPanel->Open();
}
