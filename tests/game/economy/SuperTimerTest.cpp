/*
 * Checks the timer behind the stamina on its own, with one setting and two callbacks: one for each
 * interval that ends while it runs, one for the number of whole intervals that passed before
 * Start. Start compares the device clock with the stored reading, reports those intervals and sets
 * up a countdown object; Stop removes the object and stores "0". The readings come from the clock
 * but the countdown runs on frames, so tests have to move both.
 */
#include <gtest/gtest.h>

#include <vector>

#include "EconomyFixture.h"
#include "economy/SuperTimer.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/platform/PluginBridge.h"

namespace {

class SuperTimerTest : public EconomyTest {
protected:
  // The interval is in milliseconds. Both callbacks write to the fixture, so a timer must not
  // outlive it; the tests hold theirs in local variables.
  std::unique_ptr<SuperTimer> Make(double interval = static_cast<double>(kInterval)) {
    return std::make_unique<SuperTimer>(
        "TestTimer", interval, [this] { ++ticks; }, [this](int64_t n) { counts.push_back(n); });
  }
  // Hides the fixture's Stored(), which reads the stamina number; here it is the timer's own
  // reading as text.
  static std::string Stored() { return engine::PlayerPrefs::GetString("TestTimer", "<none>"); }
  int ticks = 0;
  std::vector<int64_t> counts;
};

TEST_F(SuperTimerTest, TheDeviceClockAnswersThePlugInWithBootTimeMilliseconds) {
  // Takes away the fixture's clock so that the real one answers. Its exact value is unknown, so
  // the plug-in's reading is held between two direct ones.
  engine::DeviceClock::SetSourceForTests({});
  const int64_t before = engine::DeviceClock::BootTimeMillis();
  const int64_t read = SuperTimer::GetElapsedTimeCallAndroid();
  const int64_t after = engine::DeviceClock::BootTimeMillis();
  EXPECT_GT(before, 0);
  EXPECT_LE(before, read);
  EXPECT_LE(read, after);
  ASSERT_TRUE(SuperTimer::jo);
  EXPECT_EQ(SuperTimer::jo->className(), "com.kelmargame.andriodtime.TimeActivity");
  EXPECT_TRUE(log.Contains("AndroidJavaClass !"));
  EXPECT_TRUE(log.Contains("ElapsedTime ! " + std::to_string(read)));
  // A class this machine lacks is an error line and no answer, never a crash.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(engine::PluginBridge::CallStatic("com.example.None", "Nothing")));
  EXPECT_TRUE(log.Contains("plug-in class \"com.example.None\" is not available"));
}

TEST_F(SuperTimerTest, FirstStartStoresTheReadingAndTicksAfterAFullInterval) {
  auto timer = Make();
  EXPECT_TRUE(log.Contains("创建  SafeTimerNew"));
  EXPECT_FALSE(timer->timer) << "no countdown object before the start";
  const int64_t startedAt = clockMs;
  timer->Start();
  EXPECT_TRUE(log.Contains("创建  CreateTimer"));
  EXPECT_TRUE(log.Contains("有关机重启过或者第一次启动该计时器"));
  EXPECT_EQ(Stored(), std::to_string(clockMs));
  EXPECT_TRUE(counts.empty());
  ASSERT_TRUE(timer->running());
  EXPECT_FLOAT_EQ(timer->timerObject->passTime, 180.0f);
  EXPECT_EQ(timer->timer->name, "TestTimer");
  Pass(179.5);
  EXPECT_EQ(ticks, 0);
  Pass(0.6);
  EXPECT_EQ(ticks, 1);
  // The clock is 180,100 ms past the start by now, but the tick fell on frame 1800, at exactly
  // 180,000 ms, and that is the reading kept.
  EXPECT_EQ(Stored(), std::to_string(startedAt + kInterval)) << "a tick stores its reading";
  EXPECT_TRUE(log.Contains("DoActionByTime  "));
}

TEST_F(SuperTimerTest, StartCreditsTheWholeIntervalsSinceTheStoredReading) {
  struct Case {
    const char* what;
    double intervalsAgo;  // negative: the stored reading lies ahead (a reboot since)
    std::vector<int64_t> credited;
    // With 7.5 intervals the half already passed shortens the countdown to 180 - 90 = 90 s, so the
    // present reading can be stored without losing it.
    float countdownSeconds;
    // With 0.4 intervals, 72 s have passed. The countdown still begins at the full 180 s, but the
    // old reading is kept, so another Start before the first tick would count those 72 s again.
    bool storesNow;
  } cases[] = {
      {"7.5 intervals: 7 credited, half an interval to the next", 7.5, {7}, 90.0f, true},
      {"0.4 intervals: nothing credited, the reading stays", 0.4, {}, 180.0f, false},
      {"exactly 2 intervals: the next one is a full interval away", 2.0, {2}, 180.0f, true},
      {"a reading ahead of the clock (reboot): counting starts afresh", -3.0, {}, 180.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    counts.clear();
    const int64_t last = 10'000'000;
    // 7.5 intervals put the clock 1,350,000 ms after the stored reading; -3 puts it 540,000 ms
    // before.
    clockMs = last + static_cast<int64_t>(c.intervalsAgo * kInterval);
    engine::PlayerPrefs::SetString("TestTimer", std::to_string(last));
    auto timer = Make();
    timer->Start();
    EXPECT_EQ(counts, c.credited);
    ASSERT_TRUE(timer->running());
    EXPECT_NEAR(timer->timerObject->passTime, c.countdownSeconds, 1e-3f);
    EXPECT_EQ(Stored(), std::to_string(c.storesNow ? clockMs : last));
  }
  EXPECT_TRUE(log.Contains("经过的结算周期 : 7"));
  EXPECT_TRUE(log.Contains("获取时间 nowTime :"));
}

TEST_F(SuperTimerTest, ACountCallbackThatStopsTheTimerLeavesItStoppedWithTheStartReading) {
  engine::PlayerPrefs::SetString("TestTimer", std::to_string(clockMs));
  clockMs += 5 * kInterval;
  // The callback needs the timer before it is constructed, so it goes through a pointer that is
  // filled in before Start, where the callback runs.
  SuperTimer* self = nullptr;
  SuperTimer timer("TestTimer", static_cast<double>(kInterval), nullptr, [&](int64_t) { self->Stop(); });
  self = &timer;
  timer.Start();
  EXPECT_FALSE(timer.timer);
  EXPECT_FALSE(timer.running());
  EXPECT_EQ(Stored(), std::to_string(clockMs)) << "the reading replaces the \"0\" of the stop";
  Pass(400);
  // Pass(400) moves the clock by 4000 frames of 100 ms, over two intervals. Taking that off gives
  // the reading of the start, which a countdown still running would have replaced.
  EXPECT_EQ(Stored(), std::to_string(clockMs - 4000 * 100)) << "nothing ticks afterwards";
}

TEST_F(SuperTimerTest, AClockThatCannotBeReadCreditsNothingAndDoesNotCount) {
  // A negative reading stands for a clock that gave no answer.
  clockMs = -1;
  auto timer = Make();
  timer->Start();
  EXPECT_EQ(log.Count("获取时间失败，不能统计计算"), 2u) << "one line from the reading, one from the start";
  EXPECT_FALSE(timer->running());
  EXPECT_TRUE(counts.empty());
}

TEST_F(SuperTimerTest, ADamagedStoredReadingIsLoggedAndCountsAsNeverStarted) {
  // The values fail in different ways: "12abc" begins like a number, and "-500" is a number but no
  // possible reading.
  for (const char* bad : {"tomorrow", "12abc", "-500", ""}) {
    SCOPED_TRACE(bad);
    counts.clear();
    engine::PlayerPrefs::SetString("TestTimer", bad);
    auto timer = Make();
    timer->Start();
    EXPECT_TRUE(counts.empty());
    EXPECT_EQ(Stored(), std::to_string(clockMs));
  }
  // The log is not cleared between rounds, so the line from the first value is still there.
  EXPECT_TRUE(log.Contains("setting \"TestTimer\" holds \"tomorrow\", not a clock reading"));
}

TEST_F(SuperTimerTest, TheCountdownRunsOnRealTimeResetsWithoutOvershootAndStopStoresZero) {
  auto timer = Make(1000.0);  // one-second interval
  timer->Start();
  // Scaled time stands still at 0, so the countdown can only advance on unscaled time.
  engine::Time::timeScale = 0.0f;  // a paused game
  // Frames of 0.3 s: the tick at 1.2 s resets to a full second, not 0.8 s.
  for (int i = 0; i < 4; ++i) {
    clockMs += 300;
    engine::World::Get().Step(0.3);
  }
  EXPECT_EQ(ticks, 1);
  EXPECT_FLOAT_EQ(timer->timerObject->passTime, 1.0f);
  engine::Time::timeScale = 1.0f;
  timer->Stop();
  EXPECT_EQ(Stored(), "0");
  EXPECT_FALSE(timer->timer);
  // Three seconds would bring three more ticks if the countdown were still alive.
  Pass(3);
  EXPECT_EQ(ticks, 1);
}

TEST_F(SuperTimerTest, TheCountdownObjectSurvivesASceneLoadAndSubscribersRunInOrder) {
  engine::SceneManager::Register("Other", [] {});
  auto timer = Make(1000.0);
  std::vector<std::string> order;
  // Reads the setting during the tick itself, so the recorded text shows whether the reading was
  // stored before subscribers were called.
  timer->elapsedAction().Add([&] { order.push_back("second subscriber sees " + Stored()); });
  timer->Start();
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Other"));
  Pass(1.0);
  ASSERT_TRUE(timer->timer) << "the countdown lives on in the next scene";
  EXPECT_EQ(ticks, 1);
  ASSERT_EQ(order.size(), 1u);
  // The tick falls on the tenth and last frame of Pass(1.0), so clockMs still equals the reading
  // it stored.
  EXPECT_EQ(order[0], "second subscriber sees " + std::to_string(clockMs)) << "the reading is stored first";
}

}  // namespace
