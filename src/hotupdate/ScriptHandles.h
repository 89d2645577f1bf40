// ScriptHandles: the host objects game scripts hold, as typed Lua userdata
// (a transform, a game object, the host component, a template, an audio
// clip, a material, an image). A handle to a destroyed object reads as none:
// its methods say so instead of touching freed memory. Every method checks
// what it was called on and throws ScriptError for anything else, so a
// script's mistake is a Lua error with a message, never a crash.
#pragma once
#include <memory>
#include <string>
#include <variant>

#include "engine/assets/AssetBundle.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/GameObject.h"
#include "engine/script/LuaEnv.h"

struct lua_State;
class sceneMono;
namespace engine {
class Prefab;
}

namespace script_handles {

using Value =
    std::variant<engine::ObjectRef<engine::Transform>, engine::ObjectRef<engine::GameObject>,
                 engine::ObjectRef<sceneMono>, std::shared_ptr<engine::Prefab>, std::shared_ptr<engine::AudioClip>,
                 std::shared_ptr<engine::MaterialAsset>, std::shared_ptr<engine::ImageAsset>>;

// Makes the handle type known to `env` (its metatable and methods).
void Install(engine::script::LuaEnv& env);
// Pushes a handle, or nil for a null or destroyed object.
void Push(lua_State* L, Value value);
// The value of the handle at `index`; throws ScriptError naming `what` when
// it is no handle of type T (or, for objects, when the object is gone).
template <class T>
T Get(lua_State* L, int index, const char* what);
// nil or a handle of type T.
template <class T>
T GetOptional(lua_State* L, int index, const char* what);

// The bridges on the globals `game` and `ResourceManager` (wrap_*.cpp).
void BindGame(engine::script::LuaEnv& env);
void BindResourceManager(engine::script::LuaEnv& env);

std::string ArgString(lua_State* L, int index, const char* what);
// Pushes the global `name` as the globals table holds it: no metamethod of
// _G runs, so a script's trap there raises nothing inside a host function.
int RawGlobal(lua_State* L, const char* name);
bool ArgBool(lua_State* L, int index);

}  // namespace script_handles
