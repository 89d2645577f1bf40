/*
 * Checks how queued input events turn into the state that one frame sees. Events are injected
 * first, and BeginFrame then applies them, so queries describe the latest frame until the next
 * call. A press and a release of the same finger, key or button that arrive together are spread
 * over two frames, so that neither edge is lost. The input state is static and shared by the
 * tests, which is why it is reset around each one. The clock moves 1/64 s per frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/input/Input.h"

using namespace engine;

namespace {

// Steps the input clock by hand: each Frame() is one BeginFrame at 1/60 s steps.
class InputFrameTest : public ::testing::Test {
protected:
  void SetUp() override { Input::Reset(); }
  void TearDown() override { Input::Reset(); }

  // Queues the events in the given order and then starts a frame. With no events the clock still
  // advances, which ends one-frame states such as Began or a key edge.
  void Frame(std::vector<InputEvent> events = {}) {
    for (const auto& e : events) Input::Inject(e);
    now_ += 1.0 / 64.0;  // a binary fraction keeps deltaTime exact
    Input::BeginFrame(now_);
  }

  double now_ = 0.0;
};

// Each row builds on the state left by the rows before it. The first move gives (110, 230) - (100,
// 200) = (10, 30); moving to the same place again counts as Stationary; and the release carries
// its own last movement of 10.
TEST_F(InputFrameTest, ATouchGoesThroughBeganMovedStationaryEndedAndIsThenGone) {
  struct Expect {
    std::vector<InputEvent> events;
    int count;
    TouchPhase phase;
    Vector2 position, delta;
  } frames[] = {
      {{InputEvent::TouchDown(3, {100, 200})}, 1, TouchPhase::Began, {100, 200}, {0, 0}},
      {{}, 1, TouchPhase::Stationary, {100, 200}, {0, 0}},
      {{InputEvent::TouchMove(3, {110, 230})}, 1, TouchPhase::Moved, {110, 230}, {10, 30}},
      {{InputEvent::TouchMove(3, {110, 230})}, 1, TouchPhase::Stationary, {110, 230}, {0, 0}},
      {{InputEvent::TouchUp(3, {120, 230})}, 1, TouchPhase::Ended, {120, 230}, {10, 0}},
  };
  int i = 0;
  for (const Expect& e : frames) {
    Frame(e.events);
    ASSERT_EQ(Input::touchCount(), e.count) << "frame " << i;
    const Touch t = Input::GetTouch(0);
    EXPECT_EQ(t.fingerId, 3) << "frame " << i;
    EXPECT_EQ(t.phase, e.phase) << "frame " << i;
    EXPECT_EQ(t.position, e.position) << "frame " << i;
    EXPECT_EQ(t.deltaPosition, e.delta) << "frame " << i;
    ++i;
  }
  Frame();
  EXPECT_EQ(Input::touchCount(), 0);
}

// The time runs from the touch's last change, not from the last frame. Two idle frames and the
// move make 3/64 s, and a move in the very next frame gives 1/64 s.
TEST_F(InputFrameTest, DeltaTimeIsTheTimeBetweenATouchsChanges) {
  Frame({InputEvent::TouchDown(0, {0, 0})});
  EXPECT_EQ(Input::GetTouch(0).deltaTime, 0.0f);
  Frame();
  Frame();
  Frame({InputEvent::TouchMove(0, {5, 0})});
  EXPECT_EQ(Input::GetTouch(0).deltaTime, 3.0f / 64.0f);
  Frame({InputEvent::TouchMove(0, {9, 0})});
  EXPECT_EQ(Input::GetTouch(0).deltaTime, 1.0f / 64.0f);
}

// A finger shows one phase per frame, so the release waits for the next frame and code that polls
// once per frame still sees the tap.
TEST_F(InputFrameTest, ATapWhoseDownAndUpArriveTogetherStillReadsBeganThenEnded) {
  Frame({InputEvent::TouchDown(0, {50, 50}), InputEvent::TouchUp(0, {50, 50})});
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  Frame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  Frame();
  EXPECT_EQ(Input::touchCount(), 0);
}

// Began keeps the position of the press. Both moves are merged in the next frame, with a delta of
// 90 - 10 = 80, and the release waits for the third.
TEST_F(InputFrameTest, ASwipeArrivingInOneFrameKeepsWhereItBegan) {
  Frame({InputEvent::TouchDown(0, {10, 10}), InputEvent::TouchMove(0, {10, 40}), InputEvent::TouchMove(0, {10, 90}),
         InputEvent::TouchUp(0, {10, 90})});
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(0).position, Vector2(10, 10));
  Frame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).position, Vector2(10, 90));
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(0, 80));
  Frame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
}

// The new press waits because the finger's slot still shows the old touch as Ended in this frame.
TEST_F(InputFrameTest, AFingerThatLiftsAndTouchesAgainInOneFrameBeginsANewTouchNextFrame) {
  Frame({InputEvent::TouchDown(0, {1, 1})});
  Frame({InputEvent::TouchUp(0, {1, 1}), InputEvent::TouchDown(0, {7, 7})});
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  Frame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(0).position, Vector2(7, 7));
}

// A move or release without an earlier press creates no touch.
TEST_F(InputFrameTest, EventsOfUnknownFingersAreIgnored) {
  Frame({InputEvent::TouchMove(4, {1, 1}), InputEvent::TouchUp(5, {1, 1})});
  EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputFrameTest, ACanceledTouchReadsCanceledForOneFrame) {
  Frame({InputEvent::TouchDown(0, {1, 1})});
  Frame({InputEvent::TouchCancel(0, {1, 1})});
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
  Frame();
  EXPECT_EQ(Input::touchCount(), 0);
}

// An index out of range is reported once and gives a default touch, whose fingerId 0 is also a
// valid finger; callers have to check touchCount first.
TEST_F(InputFrameTest, AskingForATouchThatIsNotThereLogsAndGivesADefaultTouch) {
  LogCapture log;
  Frame();
  const Touch t = Input::GetTouch(0);
  EXPECT_EQ(t.fingerId, 0);
  EXPECT_EQ(log.Count("Input.GetTouch: index 0 is out of range (0 touches this frame)"), 1u);
}

// ---------------------------------------------------------------- keys

TEST_F(InputFrameTest, KeyEdgesLastOneFrameAndHoldingLastsUntilRelease) {
  struct Expect {
    std::vector<InputEvent> events;
    bool down, held, up;
  } frames[] = {
      {{InputEvent::KeyDown(KeyCode::Space)}, true, true, false},  {{}, false, true, false},
      {{InputEvent::KeyDown(KeyCode::Space)}, false, true, false},  // auto-repeat
      {{InputEvent::KeyUp(KeyCode::Space)}, false, false, true},   {{}, false, false, false},
      {{InputEvent::KeyUp(KeyCode::Space)}, false, false, false},  // not held
  };
  int i = 0;
  for (const Expect& e : frames) {
    Frame(e.events);
    EXPECT_EQ(Input::GetKeyDown(KeyCode::Space), e.down) << "frame " << i;
    EXPECT_EQ(Input::GetKey(KeyCode::Space), e.held) << "frame " << i;
    EXPECT_EQ(Input::GetKeyUp(KeyCode::Space), e.up) << "frame " << i;
    // A key that got no events must stay up, which shows that state is kept per key.
    EXPECT_FALSE(Input::GetKey(KeyCode::Return)) << "frame " << i;
    ++i;
  }
}

// Only the release of A is put off; S, queued after it, is still applied in the same frame.
TEST_F(InputFrameTest, AKeyPressedAndReleasedInOneFrameReadsDownThenUp) {
  Frame({InputEvent::KeyDown(KeyCode::A), InputEvent::KeyUp(KeyCode::A), InputEvent::KeyDown(KeyCode::S)});
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::S));  // other keys are not held back
  EXPECT_TRUE(Input::anyKeyDown());
  Frame();
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::A));
  EXPECT_FALSE(Input::GetKey(KeyCode::A));
  EXPECT_TRUE(Input::GetKey(KeyCode::S));
  // S is still held here, so anyKeyDown answers for new presses and not for held keys.
  EXPECT_FALSE(Input::anyKeyDown());
}

// A name that matches no key gives an empty optional, and so does "None".
TEST_F(InputFrameTest, KeyNamesRoundTripAndIgnoreCase) {
  for (KeyCode k :
       {KeyCode::Space, KeyCode::Return, KeyCode::Escape, KeyCode::UpArrow, KeyCode::DownArrow, KeyCode::LeftArrow,
        KeyCode::RightArrow, KeyCode::A, KeyCode::S, KeyCode::Z, KeyCode::Alpha4, KeyCode::F12}) {
    const std::string_view name = KeyCodeName(k);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(KeyCodeFromName(name), k) << name;
  }
  EXPECT_EQ(KeyCodeFromName("space"), KeyCode::Space);
  EXPECT_EQ(KeyCodeFromName("Spacebar"), std::nullopt);
  EXPECT_EQ(KeyCodeFromName("None"), std::nullopt);
}

// ---------------------------------------------------------------- mouse

TEST_F(InputFrameTest, TheMouseActsAsTheFirstTouch) {
  Frame({InputEvent::MouseMove({30, 40})});
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_EQ(Input::mousePosition(), Vector3(30, 40, 0));

  Frame({InputEvent::MouseDown(0, {30, 40})});
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, Input::kMouseFingerId);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));

  Frame({InputEvent::MouseMove({60, 40})});
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(30, 0));
  EXPECT_FALSE(Input::GetMouseButtonDown(0));

  Frame({InputEvent::MouseUp(0, {60, 40})});
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::GetMouseButton(0));
  Frame();
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_EQ(Input::mousePosition(), Vector3(60, 40, 0));
}

// The first finger down drives the mouse position and button 0 until it lifts. A second finger
// changes neither, and does not take over when the first is gone.
TEST_F(InputFrameTest, MouseButtonZeroFollowsThePrimaryFingerAndIgnoresLaterOnes) {
  Frame({InputEvent::TouchDown(1, {10, 10})});
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::mousePosition(), Vector3(10, 10, 0));

  Frame({InputEvent::TouchDown(2, {90, 90})});
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 1);  // the primary is listed first
  EXPECT_EQ(Input::mousePosition(), Vector3(10, 10, 0));

  Frame({InputEvent::TouchUp(1, {10, 10})});
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  Frame();
  EXPECT_FALSE(Input::GetMouseButton(0));  // finger 2 never becomes the mouse mid-touch
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 2);
}

// Only button 0 makes a touch. The release that came with the press is put off to the next frame,
// as it is for keys.
TEST_F(InputFrameTest, OtherMouseButtonsHaveTheirOwnEdges) {
  Frame({InputEvent::MouseDown(1, {0, 0}), InputEvent::MouseUp(1, {0, 0})});
  EXPECT_TRUE(Input::GetMouseButtonDown(1));
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::touchCount(), 0);
  Frame();
  EXPECT_TRUE(Input::GetMouseButtonUp(1));
  EXPECT_FALSE(Input::GetMouseButton(1));
}

// Covers both kinds of leftovers: the touch and Escape were already applied, while Return was
// still queued when the reset came.
TEST_F(InputFrameTest, ResetForgetsEverythingHeld) {
  Frame({InputEvent::TouchDown(0, {1, 1}), InputEvent::KeyDown(KeyCode::Escape)});
  Input::Inject(InputEvent::KeyDown(KeyCode::Return));
  Input::Reset();
  Frame();
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
  EXPECT_FALSE(Input::GetKey(KeyCode::Return));
}

}  // namespace
