// LuaEnv: one Lua 5.4 environment for game scripts, sandboxed.
//
// What scripts get: the base library without dofile/loadfile (load takes
// text only), string (no dump), table, math, utf8, coroutine, os.clock/
// time/date/difftime, print (to the engine log), and `require`, which finds
// modules in the preload table (built-in modules such as the JSON module) and
// then through the host's loader, loading text chunks only. No io, no
// os.execute, no package.loadlib, no debug, no binary chunks.
//
// Limits: every allocation counts against ScriptLimits::memoryBytes (a
// failed allocation is a Lua "not enough memory" error), and every entry
// from the host (a chunk, a callback) may run ScriptLimits::instructionBudget
// VM instructions and ScriptLimits::timeBudgetSeconds of wall-clock time
// before it is stopped with an error. A host function that calls back into
// Lua runs on the budget of the entry it was called from: nesting never
// starts a new one. Library functions that work inside C count that work
// too: the pattern functions (find, match, gmatch, gsub) charge every step
// of their matcher to the same budget, and the table loops over a range a
// script names (insert, remove, move) charge their length before they start
// (CountedLib.h); string.rep is bounded by the size of its result. Finalizers (__gc) run with the count
// switched off, so scripts cannot set them. Errors never escape: each entry
// returns false and logs the Lua message and traceback. Globals are read
// and written raw from the host, so a metatable on _G cannot raise outside
// a protected call.
//
// Host functions (Native) run inside a C++ try block; a C++ exception becomes
// a Lua error after the C++ frames are gone, so no exception crosses Lua and
// no longjmp crosses C++ destructors. For the same reason no allocation in
// Lua fails while a host function runs: the memory limit is checked when it
// returns. Natives read globals raw and call no metamethods. Natives report bad arguments by
// throwing ScriptError, never by calling lua_error themselves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct lua_State;

namespace engine::script {

struct ScriptLimits {
  static size_t memoryBytes;          // default 64 MiB
  static uint64_t instructionBudget;  // per host entry, default 200 million
  static double timeBudgetSeconds;    // per host entry, default 5 s
  static void Reset();
};

class ScriptError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class LuaEnv {
public:
  using Native = std::function<int(lua_State*)>;
  // Returns a module's source text, or nothing when the loader has none.
  using ModuleLoader = std::function<std::optional<std::string>(const std::string& name)>;

  LuaEnv();
  ~LuaEnv();
  LuaEnv(const LuaEnv&) = delete;
  LuaEnv& operator=(const LuaEnv&) = delete;

  lua_State* state() const { return L_; }

  // Called when Lua raises outside any protected call, which the host's raw
  // access and protected calls should make impossible. When that happens
  // inside an entry of an environment (DoString, a Function, HostSide) the
  // entry returns false and the environment is broken: every later entry
  // returns false at once, and the host disposes of it when the entry is
  // over. Anywhere else Lua cannot go on and the process ends right after
  // the call and its log line. The host uses it to switch its scripts off.
  static std::function<void()> onPanic;
  // A raise outside any protected call has happened in this environment.
  bool broken() const;

  // Makes `require(name)` return the table the opener pushes.
  void RegisterModule(const std::string& name, Native opener);
  void AddLoader(ModuleLoader loader);

  // Runs a text chunk; false (logged) on any error.
  bool DoString(const std::string& code, const std::string& chunkName);

  bool HasGlobalFunction(const std::string& name) const;

  // A reference to a Lua function, callable from the host while the
  // environment lives; calling it after the environment is gone does nothing.
  class Function {
  public:
    Function() = default;
    bool operator()() const;
    bool operator()(bool arg) const;
    bool operator()(const std::string& arg) const;
    explicit operator bool() const { return !alive_.expired(); }

  private:
    friend class LuaEnv;
    LuaEnv* env_ = nullptr;
    std::weak_ptr<int> alive_;
    int ref_ = -1;
    std::string name_;
  };
  std::optional<Function> GetGlobalFunction(const std::string& name);
  // A reference to the function at stack `index` (fields that scripts assign).
  Function RefFunction(int index, const std::string& name);

  // Adds a host function as field `name` of the global table `table`
  // (created when missing; an empty `table` sets a global).
  void SetFunction(const std::string& table, const std::string& name, Native fn);

  // Pushes a host function, run like those SetFunction adds (for the
  // methods of host objects' metatables).
  void PushHostFunction(Native fn);

  // Runs `work`, host code that works on this environment's stacks outside
  // any call into Lua, as an entry: the memory limit is lifted (a memory
  // error there would have nothing to catch it; the next call into Lua holds
  // the scripts to the limit again), and a raise outside a protected call
  // lands back here and breaks the environment (false). `work` may hold no
  // C++ object with a destructor across a Lua call that can raise.
  bool HostSide(const std::function<void(lua_State*)>& work);

  // Resumes the coroutine `thread` of this environment with `nargs`
  // arguments on its stack, under a fresh instruction budget like any entry
  // from the host. Errors are logged with `name` and end the coroutine.
  enum class Resumed { Yielded, Finished, Failed };
  Resumed Resume(lua_State* thread, int nargs, int* results, const std::string& name);

  // Periodic housekeeping: one incremental garbage-collection step.
  void Tick();

  size_t memoryInUse() const;

  // Lua value <-> JSON (the "rapidjson" module and the host bridge use these).
  // Throw ScriptError on values JSON cannot hold or on nesting deeper than 200.
  static void PushJson(lua_State* L, const nlohmann::json& value, int depth = 0);
  // `budget`, when given, is the bytes the result may take; it shrinks as
  // the document grows, and a table too large for it is refused before the
  // C++ copy is built. ToJson raises no Lua error (it reads raw, allocates
  // nothing in Lua), so no Lua error jumps over the document it builds.
  static nlohmann::json ToJson(lua_State* L, int index, int depth = 0, size_t* budget = nullptr);

  struct Impl;

private:
  bool Call(int ref, const std::string& name, int nargs) const;
  bool CallRef(int ref, const std::string& name, void (*push)(lua_State*, const void*), const void* arg) const;
  void BeginEntry(lua_State* thread) const;
  lua_State* L_ = nullptr;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace engine::script
