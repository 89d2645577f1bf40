/*
 * Runs the game's life from the first scene to quitting, and hands engine events on to Lua. A
 * starting sceneMono enters the game object, whose first entry either begins the update check or
 * starts the scripts at once. scriptLoader then verifies and opens the script bundle, builds the
 * Lua environment and runs its main module, after which the game object fetches the global
 * functions that its frame, pause, message and quit methods call. Update results travel back
 * through the game object to sceneMono, which shows the offer and progress and finally releases
 * the preloaded next scene. Callbacks belong to one environment, so they are dropped before it is
 * replaced.
 */
#include "hotupdate/game.h"

#include <chrono>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Application.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/files/AtomicFile.h"
#include "engine/input/Input.h"
#include "engine/platform/PluginBridge.h"
#include "engine/render/Screen.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontcommon/Tip.h"
#include "hotupdate/ScriptHandles.h"
#include "hotupdate/UpdateCheck.h"
#include "resources/ResourceManager.h"

using engine::Log;
using engine::script::LuaEnv;

// ---- game ----

namespace {
std::unique_ptr<game>& Current() {
  static std::unique_ptr<game> current;
  return current;
}
}  // namespace

game& game::_instance() {
  std::unique_ptr<game>& current = Current();
  if (!current) current = std::make_unique<game>();
  return *current;
}

// The casts keep this from being an integer division: 1920 by 1080 gives about 1.78, not 1.
game::game() : SCENE_SCALE(static_cast<float>(engine::Screen::width) / static_cast<float>(engine::Screen::height)) {}

void game::ResetForTests() {
  scriptLoader::exit();
  Current() = std::make_unique<game>();
}

// An emptied callback is simply skipped, because the methods that call one test it first. Run this
// before scriptLoader::exit(), since these functions live in the Lua environment that exit()
// destroys.
void game::ClearCallbacks() {
  for (Callback* c : {&lGameInit, &lGameEnterScene, &lGameUpdate, &lGameLateUpdate, &lGameFixedUpdate, &lGameExit,
                      &lGamePause, &lGameMsg})
    c->reset();
}

void game::enterScene(const std::string& sceneName, engine::Transform* rootTrans, sceneMono* scene) {
  _sceneName = sceneName;
  _rootTrans = engine::ObjectRef<engine::Transform>(rootTrans);
  _sceneMono = engine::ObjectRef<sceneMono>(scene);
  clearRes();
  // True means this was the first entry, and init() has already begun the update check or started
  // the scripts. Later entries only announce the scene to a living environment, or start one if
  // there is none.
  if (init()) return;
  if (scriptLoader::_scriptEnv) {
    if (lGameEnterScene) (*lGameEnterScene)();
  } else {
    scriptGameStart(true, nullptr);
  }
}

