// The script bridge of `game`: its operations, the fields scripts may read
// and write, resumable routines on the host component, and the host's entry
// points. The entry points that restart or dispose the script environment
// (enterScene, init, scriptGameStart, onAppQuit) or call back into the
// scripts (onAppPause and the frame forwarders) run at the start of the next
// frame, never inside the script that asked: a script never pulls the
// environment it runs in from under itself, and every entry into the scripts
// gets its own instruction budget. Like every host function these run
// through the environment's guard (LuaEnv.h): they report a script's mistake
// by throwing ScriptError and read globals raw.
#include <map>
#include <optional>
#include <string>

#include <fmt/format.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/platform/PluginBridge.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "hotupdate/ScriptHandles.h"
#include "hotupdate/game.h"

using engine::script::LuaEnv;
using engine::script::ScriptError;

namespace script_handles {

namespace {

// Runs `work` at the start of the next frame while the same environment lives.
void Later(std::function<void()> work) {
  const int generation = scriptLoader::generation;
  engine::PluginBridge::PostToMainThread([generation, work = std::move(work)] {
    if (scriptLoader::generation == generation) work();
  });
}

// The Lua function at `index` as a coroutine anchored in the registry.
int NewCoroutine(lua_State* L, int index, const char* what) {
  if (!lua_isfunction(L, index)) throw ScriptError(fmt::format("{}: argument {} must be a function", what, index));
  lua_State* co = lua_newthread(L);
  lua_pushvalue(L, index);
  lua_xmove(L, co, 1);
  return luaL_ref(L, LUA_REGISTRYINDEX);  // pops the thread
}

game& G() { return game::_instance(); }

// The boolean fields of game that scripts may read and write by name.
const std::map<std::string, bool game::*>& GameFlags() {
  static const std::map<std::string, bool game::*> flags = {{"DEBUG_FLAG", &game::DEBUG_FLAG},
                                                            {"_isPhoneDevice", &game::_isPhoneDevice},
                                                            {"_isAndroid", &game::_isAndroid},
                                                            {"_isIos", &game::_isIos},
                                                            {"_isEditor", &game::_isEditor}};
  return flags;
}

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

// A script routine: each step resumes the coroutine; a yielded number waits
// that many seconds of game time, anything else one frame.
engine::Routine ScriptRoutine(int generation, int ref, std::string name) {
  int args = 0;
  while (scriptLoader::_scriptEnv && scriptLoader::generation == generation) {
    LuaEnv& env = *scriptLoader::_scriptEnv;
    lua_State* L = env.state();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_State* co = lua_tothread(L, -1);
    lua_pop(L, 1);
    if (!co) co_return;
    int results = 0;
    const LuaEnv::Resumed r = env.Resume(co, args, &results, name);
    args = 0;
    if (r != LuaEnv::Resumed::Yielded) {
      luaL_unref(L, LUA_REGISTRYINDEX, ref);
      co_return;
    }
    const double wait = results > 0 && lua_type(co, -1) == LUA_TNUMBER ? lua_tonumber(co, -1) : 0.0;
    lua_settop(co, 0);
    if (wait > 0.0)
      co_await engine::Seconds{static_cast<float>(wait)};
    else
      co_await engine::NextFrame{};
  }
}

void BindGame(LuaEnv& env) {
  env.SetFunction("game", "runRoutine", [](lua_State* L) {
    sceneMono* mono = G()._sceneMono.get();
    if (!mono) throw ScriptError("game.runRoutine: no host component (_sceneMono) to run it on");
    const int ref = NewCoroutine(L, 1, "game.runRoutine");
    mono->runRoutine(ScriptRoutine(scriptLoader::generation, ref, "game.runRoutine"));
    return 0;
  });
  env.SetFunction("game", "enterScene", [](lua_State* L) {
    const std::string name = ArgString(L, 1, "game.enterScene");
    auto root = GetOptional<engine::ObjectRef<engine::Transform>>(L, 2, "game.enterScene");
    auto mono = GetOptional<engine::ObjectRef<sceneMono>>(L, 3, "game.enterScene");
    Later([name, root, mono] { G().enterScene(name, root.get(), mono.get()); });
    return 0;
  });
  env.SetFunction("game", "init", [](lua_State* L) {
    // Already initialised: false at once, as the host answers itself.
    if (G()._isInitFlag) {
      lua_pushboolean(L, 0);
      return 1;
    }
    Later([] { G().init(); });
    lua_pushboolean(L, 1);
    return 1;
  });
  // The restart disposes the environment of the script that asks, so no
  // function of it could be called afterwards: the restarted scripts hear of
  // it through gameInit / gameEnterScene instead of a continuation.
  env.SetFunction("game", "scriptGameStart", [](lua_State* L) {
    const bool needEnterScene = ArgBool(L, 1);
    if (!lua_isnoneornil(L, 2))
      throw ScriptError("game.scriptGameStart: takes no continuation from scripts (the restart ends them)");
    Later([needEnterScene] { G().scriptGameStart(needEnterScene, nullptr); });
    return 0;
  });
  env.SetFunction("game", "onAppPause", [](lua_State* L) {
    const bool pause = ArgBool(L, 1);
    Later([pause] { G().onAppPause(pause); });
    return 0;
  });
  env.SetFunction("game", "onAppQuit", [](lua_State*) {
    Later([] { G().onAppQuit(); });
    return 0;
  });
  env.SetFunction("game", "frameUpdate", [](lua_State*) {
    Later([] { G().frameUpdate(); });
    return 0;
  });
  env.SetFunction("game", "lateFrameUpdate", [](lua_State*) {
    Later([] { G().lateFrameUpdate(); });
    return 0;
  });
  env.SetFunction("game", "physicsUpdate", [](lua_State*) {
    Later([] { G().physicsUpdate(); });
    return 0;
  });
  env.SetFunction("game", "LoadScene", [](lua_State* L) {
    G().LoadScene(ArgString(L, 1, "game.LoadScene"));
    return 0;
  });
  env.SetFunction("game", "getLoadScenePro", [](lua_State* L) {
    lua_pushnumber(L, G().getLoadScenePro());
    return 1;
  });
  env.SetFunction("game", "getUpdateProgress", [](lua_State* L) {
    lua_pushnumber(L, G().getUpdateProgress());
    return 1;
  });
  env.SetFunction("game", "QuitApp", [](lua_State*) {
    G().QuitApp();
    return 0;
  });
  env.SetFunction("game", "setSConfigDic", [](lua_State* L) {
    G().setSConfigDic(ArgString(L, 1, "game.setSConfigDic"));
    return 0;
  });
  env.SetFunction("game", "sendMsgL", [](lua_State* L) {
    G().sendMsgL(ArgString(L, 1, "game.sendMsgL"));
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
    const auto it = G()._sConfigDic.find(key);
    if (it == G()._sConfigDic.end())
      lua_pushnil(L);
    else
      lua_pushlstring(L, it->second.data(), it->second.size());
    return 1;
  });
  // Fields of game: read through game.get(name), written through game.set(name, value).
  env.SetFunction("game", "get", [](lua_State* L) {
    const std::string name = ArgString(L, 1, "game.get");
    const std::map<std::string, bool game::*>& flags = GameFlags();
    if (auto it = flags.find(name); it != flags.end())
      lua_pushboolean(L, G().*(it->second));
    else if (name == "_sceneName")
      lua_pushstring(L, G()._sceneName.c_str());
    else if (name == "_sConfigJsonStr")
      lua_pushstring(L, G()._sConfigJsonStr.c_str());
    else if (name == "CsCodeVersion")
      lua_pushnumber(L, game::CsCodeVersion);
    else if (name == "SCENE_X")
      lua_pushnumber(L, game::SCENE_X);
    else if (name == "SCENE_Y")
      lua_pushnumber(L, game::SCENE_Y);
    else if (name == "SCENE_SCALE")
      lua_pushnumber(L, G().SCENE_SCALE);
    else if (name == "NEED_CHECK_UPDATE")
      lua_pushboolean(L, G().NEED_CHECK_UPDATE);
    else if (name == "_rootTrans")
      script_handles::Push(L, G()._rootTrans);
    else if (name == "_sceneMono")
      script_handles::Push(L, G()._sceneMono);
    else if (name == "_resourceManager")
      G()._resourceManager ? static_cast<void>(RawGlobal(L, "ResourceManager")) : lua_pushnil(L);
    else if (name == "_sConfigDic") {
      lua_createtable(L, 0, static_cast<int>(G()._sConfigDic.size()));
      for (const auto& [key, value] : G()._sConfigDic) {
        lua_pushlstring(L, value.data(), value.size());
        lua_setfield(L, -2, key.c_str());
      }
    } else
      throw ScriptError("game.get: no field \"" + name + "\"");
    return 1;
  });
  env.SetFunction("game", "set", [](lua_State* L) {
    const std::string name = ArgString(L, 1, "game.set");
    const std::map<std::string, bool game::*>& flags = GameFlags();
    if (auto it = flags.find(name); it != flags.end())
      G().*(it->second) = ArgBool(L, 2);
    else if (name == "_sceneName")
      G()._sceneName = ArgString(L, 2, "game.set");
    else if (name == "_sConfigJsonStr")
      G()._sConfigJsonStr = ArgString(L, 2, "game.set");
    else if (name == "_rootTrans")
      G()._rootTrans = script_handles::GetOptional<engine::ObjectRef<engine::Transform>>(L, 2, "game.set");
    else if (name == "_sceneMono")
      G()._sceneMono = script_handles::GetOptional<engine::ObjectRef<sceneMono>>(L, 2, "game.set");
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
      G()._sConfigDic = std::move(dic);
    } else if (name == "lGamePause" || name == "lGameMsg") {
      game::Callback& slot = name == "lGamePause" ? G().lGamePause : G().lGameMsg;
      if (lua_isfunction(L, 2))
        slot = scriptLoader::_scriptEnv->RefFunction(2, name);
      else
        slot.reset();
    } else
      throw ScriptError("game.set: \"" + name + "\" cannot be written");
    return 0;
  });
}

}  // namespace script_handles
