// Shared main of every test binary: quiet logs unless KUVO_TEST_LOG is set,
// so failures are not buried under the game's own chatter.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "engine/core/Log.h"

namespace {

// The suite runs each binary (or each shard of it) in one process in a
// random order, so a failure may depend on the tests before it: the last
// lines say how to run the same tests in the same order again.
class RerunLine : public ::testing::EmptyTestEventListener {
public:
  explicit RerunLine(std::string program) : program_(std::move(program)) {}

  void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
    if (unit.Passed()) return;
    std::string shard;
    const char* total = std::getenv("GTEST_TOTAL_SHARDS");
    const char* index = std::getenv("GTEST_SHARD_INDEX");
    if (total && index) shard = std::string("GTEST_TOTAL_SHARDS=") + total + " GTEST_SHARD_INDEX=" + index + " ";
    std::string order;
    if (GTEST_FLAG_GET(shuffle)) order = " --gtest_shuffle --gtest_random_seed=" + std::to_string(unit.random_seed());
    const std::string filter = GTEST_FLAG_GET(filter);
    std::fprintf(stderr, "same tests, same order: %s%s%s --gtest_filter='%s'\n", shard.c_str(), program_.c_str(),
                 order.c_str(), filter.c_str());
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
      const auto* suite = unit.GetTestSuite(i);
      for (int j = 0; j < suite->total_test_count(); ++j) {
        const auto* test = suite->GetTestInfo(j);
        if (test->result()->Failed()) std::fprintf(stderr, "failed: %s.%s\n", suite->name(), test->name());
      }
    }
  }

private:
  std::string program_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("KUVO_TEST_LOG")) engine::Log::SetStderrEnabled(false);
  ::testing::UnitTest::GetInstance()->listeners().Append(new RerunLine(argc > 0 ? argv[0] : "test"));
  return RUN_ALL_TESTS();
}