bool game::init() {
  // Makes the setup run once per session; onAppQuit() and QuitApp() clear the flag, so the next
  // scene entry sets up again.
  if (_isInitFlag) return false;
  _isInitFlag = true;
  _isPhoneDevice = true;
  _isAndroid = true;
  _isEditor = false;
  DEBUG_FLAG = true;
  if (!_resourceManager) _resourceManager = ResourceManager::_instance();
  // A downloaded script set that broke the script runtime is put aside, so
  // this run goes on without it and the next start does not fail the same
  // way (a later update that delivers new scripts brings them back).
  engine::script::LuaEnv::onPanic = [] {
    const auto folder = engine::Application::persistentDataPath();
    std::error_code ec;
    // The error_code form keeps a failed rename from throwing out of the panic handler; the
    // failure is added to the log line instead.
    std::filesystem::rename(folder / UpdateCheck::SCRIPT_BUNDLE,
                            folder / (std::string(UpdateCheck::SCRIPT_BUNDLE) + ".disabled"), ec);
    Log::Error(std::string("脚本包 script.data 使脚本环境无法继续，已停用，使用内置脚本") +
               (ec ? " (it could not be set aside: " + ec.message() + ")" : ""));
    // The broken environment goes once the entry that broke it is over.
    const int generation = scriptLoader::generation;
    engine::PluginBridge::PostToMainThread([generation] {
      // Both exit() and addLoader() raise the generation, so a reload in the meantime, say from 4
      // to 6, makes this task leave the new environment alone. It also does nothing if the
      // environment is gone or not broken.
      if (scriptLoader::generation != generation || !scriptLoader::_scriptEnv || !scriptLoader::_scriptEnv->broken())
        return;
      _instance().ClearCallbacks();
      scriptLoader::exit();
    });
  };
  if (_resourceManager) {
    Log::Info("_resourceManager");
    _resourceManager->loadManifest();
  }
  // With the check switched on, the scripts are not started here; SendNoUpdate() does that, so
  // they come from the bundle that is current after the check.
  if (NEED_CHECK_UPDATE) {
    Log::Info("NEED_CHECK_UPDATE UpdateCheck._instance.init()");
    UpdateCheck::_instance()->init();
  } else {
    scriptGameStart(true, nullptr);
  }
  return true;
}

// Old callbacks go first because initAsync() tears down the previous environment. The lambda runs
// before initAsync() returns. If no environment could be created the callbacks stay empty, yet
// `call` is still run.
void game::scriptGameStart(bool needEnterScene, std::function<void()> call) {
  ClearCallbacks();
  scriptLoader::initAsync([this, needEnterScene, call] {
    LuaEnv* env = scriptLoader::_scriptEnv.get();
    if (env) {
      // These lookups come after the main module has run, as that is what defines the globals.
      // Some Lua names differ from the members: the pause callback is OnAppPause and the message
      // callback is gameCsMsg.
      lGameInit = env->GetGlobalFunction("gameInit");
      lGameEnterScene = env->GetGlobalFunction("gameEnterScene");
      lGameUpdate = env->GetGlobalFunction("gameUpdate");
      lGameLateUpdate = env->GetGlobalFunction("gameLateUpdate");
      lGameFixedUpdate = env->GetGlobalFunction("gameFixedUpdate");
      lGamePause = env->GetGlobalFunction("OnAppPause");
      lGameExit = env->GetGlobalFunction("gameExit");
      lGameMsg = env->GetGlobalFunction("gameCsMsg");
    }
    if (lGameInit) (*lGameInit)();
    if (needEnterScene && lGameEnterScene) (*lGameEnterScene)();
    if (call) call();
  });
}

void game::frameUpdate() {
  // The environment ticks before gameUpdate, so the script's frame function runs after whatever
  // the tick does.
  scriptLoader::update();
  if (lGameUpdate) (*lGameUpdate)();
}

void game::lateFrameUpdate() {
  if (lGameLateUpdate) (*lGameLateUpdate)();
}

void game::physicsUpdate() {
  if (lGameFixedUpdate) (*lGameFixedUpdate)();
}

void game::onAppPause(bool pause) {
  if (lGamePause) (*lGamePause)(pause);
}

void game::onAppQuit() {
  UpdateCheck::_instance()->_finishFlag = false;
  _isInitFlag = false;
  _sceneName.clear();
  // The script's exit function needs a living environment, so it runs before the callbacks are
  // dropped and the environment closed. Resources are cleared last, when no script is left to use
  // them.
  if (lGameExit) (*lGameExit)();
  ClearCallbacks();
  scriptLoader::exit();
  clearRes();
}

void game::QuitApp() {
  engine::Application::Quit();
  _isInitFlag = false;
}

void game::sendMsgL(const std::string& msg_strParam) {
  if (lGameMsg) (*lGameMsg)(msg_strParam);
}

