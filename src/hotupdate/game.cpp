#include "hotupdate/game.h"

#include <chrono>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

extern "C" {
#include <lua.h>
}

#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Application.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/platform/AtomicFile.h"
#include "engine/render/Screen.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontcommon/Tip.h"
#include "resources/ResourceManager.h"
#include "hotupdate/ScriptHandles.h"
#include "hotupdate/UpdateCheck.h"

using engine::Log;
using engine::script::LuaEnv;
using engine::script::ScriptError;

// ---- game ----

float game::SCENE_SCALE = static_cast<float>(engine::Screen::width) / static_cast<float>(engine::Screen::height);
bool game::NEED_CHECK_UPDATE = true;
bool game::DEBUG_FLAG = true;
bool game::_isPhoneDevice = false;
bool game::_isAndroid = false;
bool game::_isIos = false;
bool game::_isEditor = true;
engine::ObjectRef<engine::Transform> game::_rootTrans;
engine::ObjectRef<sceneMono> game::_sceneMono;
std::string game::_sceneName;
std::string game::_needLoadSceneName;
std::shared_ptr<engine::AsyncOperation> game::_sceneLoadAsync;
ResourceManager* game::_resourceManager = nullptr;
game::Callback game::lGameInit, game::lGameEnterScene, game::lGameUpdate, game::lGameLateUpdate, game::lGameFixedUpdate,
    game::lGameExit, game::lGamePause, game::lGameMsg;
std::string game::_sConfigJsonStr;
std::map<std::string, std::string> game::_sConfigDic;
bool game::_isInitFlag = false;

void game::ResetForTests() {
  scriptLoader::exit();
  ClearCallbacks();
  _isInitFlag = false;
  NEED_CHECK_UPDATE = true;
  DEBUG_FLAG = true;
  _isPhoneDevice = _isAndroid = _isIos = false;
  _isEditor = true;
  _rootTrans = nullptr;
  _sceneMono = nullptr;
  _sceneName.clear();
  _needLoadSceneName.clear();
  _sceneLoadAsync.reset();
  _resourceManager = nullptr;
  _sConfigJsonStr.clear();
  _sConfigDic.clear();
}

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
  if (init()) return;
  if (scriptLoader::_scriptEnv) {
    if (lGameEnterScene) (*lGameEnterScene)();
  } else {
    scriptGameStart(true, nullptr);
  }
}

bool game::init() {
  if (_isInitFlag) return false;
  _isInitFlag = true;
  _isPhoneDevice = true;
  _isAndroid = true;
  _isEditor = false;
  DEBUG_FLAG = true;
  if (!_resourceManager) _resourceManager = ResourceManager::_instance();
  // A downloaded script set that made Lua fail beyond recovery is put aside,
  // so the next start runs without it instead of failing the same way.
  engine::script::LuaEnv::onPanic = [] {
    const auto folder = engine::Application::persistentDataPath();
    std::error_code ec;
    std::filesystem::rename(folder / UpdateCheck::SCRIPT_BUNDLE,
                            folder / (std::string(UpdateCheck::SCRIPT_BUNDLE) + ".disabled"), ec);
  };
  if (_resourceManager) {
    Log::Info("_resourceManager");
    _resourceManager->loadManifest();
  }
  if (NEED_CHECK_UPDATE) {
    Log::Info("NEED_CHECK_UPDATE UpdateCheck._instance.init()");
    UpdateCheck::_instance()->init();
  } else {
    scriptGameStart(true, nullptr);
  }
  return true;
}

