// Shared main of every test binary: quiet logs unless KUVO_TEST_LOG is set,
// so failures are not buried under the game's own chatter.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/Log.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("KUVO_TEST_LOG")) engine::Log::SetStderrEnabled(false);
  return RUN_ALL_TESTS();
}