void game::runRoutine(engine::Routine routine) {
  if (sceneMono* mono = _sceneMono.get()) {
    mono->runRoutine(std::move(routine));
  } else {
    // No host scene (a script started outside the update scene): the
    // loader's own runner serves.
    AssetBundleLoader::RunRoutine(std::move(routine));
  }
}

void game::setSConfigDic(const std::string& str) {
  // With exceptions off, malformed text yields a discarded value, which is not an object and is
  // refused by the next test.
  const nlohmann::json doc = nlohmann::json::parse(str, nullptr, false);
  if (!doc.is_object()) return;
  std::map<std::string, std::string> parsed;
  for (const auto& [key, value] : doc.items()) {
    // The new map is all or nothing: {"a":"1","b":2} is dropped whole and the former settings
    // stay. An empty object is valid and clears them.
    if (!value.is_string()) return;
    parsed[key] = value.get<std::string>();
  }
  _sConfigDic = std::move(parsed);
}

void game::LoadScene(const std::string& lname) {
  // Callers pass the short name; "Main" loads "MainScene", while "MainScene" itself is refused
  // here.
  if (lname != "Login" && lname != "Main" && lname != "Battle") {
    Log::Info(fmt::format("load scene:{0} is not exit!", lname));
    return;
  }
  _needLoadSceneName = lname + "Scene";
  runRoutine(LoadSceneRoutine(_needLoadSceneName));
}

// The name is taken by value because the coroutine goes on after the caller's string may have
// gone.
engine::Routine game::LoadSceneRoutine(std::string sceneName) {
  auto op = engine::SceneManager::LoadSceneAsync(sceneName);
  // Stored before the null test, so a load that could not start also replaces the former handle,
  // and getLoadScenePro() then reports 1.
  _instance()._sceneLoadAsync = op;
  if (!op) co_return;
  op->allowSceneActivation = true;
  while (!op->isDone) co_await engine::NextFrame{};
}

float game::getLoadScenePro() const { return _sceneLoadAsync ? _sceneLoadAsync->progress : 1.0f; }

void game::clearRes() {
  ResourceManager::_instance()->clear();
  engine::Resources::ClearCache();
}

void game::checkVersionUpdate() {
  Log::Info("game : checkVersionUpdate");
  UpdateCheck::_instance()->serverDownloadVersionInfo();
}

void game::SendHaveUpdate(int size) {
  if (sceneMono* mono = _sceneMono.get()) mono->ShowResourceUpdate(size);
}

void game::startVersionUpdate() {
  Log::Info("game : startVersionUpdate");
  UpdateCheck::_instance()->DownLoadRes();
}

void game::SendUpdateTotalUpdateCount(int notUpdateFileCount, int totalUpdateFileCount) {
  if (sceneMono* mono = _sceneMono.get()) mono->UpdateTotalUpdateCount(notUpdateFileCount, totalUpdateFileCount);
}

void game::SendNoUpdate() {
  // The scripts start from the bundle that is current now, with their
  // callbacks bound, so a delivered script set runs its frame callbacks too.
  scriptGameStart(true, nullptr);
  // Comes after the script start because it sets the scene change going: a ScriptSceneMessage in
  // the next scene sends its message from Start(), which needs gameCsMsg bound by then.
  if (sceneMono* mono = _sceneMono.get()) mono->EndUpdate();
}

float game::getUpdateProgress() const { return UpdateCheck::_instance()->getUpdateProgress(); }

// ---- scriptLoader ----

std::unique_ptr<LuaEnv> scriptLoader::_scriptEnv;
std::shared_ptr<engine::AssetBundle> scriptLoader::_scriptAb;
// Module text by full required name, filled by the loader in addLoader() and emptied with the
// bundle in exit().
std::map<std::string, std::string> scriptLoader::_codeDic;
int scriptLoader::bundleReads = 0;
// Changes whenever an environment is set up or torn down, so delayed work can tell whether the one
// it was meant for is still current.
int scriptLoader::generation = 0;

namespace {
using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
}  // namespace

