#include "engine/script/LuaEnv.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "engine/core/Log.h"

namespace engine::script {

size_t ScriptLimits::memoryBytes = size_t{64} << 20;
uint64_t ScriptLimits::instructionBudget = 200'000'000;

void ScriptLimits::Reset() {
  memoryBytes = size_t{64} << 20;
  instructionBudget = 200'000'000;
}

namespace {
constexpr int kHookEvery = 1000;
constexpr int kMaxJsonDepth = 200;
}  // namespace

struct LuaEnv::Impl {
  size_t used = 0;
  size_t limit = 0;
  uint64_t budget = 0;
  uint64_t count = 0;
  std::deque<Native> natives;
  std::vector<ModuleLoader> loaders;
};

namespace {

LuaEnv::Impl* ImplOf(lua_State* L) { return *static_cast<LuaEnv::Impl**>(lua_getextraspace(L)); }

void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* impl = static_cast<LuaEnv::Impl*>(ud);
  const size_t old = ptr ? osize : 0;
  if (nsize == 0) {
    impl->used -= old;
    std::free(ptr);
    return nullptr;
  }
  if (nsize > old && impl->used - old + nsize > impl->limit) return nullptr;
  void* p = std::realloc(ptr, nsize);
  if (!p) return nullptr;
  impl->used = impl->used - old + nsize;
  return p;
}

void CountHook(lua_State* L, lua_Debug*) {
  LuaEnv::Impl* impl = ImplOf(L);
  impl->count += kHookEvery;
  if (impl->count > impl->budget) {
    // From now on every instruction checks, so a script that catches the
    // error with pcall in a loop is stopped at its next instruction outside.
    lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
    impl->count = impl->budget + 1;
    luaL_error(L, "instruction budget exceeded (%d instructions); the script was stopped",
               static_cast<int>(std::min<uint64_t>(impl->budget, INT32_MAX)));
  }
}

int Traceback(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  if (!message) message = luaL_typename(L, 1);
  luaL_traceback(L, L, message, 1);
  return 1;
}

int Trampoline(lua_State* L) {
  auto* fn = static_cast<LuaEnv::Native*>(lua_touserdata(L, lua_upvalueindex(1)));
  char message[1024];
  int results = -1;
  try {
    results = (*fn)(L);
  } catch (const std::exception& e) {
    std::snprintf(message, sizeof message, "%s", e.what());
  } catch (...) {
    std::snprintf(message, sizeof message, "unknown host error");
  }
  // Raised here, after the C++ frames above have unwound.
  if (results < 0) return luaL_error(L, "%s", message);
  return results;
}

void PushNative(lua_State* L, LuaEnv::Impl& impl, LuaEnv::Native fn) {
  impl.natives.push_back(std::move(fn));
  lua_pushlightuserdata(L, &impl.natives.back());
  lua_pushcclosure(L, Trampoline, 1);
}

// load() with the mode forced to text.
int TextOnlyLoad(lua_State* L) {
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  if (n < 3) lua_settop(L, 4);  // chunk, name, mode present (env stays absent)
  lua_pushliteral(L, "t");
  lua_replace(L, 4);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// Pushes the chunk of module `name` from the host's loaders; returns
// LUA_OK, an error status with the message pushed, or -1 when no loader has it.
int LoadModule(lua_State* L, const char* name) {
  LuaEnv::Impl* impl = ImplOf(L);
  std::optional<std::string> text;
  std::string failure;
  try {
    for (const auto& loader : impl->loaders) {
      text = loader(name);
      if (text) break;
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    lua_pushstring(L, failure.c_str());
    return LUA_ERRRUN;
  }
  if (!text) return -1;
  const std::string chunkName = std::string("@") + name;
  return luaL_loadbufferx(L, text->data(), text->size(), chunkName.c_str(), "t");
}

int Require(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);  // 2
  if (lua_getfield(L, 2, name) != LUA_TNIL && lua_toboolean(L, -1)) return 1;
  lua_pop(L, 1);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);  // 3
  if (lua_getfield(L, 3, name) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    const int status = LoadModule(L, name);
    if (status == -1) return luaL_error(L, "module '%s' not found", name);
    if (status != LUA_OK) return luaL_error(L, "error loading module '%s': %s", name, lua_tostring(L, -1));
  }
  lua_pushstring(L, name);
  lua_call(L, 1, 1);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushboolean(L, 1);
  }
  lua_pushvalue(L, -1);
  lua_setfield(L, 2, name);
  return 1;
}

