#include "engine/script/LuaEnv.h"

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "engine/core/Log.h"
#include "engine/script/CountedLib.h"

namespace engine::script {

size_t ScriptLimits::memoryBytes = size_t{64} << 20;
uint64_t ScriptLimits::instructionBudget = 200'000'000;
double ScriptLimits::timeBudgetSeconds = 5.0;

void ScriptLimits::Reset() {
  memoryBytes = size_t{64} << 20;
  instructionBudget = 200'000'000;
  timeBudgetSeconds = 5.0;
}

std::function<void()> LuaEnv::onPanic;

namespace {
// Instructions between two runs of the count hook, which makes the budget check coarse: a budget
// of 2500 passes at 1000 and 2000 and stops the script at 3000.
constexpr int kHookEvery = 1000;
constexpr int kMaxJsonDepth = 200;
}  // namespace

struct LuaEnv::Impl {
  size_t used = 0;
  size_t limit = 0;
  // Set while the host builds a value in Lua: the allocation may pass the
  // limit (so no error jumps over the host's C++ frames), and the host
  // checks the total afterwards.
  bool softLimit = false;
  uint64_t budget = 0;
  uint64_t count = 0;
  int depth = 0;  // host entries under way (a host function may call back in)
  std::chrono::steady_clock::time_point deadline;
  std::deque<Native> natives;
  std::vector<ModuleLoader> loaders;
  // Where a raise outside any protected call lands (the outermost entry
  // under way), and whether one has: a state that raised there is not used
  // again.
  std::jmp_buf* recovery = nullptr;
  bool broken = false;
};

namespace {

void LogLine(const char* text, size_t length) noexcept {
  try {
    Log::Info(std::string(text, length));
  } catch (...) {
  }
}

// Lua copies the main thread's extra space into each new coroutine, so the pointer is found from
// any thread of the state.
LuaEnv::Impl* ImplOf(lua_State* L) { return *static_cast<LuaEnv::Impl**>(lua_getextraspace(L)); }

void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* impl = static_cast<LuaEnv::Impl*>(ud);
  const size_t old = ptr ? osize : 0;
  if (nsize == 0) {
    impl->used -= old;
    std::free(ptr);
    return nullptr;
  }
  if (nsize > old && impl->used - old + nsize > impl->limit && !impl->softLimit) return nullptr;
  void* p = std::realloc(ptr, nsize);
  if (!p) return nullptr;
  impl->used = impl->used - old + nsize;
  return p;
}

void CountHook(lua_State* L, lua_Debug*);

// Stops the entry under way. From now on every instruction checks, so a
// script that catches the error with pcall in a loop is stopped at its next
// instruction outside.
[[noreturn]] void Stop(lua_State* L, LuaEnv::Impl* impl, bool outOfTime, const char* what) {
  lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
  if (outOfTime) {
    impl->deadline = {};
    luaL_error(L, "%s%stime budget exceeded (%f s); the script was stopped", what ? what : "", what ? ": " : "",
               ScriptLimits::timeBudgetSeconds);
  }
  impl->count = impl->budget + 1;
  luaL_error(L, "%s%sinstruction budget exceeded (%d %s); the script was stopped", what ? what : "", what ? ": " : "",
             static_cast<int>(std::min<uint64_t>(impl->budget, INT32_MAX)), what ? "steps" : "instructions");
  std::abort();  // luaL_error does not return
}

void CountHook(lua_State* L, lua_Debug*) {
  LuaEnv::Impl* impl = ImplOf(L);
  impl->count += kHookEvery;
  const bool outOfTime = std::chrono::steady_clock::now() > impl->deadline;
  if (impl->count > impl->budget || outOfTime) Stop(L, impl, outOfTime, nullptr);
}

// Host-side pushes outside any protected call (a callback's argument, a new
// function) may not fail on the scripts' memory limit: a memory error there
// would have no handler and end the process.
struct HostPush {
  explicit HostPush(lua_State* L) : impl(ImplOf(L)), was(impl->softLimit) { impl->softLimit = true; }
  ~HostPush() { impl->softLimit = was; }
  LuaEnv::Impl* impl;
  bool was;
};

// Runs `push` with the memory limit lifted, so that no Lua error jumps over
// the caller's C++ frames, then holds the result to the limit.
template <class F>
void PushWithin(lua_State* L, F&& push) {
  LuaEnv::Impl* impl = ImplOf(L);
  const bool was = impl->softLimit;
  impl->softLimit = true;
  try {
    push();
  } catch (...) {
    impl->softLimit = was;
    throw;
  }
  impl->softLimit = was;
  if (impl->used > impl->limit) {
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT);
    throw ScriptError("not enough memory for the result (scripts may use " + std::to_string(impl->limit) + " bytes)");
  }
}