// Begins with exit() so that no environment, bundle or cached module of an earlier load survives.
// The signature is checked before the bundle is loaded. On each failure _scriptAb stays null and
// the callers still go on to addLoader().
void scriptLoader::OpenBundle() {
  exit();
  if (!AssetBundleLoader::checkPersistantDataPathFile(_abName)) {
    Log::Warning("没有脚本包 script.data，游戏脚本不运行");
    return;
  }
  if (std::string why; !UpdateCheck::CheckStoredScript(&why)) {
    Log::Warning(fmt::format("脚本包 script.data 校验失败 ({})，不运行，使用内置脚本", why));
    return;
  }
  _scriptAb = AssetBundleLoader::loadAssetbundle(_abName);
  if (!_scriptAb) Log::Warning("没有脚本包 script.data，游戏脚本不运行");
}

void scriptLoader::init() {
  Log::Info("scriptLoader init");
  OpenBundle();
  addLoader();
}

// Despite its name it works synchronously: loadedCall has run by the time this returns. It runs
// even when the environment could not be created, so it must test _scriptEnv itself.
void scriptLoader::initAsync(std::function<void()> loadedCall) {
  Log::Info("scriptLoader initAsync");
  const auto start = Clock::now();
  OpenBundle();
  Log::Info(fmt::format("[[[-----Load script ab time:{}-----]]]", Since(start)));
  addLoader();
  if (loadedCall) loadedCall();
}

void scriptLoader::addLoader() {
  ++generation;
  try {
    // If the constructor throws, _scriptEnv keeps its former value, which is null after
    // OpenBundle().
    _scriptEnv = std::make_unique<LuaEnv>();
  } catch (const std::exception& e) {
    Log::Error(fmt::format("scriptLoader: {}", e.what()));
    return;
  }
  _scriptEnv->AddLoader([](const std::string& name) -> std::optional<std::string> {
    // Names containing either of these are declined even if the bundle holds such a module, which
    // leaves them to the environment's other ways of finding one.
    for (const char* own : {"perf.memory", "perf.profiler"})
      if (name.find(own) != std::string::npos) return std::nullopt;
    if (const auto it = _codeDic.find(name); it != _codeDic.end()) return it->second;
    if (!_scriptAb) return std::nullopt;
    std::string text = getAssetsText(name);
    // Empty text stands for a missing asset as well as an empty one. Neither is cached, so a later
    // require looks in the bundle again.
    if (text.empty()) return std::nullopt;
    _codeDic[name] = text;
    return text;
  });
  // The host bindings must be in place before the main module runs, as its top-level code may
  // already use them.
  BindHost();
  const auto start = Clock::now();
  _scriptEnv->DoString("require 'game'", "chunk");
  Log::Info(
      fmt::format("------[[[---------------------------------Load game script time:{}--------------]]]", Since(start)));
}

void scriptLoader::update() {
  if (_scriptEnv) _scriptEnv->Tick();
}

// The environment goes first because its loader reads the bundle and the module cache. Calling
// this with nothing loaded is allowed, and still raises the generation.
void scriptLoader::exit() {
  ++generation;
  _scriptEnv.reset();
  if (_scriptAb) _scriptAb->Unload(true);
  _scriptAb.reset();
  _codeDic.clear();
  bundleReads = 0;
}

std::string scriptLoader::getAssetsText(const std::string& filename) {
  const size_t dot = filename.rfind('.');
  // Only the part after the last dot names the asset: "ui.login.view" reads "view". Modules that
  // share a last part therefore share one asset, though each is cached under its full name.
  const std::string asset = dot == std::string::npos ? filename : filename.substr(dot + 1);
  if (!_scriptAb) return {};
  ++bundleReads;
  auto text = _scriptAb->LoadTextAsset(asset);
  return text ? text->text : std::string();
}