std::string ErrorText(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  std::string text = message ? message : "(error object is not a string)";
  lua_pop(L, 1);
  return text;
}

}  // namespace

LuaEnv::LuaEnv() : impl_(std::make_unique<Impl>()) {
  impl_->limit = ScriptLimits::memoryBytes;
  impl_->budget = ScriptLimits::instructionBudget;
  L_ = lua_newstate(Allocate, impl_.get());
  if (!L_) throw ScriptError("cannot create a Lua environment");
  *static_cast<Impl**>(lua_getextraspace(L_)) = impl_.get();
  lua_sethook(L_, CountHook, LUA_MASKCOUNT, kHookEvery);

  luaL_requiref(L_, LUA_GNAME, luaopen_base, 1);
  luaL_requiref(L_, LUA_STRLIBNAME, luaopen_string, 1);
  luaL_requiref(L_, LUA_TABLIBNAME, luaopen_table, 1);
  luaL_requiref(L_, LUA_MATHLIBNAME, luaopen_math, 1);
  luaL_requiref(L_, LUA_UTF8LIBNAME, luaopen_utf8, 1);
  luaL_requiref(L_, LUA_COLIBNAME, luaopen_coroutine, 1);
  luaL_requiref(L_, LUA_OSLIBNAME, luaopen_os, 0);
  lua_settop(L_, 0);

  // os: the clock and calendar only.
  lua_newtable(L_);
  luaL_getsubtable(L_, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L_, -1, LUA_OSLIBNAME);
  for (const char* keep : {"clock", "time", "date", "difftime"}) {
    lua_getfield(L_, -1, keep);
    lua_setfield(L_, 1, keep);
  }
  lua_pop(L_, 1);
  lua_pushvalue(L_, 1);
  lua_setfield(L_, -2, LUA_OSLIBNAME);
  lua_pop(L_, 1);
  lua_setglobal(L_, LUA_OSLIBNAME);

  lua_pushnil(L_);
  lua_setglobal(L_, "dofile");
  lua_pushnil(L_);
  lua_setglobal(L_, "loadfile");
  lua_getglobal(L_, LUA_STRLIBNAME);
  lua_pushnil(L_);
  lua_setfield(L_, -2, "dump");
  lua_pop(L_, 1);
  lua_getglobal(L_, "load");
  lua_pushcclosure(L_, TextOnlyLoad, 1);
  lua_setglobal(L_, "load");
  lua_pushcfunction(L_, Require);
  lua_setglobal(L_, "require");

  SetFunction("", "print", [](lua_State* L) {
    std::string line;
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
      size_t length = 0;
      const char* text = luaL_tolstring(L, i, &length);
      if (i > 1) line.push_back('\t');
      line.append(text, length);
      lua_pop(L, 1);
    }
    Log::Info(line);
    return 0;
  });

  RegisterModule("rapidjson", [](lua_State* L) {
    lua_newtable(L);
    return 1;
  });
  // The JSON module's functions are closures of this environment.
  Native encode = [](lua_State* L) {
    lua_settop(L, 1);
    const std::string text = ToJson(L, 1).dump();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
  };
  Native decode = [](lua_State* L) {
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    if (!text) throw ScriptError("rapidjson.decode: a string is needed");
    nlohmann::json value = nlohmann::json::parse(std::string_view(text, length), nullptr, false);
    if (value.is_discarded()) {
      lua_pushnil(L);
      lua_pushliteral(L, "not valid JSON");
      return 2;
    }
    PushJson(L, value);
    return 1;
  };
  Impl* impl = impl_.get();
  RegisterModule("rapidjson", [impl, encode, decode](lua_State* L) {
    lua_newtable(L);
    PushNative(L, *impl, encode);
    lua_setfield(L, -2, "encode");
    PushNative(L, *impl, decode);
    lua_setfield(L, -2, "decode");
    return 1;
  });
}

LuaEnv::~LuaEnv() {
  alive_.reset();
  if (L_) lua_close(L_);
}

