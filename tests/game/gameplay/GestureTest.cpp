// Reading the first touch as a gesture, and when a gesture arms the dancer.
#include <gtest/gtest.h>

#include "GameSceneFixture.h"
#include "engine/input/Input.h"
#include "gameplay/DancerController.h"
#include "gameplay/GameManager.h"
#include "state/Global.h"

namespace {

using engine::Vector2;

struct SwipeCase {
  Vector2 delta;
  Actionhandle gesture;
};

TEST(GestureClassifierTest, TravelBelowThirtyPixelsIsATapAndTheDominantDirectionNamesASwipe) {
  const Vector2 from{500, 300};
  // The cases stand close to the limits: 29.9 px is still a tap and 30 is a swipe; (21, 21) is
  // about 29.7 px long. When both axes travel equally the vertical one wins, so (-40, 40) is Up,
  // while one pixel more sideways makes it Left. Positive y points up.
  const SwipeCase cases[] = {
      {{0, 0}, Actionhandle::Click},   {{29.9f, 0}, Actionhandle::Click}, {{30, 0}, Actionhandle::Right},
      {{-30, 0}, Actionhandle::Left},  {{0, 30}, Actionhandle::Up},       {{0, -45}, Actionhandle::Down},
      {{-40, 40}, Actionhandle::Up},   {{-41, 40}, Actionhandle::Left},   {{40, -40}, Actionhandle::Down},
      {{21, 21}, Actionhandle::Click}, {{120, 30}, Actionhandle::Right},
  };
  for (const SwipeCase& c : cases)
    EXPECT_EQ(DancerController::GetActionHandleWithPosition(from, from + c.delta), c.gesture)
        << "d = (" << c.delta.x << ", " << c.delta.y << ")";
}

class GestureReaderTest : public GameSceneTest {
protected:
  DancerController& dancer() { return *DancerController::instance; }
  // One upward-swipe figure at 6 s.
  void StartOneCross() {
    // Row 1 of the figure table wants an upward swipe. The table is cut down before the scene is
    // loaded, so the one beat gets this figure.
    OnlyFigure(1);
    MakeSong(1, 10.0f, {6.0f});
    LoadGame();
  }
};

TEST_F(GestureReaderTest, ASwipeBegunBeforeTheZoneArmsAsSoonAsItMovesInside) {
  StartOneCross();
  ASSERT_TRUE(PlayUntil(5.5f));  // before the zone (5.7 s)
  engine::Input::Inject(engine::InputEvent::TouchDown(0, {640, 300}));
  ASSERT_TRUE(PlayUntil(5.8f));
  EXPECT_TRUE(dancer().isCanDoAction);
  EXPECT_FALSE(dancer().toDoAction) << "a held finger is no gesture yet";
  // 120 px upwards with the finger still down: the dancer is armed by the movement, without
  // waiting for the release.
  engine::Input::Inject(engine::InputEvent::TouchMove(0, {640, 420}));
  Frames(1);
  EXPECT_TRUE(dancer().toDoAction);
  engine::Input::Inject(engine::InputEvent::TouchUp(0, {640, 420}));
  PlayUntil(7.0f);
  EXPECT_EQ(dancer().comboCount, 1);
}

TEST_F(GestureReaderTest, AWrongGestureDoesNotArmAndTheSameTouchCanStillCorrectIt) {
  StartOneCross();
  ASSERT_TRUE(PlayUntil(5.8f));
  engine::Input::Inject(engine::InputEvent::TouchDown(0, {640, 300}));
  // A swipe to the right of 120 px is a complete gesture, but not the Up the figure wants. It
  // neither arms the dancer nor uses up the touch.
  engine::Input::Inject(engine::InputEvent::TouchMove(0, {760, 300}));  // right, not up
  Frames(3);
  EXPECT_FALSE(dancer().toDoAction);
  engine::Input::Inject(engine::InputEvent::TouchMove(0, {640, 500}));  // now mostly up from the start
  Frames(1);
  EXPECT_TRUE(dancer().toDoAction);
}

TEST_F(GestureReaderTest, TheTutorialNeverArmsFromTouches) {
  OnlySlides();
  MakeSong(1, 10.0f, {6.0f});
  LoadGame();
  ASSERT_TRUE(PlayUntil(5.9f));
  // Switched only after the game has started and the zone is open. The tap is the gesture a slide
  // wants and isCanDoAction is true, so the mode alone keeps the dancer from arming.
  Global::gameMode = GameMode::Guide;
  Tap();
  Frames(2);
  EXPECT_TRUE(dancer().isCanDoAction);
  EXPECT_FALSE(dancer().toDoAction);
}

}  // namespace