void game::scriptGameStart(bool needEnterScene, std::function<void()> call) {
  ClearCallbacks();
  scriptLoader::initAsync([needEnterScene, call] {
    LuaEnv* env = scriptLoader::_scriptEnv.get();
    if (env) {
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
  const nlohmann::json doc = nlohmann::json::parse(str, nullptr, false);
  if (!doc.is_object()) return;
  std::map<std::string, std::string> parsed;
  for (const auto& [key, value] : doc.items()) {
    if (!value.is_string()) return;
    parsed[key] = value.get<std::string>();
  }
  _sConfigDic = std::move(parsed);
}

void game::LoadScene(const std::string& lname) {
  if (lname != "Login" && lname != "Main" && lname != "Battle") {
    Log::Info(fmt::format("load scene:{0} is not exit!", lname));
    return;
  }
  _needLoadSceneName = lname + "Scene";
  runRoutine(LoadSceneRoutine(_needLoadSceneName));
}

engine::Routine game::LoadSceneRoutine(std::string sceneName) {
  auto op = engine::SceneManager::LoadSceneAsync(sceneName);
  _sceneLoadAsync = op;
  if (!op) co_return;
  op->allowSceneActivation = true;
  while (!op->isDone) co_await engine::NextFrame{};
}

float game::getLoadScenePro() { return _sceneLoadAsync ? _sceneLoadAsync->progress : 1.0f; }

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
  if (sceneMono* mono = _sceneMono.get()) mono->EndUpdate();
}

float game::getUpdateProgress() { return UpdateCheck::_instance()->getUpdateProgress(); }

// ---- scriptLoader ----

std::unique_ptr<LuaEnv> scriptLoader::_scriptEnv;
std::shared_ptr<engine::AssetBundle> scriptLoader::_scriptAb;
std::map<std::string, std::string> scriptLoader::_codeDic;
int scriptLoader::bundleReads = 0;
int scriptLoader::generation = 0;

namespace {
using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
}  // namespace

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
    _scriptEnv = std::make_unique<LuaEnv>();
  } catch (const std::exception& e) {
    Log::Error(fmt::format("scriptLoader: {}", e.what()));
    return;
  }
  _scriptEnv->AddLoader([](const std::string& name) -> std::optional<std::string> {
    for (const char* own : {"perf.memory", "perf.profiler"})
      if (name.find(own) != std::string::npos) return std::nullopt;
    if (const auto it = _codeDic.find(name); it != _codeDic.end()) return it->second;
    if (!_scriptAb) return std::nullopt;
    std::string text = getAssetsText(name);
    if (text.empty()) return std::nullopt;
    _codeDic[name] = text;
    return text;
  });
  BindHost();
  const auto start = Clock::now();
  _scriptEnv->DoString("require 'game'", "chunk");
  Log::Info(
      fmt::format("------[[[---------------------------------Load game script time:{}--------------]]]", Since(start)));
}

void scriptLoader::update() {
  if (_scriptEnv) _scriptEnv->Tick();
}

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
  const std::string asset = dot == std::string::npos ? filename : filename.substr(dot + 1);
  if (!_scriptAb) return {};
  ++bundleReads;
  auto text = _scriptAb->LoadTextAsset(asset);
  return text ? text->text : std::string();
}