// ---- library functions whose work the instruction count cannot see ----

int GuardedRep(lua_State* L) {
  size_t length = 0, sepLength = 0;
  luaL_checklstring(L, 1, &length);
  const lua_Integer n = luaL_checkinteger(L, 2);
  luaL_optlstring(L, 3, "", &sepLength);
  if (n > 0) {
    const unsigned __int128 total = static_cast<unsigned __int128>(length) * static_cast<uint64_t>(n) +
                                    static_cast<unsigned __int128>(sepLength) * static_cast<uint64_t>(n - 1);
    // The library would loop n times even to build an empty string.
    if (total == 0) {
      lua_pushliteral(L, "");
      return 1;
    }
    if (total > ImplOf(L)->limit) return luaL_error(L, "string.rep: not enough memory for a result of that size");
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// setmetatable without finalizers: the instruction count is switched off
// while a __gc runs, so an endless finalizer would hang the game.
int GuardedSetMetatable(lua_State* L) {
  if (lua_type(L, 2) == LUA_TTABLE) {
    lua_pushliteral(L, "__gc");
    if (lua_rawget(L, 2) != LUA_TNIL) return luaL_error(L, "setmetatable: game scripts may not set __gc finalizers");
    lua_pop(L, 1);
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// print as a plain C function: a __tostring that raises unwinds nothing but
// Lua's own buffer.
int Print(lua_State* L) {
  const int n = lua_gettop(L);
  luaL_Buffer line;
  luaL_buffinit(L, &line);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addchar(&line, '\t');
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&line);
  }
  luaL_pushresult(&line);
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  LogLine(text, length);
  return 0;
}

// Globals through the raw table: no metamethod of _G runs from the host.
void PushGlobals(lua_State* L) { lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS); }

int RawGetGlobal(lua_State* L, const char* name) {
  PushGlobals(L);
  lua_pushstring(L, name);
  const int type = lua_rawget(L, -2);
  lua_remove(L, -2);
  return type;
}

void RawSetGlobal(lua_State* L, const char* name) {
  PushGlobals(L);
  lua_insert(L, -2);
  lua_pushstring(L, name);
  lua_insert(L, -2);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// Runs `work(data)` under a recovery point for raises outside any protected
// call; false when one happened (the environment is broken from then on).
// Between this frame and Lua there may be no C++ object with a destructor:
// the jump back skips every frame in between.
bool Recoverable(LuaEnv::Impl& impl, void (*work)(void*), void* data) {
  if (impl.broken) return false;
  if (impl.recovery) {  // an outer entry's point serves
    work(data);
    return !impl.broken;
  }
  std::jmp_buf here;
  impl.recovery = &here;
  if (setjmp(here) == 0) {
    work(data);
    impl.recovery = nullptr;
    return true;
  }
  impl.recovery = nullptr;
  impl.broken = true;
  return false;
}

template <class F>
bool Recover(LuaEnv::Impl& impl, F& work) {
  return Recoverable(
      impl, [](void* f) { (*static_cast<F*>(f))(); }, &work);
}

int Panic(lua_State* L) {
  LuaEnv::Impl* impl = ImplOf(L);
  const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(not a string)";
  try {
    Log::Error(std::string("Lua: an error outside any protected call: ") + message +
               "; the game's scripts are switched off");
    if (LuaEnv::onPanic) LuaEnv::onPanic();
  } catch (...) {
  }
  // Back to the entry under way, which returns false; no C++ object lives
  // in the frames this skips. Without one Lua ends the process.
  if (impl->recovery) std::longjmp(*impl->recovery, 1);
  return 0;
}

// Message handler for Call. It runs before the stack unwinds, so the traceback can still show the
// failing frames. An error value that is neither a string nor a number is replaced by its type
// name.
int Traceback(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  if (!message) message = luaL_typename(L, 1);
  luaL_traceback(L, L, message, 1);
  return 1;
}

// Every host function runs through here. A C++ exception becomes a Lua error,
// and while the host function's C++ frames live no allocation in Lua may
// fail (a memory error would jump over their destructors): the limit is
// lifted for the call and checked once those frames are gone. Both errors
// are raised from this frame, which owns no C++ object.
int Trampoline(lua_State* L) {
  auto* fn = static_cast<LuaEnv::Native*>(lua_touserdata(L, lua_upvalueindex(1)));
  LuaEnv::Impl* impl = ImplOf(L);
  char message[1024];
  int results = -1;
  const bool was = impl->softLimit;
  impl->softLimit = true;
  try {
    results = (*fn)(L);
  } catch (const std::exception& e) {
    std::snprintf(message, sizeof message, "%s", e.what());
  } catch (...) {
    std::snprintf(message, sizeof message, "unknown host error");
  }
  impl->softLimit = was;
  if (results < 0) return luaL_error(L, "%s", message);
  if (!was && impl->used > impl->limit) {
    lua_gc(L, LUA_GCCOLLECT);
    if (impl->used > impl->limit)
      return luaL_error(L, "not enough memory for what the host returned (scripts may use %I bytes)",
                        static_cast<lua_Integer>(impl->limit));
  }
  return results;
}

// The function is moved into Impl first so that the closure receives its final address. Entries
// stay there until Impl is destroyed, which keeps closures held by scripts callable.
void PushNative(lua_State* L, LuaEnv::Impl& impl, LuaEnv::Native fn) {
  impl.natives.push_back(std::move(fn));
  lua_pushlightuserdata(L, &impl.natives.back());
  lua_pushcclosure(L, Trampoline, 1);
}

// load() with the mode forced to text.
int TextOnlyLoad(lua_State* L) {
  const int n = lua_gettop(L);
  // Upvalue 1 is the original load. Once it is inserted at the bottom, the caller's chunk, name,
  // mode and env sit at 2 to 5, so the mode is slot 4.
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  if (n < 3) lua_settop(L, 4);  // chunk, name, mode present (env stays absent)
  lua_pushliteral(L, "t");
  lua_replace(L, 4);
  // An env is passed on only if the caller gave one, as an explicit nil would become the chunk's
  // environment. For load(s) the call gets three arguments: s, nil and "t".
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
    // Loaders are asked in the order they were added, and the first one with text wins.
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
  // The leading @ makes Lua treat the rest as a file name in messages and tracebacks.
  const std::string chunkName = std::string("@") + name;
  return luaL_loadbufferx(L, text->data(), text->size(), chunkName.c_str(), "t");
}

// Looks in the loaded table, then the preload table, then the host's loaders. Slot 2 stays the
// loaded table throughout, so the result can be stored there at the end and later calls return it
// without running the module again.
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
  // A module that returns nothing is recorded as true, since a nil entry would look like one that
  // was never loaded.
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushboolean(L, 1);
  }
  lua_pushvalue(L, -1);
  lua_setfield(L, 2, name);
  return 1;
}

