/*
 * Checks the upgrade steps that run at start. UpdateVersion::Check takes the steps whose version
 * is above the "FixVersion" setting, in order, and a step counts as done only once its handler has
 * called Fix, which lets the setting rise to that version. A handler that returns without Fix, or
 * throws, ends the run there. The list of steps is shared by the whole process, so tests that add
 * to it must restore it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "data/DataService.h"
#include "data/UpdateVersion.h"
#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"

namespace {

namespace fs = std::filesystem;

class UpdateVersionTest : public datatest::DataFoldersWithPrefsTest {};

TEST_F(UpdateVersionTest, PendingStepsRunOnceAndTheSettingOnlyGrows) {
  struct Case {
    const char* what;
    std::optional<int> fixVersion;  // nothing: the setting is absent
    bool catalogueInstalled;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"fresh installation",
       std::nullopt,
       false,
       {"UpdateVersionFunCheck:", "needUpdateVersions:[1]", "needUpdateVersions:1", "Database written"}},
      {"installed before the upgrade",
       0,
       true,
       {"UpdateVersionFunCheck:", "needUpdateVersions:[1]", "needUpdateVersions:1", "Database written"}},
      {"already upgraded", 1, true, {"UpdateVersionFunCheck:", "needUpdateVersions:[]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one fixture, so the settings and the installed catalogue of the previous
    // case have to go first.
    engine::PlayerPrefs::DeleteAll();
    DataService::DelateDataBase("Base");
    if (c.fixVersion) engine::PlayerPrefs::SetInt("FixVersion", *c.fixVersion);
    // Opening Base for a moment is enough to install it; this happens before the capture, so its
    // lines are not compared.
    if (c.catalogueInstalled) DataService base("Base");

    engine::LogCapture log;
    EXPECT_TRUE(UpdateVersion::Check());
    EXPECT_EQ(log.Lines(), c.log);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("FixVersion", 0), 1);
    // The upgrade replaces the catalogue in one step; there is always one.
    EXPECT_TRUE(DataService::Exists("Base"));
    // Null again once the run is over; a later test expects the same after an exception.
    EXPECT_EQ(UpdateVersion::CurrentUpdateVersion, nullptr);
  }
}

TEST_F(UpdateVersionTest, OpeningAfterTheUpgradeInstallsTheShippedCatalogue) {
  { DataService base("Base"); }
  {
    // Emptying Song makes the installed copy differ from the packaged one, so the ten songs
    // counted at the end can only come from the shipped catalogue.
    SQLite::Database stale(Persistent("Base").string(), SQLite::OPEN_READWRITE);
    stale.exec("DELETE FROM Song");
  }
  engine::PlayerPrefs::SetInt("FixVersion", 0);
  ASSERT_TRUE(UpdateVersion::Check());
  engine::LogCapture log;
  DataService base("Base");
  EXPECT_FALSE(log.Contains("Database not in Persistent path")) << "the upgrade left no catalogue behind";
  EXPECT_EQ(base.GetSongs().size(), 10u);
}

// Adds steps behind the shipped ones for one test and takes them out again.
class ExtraSteps {
public:
  // Remembers the length before adding, since that is all the destructor needs to find the shipped
  // part again.
  explicit ExtraSteps(std::vector<UpdateVersion> steps) {
    auto& list = UpdateVersion::Versions();
    shipped_ = list.size();
    for (auto& step : steps) list.push_back(std::move(step));
  }
  // Cuts off whatever was added behind the shipped steps, also when a failed ASSERT leaves the
  // test early.
  ~ExtraSteps() { UpdateVersion::Versions().resize(shipped_); }

private:
  size_t shipped_;
};

UpdateVersion Step(int version, std::function<void(UpdateVersion&)> handle) {
  UpdateVersion step;
  step.Version = version;
  step.DatabaseName = step.OldDatabaseName = "Base";
  step.Handle = std::move(handle);
  return step;
}

TEST_F(UpdateVersionTest, AStepThatDoesNotFinishStopsTheCheckBeforeLaterSteps) {
  bool thirdRan = false;
  // Step 2 returns without calling Fix. The settings start empty, so the shipped step 1 runs
  // before it and is recorded.
  ExtraSteps extra({Step(2, [](UpdateVersion&) {}), Step(3, [&](UpdateVersion& step) {
                      thirdRan = true;
                      step.Fix();
                    })});
  EXPECT_FALSE(UpdateVersion::Check());
  EXPECT_EQ(engine::PlayerPrefs::GetInt("FixVersion", 0), 1) << "step 1 is recorded, step 2 is not";
  EXPECT_FALSE(thirdRan);
}

TEST_F(UpdateVersionTest, AnErrorInAStepReachesTheCallerAndTheStepRunsAgainNextTime) {
  int attempts = 0;
  // The first attempt throws before Fix, so the setting stays at 1. The second Check therefore
  // starts at step 2 again, and the setting reaches 2.
  ExtraSteps extra({Step(2, [&](UpdateVersion& step) {
    if (++attempts == 1) throw DataServiceError("disk full");
    step.Fix();
  })});
  EXPECT_THROW(UpdateVersion::Check(), DataServiceError);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("FixVersion", 0), 1);
  EXPECT_EQ(UpdateVersion::CurrentUpdateVersion, nullptr);
  EXPECT_TRUE(UpdateVersion::Check());
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("FixVersion", 0), 2);
}

}  // namespace