namespace {

// Decodes UTF-8 by the lead byte: E4 BD A0 becomes the single unit 0x4F60. A byte that can't lead
// a sequence, or a lead byte too near the end of the string, gives U+FFFD and advances by one
// byte, so the loop keeps moving.
std::u16string ToUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t n = 1;
    if (c < 0x80)
      cp = c;
    else if ((c >> 5) == 6 && i + 1 < s.size())
      cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F), n = 2;
    else if ((c >> 4) == 14 && i + 2 < s.size())
      cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F), n = 3;
    else if ((c >> 3) == 30 && i + 3 < s.size())
      cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F), n = 4;
    i += n;
    if (cp >= 0x10000) {
      // Above 0xFFFF a code point needs a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
      // upper bits give 0xD83D and lower ten bits 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string FromUtf16(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    // Joins a surrogate pair again: 0xD83D 0xDE00 becomes 0x1F600. A lone surrogate is written as
    // three bytes, which ToUtf16() reads back as the same unit; Encrypt() relies on this, since
    // its XOR can produce such units.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace

// XORs UTF-16 units, not bytes, with the key repeated along the text; 'A' (0x41) with 'k' (0x6B)
// gives '*' (0x2A). XOR undoes itself, so a second call with the same key restores well-formed
// text.
std::string scriptLoader::Encrypt(const std::string& key, const std::string& str) {
  const std::u16string k = ToUtf16(key);
  std::u16string s = ToUtf16(str);
  // An empty key leaves the text as it is, and would otherwise make the modulo below divide by
  // zero.
  if (k.empty()) return str;
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char16_t>(s[i] ^ k[i % k.size()]);
  return FromUtf16(s);
}

bool scriptLoader::saveFile(const std::string& path, const std::string& info) {
  std::string error;
  if (!engine::WriteFileAtomic(path, info, &error)) {
    Log::Error(error);
    Log::Error("save file failed!!!!!!!!!!!: " + path);
    return false;
  }
  Log::Info("save file success : " + path);
  return true;
}

// Returns an empty string for a missing file, a failed read and an empty file alike. Only the log
// tells them apart: a missing file is logged as information, a failed read as an error.
std::string scriptLoader::getFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    Log::Info("don't have the file ---------------: " + path);
    return {};
  }
  std::string error;
  auto bytes = engine::ReadFileBytes(path, &error);
  if (!bytes) {
    Log::Error(error);
    Log::Error("get file failed!!!!!!!!!!!: " + path);
    return {};
  }
  return *bytes;
}

void scriptLoader::BindHost() {
  LuaEnv& env = *_scriptEnv;
  script_handles::Install(env);
  script_handles::BindGame(env);
  script_handles::BindResourceManager(env);
}

// ---- sceneMono ----

void sceneMono::RegisterType() {
  engine::ComponentRegistry::Register<sceneMono>("sceneMono")
      .Field("_sceneName", &sceneMono::_sceneName)
      .Field("updateInfoText", &sceneMono::updateInfoText)
      .Field("updateInfoSlider", &sceneMono::updateInfoSlider)
      .Field("updateInfoFill", &sceneMono::updateInfoFill)
      .Field("nextScene", &sceneMono::nextScene);
}

// When set, an update offer is accepted at once and no dialog is shown.
bool sceneMono::answerOfferAutomatically = false;

void ScriptSceneMessage::RegisterType() {
  engine::ComponentRegistry::Register<ScriptSceneMessage>("ScriptSceneMessage")
      .Field("message", &ScriptSceneMessage::message);
}

void ScriptSceneMessage::Start() {
  // The scripts may place things in the scene that tells them it opened.
  game::_instance()._rootTrans = engine::ObjectRef<engine::Transform>(transform()->root());
  // Sent after the root is set, so a script handling the message already finds the new scene's
  // root.
  game::_instance().sendMsgL(message);
}

