// CountedLib: the library functions whose work happens inside C, written so
// that every step of that work is charged to the running entry's budget:
// the pattern functions (string.find, match, gmatch, gsub), whose
// backtracking can take time exponential in the pattern; the table loops
// whose length a script chooses (table.insert, remove and move, which walk
// any range a __len or an index names, present or not); and the functions
// that go through large data in one call (string.rep, upper, lower,
// reverse, sub, format and table.concat by the bytes they return,
// collectgarbage by the heap it goes through).
//
// The pattern matcher gives the same results and error messages as the
// stock library's.
#pragma once
#include <cstdint>

struct lua_State;

namespace engine::script {

// Adds `steps` to the work of the entry under way; raises a Lua error naming
// `what` when that passes the entry's instruction or time budget. Defined
// with the environment (LuaEnv.cpp).
void ChargeSteps(lua_State* L, uint64_t steps, const char* what);

// Replaces the functions above in the string and table libraries of `L`
// (both tables must already be globals).
void OpenCountedLibrary(lua_State* L);

}  // namespace engine::script
