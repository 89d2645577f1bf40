/*
 * Runs coroutines on a host behaviour and checks in which frame and phase their waits resume, and
 * what ends a routine early. StartCoroutine runs a routine on the spot up to its first wait; from
 * then on Frames moves it along, and the tests read its progress from a trace list, a counter or
 * the returned handle. The routines keep references to locals of the test, so those locals must
 * live for as long as the routine can still be resumed.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"

using namespace engine;

namespace {
// Host writes here, and so does Steps when given this list, which puts frame phases and routine
// steps in one order.
std::vector<std::string> g_trace;

class Host : public Behaviour {
public:
  void Update() override { g_trace.push_back("Update"); }
  void LateUpdate() override { g_trace.push_back("LateUpdate"); }
};

class RoutineTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_trace.clear();
    host = GameObject::Create("host")->AddComponent<Host>();
    Frames(1, 0.01);  // Start has run
    // Drops the Update and LateUpdate entries that the frame above has just logged.
    g_trace.clear();
  }
  // Points to a component that lives with its object, so it must not be used after a test has
  // destroyed that object.
  Host* host = nullptr;
};

Routine Steps(std::vector<std::string>& out) {
  out.push_back("begin");
  co_await NextFrame{};
  out.push_back("next");
  co_await EndOfFrame{};
  out.push_back("end-of-frame");
}

TEST_F(RoutineTest, RunsToFirstWaitAtOnceThenResumesInItsPhase) {
  host->StartCoroutine(Steps(g_trace));
  EXPECT_EQ(g_trace, (std::vector<std::string>{"begin"}));
  Frames(1, 0.01);
  // NextFrame resumes between Update and LateUpdate, and EndOfFrame after LateUpdate of the same
  // frame.
  EXPECT_EQ(g_trace, (std::vector<std::string>{"begin", "Update", "next", "LateUpdate", "end-of-frame"}));
}

Routine Wait(float seconds, bool real, int& done) {
  if (real)
    co_await RealSeconds{seconds};
  else
    co_await Seconds{seconds};
  ++done;
}

struct WaitCase {
  const char* name;
  bool real;
  float timeScale;
  // The state expected after 31 frames; after 29 no case may be done.
  bool expectDone;
};

TEST_F(RoutineTest, GameSecondsFreezeAtTimeScaleZeroWhileRealSecondsRun) {
  const WaitCase cases[] = {
      {"game seconds, scale 1", false, 1.0f, true},
      {"game seconds, scale 0", false, 0.0f, false},
      {"real seconds, scale 1", true, 1.0f, true},
      {"real seconds, scale 0", true, 0.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Time::timeScale = c.timeScale;
    int done = 0;
    host->StartCoroutine(Wait(0.5f, c.real, done));
    // The two checks lie one frame either side of the 30 frames that make 0.5 s, so rounding of
    // the frame length cannot decide the result.
    Frames(29);  // 0.483 s
    EXPECT_EQ(done, 0);
    Frames(2);  // 0.517 s
    EXPECT_EQ(done, c.expectDone ? 1 : 0);
    // With game seconds at scale 0 the routine is still waiting here. It has to be stopped before
    // done, which it refers to, goes out of scope.
    host->StopAllCoroutines();
    Time::timeScale = 1.0f;
  }
}

Routine WaitUntilFlag(bool& flag, int& done) {
  // The predicate reads the caller's flag by reference, so a change made between frames is seen at
  // the next check.
  co_await Until{[&] { return flag; }};
  ++done;
}

TEST_F(RoutineTest, UntilResumesInTheFrameAfterThePredicateHolds) {
  bool flag = false;
  int done = 0;
  host->StartCoroutine(WaitUntilFlag(flag, done));
  Frames(5);
  EXPECT_EQ(done, 0);
  flag = true;
  Frames(1);
  EXPECT_EQ(done, 1);
}

// Never ends by itself. Starting it counts 1 at once, and each frame that resumes it adds 1.
Routine Forever(int& ticks) {
  for (;;) {
    ++ticks;
    co_await NextFrame{};
  }
}

TEST_F(RoutineTest, StopsWithStopCoroutineDeactivationAndDestroyButNotWithDisable) {
  int ticks = 0;
  RoutineHandle h = host->StartCoroutine(Forever(ticks));
  Frames(3);
  // 1 from the start plus 3 frames.
  EXPECT_EQ(ticks, 4);
  host->SetEnabled(false);
  Frames(1);
  EXPECT_EQ(ticks, 5);  // disabling the behaviour alone leaves routines running
  host->SetEnabled(true);
  host->StopCoroutine(h);
  EXPECT_TRUE(h.done());
  Frames(2);
  EXPECT_EQ(ticks, 5);

  ticks = 0;
  host->StartCoroutine(Forever(ticks));
  host->gameObject()->SetActive(false);
  Frames(2);
  // Only the tick from the start: deactivating the object stopped the routine before any frame
  // resumed it.
  EXPECT_EQ(ticks, 1);
  // Does not revive the stopped routine. That one counts into the same variable, so the final
  // value of 2 would be exceeded if it ran again.
  host->gameObject()->SetActive(true);

  ticks = 0;
  host->StartCoroutine(Forever(ticks));
  Object::Destroy(host->gameObject());
  Frames(3);
  EXPECT_EQ(ticks, 2);  // the destroying frame still resumed it once
}

TEST_F(RoutineTest, CannotStartOnAnInactiveObject) {
  int ticks = 0;
  host->gameObject()->SetActive(false);
  RoutineHandle h = host->StartCoroutine(Forever(ticks));
  // The handle is empty and ticks stays 0, so not even the part before the first wait was run.
  EXPECT_FALSE(h);
  EXPECT_EQ(ticks, 0);
  EXPECT_TRUE(log.Contains("is inactive"));
}

Routine Child(std::vector<std::string>& out) {
  out.push_back("child-begin");
  co_await NextFrame{};
  co_await NextFrame{};
  out.push_back("child-end");
}

Routine Parent(std::vector<std::string>& out) {
  out.push_back("parent-begin");
  // Awaiting a routine runs it at once to its own first wait, so both begin entries are there
  // before any frame.
  co_await Child(out);
  out.push_back("parent-end");
}

TEST_F(RoutineTest, AwaitingAChildRunsItToItsEndFirst) {
  std::vector<std::string> out;
  host->StartCoroutine(Parent(out));
  EXPECT_EQ(out, (std::vector<std::string>{"parent-begin", "child-begin"}));
  Frames(2);
  EXPECT_EQ(out.back(), "child-end");
  // The parent resumes one frame after the child has ended, not in the same one.
  Frames(1);
  EXPECT_EQ(out.back(), "parent-end");
}

Routine Spawner(Host* host, std::vector<std::string>& out) {
  co_await NextFrame{};
  out.push_back("spawner");
  host->StartCoroutine(Steps(out));  // started from inside another routine's step
  out.push_back("spawner-after");
}

TEST_F(RoutineTest, ARoutineStartedInsideAnotherRunsToItsWaitAndResumesNextFrame) {
  std::vector<std::string> out;
  host->StartCoroutine(Spawner(host, out));
  Frames(1, 0.01);
  // "next" must not run in the frame the inner routine was started.
  EXPECT_EQ(out, (std::vector<std::string>{"spawner", "begin", "spawner-after"}));
  Frames(1, 0.01);
  EXPECT_EQ(out, (std::vector<std::string>{"spawner", "begin", "spawner-after", "next", "end-of-frame"}));
}

Routine Throws() {
  // The wait moves the throw into a later frame, so the error arises inside Frames and not in
  // StartCoroutine.
  co_await NextFrame{};
  throw std::runtime_error("boom");
}

TEST_F(RoutineTest, AnErrorInsideARoutineIsLoggedAndEndsOnlyThatRoutine) {
  RoutineHandle h = host->StartCoroutine(Throws());
  Frames(1);
  EXPECT_TRUE(h.done());
  EXPECT_TRUE(log.Contains("boom"));
  Frames(1);
  // Two frames gave two updates, so the host kept running after the error.
  EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "Update"), 2);
}

// The pointer is taken by value, so the routine holds its own share of the operation while it
// waits.
Routine AwaitOp(std::shared_ptr<AsyncOperation> op, int& done) {
  co_await op;
  ++done;
}

TEST_F(RoutineTest, AwaitsAnAsyncOperation) {
  auto op = std::make_shared<AsyncOperation>();
  int done = 0;
  host->StartCoroutine(AwaitOp(op, done));
  Frames(3);
  EXPECT_EQ(done, 0);
  op->isDone = true;
  Frames(1);
  EXPECT_EQ(done, 1);
}

Routine StopSelf(Host* host, int& after) {
  co_await NextFrame{};
  // The routine is running while it is being stopped, so it goes on to its next wait and ends
  // there; the increment after that is not reached.
  host->StopAllCoroutines();
  co_await NextFrame{};
  ++after;
}

TEST_F(RoutineTest, ARoutineThatStopsItsOwnersRoutinesEndsAtItsNextWait) {
  int after = 0;
  RoutineHandle h = host->StartCoroutine(StopSelf(host, after));
  Frames(3);
  EXPECT_TRUE(h.done());
  EXPECT_EQ(after, 0);
}

}  // namespace