void sceneMono::Start() {
  game::_instance().enterScene(_sceneName, gameObject()->transform()->root(), this);
  // The next scene loads in the background while the check runs; activation is held back until
  // GoScene() allows it.
  async = engine::SceneManager::LoadSceneAsync(nextScene);
  if (async) async->allowSceneActivation = false;
}

void sceneMono::Update() {
  // However slow the server, the player can always go on with what is installed.
  if (engine::Input::GetKeyDown(engine::KeyCode::Escape) && UpdateCheck::_instance()->Running())
    UpdateCheck::_instance()->Cancel();
  game::_instance().frameUpdate();
}
void sceneMono::LateUpdate() { game::_instance().lateFrameUpdate(); }
void sceneMono::FixedUpdate() { game::_instance().physicsUpdate(); }
void sceneMono::OnApplicationPause(bool paused) { game::_instance().onAppPause(paused); }
void sceneMono::OnApplicationQuit() { game::_instance().onAppQuit(); }

engine::RoutineHandle sceneMono::runRoutine(engine::Routine routine) { return StartCoroutine(std::move(routine)); }

void sceneMono::EndUpdate() {
  // Both a declined offer and SendNoUpdate() lead here; the flag keeps a second call from starting
  // another GoScene().
  if (goingOn_) return;
  goingOn_ = true;
  StartCoroutine(GoScene());
}

void sceneMono::ShowResourceUpdate(int size) {
  // Kept because the progress label shows this total again during the download.
  totalUpdateSize = size;
  if (answerOfferAutomatically) {
    Log::Info(fmt::format("{}Kb 资源需要更新: taken without asking (nobody can answer here)", size));
    game::_instance().startVersionUpdate();
    return;
  }
  Tip tip;
  tip.Mode = 2;
  tip.Content = std::to_string(size) + kUpdateOfferText;
  tip.OnOKClick = [] { game::_instance().startVersionUpdate(); };
  // The player may answer after this component is gone, so the cancel handler holds a reference it
  // can test rather than a plain `this`.
  const engine::ObjectRef<sceneMono> self(this);
  tip.OnCancleClick = [self] {
    if (sceneMono* mono = self.get()) mono->EndUpdate();
  };
  tip.Show();
}

void sceneMono::UpdateTotalUpdateCount(int notUpdateFileCount, int totalUpdateFileCount) {
  // The first count is used as the part already done: 3 of 12 fills a quarter of the bar. A total
  // of 0 gives 0 instead of a division by zero.
  const float fraction = totalUpdateFileCount > 0 ? static_cast<float>(notUpdateFileCount) / totalUpdateFileCount : 0;
  SetSlider(fraction);
  if (engine::Text* label = updateInfoText.get())
    label->text =
        fmt::format("{}{}/{}    {}Kb", kUpdatingText, notUpdateFileCount, totalUpdateFileCount, totalUpdateSize);
}

float sceneMono::sliderValue() const {
  const engine::Slider* slider = updateInfoSlider.get();
  return slider ? slider->value() : 0.0f;
}

void sceneMono::SetSlider(float value) {
  if (engine::Slider* slider = updateInfoSlider.get()) slider->SetValue(value);
  // The fill takes the value read back from the slider, not the argument, so the two agree even if
  // the slider adjusts it. Without a slider the fill is set to 0.
  if (engine::Image* fill = updateInfoFill.get()) fill->SetFillAmount(sliderValue());
}

engine::Routine sceneMono::GoScene() {
  float value = sliderValue();
  // Fills the bar by one unit per second of unscaled time, so a paused game clock can't stall it:
  // from 0.5 it takes about 0.4 seconds, and from 0.9 or more there is no wait. The local value
  // also rises without a slider, so the loop still ends.
  while (value < 0.9f) {
    value += engine::Time::unscaledDeltaTime;
    SetSlider(value);
    co_await engine::NextFrame{};
  }
  if (async) async->allowSceneActivation = true;
  co_await engine::NextFrame{};
}