namespace {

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
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace

std::string scriptLoader::Encrypt(const std::string& key, const std::string& str) {
  const std::u16string k = ToUtf16(key);
  std::u16string s = ToUtf16(str);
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

// ---- the bridge scripts see ----

namespace {

std::string ArgString(lua_State* L, int index, const char* what) {
  size_t length = 0;
  const char* s = lua_tolstring(L, index, &length);
  if (!s) throw ScriptError(std::string(what) + ": a string is needed");
  return std::string(s, length);
}

bool ArgBool(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

std::optional<engine::Color> ParseColor(const std::string& text) {
  if (text.size() != 7 && text.size() != 9) return std::nullopt;
  if (text[0] != '#') return std::nullopt;
  unsigned value = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(d);
  }
  const bool alpha = text.size() == 9;
  const unsigned r = alpha ? (value >> 24) & 255 : (value >> 16) & 255;
  const unsigned g = alpha ? (value >> 16) & 255 : (value >> 8) & 255;
  const unsigned b = alpha ? (value >> 8) & 255 : value & 255;
  const unsigned a = alpha ? value & 255 : 255;
  return engine::Color(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

}  // namespace

namespace {

// The boolean fields of game that scripts may read and write by name.
const std::map<std::string, bool*>& GameFlags() {
  static const std::map<std::string, bool*> flags = {{"DEBUG_FLAG", &game::DEBUG_FLAG},
                                                     {"_isPhoneDevice", &game::_isPhoneDevice},
                                                     {"_isAndroid", &game::_isAndroid},
                                                     {"_isIos", &game::_isIos},
                                                     {"_isEditor", &game::_isEditor}};
  return flags;
}

}  // namespace

void scriptLoader::BindHost() {
  LuaEnv& env = *_scriptEnv;
  script_handles::Install(env);
  script_handles::BindGame(env);
  script_handles::BindResourceManager(env);
  env.SetFunction("game", "LoadScene", [](lua_State* L) {
    game::LoadScene(ArgString(L, 1, "game.LoadScene"));
    return 0;
  });
  env.SetFunction("game", "getLoadScenePro", [](lua_State* L) {
    lua_pushnumber(L, game::getLoadScenePro());
    return 1;
  });
  env.SetFunction("game", "getUpdateProgress", [](lua_State* L) {
    lua_pushnumber(L, game::getUpdateProgress());
    return 1;
  });
  env.SetFunction("game", "QuitApp", [](lua_State*) {
    game::QuitApp();
    return 0;
  });
  env.SetFunction("game", "setSConfigDic", [](lua_State* L) {
    game::setSConfigDic(ArgString(L, 1, "game.setSConfigDic"));
    return 0;
  });
  env.SetFunction("game", "sendMsgL", [](lua_State* L) {
    game::sendMsgL(ArgString(L, 1, "game.sendMsgL"));
    return 0;
  });
  // Scripts change what the player sees through these two: a label's text
  // and a control's colour, found by object path in the open scenes.
  env.SetFunction("game", "SetText", [](lua_State* L) {
    const std::string path = ArgString(L, 1, "game.SetText");
    const std::string text = ArgString(L, 2, "game.SetText");
    engine::GameObject* go = engine::GameObject::Find(path);
    engine::Text* label = go ? go->GetComponent<engine::Text>() : nullptr;
    if (label) label->text = text;
    lua_pushboolean(L, label != nullptr);
    return 1;
  });
  env.SetFunction("game", "SetColor", [](lua_State* L) {
    const std::string path = ArgString(L, 1, "game.SetColor");
    const auto color = ParseColor(ArgString(L, 2, "game.SetColor"));
    if (!color) throw ScriptError("game.SetColor: a colour is \"#RRGGBB\" or \"#RRGGBBAA\"");
    engine::GameObject* go = engine::GameObject::Find(path);
    bool done = false;
    if (go) {
      if (auto* image = go->GetComponent<engine::Image>()) image->color = *color, done = true;
      if (auto* label = go->GetComponent<engine::Text>()) label->color = *color, done = true;
    }
    lua_pushboolean(L, done);
    return 1;
  });
  env.SetFunction("game", "getConfig", [](lua_State* L) {
    const std::string key = ArgString(L, 1, "game.getConfig");
    const auto it = game::_sConfigDic.find(key);
    if (it == game::_sConfigDic.end())
      lua_pushnil(L);
    else
      lua_pushlstring(L, it->second.data(), it->second.size());
    return 1;
  });
  // Fields of game: read through game.get(name), written through game.set(name, value).
  env.SetFunction("game", "get", [](lua_State* L) {
    const std::string name = ArgString(L, 1, "game.get");
    const std::map<std::string, bool*>& flags = GameFlags();
    if (auto it = flags.find(name); it != flags.end())
      lua_pushboolean(L, *it->second);
    else if (name == "_sceneName")
      lua_pushstring(L, game::_sceneName.c_str());
    else if (name == "_sConfigJsonStr")
      lua_pushstring(L, game::_sConfigJsonStr.c_str());
    else if (name == "CsCodeVersion")
      lua_pushnumber(L, game::CsCodeVersion);
    else if (name == "SCENE_X")
      lua_pushnumber(L, game::SCENE_X);
    else if (name == "SCENE_Y")
      lua_pushnumber(L, game::SCENE_Y);
    else if (name == "SCENE_SCALE")
      lua_pushnumber(L, game::SCENE_SCALE);
    else if (name == "NEED_CHECK_UPDATE")
      lua_pushboolean(L, game::NEED_CHECK_UPDATE);
    else if (name == "_rootTrans")
      script_handles::Push(L, game::_rootTrans);
    else if (name == "_sceneMono")
      script_handles::Push(L, game::_sceneMono);
    else if (name == "_resourceManager")
      game::_resourceManager ? static_cast<void>(lua_getglobal(L, "ResourceManager")) : lua_pushnil(L);
    else if (name == "_sConfigDic") {
      lua_createtable(L, 0, static_cast<int>(game::_sConfigDic.size()));
      for (const auto& [key, value] : game::_sConfigDic) {
        lua_pushlstring(L, value.data(), value.size());
        lua_setfield(L, -2, key.c_str());
      }
    } else
      throw ScriptError("game.get: no field \"" + name + "\"");
    return 1;
  });
  env.SetFunction("game", "set", [](lua_State* L) {
    const std::string name = ArgString(L, 1, "game.set");
    const std::map<std::string, bool*>& flags = GameFlags();
    if (auto it = flags.find(name); it != flags.end())
      *it->second = ArgBool(L, 2);
    else if (name == "_sceneName")
      game::_sceneName = ArgString(L, 2, "game.set");
    else if (name == "_sConfigJsonStr")
      game::_sConfigJsonStr = ArgString(L, 2, "game.set");
    else if (name == "_rootTrans")
      game::_rootTrans = script_handles::GetOptional<engine::ObjectRef<engine::Transform>>(L, 2, "game.set");
    else if (name == "_sceneMono")
      game::_sceneMono = script_handles::GetOptional<engine::ObjectRef<sceneMono>>(L, 2, "game.set");
    else if (name == "_sConfigDic") {
      // A table of strings replaces the map whole; anything else changes nothing.
      if (!lua_istable(L, 2)) throw ScriptError("game.set: _sConfigDic is a table of strings");
      std::map<std::string, std::string> dic;
      lua_pushnil(L);
      while (lua_next(L, 2) != 0) {
        if (lua_type(L, -2) != LUA_TSTRING || lua_type(L, -1) != LUA_TSTRING) {
          lua_pop(L, 2);
          throw ScriptError("game.set: _sConfigDic takes string keys and string values only");
        }
        dic[lua_tostring(L, -2)] = lua_tostring(L, -1);
        lua_pop(L, 1);
      }
      game::_sConfigDic = std::move(dic);
    } else if (name == "lGamePause" || name == "lGameMsg") {
      game::Callback& slot = name == "lGamePause" ? game::lGamePause : game::lGameMsg;
      if (lua_isfunction(L, 2))
        slot = scriptLoader::_scriptEnv->RefFunction(2, name);
      else
        slot.reset();
    } else
      throw ScriptError("game.set: \"" + name + "\" cannot be written");
    return 0;
  });
  env.SetFunction("ResourceManager", "getResourceTxt", [](lua_State* L) {
    auto text = ResourceManager::_instance()->getResourceTxt(ArgString(L, 1, "getResourceTxt"), ArgBool(L, 2));
    if (text)
      lua_pushlstring(L, text->text.data(), text->text.size());
    else
      lua_pushnil(L);
    return 1;
  });
  env.SetFunction("ResourceManager", "cacheObj", [](lua_State* L) {
    ResourceManager::_instance()->cacheObj(ArgString(L, 1, "cacheObj"));
    return 0;
  });
  env.SetFunction("ResourceManager", "addDontDestroyRes", [](lua_State* L) {
    ResourceManager::_instance()->addDontDestroyRes(ArgString(L, 1, "addDontDestroyRes"));
    return 0;
  });
  env.SetFunction("ResourceManager", "clear", [](lua_State*) {
    ResourceManager::_instance()->clear();
    return 0;
  });
  env.SetFunction("ResourceManager", "loadManifest", [](lua_State*) {
    ResourceManager::_instance()->loadManifest();
    return 0;
  });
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

bool sceneMono::answerOfferAutomatically = false;

void ScriptSceneMessage::RegisterType() {
  engine::ComponentRegistry::Register<ScriptSceneMessage>("ScriptSceneMessage")
      .Field("message", &ScriptSceneMessage::message);
}

void ScriptSceneMessage::Start() {
  // The scripts may place things in the scene that tells them it opened.
  game::_rootTrans = engine::ObjectRef<engine::Transform>(transform()->root());
  game::sendMsgL(message);
}

void sceneMono::Start() {
  game::enterScene(_sceneName, gameObject()->transform()->root(), this);
  async = engine::SceneManager::LoadSceneAsync(nextScene);
  if (async) async->allowSceneActivation = false;
}

void sceneMono::Update() {
  // However slow the server, the player can always go on with what is installed.
  if (engine::Input::GetKeyDown(engine::KeyCode::Escape) && UpdateCheck::_instance()->Running())
    UpdateCheck::_instance()->Cancel();
  game::frameUpdate();
}
void sceneMono::LateUpdate() { game::lateFrameUpdate(); }
void sceneMono::FixedUpdate() { game::physicsUpdate(); }
void sceneMono::OnApplicationPause(bool paused) { game::onAppPause(paused); }
void sceneMono::OnApplicationQuit() { game::onAppQuit(); }

engine::RoutineHandle sceneMono::runRoutine(engine::Routine routine) { return StartCoroutine(std::move(routine)); }

void sceneMono::EndUpdate() {
  if (goingOn_) return;
  goingOn_ = true;
  StartCoroutine(GoScene());
}

void sceneMono::ShowResourceUpdate(int size) {
  totalUpdateSize = size;
  if (answerOfferAutomatically) {
    Log::Info(fmt::format("{}Kb 资源需要更新: taken without asking (nobody can answer here)", size));
    game::startVersionUpdate();
    return;
  }
  Tip tip;
  tip.Mode = 2;
  tip.Content = std::to_string(size) + kUpdateOfferText;
  tip.OnOKClick = [] { game::startVersionUpdate(); };
  const engine::ObjectRef<sceneMono> self(this);
  tip.OnCancleClick = [self] {
    if (sceneMono* mono = self.get()) mono->EndUpdate();
  };
  tip.Show();
}

void sceneMono::UpdateTotalUpdateCount(int notUpdateFileCount, int totalUpdateFileCount) {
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
  if (engine::Image* fill = updateInfoFill.get()) fill->SetFillAmount(sliderValue());
}

engine::Routine sceneMono::GoScene() {
  float value = sliderValue();
  while (value < 0.9f) {
    value += engine::Time::unscaledDeltaTime;
    SetSlider(value);
    co_await engine::NextFrame{};
  }
  if (async) async->allowSceneActivation = true;
  co_await engine::NextFrame{};
}
