/*
 * Runs the analytics, attribution and app-event wrappers against the engine's service layer and
 * reads back what they sent. The services write each call as a JSON line to a journal file, so a
 * test acts on a wrapper and then compares the journal, and often the log, with what it expects.
 * Reports depend on a check that must finish successfully first, and tests steer that check by
 * storing PlayerPrefs keys before they start it. A test that expects events to be sent must
 * therefore start the check, wait for its answer and only then report.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "EngineFixture.h"
#include "GameTestState.h"
#include "economy/PhysicalManager.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/services/Analytics.h"
#include "services/AnalyticsSDKManager.h"

namespace {

class AnalyticsTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    ResetGameStateForTest("services", 1);
  }
  // The wrapper is a single shared instance and the preferences outlast a test body, so both are
  // reset here. Otherwise a stored AnalyticsCheckStatus of 2 would make the check of a following
  // test fail as well.
  void TearDown() override {
    AnalyticsSDKManager::ResetForTests();
    engine::PlayerPrefs::DeleteAll();
    EngineTest::TearDown();
  }
  static AnalyticsSDKManager& Wrapper() { return AnalyticsSDKManager::instance(); }
  // The check answers on its own thread: poll, with a limit, until it has.
  static bool WaitForCheck() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Wrapper().checkFinish.load()) {
      if (std::chrono::steady_clock::now() > limit) {
        // ADD_FAILURE records the failure without leaving the function. The false returned after
        // it lets the caller's ASSERT_TRUE end the test, so nothing is asserted about a check that
        // is still running.
        ADD_FAILURE() << "the analytics check did not finish within 10 s";
        return false;
      }
      std::this_thread::yield();
    }
    return true;
  }
  // Reads one JSON value per line. A journal that was never written leaves the stream unopened and
  // gives an empty vector, which is how tests see that nothing was sent. A line that is not valid
  // JSON throws from parse and fails the test.
  static std::vector<nlohmann::json> Journal(const std::string& service) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(engine::ServiceJournalPath(service));
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }
  static size_t EventsSent() {
    size_t n = 0;
    // The comparison is a bool, so each logEvent line adds 1 and any other call adds 0.
    for (const auto& line : Journal("analytics")) n += line["call"] == "logEvent";
    return n;
  }
};

TEST_F(AnalyticsTest, ReportingBeforeTheCheckHasAnsweredOnlySaysItIsNotAllowed) {
  engine::PlayerPrefs::SetFloat("AnalyticsCheckDelay", -1.0f);  // a check that never answers
  Wrapper().CheckGooglePlayVersion();
  IntParmAnalyticsMode m;
  m.eventName = "song_start";
  m.parmName = "song";
  m.value = 3;
  // The log is compared as a whole below, so whatever the start of the check wrote has to go
  // first.
  log.Clear();
  Wrapper().Report(AnalyticsReportType::intParm, m);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"不允许使用上报功能"});
  EXPECT_EQ(EventsSent(), 0u);
  EXPECT_FALSE(Wrapper().checkFinish.load());
  EXPECT_FALSE(Wrapper().canReport.load());
}

TEST_F(AnalyticsTest, ASuccessfulCheckLetsEveryFormReachTheServiceWithItsParameters) {
  Wrapper().CheckGooglePlayVersion();
  ASSERT_TRUE(WaitForCheck());
  EXPECT_TRUE(Wrapper().canReport.load());
  EXPECT_TRUE(Wrapper().app.valid());
  EXPECT_TRUE(log.Contains("检测googlePlay版本结束，可以使用"));

  IntParmAnalyticsMode i;
  i.eventName = "E";
  i.parmName = "P";
  i.value = 5;
  FloatParmAnalyticsMode f;
  f.eventName = "speed";
  f.parmName = "v";
  f.value = 7.5f;
  StringAnalyticsMode s;
  s.eventName = "mode";
  s.parmName = "name";
  s.value = "Guide";
  MutiParmAnalyticsMode multi;
  multi.eventName = "result";
  // The values of one event may differ in kind: the text and the integer must both arrive under
  // their own names with their JSON types kept.
  multi.structs = {{"grade", std::string("A")}, {"lives", 6}};
  BaseAnalyticsMode plain;
  plain.eventName = "title_open";
  Wrapper().Report(AnalyticsReportType::intParm, i);
  Wrapper().Report(AnalyticsReportType::floatParm, f);
  Wrapper().Report(AnalyticsReportType::stringParm, s);
  Wrapper().Report(AnalyticsReportType::structParm, multi);
  Wrapper().Report(AnalyticsReportType::noParm, i);              // any model serves without a parameter
  Wrapper().Report(static_cast<AnalyticsReportType>(1), plain);  // no such type: nothing

  const auto lines = Journal("analytics");
  std::vector<nlohmann::json> events;
  for (const auto& l : lines)
    if (l["call"] == "logEvent") events.push_back(l);
  // Six reports were made, but the one with the undefined type 1 leaves no line, so five events
  // remain. This has to be an ASSERT because the indexes below would otherwise run past the end.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0], nlohmann::json::parse(R"({"call":"logEvent","name":"E","parameters":{"P":5}})"));
  EXPECT_FLOAT_EQ(events[1]["parameters"]["v"].get<float>(), 7.5f);
  EXPECT_EQ(events[2]["parameters"]["name"], "Guide");
  EXPECT_EQ(events[3]["parameters"], nlohmann::json::parse(R"({"grade":"A","lives":6})"));
  // Comparing the whole object shows that there is no "parameters" key at all, although the model
  // passed in carries P=5.
  EXPECT_EQ(events[4], nlohmann::json::parse(R"({"call":"logEvent","name":"E"})"));
  for (const char* line :
       {"上报事件(单参数整型):E P=5", "上报事件(单参数浮点型):speed v=7.5", "上报事件(单参数字符串型):mode name=Guide",
        "上报事件(单参数结构体型):result", "上报事件(无参数):E"})
    EXPECT_TRUE(log.Contains(line)) << line;
}

TEST_F(AnalyticsTest, AFailedCheckStillFinishesAndReportsStayLocal) {
  engine::PlayerPrefs::SetInt("AnalyticsCheckStatus", 2);
  Wrapper().CheckGooglePlayVersion();
  // A failed check still sets checkFinish, so waiting succeeds here. Only canReport tells the two
  // outcomes apart.
  ASSERT_TRUE(WaitForCheck());
  EXPECT_FALSE(Wrapper().canReport.load());
  EXPECT_TRUE(log.Contains("检测googlePlay版本失败，不能使用上报功能，状态:2"));
  BaseAnalyticsMode m;
  m.eventName = "x";
  Wrapper().Report(AnalyticsReportType::noParm, m);
  EXPECT_EQ(log.Count("不允许使用上报功能"), 1u);
  EXPECT_EQ(EventsSent(), 0u);
}

TEST_F(AnalyticsTest, AModelOfTheWrongKindIsTheCallersErrorAndIsNotSent) {
  Wrapper().CheckGooglePlayVersion();
  ASSERT_TRUE(WaitForCheck());
  StringAnalyticsMode s;
  s.eventName = "mode";
  // The check has succeeded, so reporting is allowed and only the mismatch between intParm and the
  // string model can stop this event.
  Wrapper().Report(AnalyticsReportType::intParm, s);
  EXPECT_TRUE(log.Contains("event \"mode\" was reported as type 3 with a model of another kind; not sent"));
  EXPECT_EQ(EventsSent(), 0u);
}

TEST_F(AnalyticsTest, AttributionSitesSendTheirConfiguredIdentifierOrTheStoredOne) {
  TrackAttribution(AttributionSite::Revive);
  TrackAttribution(AttributionSite::Tutorial);
  engine::PlayerPrefs::SetString("AttributionEventStamina", "zz9zz9");
  TrackAttribution(AttributionSite::Stamina);
  engine::PlayerPrefs::SetString("AttributionEventRevive", "Revive!");
  TrackAttribution(AttributionSite::Revive);
  TrackAttributionEvent("");  // a shop row without an event name
  TrackAttributionEvent("shop01");
  std::vector<std::string> tokens;
  for (const auto& line : Journal("attribution")) tokens.push_back(line["token"]);
  // Six calls give five tokens, since the empty event name sends nothing. Revive first uses its
  // configured identifier and then the stored one. "Revive!" breaks the expected pattern, which is
  // logged, but it is sent all the same.
  EXPECT_EQ(tokens, (std::vector<std::string>{"rv7k2m", "gd3f8q", "zz9zz9", "Revive!", "shop01"}));
  EXPECT_TRUE(log.Contains("\"Revive!\" of AttributionEventRevive is not six lower-case letters and digits"));
}

TEST_F(AnalyticsTest, TheStaminaVideoButtonTracksItsEventBeforeTheVideoIsRequested) {
  auto* panel = engine::GameObject::Create("PanelGetPhysical")->AddComponent<GetPhysicalPanel>();
  panel->OnGetButtonClick();
  const auto lines = Journal("attribution");
  ASSERT_EQ(lines.size(), 1u);
  // This is the configured identifier, because no AttributionEventStamina is stored in this test.
  EXPECT_EQ(lines[0]["token"], "st4p9x");
}

TEST_F(AnalyticsTest, AppEventsActivateWhenCreatedAndAtEveryResume) {
  engine::GameObject* go = engine::GameObject::Create("AppEvents");
  go->AddComponent<AppEventsSDKManager>();
  Frames(1);
  engine::Application::NotifyPause(true);
  engine::Application::NotifyPause(false);
  engine::Application::NotifyPause(true);
  engine::Application::NotifyPause(false);
  size_t inits = 0, activations = 0;
  for (const auto& line : Journal("appevents")) {
    inits += line["call"] == "init";
    activations += line["call"] == "activateApp";
  }
  EXPECT_EQ(inits, 1u);
  // One activation comes from the creation and one from each of the two resumes. The pauses add
  // none, and init is not repeated.
  EXPECT_EQ(activations, 3u);
  EXPECT_EQ(log.Count("AppEvents: 初始化完成"), 1u);
}

}  // namespace
