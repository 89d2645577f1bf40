/*
 * Runs scripts in LuaEnv and checks that its limits stop them, that host and script errors stay
 * contained, and that the replaced library functions match stock Lua. ScriptLimits is static: a
 * test sets it before creating its LuaEnv, and the fixture's TearDown resets it. Results are read
 * either from the captured log or from a Lua global through env.state(), where each value read is
 * popped again. LuaEnv::onPanic is static as well, and the tests that set it clear it at their
 * end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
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
  lua_State* L = luaL_newstate();
  // This only compiles the source and leaves the function on the stack for lua_dump. Nothing is
  // printed here, so the text "from bytecode" can appear only if someone runs the chunk.
  luaL_loadstring(L, "print('from bytecode') return 1");
  std::string out;
  lua_dump(
      L,
      [](lua_State*, const void* p, size_t n, void* ud) {
        // lua_dump delivers the chunk in pieces, so each is appended. The length is passed because
        // bytecode contains zero bytes.
        static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
        // Zero tells lua_dump to go on; any other value would end the dump early.
        return 0;
      },
      &out, 0);
  lua_close(L);
  return out;
}

class LuaEnvTest : public ::testing::Test {
protected:
  // The limits are static, so a small budget left behind would also apply to later tests.
  void TearDown() override { ScriptLimits::Reset(); }
  engine::LogCapture log;
};

TEST_F(LuaEnvTest, HostileScriptsAreStoppedWithALogLineAndTheEnvironmentRunsOn) {
  // Two million instructions and 16 MiB are enough for ordinary chunks, while the endless loops
  // and the 1 GiB string below run into them quickly.
  ScriptLimits::instructionBudget = 2'000'000;
  ScriptLimits::memoryBytes = 16 << 20;
  LuaEnv env;
  // A removed library is simply absent, so the expected log text is Lua's own complaint about a
  // nil global or field of that name.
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
  for (const auto& c : cases) {
    // Clearing first makes sure the expected text comes from this case and not from an earlier one
    // with the same message.
    log.Clear();
    EXPECT_FALSE(env.DoString(c.code, c.name)) << c.name;
    EXPECT_TRUE(log.Contains(c.logged)) << c.name << " logged: " << (log.Lines().empty() ? "" : log.Lines().back());
    // A short chunk must still succeed after the stopped one, which shows that each entry starts
    // with a new budget and that the Lua state is still usable.
    EXPECT_TRUE(env.DoString("survivor = (survivor or 0) + 1", "after")) << "after " << c.name;
  }
  EXPECT_LT(env.memoryInUse(), size_t{4} << 20) << "memory of stopped scripts is given back";
  // The first case would have created this file if its command had run.
  EXPECT_FALSE(std::ifstream("/tmp/kuvo-pwned").good());
}

TEST_F(LuaEnvTest, BinaryChunksAreRefusedEverywhere) {
  const std::string bytecode = BinaryChunk();
  // Precompiled Lua chunks begin with the escape byte. Checking it here makes sure the refusals
  // below concern bytecode and not some broken text.
  ASSERT_EQ(bytecode[0], '\x1b');
  LuaEnv env;
  EXPECT_FALSE(env.DoString(bytecode, "bytes"));
  EXPECT_TRUE(log.Contains("attempt to load a binary chunk"));
  env.AddLoader([&](const std::string& name) -> std::optional<std::string> {
    // This path hands bytecode in through a module loader, which must meet the same refusal as a
    // chunk passed directly.
    if (name == "compiled") return bytecode;
    return std::nullopt;
  });
  log.Clear();
  EXPECT_FALSE(env.DoString("require('compiled')", "chunk"));
  EXPECT_TRUE(log.Contains("binary chunk"));
  // With an empty table name the function becomes a plain global, which is why the script calls
  // bytes() without a prefix.
  env.SetFunction("", "bytes", [&](lua_State* L) {
    // The explicit length keeps the zero bytes that lua_pushstring would stop at.
    lua_pushlstring(L, bytecode.data(), bytecode.size());
    return 1;
  });
  // Mode 'b' asks load for a binary chunk outright. A refusal comes back as nil and a message and
  // is not raised, so the chunk itself succeeds and leaves both in the global result.
  ASSERT_TRUE(
      env.DoString("local f, err = load(bytes(), 'x', 'b') result = tostring(f) .. ' ' .. tostring(err)", "load"));
  lua_getglobal(env.state(), "result");
  EXPECT_NE(std::string(lua_tostring(env.state(), -1)).find("binary chunk"), std::string::npos);
  lua_pop(env.state(), 1);
  // The compiled chunk prints this text when it runs, so its absence shows that the refused chunks
  // were not executed.
  EXPECT_FALSE(log.Contains("from bytecode"));
}

TEST_F(LuaEnvTest, HostExceptionsBecomeLuaErrorsThatScriptsCanCatch) {
  LuaEnv env;
  // A C++ exception must not travel through Lua's C frames, so it has to be turned into a Lua
  // error at the edge of the host function.
  env.SetFunction("host", "fail", [](lua_State*) -> int { throw std::runtime_error("the host said no"); });
  ASSERT_TRUE(env.DoString("local ok, err = pcall(host.fail) caught = err", "catch"));
  lua_getglobal(env.state(), "caught");
  // A script that catches the error sees the bare exception text; the uncaught one below is logged
  // with chunk name and line in front.
  EXPECT_STREQ(lua_tostring(env.state(), -1), "the host said no");
  lua_pop(env.state(), 1);
  EXPECT_FALSE(env.DoString("host.fail()", "uncaught"));
  EXPECT_TRUE(log.Contains("Lua error in uncaught: [string \"uncaught\"]:1: the host said no"));
}

TEST_F(LuaEnvTest, RequireCachesModulesAndReadsEachOnce) {
  LuaEnv env;
  int reads = 0;
  env.AddLoader([&](const std::string& name) -> std::optional<std::string> {
    // An empty optional means that this loader does not know the module. For 'nothing.here' no
    // loader answers, and require reports it as not found.
    if (name != "ui.motd") return std::nullopt;
    ++reads;
    return std::string("return { text = 'hello' }");
  });
  ASSERT_TRUE(
      env.DoString("local a = require('ui.motd') local b = require('ui.motd') same = (a == b) and a.text", "chunk"));
  // Two require calls and one read: the second was served from the cache. The script also compares
  // the two tables, so same holds 'hello' only if both calls returned the same one.
  EXPECT_EQ(reads, 1);
  lua_getglobal(env.state(), "same");
  EXPECT_STREQ(lua_tostring(env.state(), -1), "hello");
  lua_pop(env.state(), 1);
  EXPECT_FALSE(env.DoString("require('nothing.here')", "chunk"));
  EXPECT_TRUE(log.Contains("module 'nothing.here' not found"));
}

TEST_F(LuaEnvTest, TheJsonModuleRoundTripsTablesAndRejectsWhatJsonCannotHold) {
  LuaEnv env;
  // The chunk must run to its end although its last line decodes malformed text, so decode has to
  // report that failure through its results and not raise it.
  ASSERT_TRUE(env.DoString(R"(
    local json = require("rapidjson")
    local t = json.decode('{"name":"冬","list":[1,2,3],"nested":{"ok":true}}')
    out = json.encode({ name = t.name, count = #t.list, ok = t.nested.ok })
    bad, why = json.decode("{oops")
  )",
                           "json"));
  lua_getglobal(env.state(), "out");
  // Both sides are compared as parsed JSON, because the order of keys in a Lua table is not
  // defined and the texts could differ.
  EXPECT_EQ(nlohmann::json::parse(lua_tostring(env.state(), -1)),
            nlohmann::json::parse(R"({"name":"冬","count":3,"ok":true})"));
  lua_pop(env.state(), 1);
  // A function has no JSON form, so encoding must raise an error and not drop the field silently.
  EXPECT_FALSE(env.DoString("require('rapidjson').encode({ f = print })", "fn"));
  EXPECT_TRUE(log.Contains("cannot be written as JSON"));
  // The table contains itself, so walking it would never end; a depth limit turns the cycle into
  // an error.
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
  // Looking up a name that is not defined gives an empty result and raises nothing, so the host
  // can test for optional functions.
  EXPECT_FALSE(env.GetGlobalFunction("missing"));
  EXPECT_TRUE((*msg)(std::string("hello")));
  EXPECT_TRUE((*pause)(true));
  // print joins its arguments with a tab, as in stock Lua, and the true passed as a C++ bool
  // arrives as a Lua boolean.
  EXPECT_EQ(log.Count("msg\thello"), 1u);
  EXPECT_EQ(log.Count("paused\ttrue"), 1u);
  env.Tick();
}

}  // namespace

namespace {

// Scripts that reach past the instruction count: through the host, inside C
// library functions, in finalizers, through a metatable on _G, or by raising
// inside host functions that hold C++ objects. Each is stopped with a log
// line (or made harmless), and the environment runs on.
TEST_F(LuaEnvTest, ScriptsThatReachPastTheCountAreStoppedAndTheEnvironmentRunsOn) {
  ScriptLimits::instructionBudget = 2'000'000;
  ScriptLimits::memoryBytes = 16 << 20;
  LuaEnv env;
  // A host function that calls back into Lua, as the game's message bridge does.
  ASSERT_TRUE(env.DoString("function onMsg(m) end", "setup"));
  // The host function below keeps a reference to this handle, so the handle has to live until the
  // last script has run.
  const auto onMsg = env.GetGlobalFunction("onMsg");
  ASSERT_TRUE(onMsg);
  // Each call enters Lua again from inside a running script. If such an inner entry began a new
  // budget for the outer script, the endless loop in the first case would never be stopped.
  env.SetFunction("game", "sendMsgL", [&onMsg](lua_State*) {
    (*onMsg)(std::string("x"));
    return 0;
  });
  // One call into a C library function is a single instruction to Lua, however long it works, so
  // the work inside has to be charged as well. In the long plain find, about 180,000 starting
  // points times 20,000 equal characters make some 3.6 billion comparisons against a budget of 2
  // million.
  const struct {
    const char* name;
    // Sizes must be checked before they are multiplied. In the case that would wrap, the count is
    // 2^62, so the two-byte text alone needs 2^63 bytes, one more than a signed 64-bit integer
    // holds. Repeating an empty text is the opposite case: the count is huge but the result is
    // empty, so it must return at once.
    const char* code;
    const char* logged;  // nullptr: the chunk runs to its end
  } cases[] = {
      {"host calls in an endless loop", "while true do game.sendMsgL('x') end", "instruction budget exceeded"},
      {"an empty string repeated for ever", "assert(string.rep('', math.maxinteger) == '')", nullptr},
      {"an empty string and separator repeated for ever", "assert(('').rep('', math.maxinteger, '') == '')", nullptr},
      {"a huge repetition", "local s = ('x'):rep(math.maxinteger)", "not enough memory"},
      {"a repetition that would wrap", "local s = string.rep('xy', math.maxinteger // 2 + 1, 'z')",
       "not enough memory"},
      {"backtracking find", "string.find(string.rep('a', 20000), '.-.-.-.-b')",
       "string.find: instruction budget exceeded"},
      {"backtracking find under pcall in a loop",
       "local s = string.rep('a', 20000) while true do pcall(string.find, s, '.-.-.-.-b') end",
       "instruction budget exceeded"},
      {"backtracking match", "string.match(string.rep('a', 20000), '(.*)(.*)(.*)b')",
       "string.match: instruction budget exceeded"},
      {"backtracking gsub", "string.gsub(string.rep('a', 20000), 'a*a*a*b', '')",
       "string.gsub: instruction budget exceeded"},
      {"backtracking gmatch", "for x in string.gmatch(string.rep('a', 20000), '[a]-[a]-[a]-b') do end",
       "string.gmatch: instruction budget exceeded"},
      {"a balanced match over and over", "string.find(string.rep('(', 20000), '%b()')",
       "string.find: instruction budget exceeded"},
      {"a plain find that compares long",
       "string.find(string.rep('a', 200000), string.rep('a', 20000) .. 'b', 1, true)",
       "string.find: instruction budget exceeded"},
      {"a move over a range nothing holds", "table.move({}, 1, 1e15, 1)", "table.move: instruction budget exceeded"},
      {"an insert before a length a script names",
       "table.insert(setmetatable({}, {__len = function() return math.maxinteger - 1 end}), 1, 'x')",
       "table.insert: instruction budget exceeded"},
      {"a remove below a length a script names",
       "table.remove(setmetatable({}, {__len = function() return math.maxinteger end}), 1)",
       "table.remove: instruction budget exceeded"},
      {"a large string converted over and over",
       "local s = string.rep('x', 4 << 20) while true do local u = s:upper() end",
       "string.upper: instruction budget exceeded"},
      {"a large table joined over and over",
       "local t = {} for i = 1, 1000 do t[i] = string.rep('y', 4000) end while true do local s = table.concat(t) end",
       "table.concat: instruction budget exceeded"},
      {"full collections of a large heap over and over",
       "local t = {} for i = 1, 100000 do t[i] = {i} end while true do collectgarbage() end",
       "collectgarbage: instruction budget exceeded"},
      {"a short pattern on a long subject",
       "assert(select(2, string.gsub(string.rep('ab', 100000), 'b', 'c')) == 100000)", nullptr},
      {"a plain find of any length", "assert(string.find(string.rep('a', 200000) .. 'b', '.-.-b', 1, true) == nil)",
       nullptr},
      {"an everyday pattern", "assert(string.match('speed=12', '^(%w+)=(%d+)$') == 'speed')", nullptr},
      {"an endless finalizer", "setmetatable({}, {__gc = function() while true do end end})",
       "may not set __gc finalizers"},
      {"print of a value whose __tostring raises",
       "print('a', setmetatable({}, {__tostring = function() error('no text for you') end}))", "no text for you"},
      {"encode of a table larger than scripts may hold",
       "local s, t = string.rep('x', 200), {} for i = 1, 100000 do t[i] = s end require('rapidjson').encode(t)",
       "larger than scripts may encode"},
      {"decode of a text too large", "require('rapidjson').decode('[' .. string.rep('[],', 1000000) .. '[]]')",
       "larger than scripts may decode"},
      {"decode into more tables than memory allows",
       "require('rapidjson').decode('[' .. string.rep('{},', 500000) .. '{}]')", "not enough memory for the result"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    // A case without expected log text has to succeed. These cases guard against limits so strict
    // that they stop harmless long subjects or ordinary patterns.
    EXPECT_EQ(env.DoString(c.code, c.name), c.logged == nullptr);
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << "logged: " << (log.Lines().empty() ? "" : log.Lines().back());
    }
    EXPECT_TRUE(env.DoString("survivor = (survivor or 0) + 1", "after"));
  }
  // A full collection frees what the stopped scripts left behind, so the figure below measures
  // what is still referenced and not garbage waiting to be collected.
  ASSERT_TRUE(env.DoString("collectgarbage()", "collect"));
  EXPECT_LT(env.memoryInUse(), size_t{4} << 20) << "memory of stopped scripts is given back";
}

// The sandbox's own pattern and table functions against the stock library,
// run on the same expressions in a plain Lua state: every result (type and
// value) and every error message must be the same.
TEST_F(LuaEnvTest, CountedLibraryFunctionsGiveTheStockLibrarysResults) {
  // Each entry is source text that the runner prefixes with 'return ', so an expression may give
  // several results. Cases that need statements are wrapped in a function that is called on the
  // spot.
  const char* const expressions[] = {
      // find: plain, init, anchors, captures, position captures
      "string.find('hello world', 'o w')",
      "string.find('hello world', 'o', 6)",
      "string.find('hello', 'l', -2)",
      "string.find('hello', 'l', -100)",
      "string.find('hello', '', 10)",
      "string.find('hello', '', 6)",
      "string.find('a.b', '.', 1, true)",
      "string.find('a+b', '+', 1, true)",
      "string.find('a\0b', '\0')",
      "string.find('hello', '^h(e)(l+)')",
      "string.find('hello', '^e')",
      "string.find('hello', 'o$')",
      "string.find('he$lo', '$l')",
      "string.find('key = value', '(%w+)%s*=%s*(%w+)')",
      "string.find('abc', '()b()')",
      "string.find('', '')",
      "string.find('', '^$')",
      // match: classes, sets, ranges, negations, repetitions
      "string.match('  trim me  ', '^%s*(.-)%s*$')",
      "string.match('2024-01-31', '(%d+)-(%d+)-(%d+)')",
      "string.match('Hello World', '%u%l+', 2)",
      "string.match('x=1, y=22', '[%a_][%w_]*=(%d+)$')",
      "string.match('[tag]', '%[(.-)%]')",
      "string.match('a]b', '[]]')",
      "string.match('a^b', '[a^]+')",
      "string.match('abc-def', '[^%-]+$')",
      "string.match('f00d', '^%x+$')",
      "string.match('aaa', 'a-b')",
      "string.match('aaab', 'a-b')",
      "string.match('aaa', '^(a*)(a?)$')",
      "string.match('color colour', 'colou?r', 3)",
      "string.match('one;two', '[%p]')",
      "string.match('\t\n x', '%S')",
      "string.match('abcABC', '%U+')",
      "string.match('0x1F', '%X+')",
      "string.match('hello', '(h)(e)(l)(l)(o)')",
      "string.match('abab', '(ab)%1')",
      "string.match('abba', '(a)(b)%2%1')",
      "string.match('hello', '()ll()')",
      "string.match('hello', '')",
      // %b and %f
      "string.match('f(a(b)c) d', '%b()')",
      "string.match('f(a(b c) d', '%b()')",
      "string.match('[[x]] y', '%b[]')",
      "string.find('THE (quick) fox', '%f[%a]%a+', 5)",
      "string.match('hello world', '%f[%w]%w+$')",
      "string.match('the cat', '%f[%a]cat%f[%A]')",
      "string.match('concat', '%f[%a]cat%f[%A]')",
      // gmatch
      "(function() local t = {} for k, v in string.gmatch('a=1, b=2, c=3', '(%w+)=(%w+)') do t[#t+1] = k .. v end "
      "return table.concat(t, ' ') end)()",
      "(function() local t = {} for w in string.gmatch('one two  three', '%a*') do t[#t+1] = '<' .. w .. '>' end "
      "return table.concat(t) end)()",
      "(function() local t = {} for p in string.gmatch('abc', '()') do t[#t+1] = p end "
      "return table.concat(t, ',') end)()",
      "(function() local t = {} for w in string.gmatch('one two three', '%a+', 5) do t[#t+1] = w end "
      "return table.concat(t, ',') end)()",
      "(function() local t = {} for w in string.gmatch('^a^b', '^%a') do t[#t+1] = w end "
      "return table.concat(t, ',') end)()",
      // gsub: string, %0 and %n, %%; table; function; counts and limits
      "string.gsub('hello world', 'o', '0')",
      "string.gsub('hello world', '(o)', '[%1%1]')",
      "string.gsub('hello', '', '-')",
      "string.gsub('abc', '%w', '%0%0')",
      "string.gsub('abc', 'b', '%%')",
      "string.gsub('hello world', '%w+', '<%0>', 1)",
      "string.gsub('hello', '^h', 'j')",
      "string.gsub('hello', 'l+$', 'p')",
      "string.gsub('abc', '()', '%1')",
      "string.gsub('$name is $age', '%$(%w+)', {name = 'Ann', age = 7})",
      "string.gsub('$name is $unknown', '%$(%w+)', {name = 'Ann'})",
      "string.gsub('a b c', '%a', {a = false, b = 'B'})",
      "string.gsub('1 2 3', '%d', function(d) return d * 2 end)",
      "string.gsub('x y', '(%a)', function(c) if c == 'x' then return nil end return c:upper() end)",
      "string.gsub('ab', '(a)(b)', function(a, b) return b .. a end)",
      "string.gsub('abc', 'b', 5)",
      "string.gsub('abc', '.', {}, 0)",
      "string.gsub('', '', 'x')",
      // errors: the same message from both
      "string.find('a', '%')",
      "string.find('a', '[a')",
      "string.find('a', '[^')",
      "string.find('a', '(a')",
      "string.find('a', 'a)')",
      "string.find('a', '%b')",
      "string.find('a', '%fa')",
      "string.find('a', '%1')",
      "string.find('aa', '(a)%2')",
      "string.find('a', '(a%1)')",
      "string.gsub('a', 'a', '%2')",
      "string.gsub('a', 'a', '%x')",
      "string.gsub('a', 'a', true)",
      "string.gsub('a', '(a)', function() return {} end)",
      "string.find('a', string.rep('(', 40))",
      "string.match(string.rep('a', 300), string.rep('a?', 300))",
      "string.find({}, 'a')",
      // table loops: results and errors
      "(function() local t = {1, 2, 3} table.insert(t, 1, 0) table.insert(t, 9) return table.concat(t, ',') end)()",
      "(function() local t = {1, 2, 3} return table.remove(t, 1), table.remove(t), table.concat(t, ',') end)()",
      "(function() local t = {} return table.remove(t), #t end)()",
      "(function() local t = {1, 2, 3, 4, 5} table.move(t, 2, 4, 1) return table.concat(t, ',') end)()",
      "(function() local t = {1, 2, 3, 4, 5} table.move(t, 1, 3, 3) return table.concat(t, ',') end)()",
      "(function() return table.concat(table.move({1, 2, 3}, 1, 3, 2, {}), ',', 2, 4) end)()",
      "table.insert({1, 2}, 5, 'x')",
      "table.insert({1, 2}, 1, 2, 3)",
      "table.remove({1, 2}, 7)",
      "table.move({}, -1, math.maxinteger, 1)",
      "table.move({}, 1, math.maxinteger, 2)",
      "table.insert(1, 2)",
      "table.move({}, 1, 2, 1, 'x')",
  };
  // Runs every expression and gives one line per result ("type:value") or
  // its error message without the chunk's position.
  const char* const runner = R"(
    local out = {}
    for i, text in ipairs(EXPRESSIONS) do
      local f = load('return ' .. text)
      local r = table.pack(pcall(f))
      local line = {}
      if r[1] then
        for j = 2, r.n do line[#line + 1] = type(r[j]) .. ':' .. tostring(r[j]) end
      else
        line[1] = 'error:' .. tostring(r[2]):gsub('^[^:]*:%d+: ', '')
      end
      out[i] = table.concat(line, ' ')
    end
    RESULTS = out
  )";
  // The same steps run on both states, and only the way to execute a chunk differs. The
  // expressions go in through one global and the lines come back through another, so the runner
  // needs nothing from the host but those two names.
  auto results = [&](lua_State* L, const std::function<bool(const char*)>& run) {
    lua_createtable(L, static_cast<int>(std::size(expressions)), 0);
    for (size_t i = 0; i < std::size(expressions); ++i) {
      lua_pushstring(L, expressions[i]);
      // Lua lists start at 1, so C++ index 0 is stored at 1. The call pops the string and leaves
      // the table on top for the next round.
      lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    lua_setglobal(L, "EXPRESSIONS");
    EXPECT_TRUE(run(runner));
    std::vector<std::string> lines;
    lua_getglobal(L, "RESULTS");
    for (size_t i = 1; i <= std::size(expressions); ++i) {
      lua_rawgeti(L, -1, static_cast<lua_Integer>(i));
      // lua_tostring gives a null pointer for a missing entry, from which a std::string must not
      // be built, so a placeholder takes its place.
      lines.emplace_back(lua_tostring(L, -1) ? lua_tostring(L, -1) : "(none)");
      lua_pop(L, 1);
    }
    // Popping the RESULTS table leaves the stack as it was found, which matters for the LuaEnv
    // state that goes on living.
    lua_pop(L, 1);
    return lines;
  };
  lua_State* stock = luaL_newstate();
  luaL_openlibs(stock);
  // The stock library runs first and supplies the reference, so no expected values have to be
  // written by hand.
  const auto expected = results(stock, [&](const char* code) { return luaL_dostring(stock, code) == LUA_OK; });
  // The state can be closed here because the lines are copies in C++ strings, not pointers into
  // Lua's memory.
  lua_close(stock);
  LuaEnv env;
  const auto got = results(env.state(), [&](const char* code) { return env.DoString(code, "runner"); });
  // This has to stop the test on failure, because the loop below uses one index for both lists.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << expressions[i];
}

TEST_F(LuaEnvTest, TheTimeBudgetStopsALoopWithinItsInstructionBudget) {
  // 2^60 instructions cannot be used up in any reasonable time, so only the clock can stop the
  // loop.
  ScriptLimits::instructionBudget = uint64_t{1} << 60;
  ScriptLimits::timeBudgetSeconds = 0.2;
  LuaEnv env;
  EXPECT_FALSE(env.DoString("while true do end", "endless"));
  EXPECT_TRUE(log.Contains("time budget exceeded"));
  // The time used by the stopped chunk is not held against the next one.
  EXPECT_TRUE(env.DoString("x = 1", "after"));
}

TEST_F(LuaEnvTest, AMetatableOnGlobalsCannotRaiseOutsideAProtectedCall) {
  LuaEnv env;
  // The function is defined before the trap is set; afterwards a new global from a script would
  // run __newindex and raise.
  ASSERT_TRUE(env.DoString("function gameInit() print('init ran') end", "setup"));
  ASSERT_TRUE(
      env.DoString("setmetatable(_G, {__index = function() error('trap') end, "
                   "__newindex = function() error('trap') end})",
                   "trap"));
  // Every host access to globals: read, look up, define.
  EXPECT_FALSE(env.HasGlobalFunction("missing"));
  EXPECT_FALSE(env.GetGlobalFunction("missing"));
  // Both names are new, so an ordinary assignment would run the raising __newindex. The host has
  // to store them without consulting the metatable.
  env.SetFunction("", "hostGlobal", [](lua_State*) { return 0; });
  env.SetFunction("newtable", "fn", [](lua_State*) { return 0; });
  auto init = env.GetGlobalFunction("gameInit");
  ASSERT_TRUE(init);
  EXPECT_TRUE((*init)());
  EXPECT_TRUE(log.Contains("init ran"));
  // The functions are now present in the globals table itself, so the script finds them without
  // reaching __index.
  EXPECT_TRUE(env.DoString("hostGlobal() newtable.fn()", "host functions are reachable"));
}

TEST_F(LuaEnvTest, TheHostCanStillCallInWhenScriptsHaveFilledTheirMemory) {
  ScriptLimits::memoryBytes = 8 << 20;
  LuaEnv env;
  // The receiver stores only the length of the message, so the long text is not held by a global
  // afterwards.
  ASSERT_TRUE(env.DoString("function onMsg(m) got = #m end", "setup"));
  // Filled to the limit with what it still holds, and the error caught.
  ASSERT_TRUE(
      env.DoString("hog = {} pcall(function() local i = 0 while true do i = i + 1 "
                   "hog[i] = string.rep('x', 4096) .. i end end)",
                   "fill"));
  // Each of these allocates in Lua outside a protected call.
  auto onMsg = env.GetGlobalFunction("onMsg");
  ASSERT_TRUE(onMsg);
  (*onMsg)(std::string(4 << 20, 'y'));
  // Registering a function needs a new table and closure while hog still fills the 8 MiB. The
  // chunk below calls the function, which shows that it was really stored.
  env.SetFunction("late", "fn", [](lua_State*) { return 0; });
  // hog is global, so its strings stay referenced until this line drops them and collects. Only
  // then do scripts have room again.
  EXPECT_TRUE(env.DoString("hog = nil collectgarbage() late.fn()", "after"));
}

// A host function that holds C++ objects while it fills the scripts' memory:
// its objects are destroyed before the memory error reaches the script.
TEST_F(LuaEnvTest, AHostFunctionThatRunsOutOfScriptMemoryUnwindsItsOwnObjectsFirst) {
  ScriptLimits::memoryBytes = 8 << 20;
  LuaEnv env;
  struct Held {
    int* destroyed;
    // The counter is the evidence: an error that jumped straight out of the host function would
    // skip this destructor and leave the count at 0.
    ~Held() { ++*destroyed; }
  };
  int destroyed = 0;
  env.SetFunction("host", "bigAnswer", [&destroyed](lua_State* L) {
    const Held held{&destroyed};
    // Two copies of 6 MiB need 12 MiB against a limit of 8, so the pushes cannot both succeed and
    // the function runs out of memory while held and answer are alive.
    const std::string answer(6 << 20, 'z');
    lua_pushlstring(L, answer.data(), answer.size());
    lua_pushlstring(L, answer.data(), answer.size());
    return 2;
  });
  // pcall must receive the memory error as an ordinary Lua error, so the chunk as a whole
  // succeeds.
  ASSERT_TRUE(env.DoString("ok, why = pcall(host.bigAnswer)", "call"));
  EXPECT_EQ(destroyed, 1) << "no error jumped over the host function's frames";
  lua_getglobal(env.state(), "why");
  EXPECT_NE(std::string(lua_tostring(env.state(), -1)).find("not enough memory"), std::string::npos);
  lua_pop(env.state(), 1);
  EXPECT_TRUE(env.DoString("collectgarbage() survivor = true", "after"));
  // Below 4 MiB there is no room for a 6 MiB copy, so whatever was pushed before the failure has
  // been released.
  EXPECT_LT(env.memoryInUse(), size_t{4} << 20);
}

// Host code that raises outside any protected call, inside an entry of the
// environment: the entry returns false, that environment is broken and
// refuses every later entry, and the process and other environments go on.
TEST_F(LuaEnvTest, ARaiseOutsideAProtectedCallBreaksOnlyItsEnvironment) {
  int panics = 0;
  // The hook is shared by all environments and captures a local counter by reference, so it has to
  // be cleared before this test returns.
  LuaEnv::onPanic = [&panics] { ++panics; };
  const struct {
    const char* name;
    void (*raise)(lua_State*);
  } cases[] = {
      {"an unprotected call of a function that errors",
       [](lua_State* L) {
         // lua_call gives no protection, so the error from boom passes through this function to
         // whatever HostSide has set up around it.
         lua_getglobal(L, "boom");
         lua_call(L, 0, 0);
       }},
      {"an error raised by host code", [](lua_State* L) { luaL_error(L, "kaput from the host"); }},
      {"an unprotected call on a coroutine's stack",
       [](lua_State* L) {
         // The coroutine has its own stack, so the error starts on a different lua_State from the
         // one HostSide passed in, and it must be contained all the same.
         lua_State* co = lua_newthread(L);
         lua_getglobal(co, "boom");
         lua_call(co, 0, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    panics = 0;
    {
      LuaEnv env;
      ASSERT_TRUE(env.DoString("function boom() error('kaput') end function ping() pinged = true end", "setup"));
      // The handle is fetched while the environment still works, so the test can check later that
      // handles handed out earlier are refused too.
      const auto ping = env.GetGlobalFunction("ping");
      ASSERT_TRUE(ping);
      // HostSide comes back with false although the raise had no protected call around it; the
      // process must not end here.
      EXPECT_FALSE(env.HostSide(c.raise));
      // The hook runs once for each broken environment, and the refused entries that follow must
      // not be needed to trigger it.
      EXPECT_EQ(panics, 1);
      EXPECT_TRUE(log.Contains("an error outside any protected call"));
      EXPECT_TRUE(log.Contains("kaput"));
      EXPECT_TRUE(env.broken());
      // From here each way in is tried: a chunk, a stored handle and a host callback. All three
      // must refuse without running any script code.
      EXPECT_FALSE(env.DoString("print('still running')", "after"));
      EXPECT_FALSE((*ping)());
      EXPECT_FALSE(env.HostSide([](lua_State*) {}));
      EXPECT_FALSE(log.Contains("still running"));
    }
    // An environment created after the broken one must work, so the damage may not sit in state
    // the two share.
    LuaEnv next;
    EXPECT_TRUE(next.DoString("print('a new environment runs')", "next"));
    EXPECT_TRUE(log.Contains("a new environment runs"));
  }
  LuaEnv::onPanic = nullptr;
}

}  // namespace

namespace {

// Here the error is raised directly on the state and not inside an entry such as HostSide. There
// is no caller to return false to, so the process ends after the log line and the hook.
TEST(LuaEnvDeathTest, AnErrorOutsideAnyProtectedCallIsLoggedAndTellsTheHostBeforeTheEnd) {
  // EXPECT_DEATH runs its block in a child process, whose changes to variables are invisible to
  // the parent. A file is seen by both; the process id keeps parallel runs apart.
  const std::filesystem::path marker =
      std::filesystem::temp_directory_path() / ("kuvo-lua-panic-" + std::to_string(::getpid()));
  // A marker left by an earlier run with the same process id would make the check below pass
  // wrongly.
  std::filesystem::remove(marker);
  // The stream is a temporary, so the file is written and closed within this statement, before the
  // process ends.
  LuaEnv::onPanic = [marker] { std::ofstream(marker) << "scripts off"; };
  // The expected text is matched against the child's standard error, so logging to it has to be
  // switched on inside the block.
  EXPECT_DEATH(
      {
        engine::Log::SetStderrEnabled(true);
        LuaEnv env;
        lua_pushliteral(env.state(), "raised by the host itself");
        lua_error(env.state());
      },
      "an error outside any protected call: raised by the host itself; the game's scripts are switched off");
  // The hook was set in this process before the child started, so the parent's own copy has to be
  // cleared.
  LuaEnv::onPanic = nullptr;
  EXPECT_TRUE(std::filesystem::exists(marker)) << "the host heard of it before the end";
  std::filesystem::remove(marker);
}

}  // namespace