// Reads the error object without converting it in Lua (a conversion
// allocates, and could raise where nothing would catch it).
std::string ErrorText(lua_State* L) {
  std::string text;
  if (lua_type(L, -1) == LUA_TSTRING) {
    size_t length = 0;
    const char* message = lua_tolstring(L, -1, &length);
    text.assign(message, length);
  } else if (lua_type(L, -1) == LUA_TNUMBER) {
    text = lua_isinteger(L, -1) ? std::to_string(lua_tointeger(L, -1)) : fmt::format("{}", lua_tonumber(L, -1));
  } else {
    text = std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
  }
  lua_pop(L, 1);
  return text;
}

}  // namespace

void ChargeSteps(lua_State* L, uint64_t steps, const char* what) {
  LuaEnv::Impl* impl = ImplOf(L);
  const bool over = impl->count > impl->budget || steps > impl->budget - impl->count;
  if (!over) impl->count += steps;
  const bool outOfTime = std::chrono::steady_clock::now() > impl->deadline;
  if (over || outOfTime) Stop(L, impl, outOfTime, what);
}

LuaEnv::LuaEnv() : impl_(std::make_unique<Impl>()) {
  impl_->limit = ScriptLimits::memoryBytes;
  impl_->budget = ScriptLimits::instructionBudget;
  impl_->deadline = std::chrono::steady_clock::time_point::max();
  L_ = lua_newstate(Allocate, impl_.get());
  if (!L_) throw ScriptError("cannot create a Lua environment");
  *static_cast<Impl**>(lua_getextraspace(L_)) = impl_.get();
  lua_atpanic(L_, Panic);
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

  lua_pushcfunction(L_, Print);
  lua_setglobal(L_, "print");
  lua_getglobal(L_, "setmetatable");
  lua_pushcclosure(L_, GuardedSetMetatable, 1);
  lua_setglobal(L_, "setmetatable");
  lua_getglobal(L_, LUA_STRLIBNAME);
  lua_getfield(L_, -1, "rep");
  lua_pushcclosure(L_, GuardedRep, 1);
  lua_setfield(L_, -2, "rep");
  lua_pop(L_, 1);
  OpenCountedLibrary(L_);

  RegisterModule("rapidjson", [](lua_State* L) {
    lua_newtable(L);
    return 1;
  });
  // The JSON module's functions are closures of this environment.
  Native encode = [](lua_State* L) {
    lua_settop(L, 1);
    size_t budget = ImplOf(L)->limit;
    const std::string text = ToJson(L, 1, 0, &budget).dump();
    PushWithin(L, [&] { lua_pushlstring(L, text.data(), text.size()); });
    return 1;
  };
  Native decode = [](lua_State* L) {
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    if (!text) throw ScriptError("rapidjson.decode: a string is needed");
    // The parsed document takes several times the text's size in C++.
    if (length > ImplOf(L)->limit / 8)
      throw ScriptError("rapidjson.decode: the text is larger than scripts may decode");
    nlohmann::json value = nlohmann::json::parse(std::string_view(text, length), nullptr, false);
    if (value.is_discarded()) {
      lua_pushnil(L);
      lua_pushliteral(L, "not valid JSON");
      return 2;
    }
    PushWithin(L, [&] { PushJson(L, value); });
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
  // Expires the Function handles first, so a host callback fired during the close does nothing.
  // lua_close then runs finalizers and frees memory through impl_, which is destroyed only after
  // this body.
  alive_.reset();
  if (L_) lua_close(L_);
}

void LuaEnv::RegisterModule(const std::string& name, Native opener) {
  HostPush unlimited(L_);
  luaL_getsubtable(L_, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  PushNative(L_, *impl_, std::move(opener));
  lua_setfield(L_, -2, name.c_str());
  lua_pop(L_, 1);
}

void LuaEnv::AddLoader(ModuleLoader loader) { impl_->loaders.push_back(std::move(loader)); }

bool LuaEnv::DoString(const std::string& code, const std::string& chunkName) {
  bool ran = false;
  auto body = [&] {
    const int status = luaL_loadbufferx(L_, code.data(), code.size(), chunkName.c_str(), "t");
    if (status != LUA_OK) {
      Log::Error(fmt::format("Lua: chunk \"{}\" does not load: {}", chunkName, ErrorText(L_)));
      return;
    }
    ran = Call(LUA_NOREF, chunkName, 0);
  };
  return Recover(*impl_, body) && ran;
}

bool LuaEnv::HasGlobalFunction(const std::string& name) const {
  const bool is = RawGetGlobal(L_, name.c_str()) == LUA_TFUNCTION;
  lua_pop(L_, 1);
  return is;
}

std::optional<LuaEnv::Function> LuaEnv::GetGlobalFunction(const std::string& name) {
  if (RawGetGlobal(L_, name.c_str()) != LUA_TFUNCTION) {
    lua_pop(L_, 1);
    return std::nullopt;
  }
  Function f = RefFunction(-1, name);
  lua_pop(L_, 1);
  return f;
}

LuaEnv::Function LuaEnv::RefFunction(int index, const std::string& name) {
  HostPush unlimited(L_);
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
  return env_->CallRef(ref_, name_, nullptr, nullptr);
}

bool LuaEnv::Function::operator()(bool arg) const {
  if (alive_.expired()) return false;
  return env_->CallRef(
      ref_, name_, [](lua_State* L, const void* a) { lua_pushboolean(L, *static_cast<const bool*>(a)); }, &arg);
}

bool LuaEnv::Function::operator()(const std::string& arg) const {
  if (alive_.expired()) return false;
  return env_->CallRef(
      ref_, name_,
      [](lua_State* L, const void* a) {
        const auto* text = static_cast<const std::string*>(a);
        lua_pushlstring(L, text->data(), text->size());
      },
      &arg);
}

bool LuaEnv::CallRef(int ref, const std::string& name, void (*push)(lua_State*, const void*), const void* arg) const {
  bool ran = false;
  auto body = [&] {
    lua_rawgeti(L_, LUA_REGISTRYINDEX, ref);
    if (push) {
      // The host's argument may pass the scripts' limit; they are held to it
      // from their first instruction.
      const bool soft = impl_->softLimit;
      impl_->softLimit = true;
      push(L_, arg);
      impl_->softLimit = soft;
    }
    ran = Call(ref, name, push ? 1 : 0);
  };
  return Recover(*impl_, body) && ran;
}

// A host function that calls back into Lua spends the budget of the entry
// it was called from; only the outermost entry starts a new one.
void LuaEnv::BeginEntry(lua_State* thread) const {
  if (impl_->depth > 0) return;
  impl_->count = 0;
  impl_->deadline =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(ScriptLimits::timeBudgetSeconds));
  lua_sethook(thread, CountHook, LUA_MASKCOUNT, kHookEvery);
}

bool LuaEnv::Call(int, const std::string& name, int nargs) const {
  const int base = lua_gettop(L_) - nargs;
  lua_pushcfunction(L_, Traceback);
  lua_insert(L_, base);
  BeginEntry(L_);
  ++impl_->depth;
  // Scripts run held to the limit, even when a host function calls them.
  const bool soft = impl_->softLimit;
  impl_->softLimit = false;
  const int status = lua_pcall(L_, nargs, 0, base);
  impl_->softLimit = soft;
  --impl_->depth;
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
  HostPush unlimited(L_);
  if (table.empty()) {
    PushNative(L_, *impl_, std::move(fn));
    RawSetGlobal(L_, name.c_str());
    return;
  }
  if (RawGetGlobal(L_, table.c_str()) != LUA_TTABLE) {
    lua_pop(L_, 1);
    lua_newtable(L_);
    lua_pushvalue(L_, -1);
    RawSetGlobal(L_, table.c_str());
  }
  PushNative(L_, *impl_, std::move(fn));
  lua_pushstring(L_, name.c_str());
  lua_insert(L_, -2);
  lua_rawset(L_, -3);
  lua_pop(L_, 1);
}

void LuaEnv::PushHostFunction(Native fn) { PushNative(L_, *impl_, std::move(fn)); }

bool LuaEnv::HostSide(const std::function<void(lua_State*)>& work) {
  const bool soft = impl_->softLimit;
  impl_->softLimit = true;
  auto body = [&] { work(L_); };
  const bool ok = Recover(*impl_, body);
  impl_->softLimit = soft;
  return ok;
}

bool LuaEnv::broken() const { return impl_->broken; }

LuaEnv::Resumed LuaEnv::Resume(lua_State* thread, int nargs, int* results, const std::string& name) {
  if (impl_->broken) return Resumed::Failed;
  BeginEntry(thread);
  *results = 0;
  const bool soft = impl_->softLimit;
  impl_->softLimit = false;
  ++impl_->depth;
  const int status = lua_resume(thread, L_, nargs, results);
  --impl_->depth;
  impl_->softLimit = soft;
  if (status == LUA_YIELD) return Resumed::Yielded;
  if (status == LUA_OK) return Resumed::Finished;
  std::string text;
  {
    HostPush unlimited(L_);
    const std::string message = ErrorText(thread);
    luaL_traceback(L_, thread, message.c_str(), 0);
    text = ErrorText(L_);
  }
  Log::Error(fmt::format("Lua error in {}: {}", name, text));
  lua_settop(thread, 0);
  lua_gc(L_, LUA_GCCOLLECT);
  return Resumed::Failed;
}

void LuaEnv::Tick() {
  if (!impl_->broken) lua_gc(L_, LUA_GCSTEP, 0);
}

size_t LuaEnv::memoryInUse() const { return impl_->used; }

void LuaEnv::PushJson(lua_State* L, const nlohmann::json& value, int depth) {
  if (depth > kMaxJsonDepth) throw ScriptError("JSON nested too deeply");
  if (!lua_checkstack(L, 4)) throw ScriptError("Lua stack overflow");
  switch (value.type()) {
    // Assigning nil stores nothing, so {"a":null} becomes an empty table and a null inside an
    // array leaves a hole.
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
    // The JSON parser stores whole numbers without a minus sign as unsigned, so 5 arrives here and
    // -5 in the case above.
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
      // Lua sequences start at 1, so JSON element 0 goes to index 1.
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

nlohmann::json LuaEnv::ToJson(lua_State* L, int index, int depth, size_t* budget) {
  if (depth > kMaxJsonDepth) throw ScriptError("table nested too deeply (or a cycle) for JSON");
  index = lua_absindex(L, index);
  if (budget) {
    // What a node costs in the C++ document, roughly, before it is built.
    size_t cost = sizeof(nlohmann::json) * 2;
    if (lua_type(L, index) == LUA_TSTRING) cost += lua_rawlen(L, index);
    if (cost > *budget) throw ScriptError("rapidjson.encode: the value is larger than scripts may encode");
    *budget -= cost;
  }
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
          array.push_back(ToJson(L, -1, depth + 1, budget));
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
          // Formatted here: lua_tostring would allocate in Lua, and could fail.
          key =
              lua_isinteger(L, -2) ? std::to_string(lua_tointeger(L, -2)) : fmt::format("{:.14g}", lua_tonumber(L, -2));
        } else {
          lua_pop(L, 2);
          throw ScriptError("JSON object keys must be strings or numbers");
        }
        object[key] = ToJson(L, -1, depth + 1, budget);
        lua_pop(L, 1);
      }
      return object;
    }
    default:
      throw ScriptError(std::string("a ") + luaL_typename(L, index) + " cannot be written as JSON");
  }
}

}  // namespace engine::script
