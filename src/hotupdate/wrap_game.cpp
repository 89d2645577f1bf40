// The script bridge of `game` beyond its plain calls (those are bound in
// game.cpp): host objects as handles, resumable routines on the host
// component, and the host's entry points. The entry points that restart or
// dispose the script environment (enterScene, init, scriptGameStart,
// onAppQuit) or call back into the scripts (onAppPause and the frame
// forwarders) run at the start of the next frame, never inside the script
// that asked: a script never pulls the environment it runs in from under
// itself, and every entry into the scripts gets its own instruction budget.
#include <fmt/format.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/platform/PluginBridge.h"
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
    sceneMono* mono = game::_sceneMono.get();
    if (!mono) throw ScriptError("game.runRoutine: no host component (_sceneMono) to run it on");
    const int ref = NewCoroutine(L, 1, "game.runRoutine");
    mono->runRoutine(ScriptRoutine(scriptLoader::generation, ref, "game.runRoutine"));
    return 0;
  });
  env.SetFunction("game", "enterScene", [](lua_State* L) {
    const std::string name = ArgString(L, 1, "game.enterScene");
    auto root = GetOptional<engine::ObjectRef<engine::Transform>>(L, 2, "game.enterScene");
    auto mono = GetOptional<engine::ObjectRef<sceneMono>>(L, 3, "game.enterScene");
    Later([name, root, mono] { game::enterScene(name, root.get(), mono.get()); });
    return 0;
  });
  env.SetFunction("game", "init", [](lua_State* L) {
    // Already initialised: false at once, as the host answers itself.
    if (game::_isInitFlag) {
      lua_pushboolean(L, 0);
      return 1;
    }
    Later([] { game::init(); });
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
    Later([needEnterScene] { game::scriptGameStart(needEnterScene, nullptr); });
    return 0;
  });
  env.SetFunction("game", "onAppPause", [](lua_State* L) {
    const bool pause = ArgBool(L, 1);
    Later([pause] { game::onAppPause(pause); });
    return 0;
  });
  env.SetFunction("game", "onAppQuit", [](lua_State*) {
    Later([] { game::onAppQuit(); });
    return 0;
  });
  env.SetFunction("game", "frameUpdate", [](lua_State*) {
    Later([] { game::frameUpdate(); });
    return 0;
  });
  env.SetFunction("game", "lateFrameUpdate", [](lua_State*) {
    Later([] { game::lateFrameUpdate(); });
    return 0;
  });
  env.SetFunction("game", "physicsUpdate", [](lua_State*) {
    Later([] { game::physicsUpdate(); });
    return 0;
  });
}

}  // namespace script_handles
