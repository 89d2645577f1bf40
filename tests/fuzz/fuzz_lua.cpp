// A Lua chunk through the script sandbox, with small limits.
#include "FuzzSupport.h"
#include "engine/script/LuaEnv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    (void)fuzz::Scratch();
    // These limits are static, so setting them once covers all later runs; 8 << 20 is 8,388,608
    // bytes.
    engine::script::ScriptLimits::memoryBytes = size_t{8} << 20;
    engine::script::ScriptLimits::instructionBudget = 2'000'000;
    engine::script::ScriptLimits::timeBudgetSeconds = 0.5;
    return true;
  }();
  (void)ready;
  // A new environment for each input keeps globals of one chunk out of the next.
  engine::script::LuaEnv env;
  env.DoString(std::string(fuzz::Text(data, size)), "fuzz");
  if (auto f = env.GetGlobalFunction("gameInit")) (*f)();
  return 0;
}