void LuaEnv::RegisterModule(const std::string& name, Native opener) {
  luaL_getsubtable(L_, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  PushNative(L_, *impl_, std::move(opener));
  lua_setfield(L_, -2, name.c_str());
  lua_pop(L_, 1);
}

void LuaEnv::AddLoader(ModuleLoader loader) { impl_->loaders.push_back(std::move(loader)); }

bool LuaEnv::DoString(const std::string& code, const std::string& chunkName) {
  const int status = luaL_loadbufferx(L_, code.data(), code.size(), chunkName.c_str(), "t");
  if (status != LUA_OK) {
    Log::Error(fmt::format("Lua: chunk \"{}\" does not load: {}", chunkName, ErrorText(L_)));
    return false;
  }
  return Call(LUA_NOREF, chunkName, 0);
}

bool LuaEnv::HasGlobalFunction(const std::string& name) const {
  const bool is = lua_getglobal(L_, name.c_str()) == LUA_TFUNCTION;
  lua_pop(L_, 1);
  return is;
}

std::optional<LuaEnv::Function> LuaEnv::GetGlobalFunction(const std::string& name) {
  if (lua_getglobal(L_, name.c_str()) != LUA_TFUNCTION) {
    lua_pop(L_, 1);
    return std::nullopt;
  }
  Function f = RefFunction(-1, name);
  lua_pop(L_, 1);
  return f;
}

LuaEnv::Function LuaEnv::RefFunction(int index, const std::string& name) {
  lua_pushvalue(L_, index);
  Function f;
  f.env_ = this;
  f.alive_ = alive_;
  f.ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
  f.name_ = name;
  return f;
}

bool LuaEnv::Function::operator()() const {
  if (alive_.expired()) return false;
  lua_rawgeti(env_->L_, LUA_REGISTRYINDEX, ref_);
  return env_->Call(ref_, name_, 0);
}

bool LuaEnv::Function::operator()(bool arg) const {
  if (alive_.expired()) return false;
  lua_rawgeti(env_->L_, LUA_REGISTRYINDEX, ref_);
  lua_pushboolean(env_->L_, arg);
  return env_->Call(ref_, name_, 1);
}

bool LuaEnv::Function::operator()(const std::string& arg) const {
  if (alive_.expired()) return false;
  lua_rawgeti(env_->L_, LUA_REGISTRYINDEX, ref_);
  lua_pushlstring(env_->L_, arg.data(), arg.size());
  return env_->Call(ref_, name_, 1);
}

bool LuaEnv::Call(int, const std::string& name, int nargs) const {
  const int base = lua_gettop(L_) - nargs;
  lua_pushcfunction(L_, Traceback);
  lua_insert(L_, base);
  impl_->count = 0;
  lua_sethook(L_, CountHook, LUA_MASKCOUNT, kHookEvery);
  const int status = lua_pcall(L_, nargs, 0, base);
  lua_remove(L_, base);
  if (status != LUA_OK) {
    Log::Error(fmt::format("Lua error in {}: {}", name, ErrorText(L_)));
    // Leave room to recover: a script stopped for its memory use frees what it can.
    lua_gc(L_, LUA_GCCOLLECT);
    return false;
  }
  return true;
}

void LuaEnv::SetFunction(const std::string& table, const std::string& name, Native fn) {
  if (table.empty()) {
    PushNative(L_, *impl_, std::move(fn));
    lua_setglobal(L_, name.c_str());
    return;
  }
  if (lua_getglobal(L_, table.c_str()) != LUA_TTABLE) {
    lua_pop(L_, 1);
    lua_newtable(L_);
    lua_pushvalue(L_, -1);
    lua_setglobal(L_, table.c_str());
  }
  PushNative(L_, *impl_, std::move(fn));
  lua_setfield(L_, -2, name.c_str());
  lua_pop(L_, 1);
}

void LuaEnv::PushHostFunction(Native fn) { PushNative(L_, *impl_, std::move(fn)); }

LuaEnv::Resumed LuaEnv::Resume(lua_State* thread, int nargs, int* results, const std::string& name) {
  impl_->count = 0;
  lua_sethook(thread, CountHook, LUA_MASKCOUNT, kHookEvery);
  *results = 0;
  const int status = lua_resume(thread, L_, nargs, results);
  if (status == LUA_YIELD) return Resumed::Yielded;
  if (status == LUA_OK) return Resumed::Finished;
  const char* message = lua_tostring(thread, -1);
  luaL_traceback(L_, thread, message ? message : luaL_typename(thread, -1), 0);
  Log::Error(fmt::format("Lua error in {}: {}", name, lua_tostring(L_, -1)));
  lua_pop(L_, 1);
  lua_settop(thread, 0);
  lua_gc(L_, LUA_GCCOLLECT);
  return Resumed::Failed;
}

void LuaEnv::Tick() { lua_gc(L_, LUA_GCSTEP, 0); }

size_t LuaEnv::memoryInUse() const { return impl_->used; }

void LuaEnv::PushJson(lua_State* L, const nlohmann::json& value, int depth) {
  if (depth > kMaxJsonDepth) throw ScriptError("JSON nested too deeply");
  if (!lua_checkstack(L, 4)) throw ScriptError("Lua stack overflow");
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      lua_pushnil(L);
      break;
    case nlohmann::json::value_t::boolean:
      lua_pushboolean(L, value.get<bool>());
      break;
    case nlohmann::json::value_t::number_integer:
      lua_pushinteger(L, value.get<int64_t>());
      break;
    case nlohmann::json::value_t::number_unsigned:
      lua_pushinteger(L, static_cast<lua_Integer>(value.get<uint64_t>()));
      break;
    case nlohmann::json::value_t::number_float:
      lua_pushnumber(L, value.get<double>());
      break;
    case nlohmann::json::value_t::string: {
      const auto& s = value.get_ref<const std::string&>();
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case nlohmann::json::value_t::array: {
      lua_createtable(L, static_cast<int>(value.size()), 0);
      lua_Integer i = 1;
      for (const auto& item : value) {
        PushJson(L, item, depth + 1);
        lua_rawseti(L, -2, i++);
      }
      break;
    }
    case nlohmann::json::value_t::object: {
      lua_createtable(L, 0, static_cast<int>(value.size()));
      for (const auto& [key, item] : value.items()) {
        lua_pushlstring(L, key.data(), key.size());
        PushJson(L, item, depth + 1);
        lua_rawset(L, -3);
      }
      break;
    }
    case nlohmann::json::value_t::binary:
      lua_pushnil(L);
      break;
  }
}

nlohmann::json LuaEnv::ToJson(lua_State* L, int index, int depth) {
  if (depth > kMaxJsonDepth) throw ScriptError("table nested too deeply (or a cycle) for JSON");
  index = lua_absindex(L, index);
  switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE:
      return nullptr;
    case LUA_TBOOLEAN:
      return lua_toboolean(L, index) != 0;
    case LUA_TNUMBER:
      if (lua_isinteger(L, index)) return static_cast<int64_t>(lua_tointeger(L, index));
      return lua_tonumber(L, index);
    case LUA_TSTRING: {
      size_t length = 0;
      const char* s = lua_tolstring(L, index, &length);
      return std::string(s, length);
    }
    case LUA_TTABLE: {
      if (!lua_checkstack(L, 4)) throw ScriptError("Lua stack overflow");
      const lua_Unsigned n = lua_rawlen(L, index);
      size_t keys = 0;
      bool sequence = true;
      lua_pushnil(L);
      while (lua_next(L, index) != 0) {
        ++keys;
        if (!lua_isinteger(L, -2) || lua_tointeger(L, -2) < 1 || static_cast<lua_Unsigned>(lua_tointeger(L, -2)) > n)
          sequence = false;
        lua_pop(L, 1);
      }
      if (sequence && keys == n && n > 0) {
        nlohmann::json array = nlohmann::json::array();
        for (lua_Unsigned i = 1; i <= n; ++i) {
          lua_rawgeti(L, index, static_cast<lua_Integer>(i));
          array.push_back(ToJson(L, -1, depth + 1));
          lua_pop(L, 1);
        }
        return array;
      }
      nlohmann::json object = nlohmann::json::object();
      lua_pushnil(L);
      while (lua_next(L, index) != 0) {
        std::string key;
        if (lua_type(L, -2) == LUA_TSTRING) {
          size_t length = 0;
          const char* s = lua_tolstring(L, -2, &length);
          key.assign(s, length);
        } else if (lua_type(L, -2) == LUA_TNUMBER) {
          lua_pushvalue(L, -2);
          key = lua_tostring(L, -1);
          lua_pop(L, 1);
        } else {
          lua_pop(L, 2);
          throw ScriptError("JSON object keys must be strings or numbers");
        }
        object[key] = ToJson(L, -1, depth + 1);
        lua_pop(L, 1);
      }
      return object;
    }
    default:
      throw ScriptError(std::string("a ") + luaL_typename(L, index) + " cannot be written as JSON");
  }
}

}  // namespace engine::script
