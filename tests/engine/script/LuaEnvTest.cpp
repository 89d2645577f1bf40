/*
 * Runs Lua source in a LuaEnv and checks what scripts can reach, how much they may use and how
 * failures come back. A failed DoString returns false and its reason is read from the captured
 * log, while values a script computes are left in globals and read through the raw Lua state. The
 * limits are static, so the test that lowers them does so before it builds its environment, and
 * teardown restores them. Host code enters by two ways: loaders that feed require, and C++
 * functions exposed to scripts.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "engine/core/Log.h"
#include "engine/script/LuaEnv.h"

#include <nlohmann/json.hpp>

using engine::script::LuaEnv;
using engine::script::ScriptLimits;

namespace {

// A compiled chunk, made with a plain Lua state outside the sandbox.
std::string BinaryChunk() {
  // No libraries are opened, because the chunk is only compiled here and never run, so print need
  // not exist.
  lua_State* L = luaL_newstate();
  luaL_loadstring(L, "print('from bytecode') return 1");
  std::string out;
  lua_dump(
      L,
      [](lua_State*, const void* p, size_t n, void* ud) {
        // The dump may arrive in several pieces, so each is appended; returning 0 tells Lua to go
        // on.
        static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
        return 0;
      },
      &out, 0);
  lua_close(L);
  return out;
}

class LuaEnvTest : public ::testing::Test {
protected:
  void TearDown() override { ScriptLimits::Reset(); }
  engine::LogCapture log;
};

TEST_F(LuaEnvTest, HostileScriptsAreStoppedWithALogLineAndTheEnvironmentRunsOn) {
  ScriptLimits::instructionBudget = 2'000'000;
  ScriptLimits::memoryBytes = 16 << 20;
  LuaEnv env;
  // The logged fragments show two kinds of removal: "global 'io'" means the whole table is absent,
  // while "field 'execute'" means os exists without that function.
  const struct {
    const char* name;
    const char* code;
    const char* logged;
  } cases[] = {
      {"os.execute", "os.execute('touch /tmp/kuvo-pwned')", "field 'execute'"},
      {"io.open", "io.open('/etc/passwd')", "global 'io'"},
      {"package.loadlib", "package.loadlib('libc.so.6', 'system')", "global 'package'"},
      {"debug", "debug.sethook()", "global 'debug'"},
      {"dofile", "dofile('/etc/passwd')", "global 'dofile'"},
      {"string.dump", "string.dump(print)", "field 'dump'"},
      {"endless loop", "while true do end", "instruction budget exceeded"},
      {"endless loop under pcall", "while true do pcall(function() while true do end end) end",
       "instruction budget exceeded"},
      {"1 GB string", "local s = string.rep('x', 1 << 30)", "not enough memory"},
      {"growing table", "local t = {} for i = 1, 1e9 do t[i] = i end", "not enough memory"},
  };
  // All cases share one environment. Clearing the log keeps an earlier case's line from satisfying
  // a later one. In the pcall case the outer loop would start again if pcall could swallow the
  // budget error.
  for (const auto& c : cases) {
    log.Clear();
    EXPECT_FALSE(env.DoString(c.code, c.name)) << c.name;
    EXPECT_TRUE(log.Contains(c.logged)) << c.name << " logged: " << (log.Lines().empty() ? "" : log.Lines().back());
    // Running straight after an endless loop also shows that a spent budget does not carry over to
    // the next script.
    EXPECT_TRUE(env.DoString("survivor = (survivor or 0) + 1", "after")) << "after " << c.name;
  }
  EXPECT_LT(env.memoryInUse(), size_t{4} << 20) << "memory of stopped scripts is given back";
  EXPECT_FALSE(std::ifstream("/tmp/kuvo-pwned").good());
}

TEST_F(LuaEnvTest, BinaryChunksAreRefusedEverywhere) {
  const std::string bytecode = BinaryChunk();
  ASSERT_EQ(bytecode[0], '\x1b');
  LuaEnv env;
  EXPECT_FALSE(env.DoString(bytecode, "bytes"));
  EXPECT_TRUE(log.Contains("attempt to load a binary chunk"));
  env.AddLoader([&](const std::string& name) -> std::optional<std::string> {
    if (name == "compiled") return bytecode;
    return std::nullopt;
  });
  log.Clear();
  EXPECT_FALSE(env.DoString("require('compiled')", "chunk"));
  EXPECT_TRUE(log.Contains("binary chunk"));
  // The empty table name makes bytes a plain global. The length is passed explicitly because
  // bytecode can contain zero bytes.
  env.SetFunction("", "bytes", [&](lua_State* L) {
    lua_pushlstring(L, bytecode.data(), bytecode.size());
    return 1;
  });
  // load returns nil and a message instead of raising, so the script itself succeeds and the
  // refusal is read from a global. Mode 'b' asks for binary outright and is still refused.
  ASSERT_TRUE(
      env.DoString("local f, err = load(bytes(), 'x', 'b') result = tostring(f) .. ' ' .. tostring(err)", "load"));
  lua_getglobal(env.state(), "result");
  EXPECT_NE(std::string(lua_tostring(env.state(), -1)).find("binary chunk"), std::string::npos);
  lua_pop(env.state(), 1);
  EXPECT_FALSE(log.Contains("from bytecode"));
}

TEST_F(LuaEnvTest, HostExceptionsBecomeLuaErrorsThatScriptsCanCatch) {
  LuaEnv env;
  env.SetFunction("host", "fail", [](lua_State*) -> int { throw std::runtime_error("the host said no"); });
  ASSERT_TRUE(env.DoString("local ok, err = pcall(host.fail) caught = err", "catch"));
  lua_getglobal(env.state(), "caught");
  EXPECT_STREQ(lua_tostring(env.state(), -1), "the host said no");
  lua_pop(env.state(), 1);
  EXPECT_FALSE(env.DoString("host.fail()", "uncaught"));
  EXPECT_TRUE(log.Contains("Lua error in uncaught: [string \"uncaught\"]:1: the host said no"));
}

TEST_F(LuaEnvTest, RequireCachesModulesAndReadsEachOnce) {
  LuaEnv env;
  int reads = 0;
  env.AddLoader([&](const std::string& name) -> std::optional<std::string> {
    if (name != "ui.motd") return std::nullopt;
    ++reads;
    return std::string("return { text = 'hello' }");
  });
  // Tables compare by identity, so "same" becomes 'hello' only if both calls return the very same
  // table; otherwise it is false.
  ASSERT_TRUE(
      env.DoString("local a = require('ui.motd') local b = require('ui.motd') same = (a == b) and a.text", "chunk"));
  EXPECT_EQ(reads, 1);
  lua_getglobal(env.state(), "same");
  EXPECT_STREQ(lua_tostring(env.state(), -1), "hello");
  lua_pop(env.state(), 1);
  EXPECT_FALSE(env.DoString("require('nothing.here')", "chunk"));
  EXPECT_TRUE(log.Contains("module 'nothing.here' not found"));
}

TEST_F(LuaEnvTest, TheJsonModuleRoundTripsTablesAndRejectsWhatJsonCannotHold) {
  LuaEnv env;
  ASSERT_TRUE(env.DoString(R"(
    local json = require("rapidjson")
    local t = json.decode('{"name":"冬","list":[1,2,3],"nested":{"ok":true}}')
    out = json.encode({ name = t.name, count = #t.list, ok = t.nested.ok })
    bad, why = json.decode("{oops")
  )",
                           "json"));
  lua_getglobal(env.state(), "out");
  // Both sides are parsed before comparing, because the order of keys in a Lua table is not fixed.
  EXPECT_EQ(nlohmann::json::parse(lua_tostring(env.state(), -1)),
            nlohmann::json::parse(R"({"name":"冬","count":3,"ok":true})"));
  lua_pop(env.state(), 1);
  EXPECT_FALSE(env.DoString("require('rapidjson').encode({ f = print })", "fn"));
  EXPECT_TRUE(log.Contains("cannot be written as JSON"));
  // A table that contains itself has no end, so the depth limit is what stops the encoder.
  EXPECT_FALSE(env.DoString("local t = {} t.self = t require('rapidjson').encode(t)", "cycle"));
  EXPECT_TRUE(log.Contains("nested too deeply"));
}

TEST_F(LuaEnvTest, GlobalFunctionsAreCalledWithArgumentsAndPrintGoesToTheLog) {
  LuaEnv env;
  ASSERT_TRUE(
      env.DoString("function onMsg(m) print('msg', m) end function onPause(p) print('paused', p) end", "chunk"));
  auto msg = env.GetGlobalFunction("onMsg");
  auto pause = env.GetGlobalFunction("onPause");
  ASSERT_TRUE(msg && pause);
  EXPECT_FALSE(env.GetGlobalFunction("missing"));
  EXPECT_TRUE((*msg)(std::string("hello")));
  EXPECT_TRUE((*pause)(true));
  // print puts a tab between its arguments, as in standard Lua.
  EXPECT_EQ(log.Count("msg\thello"), 1u);
  EXPECT_EQ(log.Count("paused\ttrue"), 1u);
  env.Tick();
}

}  // namespace
