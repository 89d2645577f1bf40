// GameTestState: the process-wide game state a scene test starts from: the
// player's files in a fresh per-test folder under the build, the one dancer
// skin of the catalogue, no figure table, idle ad services, a fixed seed.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "data/DataRows.h"
#include "engine/core/Application.h"
#include "engine/core/Random.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/services/AdNetwork.h"
#include "gameplay/GraphicManager.h"
#include "services/ADSDKManager.h"
#include "services/AnalyticsSDKManager.h"
#include "state/Global.h"
#include "state/MyEventCenter.h"

// Returns the test's data folder, <build>/test-data/[<run>/]<group>/<suite>.<test>.
inline std::filesystem::path ResetGameStateForTest(const std::string& group, uint64_t seed) {
  namespace fs = std::filesystem;
  Global::ResetForTests();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The shuffled run of a binary (KUVO_TEST_RUN=shuffled) may run beside the
  // single-test runs of the same tests, so it keeps its folders apart.
  const char* run = std::getenv("KUVO_TEST_RUN");
  const fs::path dataDir = fs::path(KUVO_BINARY_DIR) / "test-data" / (run ? run : "") / group /
                           fmt::format("{}.{}", info->test_suite_name(), info->name());
  fs::remove_all(dataDir);
  fs::create_directories(dataDir);
  engine::Application::SetPersistentDataPath(dataDir);
  Global::g_ApplicationpPersistentDataPath = dataDir.string();
  engine::PlayerPrefs::Open(dataDir);
  DanceSkin skin;
  skin.id = 1;
  skin.name = "Street Dancer";
  skin.stateCount = 4;
  skin.stateInit = 0;
  skin.statePatha = "Dancer/Dancer_State0";
  skin.statePathb = "Dancer/Dancer_State1";
  skin.statePathc = "Dancer/Dancer_State2";
  skin.statePathd = "Dancer/Dancer_State3";
  Global::g_DictDanceSkin[1] = skin;
  GraphicManager::lstGraphicDatas.clear();
  ADSDKManager::ResetForTests();
  AnalyticsSDKManager::ResetForTests();
  engine::AdNetwork::Reset();
  MyEventCenter::Clear();
  engine::Random::InitState(seed);
  return dataDir;
}
