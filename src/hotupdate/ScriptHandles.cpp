/*
 * Wraps engine objects as Lua userdata so that scripts can hold them, and gives them one shared
 * set of methods. Install builds the metatable once; after that Push turns a Value into a handle,
 * and BoxAt finds the Box behind a handle again for Get, GameObjectOf and the methods. Scene
 * objects are held through ObjectRef and can vanish while a script still holds them, whereas
 * assets are held through shared_ptr and live at least as long as their handle. Install must run
 * on a Lua state before Push is used there, because Push relies on the registered metatable.
 */
#include "hotupdate/ScriptHandles.h"

#include <fmt/format.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/assets/Prefab.h"
#include "hotupdate/game.h"

using engine::script::ScriptError;

namespace script_handles {

namespace {
// Registry key of the metatable. Install, Push and BoxAt must agree on it, as it is how a handle
// is told from other userdata.
constexpr const char* kMeta = "kuvo.handle";

// Lives inside memory that Lua allocates and frees. Lua runs no C++ destructors, so the __gc
// function set in Install has to end its life.
struct Box {
  Value value;
};

// luaL_testudata answers null for a wrong value, where luaL_checkudata would raise a Lua error
// itself; callers can therefore throw ScriptError with their own text.
Box* BoxAt(lua_State* L, int index) { return static_cast<Box*>(luaL_testudata(L, index, kMeta)); }

// The names are picked by variant index, so their order must follow the alternatives of Value. A
// new alternative needs a name at the same position here.
const char* KindName(const Value& v) {
  static constexpr const char* kNames[] = {"Transform", "GameObject", "sceneMono", "Prefab",
                                           "AudioClip", "Material",   "Image"};
  return kNames[v.index()];
}

// Assets land here: a shared_ptr in a handle keeps its object, so there is nothing to expire. The
// more specialized overload below takes the ObjectRef types.
template <class T>
bool Alive(const T&) {
  return true;
}
template <class T>
bool Alive(const engine::ObjectRef<T>& ref) {
  return ref.get() != nullptr;
}

// Used for error texts when no value is at hand, so it goes by type and not by variant index. A
// type without its own line would be reported as "Image".
template <class T>
const char* TypeName() {
  if constexpr (std::is_same_v<T, engine::ObjectRef<engine::Transform>>) return "Transform";
  if constexpr (std::is_same_v<T, engine::ObjectRef<engine::GameObject>>) return "GameObject";
  if constexpr (std::is_same_v<T, engine::ObjectRef<sceneMono>>) return "sceneMono";
  if constexpr (std::is_same_v<T, std::shared_ptr<engine::Prefab>>) return "Prefab";
  if constexpr (std::is_same_v<T, std::shared_ptr<engine::AudioClip>>) return "AudioClip";
  if constexpr (std::is_same_v<T, std::shared_ptr<engine::MaterialAsset>>) return "Material";
  return "Image";
}

// Accepts either of the two scene handles, so one method body serves both. A wrong type and a
// destroyed object end in the same error, and the result is never taken from an expired reference.
engine::GameObject* GameObjectOf(lua_State* L, int index, const char* what) {
  Box* box = BoxAt(L, index);
  if (box) {
    if (auto* t = std::get_if<engine::ObjectRef<engine::Transform>>(&box->value))
      if (t->get()) return t->get()->gameObject();
    if (auto* g = std::get_if<engine::ObjectRef<engine::GameObject>>(&box->value))
      if (g->get()) return g->get();
  }
  throw ScriptError(fmt::format("{}: expects a Transform or GameObject that still exists", what));
}

// Expects the methods table on top of the stack. The function is pushed above it, which puts the
// table at -2, and lua_setfield pops the function again.
void Method(engine::script::LuaEnv& env, lua_State* S, const char* name, engine::script::LuaEnv::Native fn) {
  env.PushHostFunction(std::move(fn));
  lua_setfield(S, -2, name);
}
}  // namespace

std::string ArgString(lua_State* L, int index, const char* what) {
  size_t n = 0;
  // The type is tested first because lua_tolstring also accepts numbers and converts them in
  // place: 12 is refused here, "12" is taken. The length is kept so that a string with a NUL byte
  // inside arrives whole.
  const char* s = lua_type(L, index) == LUA_TSTRING ? lua_tolstring(L, index, &n) : nullptr;
  if (!s) throw ScriptError(fmt::format("{}: argument {} must be a string", what, index));
  return std::string(s, n);
}

bool ArgBool(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

// The stack goes from globals table, to table and name, to table and value; removing the table
// leaves just the value. The caller has to pop it, also when the type is nil.
int RawGlobal(lua_State* L, const char* name) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushstring(L, name);
  const int type = lua_rawget(L, -2);
  lua_remove(L, -2);
  return type;
}

// The two errors are kept apart so that a script author can tell a wrong argument from an object
// destroyed earlier. The result is a copy, so an asset stays alive for the caller even if Lua
// collects the handle.
template <class T>
T Get(lua_State* L, int index, const char* what) {
  Box* box = BoxAt(L, index);
  const T* v = box ? std::get_if<T>(&box->value) : nullptr;
  if (!v) throw ScriptError(fmt::format("{}: argument {} must be a {}", what, index, TypeName<T>()));
  if (!Alive(*v)) throw ScriptError(fmt::format("{}: the {} no longer exists", what, TypeName<T>()));
  return *v;
}

// Only none or nil gives an empty T. A handle of the wrong type or to a destroyed object still
// throws, as in Get.
template <class T>
T GetOptional(lua_State* L, int index, const char* what) {
  if (lua_isnoneornil(L, index)) return T{};
  return Get<T>(L, index, what);
}

// The template bodies are in this source file, so other sources can link only to the types
// instantiated here. Using Get or GetOptional with another type needs a line in this list.
template engine::ObjectRef<engine::Transform> Get(lua_State*, int, const char*);
template engine::ObjectRef<engine::GameObject> Get(lua_State*, int, const char*);
template engine::ObjectRef<sceneMono> Get(lua_State*, int, const char*);
template std::shared_ptr<engine::Prefab> Get(lua_State*, int, const char*);
template std::shared_ptr<engine::AudioClip> Get(lua_State*, int, const char*);
template std::shared_ptr<engine::MaterialAsset> Get(lua_State*, int, const char*);
template std::shared_ptr<engine::ImageAsset> Get(lua_State*, int, const char*);
template engine::ObjectRef<engine::Transform> GetOptional(lua_State*, int, const char*);
template engine::ObjectRef<sceneMono> GetOptional(lua_State*, int, const char*);

// Both ObjectRef and shared_ptr have get(), so one test covers null assets and destroyed objects.
// Methods may therefore dereference an asset pointer in a Box without a null check.
void Push(lua_State* L, Value value) {
  const bool alive = std::visit(
      [](const auto& v) {
        if constexpr (requires { v.get(); }) return static_cast<bool>(v.get());
        return true;
      },
      value);
  if (!alive) {
    lua_pushnil(L);
    return;
  }
  void* memory = lua_newuserdatauv(L, sizeof(Box), 0);
  new (memory) Box{std::move(value)};
  // Set only after the Box is constructed, so __gc can never run a destructor on raw memory.
  luaL_setmetatable(L, kMeta);
}

// Keeps the metatable on the stack while it is filled, with the methods table above it for the
// second half, and leaves the stack as it found it.
void Install(engine::script::LuaEnv& env) {
  lua_State* S = env.state();
  luaL_newmetatable(S, kMeta);
  env.PushHostFunction([](lua_State* L) {
    if (Box* box = BoxAt(L, 1)) box->~Box();
    return 0;
  });
  lua_setfield(S, -2, "__gc");
  env.PushHostFunction([](lua_State* L) {
    Box* box = BoxAt(L, 1);
    lua_pushstring(L, box ? KindName(box->value) : "?");
    return 1;
  });
  lua_setfield(S, -2, "__tostring");
  lua_pushliteral(S, "locked");
  lua_setfield(S, -2, "__metatable");  // scripts cannot read or change it

  // One table serves all kinds of handle, so a script can call any method on any handle; each body
  // has to check what it received.
  lua_newtable(S);  // methods
  Method(env, S, "kind", [](lua_State* L) {
    Box* box = BoxAt(L, 1);
    if (!box) throw ScriptError("kind: not a host object");
    lua_pushstring(L, KindName(box->value));
    return 1;
  });
  Method(env, S, "exists", [](lua_State* L) {
    Box* box = BoxAt(L, 1);
    if (!box) throw ScriptError("exists: not a host object");
    lua_pushboolean(L, std::visit([](const auto& v) { return Alive(v); }, box->value));
    return 1;
  });
  Method(env, S, "name", [](lua_State* L) {
    Box* box = BoxAt(L, 1);
    if (!box) throw ScriptError("name: not a host object");
    std::string name;
    // Assets answer from their own data and the sceneMono from its game object, which leaves
    // Transform and GameObject for GameObjectOf.
    if (auto* p = std::get_if<std::shared_ptr<engine::Prefab>>(&box->value))
      name = (*p)->rootName();
    else if (auto* c = std::get_if<std::shared_ptr<engine::AudioClip>>(&box->value))
      name = (*c)->name();
    else if (auto* m = std::get_if<std::shared_ptr<engine::MaterialAsset>>(&box->value))
      name = (*m)->name;
    else if (auto* i = std::get_if<std::shared_ptr<engine::ImageAsset>>(&box->value))
      name = (*i)->name;
    else if (auto* s = std::get_if<engine::ObjectRef<sceneMono>>(&box->value))
      name = s->get() ? s->get()->gameObject()->name : throw ScriptError("name: the sceneMono no longer exists");
    else
      name = GameObjectOf(L, 1, "name")->name;
    lua_pushlstring(L, name.data(), name.size());
    return 1;
  });
  Method(env, S, "find", [](lua_State* L) {
    engine::GameObject* go = GameObjectOf(L, 1, "find");
    engine::Transform* found = go->transform()->Find(ArgString(L, 2, "find"));
    // A child that is not found is a null pointer, which Push turns into nil, so scripts can test
    // the result.
    Push(L, engine::ObjectRef<engine::Transform>(found));
    return 1;
  });
  Method(env, S, "parent", [](lua_State* L) {
    Push(L, engine::ObjectRef<engine::Transform>(GameObjectOf(L, 1, "parent")->transform()->parent()));
    return 1;
  });
  Method(env, S, "childCount", [](lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(GameObjectOf(L, 1, "childCount")->transform()->childCount()));
    return 1;
  });
  Method(env, S, "transform", [](lua_State* L) {
    Push(L, engine::ObjectRef<engine::Transform>(GameObjectOf(L, 1, "transform")->transform()));
    return 1;
  });
  Method(env, S, "gameObject", [](lua_State* L) {
    Push(L, engine::ObjectRef<engine::GameObject>(GameObjectOf(L, 1, "gameObject")));
    return 1;
  });
  Method(env, S, "setActive", [](lua_State* L) {
    GameObjectOf(L, 1, "setActive")->SetActive(ArgBool(L, 2));
    return 0;
  });
  Method(env, S, "activeSelf", [](lua_State* L) {
    lua_pushboolean(L, GameObjectOf(L, 1, "activeSelf")->activeSelf());
    return 1;
  });
  // A template's copy, under `parent` when given.
  Method(env, S, "instantiate", [](lua_State* L) {
    auto prefab = Get<std::shared_ptr<engine::Prefab>>(L, 1, "Prefab:instantiate");
    engine::Transform* parent = nullptr;
    // Leaving the parent out is allowed, but a given parent that is gone or of the wrong type
    // throws before a copy is made.
    if (!lua_isnoneornil(L, 2)) parent = GameObjectOf(L, 2, "Prefab:instantiate")->transform();
    Push(L, engine::ObjectRef<engine::GameObject>(engine::Instantiate(prefab, parent)));
    return 1;
  });
  Method(env, S, "length", [](lua_State* L) {
    lua_pushnumber(L, Get<std::shared_ptr<engine::AudioClip>>(L, 1, "AudioClip:length")->length());
    return 1;
  });
  Method(env, S, "frequency", [](lua_State* L) {
    lua_pushinteger(L, Get<std::shared_ptr<engine::AudioClip>>(L, 1, "AudioClip:frequency")->frequency());
    return 1;
  });
  Method(env, S, "channels", [](lua_State* L) {
    lua_pushinteger(L, Get<std::shared_ptr<engine::AudioClip>>(L, 1, "AudioClip:channels")->channels());
    return 1;
  });
  Method(env, S, "byteSize", [](lua_State* L) {
    auto image = Get<std::shared_ptr<engine::ImageAsset>>(L, 1, "Image:byteSize");
    lua_pushinteger(L, static_cast<lua_Integer>(image->bytes.size()));
    return 1;
  });
  // Pops the methods table into the metatable's __index, so handle:find(...) is looked up there.
  lua_setfield(S, -2, "__index");
  lua_pop(S, 1);
}

}  // namespace script_handles
