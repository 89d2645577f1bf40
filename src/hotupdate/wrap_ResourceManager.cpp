// The script bridge of the resource manager: every public lookup, typed (a
// template, a material, an image, a clip come back as host handles, a camera
// schedule as a table), its destroy, and `_instance`.
#include <fmt/format.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/assets/Prefab.h"
#include "hotupdate/ScriptHandles.h"
#include "hotupdate/game.h"
#include "resources/ResourceManager.h"

using engine::script::LuaEnv;
using engine::script::ScriptError;

namespace script_handles {

// Gives Lua scripts the resource manager as a global table of functions. BindResourceManager fills
// the table; the functions read their arguments by position and, apart from `_instance`, call the
// C++ manager through RM. Lookups answer at once except getResourceAudioAsync, which can park the
// script's function in the Lua registry and call it in a later frame. That late answer depends on
// scriptLoader::generation, because the environment that asked may have been replaced by then.
engine::Routine ScriptRoutine(int generation, int ref, std::string name);

namespace {

// Asks for the instance on each call, since ResetForTests destroys the old one and a stored
// reference would dangle.
ResourceManager& RM() { return *ResourceManager::_instance(); }

// Leaves one table on the stack: a Lua array with one row per action, from index 1, in the order
// of CameraActions. An empty schedule becomes an empty table, which a script can tell from the nil
// that stands for no data.
void PushCameraActions(lua_State* L, const CameraActionData& data) {
  lua_createtable(L, static_cast<int>(data.CameraActions.size()), 0);
  int i = 1;
  for (const CameraAction& a : data.CameraActions) {
    lua_createtable(L, 0, 7);
    lua_pushinteger(L, static_cast<int>(a.actionEnum));
    lua_setfield(L, -2, "actionEnum");
    lua_pushnumber(L, a.nodeTime);
    lua_setfield(L, -2, "nodeTime");
    lua_pushinteger(L, a.roundCount);
    lua_setfield(L, -2, "roundCount");
    lua_pushnumber(L, a.zoom);
    lua_setfield(L, -2, "zoom");
    lua_pushnumber(L, a.angleX);
    lua_setfield(L, -2, "angleX");
    lua_pushnumber(L, a.angleY);
    lua_setfield(L, -2, "angleY");
    lua_pushnumber(L, a.totalTime);
    lua_setfield(L, -2, "totalTime");
    lua_rawseti(L, -2, i++);
  }
}

}  // namespace

void BindResourceManager(LuaEnv& env) {
  // Returns the script table itself rather than a handle to the C++ object, so calls made through
  // it reach the functions bound here.
  env.SetFunction("ResourceManager", "_instance", [](lua_State* L) {
    RawGlobal(L, "ResourceManager");
    return 1;
  });
  // getResource(kind, path, cacheFlag, dontDestroyFlag, insFlag): kind is
  // "obj", "mat", "sprite", "texture" or "audio"; insFlag places a copy of
  // a template in the scene.
  env.SetFunction("ResourceManager", "getResource", [](lua_State* L) {
    const std::string kind = ArgString(L, 1, "getResource");
    const std::string path = ArgString(L, 2, "getResource");
    // place counts for templates only; the other kinds pass false whatever the script sent.
    const bool cache = ArgBool(L, 3), keep = ArgBool(L, 4), place = ArgBool(L, 5);
    if (kind == "obj")
      Push(L, RM().getResource<engine::Prefab>(path, cache, keep, place));
    else if (kind == "mat")
      Push(L, RM().getResource<engine::MaterialAsset>(path, cache, keep, false));
    else if (kind == "sprite" || kind == "texture")
      Push(L, RM().getResource<engine::ImageAsset>(path, cache, keep, false));
    else if (kind == "audio")
      Push(L, RM().getResource<engine::AudioClip>(path, cache, keep, false));
    else
      throw ScriptError("getResource: kind must be \"obj\", \"mat\", \"sprite\", \"texture\" or \"audio\", not \"" +
                        kind + "\"");
    return 1;
  });
  env.SetFunction("ResourceManager", "getResourceObj", [](lua_State* L) {
    Push(L, RM().getResourceObj(ArgString(L, 1, "getResourceObj"), ArgBool(L, 2), ArgBool(L, 3)));
    return 1;
  });
  // A true second argument makes the manager return null before it looks anything up. The sprite,
  // texture, song data, audio and text lookups do the same, while getResource passes its cache
  // flag on.
  env.SetFunction("ResourceManager", "getResourceMat", [](lua_State* L) {
    Push(L, RM().getResourceMat(ArgString(L, 1, "getResourceMat"), ArgBool(L, 2)));
    return 1;
  });
  env.SetFunction("ResourceManager", "getResourceSprite", [](lua_State* L) {
    Push(L, RM().getResourceSprite(ArgString(L, 1, "getResourceSprite"), ArgBool(L, 2)));
    return 1;
  });
  env.SetFunction("ResourceManager", "getResourceTexture", [](lua_State* L) {
    Push(L, RM().getResourceTexture(ArgString(L, 1, "getResourceTexture"), ArgBool(L, 2)));
    return 1;
  });
  env.SetFunction("ResourceManager", "getResourceSongData", [](lua_State* L) {
    const auto data = RM().getResourceSongData(ArgString(L, 1, "getResourceSongData"), ArgBool(L, 2));
    // nil covers three cases: a cache request, a text that was not found and one that did not
    // parse.
    if (data)
      PushCameraActions(L, *data);
    else
      lua_pushnil(L);
    return 1;
  });
  env.SetFunction("ResourceManager", "getResourceAudio", [](lua_State* L) {
    Push(L, RM().getResourceAudio(ArgString(L, 1, "getResourceAudio"), ArgBool(L, 2)));
    return 1;
  });
  // getResourceAudioAsync(path, cacheFlag, fn): a bundle opened before gives
  // its clip at once; otherwise nil now, and fn(clip or nil) once the bundle
  // has opened, a frame or more later.
  env.SetFunction("ResourceManager", "getResourceAudioAsync", [](lua_State* L) {
    const std::string path = ArgString(L, 1, "getResourceAudioAsync");
    const bool cache = ArgBool(L, 2);
    if (!lua_isfunction(L, 3)) throw ScriptError("getResourceAudioAsync: argument 3 must be a function");
    // The function moves to a coroutine of its own, because it may run after the asking script has
    // returned. The registry reference keeps that coroutine from being collected meanwhile, and
    // luaL_ref also pops it from L.
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 3);
    lua_xmove(L, co, 1);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    const int generation = scriptLoader::generation;
    auto answer = [ref, generation](std::shared_ptr<engine::AudioClip> clip) {
      // Must come before the registry is touched: ref is a plain number that has meaning only in
      // the registry it came from. If generation was 3 at the request and is 4 now, the answer is
      // dropped.
      if (!scriptLoader::_scriptEnv || scriptLoader::generation != generation) return;
      LuaEnv& live = *scriptLoader::_scriptEnv;
      // Takes the environment's main state instead of capturing L, which may be a script coroutine
      // that has ended by now.
      lua_State* main = live.state();
      lua_rawgeti(main, LUA_REGISTRYINDEX, ref);
      lua_State* thread = lua_tothread(main, -1);
      lua_pop(main, 1);
      luaL_unref(main, LUA_REGISTRYINDEX, ref);
      if (!thread) return;
      live.HostSide([&](lua_State*) { Push(thread, std::move(clip)); });
      int results = 0;
      if (live.Resume(thread, 1, &results, "getResourceAudioAsync") == LuaEnv::Resumed::Yielded)
        lua_settop(thread, 0);  // an answer does not wait; a yield simply ends it
    };
    Push(L, RM().getResourceAudioAsync(path, cache, true, answer));
    return 1;
  });
  env.SetFunction("ResourceManager", "desObj", [](lua_State* L) {
    auto go = Get<engine::ObjectRef<engine::GameObject>>(L, 1, "desObj");
    RM().desObj(go.get());
    return 0;
  });
  env.SetFunction("ResourceManager", "getResourceTxt", [](lua_State* L) {
    auto text = RM().getResourceTxt(ArgString(L, 1, "getResourceTxt"), ArgBool(L, 2));
    if (text)
      lua_pushlstring(L, text->text.data(), text->text.size());
    else
      lua_pushnil(L);
    return 1;
  });
  env.SetFunction("ResourceManager", "cacheObj", [](lua_State* L) {
    RM().cacheObj(ArgString(L, 1, "cacheObj"));
    return 0;
  });
  env.SetFunction("ResourceManager", "addDontDestroyRes", [](lua_State* L) {
    RM().addDontDestroyRes(ArgString(L, 1, "addDontDestroyRes"));
    return 0;
  });
  env.SetFunction("ResourceManager", "clear", [](lua_State*) {
    RM().clear();
    return 0;
  });
  env.SetFunction("ResourceManager", "loadManifest", [](lua_State*) {
    RM().loadManifest();
    return 0;
  });
}

}  // namespace script_handles
