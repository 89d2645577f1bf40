/*
 * Checks the camera's angle clamp, its preset and random action schedules, and the timed routines
 * of a live CameraControl. The schedule tests need no scene: they generate lists under many random
 * seeds and check ranges and ordering instead of exact values. The component tests build a dancer
 * and a camera, start a routine with one of the Do methods, and step frames. They take the
 * routine's end line in the log as the signal that angles, distance and offset are final.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"
#include "analysis/CameraActionData.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "gameplay/CameraControl.h"

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

namespace {

// One turn at most is added or taken off before clamping: 370 becomes 10 and -400 becomes -40, but
// 720 becomes 360 and is then cut to 80, where a full wrap would give 0.
TEST(CameraClampAngle, WrapsOnceThenClampsToTheLimits) {
  struct Case {
    float angle, expected;
  } cases[] = {{370, 10}, {-400, -40}, {100, 80}, {-100, -80}, {45, 45}, {720, 80}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(CameraControl::ClampAngle(c.angle, -80, 80), c.expected) << c.angle;
}

TEST(CameraPresets, EachEditorTypeGivesItsPreset) {
  struct Row {
    int index;
    CameraActionEnum kind;
    int roundCount;
    float zoom, angleX, angleY, totalTime;
  } rows[] = {
      {0, CameraActionEnum::Reset, 0, 0, 0, 0, 0},     {1, CameraActionEnum::Round, 1, 0, 0, 10, 8},
      {2, CameraActionEnum::Zoom, 0, 20, 0, 0, 6},     {3, CameraActionEnum::Angle, 0, 0, 50, -8, 3},
      {4, CameraActionEnum::Angle, 0, 0, -34, 1, 3},   {5, CameraActionEnum::Angle, 0, 9, -142, 0, 6},
      {6, CameraActionEnum::Angle, 0, 0, -208, 25, 6}, {7, CameraActionEnum::Reset, 0, 0, 0, 0, 0},
      {-1, CameraActionEnum::Reset, 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    // Indices outside 1 to 6, here -1, 0 and 7, all give Reset, so an unknown index is harmless to
    // look up.
    CameraAction a = CameraActionData::GetCameraAction(r.index);
    EXPECT_EQ(a.actionEnum, r.kind);
    EXPECT_EQ(a.roundCount, r.roundCount);
    EXPECT_EQ(a.zoom, r.zoom);
    EXPECT_EQ(a.angleX, r.angleX);
    EXPECT_EQ(a.angleY, r.angleY);
    EXPECT_EQ(a.totalTime, r.totalTime);
    // Presets carry no time of their own; it is filled in when an action is placed in a schedule.
    EXPECT_EQ(a.nodeTime, 0.0f);
  }
}

bool IsAngle(const CameraAction& a) { return a.actionEnum == CameraActionEnum::Angle; }

TEST(CameraDefaultSchedule, OpensWithATurnAroundThenKeepsItsGapsAndUndoesEverySwing) {
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    engine::Random::InitState(seed);
    const float length = 200.0f;
    auto actions = CameraActionData::GetCameraActions(length);
    // The opening comes by second 5 and the first gap is at most 40, so a second action falls by
    // second 45, well within 200.
    ASSERT_GE(actions.size(), 2u);
    EXPECT_EQ(actions[0].actionEnum, CameraActionEnum::Round);
    EXPECT_GE(actions[0].nodeTime, 1.0f);
    EXPECT_LE(actions[0].nodeTime, 5.0f);
    const float firstGap = actions[1].nodeTime - actions[0].nodeTime;
    // The small slack here and below absorbs float rounding, since a gap is the difference of two
    // summed times.
    EXPECT_GE(firstGap, 20.0f - 1e-3f);
    EXPECT_LE(firstGap, 40.0f + 1e-3f);
    for (size_t i = 1; i < actions.size(); ++i) {
      EXPECT_LT(actions[i].nodeTime, length);
      // The gap after the opening, between indices 0 and 1, has its own wider range of 20 to 40
      // and was checked above.
      if (i >= 2) {
        const float gap = actions[i].nodeTime - actions[i - 1].nodeTime;
        EXPECT_GE(gap, 10.0f - 1e-3f);
        EXPECT_LE(gap, 20.0f + 1e-3f);
      }
      // A swing leaves the camera turned away, so the next entry has to bring it back before
      // another action starts.
      if (IsAngle(actions[i - 1])) {
        EXPECT_EQ(actions[i].actionEnum, CameraActionEnum::Reset);
      }
      // Every later action is one of the presets 1..6 (or the reset after a swing).
      CameraAction preset;
      bool matches = false;
      for (int p = 0; p <= 6; ++p) {
        preset = CameraActionData::GetCameraAction(p);
        preset.nodeTime = actions[i].nodeTime;
        matches |= preset.actionEnum == actions[i].actionEnum && preset.zoom == actions[i].zoom &&
                   preset.angleX == actions[i].angleX && preset.angleY == actions[i].angleY &&
                   preset.totalTime == actions[i].totalTime && preset.roundCount == actions[i].roundCount;
      }
      EXPECT_TRUE(matches);
    }
    // The next time after the last action lies at or after the end.
    EXPECT_GE(actions.back().nodeTime + 20.0f, length);
  }
}

TEST(CameraDefaultSchedule, ShortSongGetsOnlyTheOpeningTurnAroundWhenTheFirstGapEndsAfterIt) {
  int onlyOne = 0;
  // With 30 seconds the second action would fall between 1 + 20 = 21 and 5 + 40 = 45, so some
  // seeds keep it and others drop it.
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    engine::Random::InitState(seed);
    auto actions = CameraActionData::GetCameraActions(30.0f);
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions[0].actionEnum, CameraActionEnum::Round);
    if (actions.size() == 1) {
      ++onlyOne;
    } else {
      // A second action can only come from a first gap that ended inside the song.
      EXPECT_LT(actions[1].nodeTime, 30.0f);
      EXPECT_GE(actions[1].nodeTime, 21.0f);
    }
  }
  // Makes sure the seeds really reached the one-action case; otherwise the loop could pass without
  // testing it.
  EXPECT_GT(onlyOne, 0);
}

TEST(CameraDefaultSchedule, NoLengthGivesNoActions) {
  EXPECT_TRUE(CameraActionData::GetCameraActions(0.0f).empty());
  EXPECT_TRUE(CameraActionData::GetCameraActions(-3.0f).empty());
  // NaN makes every ordered comparison false, so a check such as length <= 0 would not catch it.
  EXPECT_TRUE(CameraActionData::GetCameraActions(std::nanf("")).empty());
}

TEST(CameraScheduleEditing, AddNoteKeepsTimeOrderAndPlacesEqualTimesAfterAndRemoveNoteIgnoresBadIndices) {
  CameraActionData data;
  // AddNote returns the index where the action landed. The times grow from 10 to 5, 10, then 5,
  // 10, 10 and finally 5, 7, 10, 10, giving the indices 0, 0, 2 and 1.
  EXPECT_EQ(data.AddNote(CameraActionEditorType::Zoom, 10.0f), 0);
  EXPECT_EQ(data.AddNote(CameraActionEditorType::Round, 5.0f), 0);
  EXPECT_EQ(data.AddNote(CameraActionEditorType::Angle50, 10.0f), 2);
  EXPECT_EQ(data.AddNote(CameraActionEditorType::Reset, 7.0f), 1);
  ASSERT_EQ(data.CameraActions.size(), 4u);
  EXPECT_EQ(data.CameraActions[2].actionEnum, CameraActionEnum::Zoom);
  EXPECT_EQ(data.CameraActions[3].actionEnum, CameraActionEnum::Angle);
  data.RemoveNote(7);
  data.RemoveNote(-1);
  EXPECT_EQ(data.CameraActions.size(), 4u);
  // Takes out the Reset at 7, so the Zoom at 10 moves up to index 1.
  data.RemoveNote(1);
  ASSERT_EQ(data.CameraActions.size(), 3u);
  EXPECT_EQ(data.CameraActions[1].nodeTime, 10.0f);
}

class CameraControlTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    GameObject* dancer = GameObject::Create("Dancer");
    dancerT = dancer->transform();
    GameObject* camObj = GameObject::Create("Main Camera");
    camObj->tag = "MainCamera";
    camObj->transform()->SetPosition({0, 3, -10});
    cam = camObj->AddComponent<CameraControl>();
    // Target and distance are set before the first frame, because Start takes the rest pose from
    // them.
    cam->targetTO = engine::ObjectRef<engine::Transform>(dancerT);
    cam->CameDistance = 10.0f;
    Frames(1);  // Start: rest pose
  }

  // Frames for `seconds` of game time at 60 frames per second.
  static void Seconds(float seconds) { Frames(static_cast<int>(std::lround(seconds * 60.0f))); }

  // Both pointers belong to objects made in SetUp and are only borrowed here.
  engine::Transform* dancerT = nullptr;
  CameraControl* cam = nullptr;
};

TEST_F(CameraControlTest, InitMakesATargetAheadOfTheCameraWhenNoneIsGiven) {
  GameObject* target = GameObject::Find("Cam Target");
  ASSERT_NE(target, nullptr);
  // The camera orbits this helper object, which is separate from the dancer set as targetTO; the
  // last test shows it moving to the dancer.
  EXPECT_EQ(cam->target.get(), target->transform());
  EXPECT_EQ(CameraControl::instance, cam);
  EXPECT_FLOAT_EQ(cam->desiredDistance, 10.0f);
}

TEST_F(CameraControlTest, TurnAroundOfTwoTurnsReachesTheMiddlePitchHalfWayAndRestsAtTheEnd) {
  // x is the number of turns and y the pitch reached half way. Two turns in 8 seconds are 90
  // degrees a second, or 1.5 a frame, so the tolerance of 2 allows for about one frame.
  cam->DoTurnAround(Vector2{2.0f, 10.0f}, 8.0f);
  Seconds(4.0f);
  EXPECT_NEAR(cam->xDeg, 360.0f, 2.0f);
  EXPECT_NEAR(cam->yDeg, 10.0f, 0.1f);
  EXPECT_NEAR(cam->targetOffset.magnitude(), 0.0f, 0.05f);
  // Stops just short of the end at about 711 degrees, because finishing sets xDeg to 0 instead of
  // leaving it at 720.
  Seconds(3.9f);
  EXPECT_NEAR(cam->xDeg, 720.0f * 7.9f / 8.0f, 2.0f);
  ASSERT_TRUE(StepUntil([&] { return log.Contains("摄像机旋转执行完毕"); }, 30, "turn-around ends"));
  EXPECT_TRUE(log.Contains("开始执行IEDoTurnAround"));
  EXPECT_FLOAT_EQ(cam->xDeg, 0.0f);
  EXPECT_NEAR(cam->yDeg, 0.0f, 1e-4);
  // The offset, near zero half way through, is back at its rest value.
  EXPECT_NEAR(cam->targetOffset.x, -6.0f, 1e-4);
  EXPECT_NEAR(cam->targetOffset.y, -4.5f, 1e-4);
  EXPECT_NEAR(cam->targetOffset.z, -2.0f, 1e-4);
}

TEST_F(CameraControlTest, AngleSwingMovesTheDistanceOnlyWithAZoomAboveZero) {
  struct Case {
    float zoom, expectedDistance;
  } cases[] = {{0.0f, 10.0f}, {9.0f, 9.0f}};
  for (const Case& c : cases) {
    cam->desiredDistance = cam->currentDistance = 10.0f;
    // Without this the end line of the first case would satisfy the wait of the second at once.
    log.Clear();
    cam->DoChangeAngle(Vector2{-142.0f, 5.0f}, 3.0f, false, c.zoom);
    ASSERT_TRUE(StepUntil([&] { return log.Contains("摄像机旋转执行完毕"); }, 200, "angle swing ends"));
    EXPECT_NEAR(cam->xDeg, -142.0f, 1e-3);
    EXPECT_NEAR(cam->yDeg, 5.0f, 1e-3);
    EXPECT_NEAR(cam->desiredDistance, c.expectedDistance, 1e-3);
  }
}

TEST_F(CameraControlTest, ZoomIsClampedToTheDistanceLimitsAndCanReturnToRest) {
  cam->DoChangeZoom(50.0f, 1.0f, false);
  ASSERT_TRUE(StepUntil([&] { return log.Count("变焦执行完毕") == 1; }, 100, "zoom out ends"));
  // The distance is held between 0.6 and 20: the request for 50 stops at 20, and the one for 0.1
  // at 0.6.
  EXPECT_FLOAT_EQ(cam->desiredDistance, 20.0f);
  EXPECT_FLOAT_EQ(cam->currentDistance, 20.0f);
  cam->DoChangeZoom(0.1f, 1.0f, false);
  ASSERT_TRUE(StepUntil([&] { return log.Count("变焦执行完毕") == 2; }, 100, "zoom in ends"));
  EXPECT_FLOAT_EQ(cam->desiredDistance, 0.6f);
  cam->DoChangeZoom(15.0f, 1.0f, true);
  // The count goes from 2 to 4 because the way back to rest is a zoom of its own and logs its own
  // end line.
  ASSERT_TRUE(StepUntil([&] { return log.Count("变焦执行完毕") == 4; }, 200, "zoom and its return to rest end"));
  EXPECT_FLOAT_EQ(cam->desiredDistance, 10.0f);
}

TEST_F(CameraControlTest, ResetStopsARunningTurnAroundAndReturnsToRestInThreeSeconds) {
  cam->DoTurnAround(Vector2{1.0f, 30.0f}, 8.0f);
  // Both routines last 8 seconds, so at the reset 2 seconds later each still has 6 to run.
  cam->DoChangeZoom(15.0f, 8.0f, false);
  Seconds(2.0f);
  cam->DoReset();
  Seconds(2.9f);
  EXPECT_FALSE(log.Contains("摄像机重置执行完毕"));
  ASSERT_TRUE(StepUntil([&] { return log.Contains("摄像机重置执行完毕"); }, 20, "reset ends"));
  EXPECT_NEAR(cam->xDeg, 0.0f, 1e-4);
  EXPECT_NEAR(cam->yDeg, 0.0f, 1e-4);
  EXPECT_NEAR(cam->desiredDistance, 10.0f, 1e-4);
  // Longer than the 6 seconds the old routines had left, so missing end lines prove they were
  // stopped and not merely late.
  Seconds(8.0f);
  EXPECT_FALSE(log.Contains("摄像机旋转执行完毕"));
  EXPECT_FALSE(log.Contains("变焦执行完毕"));
}

TEST_F(CameraControlTest, PausedGameFreezesTheRoutines) {
  cam->DoChangeZoom(20.0f, 1.0f, false);
  Seconds(0.5f);
  const float halfWay = cam->desiredDistance;
  engine::Time::timeScale = 0.0f;
  // Frames still run here, about 300 of them, but game time stands still, so the zoom must not
  // advance.
  Seconds(5.0f);
  EXPECT_FLOAT_EQ(cam->desiredDistance, halfWay);
  engine::Time::timeScale = 1.0f;
  // Half of the one-second zoom is left, about 30 frames, so 60 are enough if it resumes where it
  // stopped.
  ASSERT_TRUE(StepUntil([&] { return log.Contains("变焦执行完毕"); }, 60, "zoom ends after the pause"));
}

TEST_F(CameraControlTest, ShakeJittersTheDistanceAndRestoresIt) {
  // Lets the distance come to rest first, so that later changes can only come from the shake.
  Seconds(1.0f);
  const float before = cam->currentDistance;
  cam->DoShake(0.5f);
  bool moved = false;
  for (int i = 0; i < 20; ++i) {
    Frames(1);
    // Collected over all 20 frames, since a single frame's jitter may happen to be almost nothing.
    moved |= cam->currentDistance != before;
    EXPECT_LE(std::fabs(cam->currentDistance - before), 0.5f + 1e-4f);
  }
  EXPECT_TRUE(moved);
  ASSERT_TRUE(StepUntil([&] { return log.Contains("震动执行完毕"); }, 30, "shake ends"));
  EXPECT_FLOAT_EQ(cam->currentDistance, before);
}

TEST_F(CameraControlTest, CameraSettlesBehindTheFollowedTargetAtTheOrbitDistance) {
  dancerT->SetPosition({30, 0, 0});
  Seconds(6.0f);
  const Vector3 t = cam->target->position();
  EXPECT_NEAR(t.x, 30.0f, 0.05f);
  // The expected place is worked out from the camera's own rotation and distance: step back from
  // the target along the view direction. The check therefore holds whatever the rest angles are.
  const Vector3 expected = t - (cam->transform()->rotation() * Vector3::forward() * cam->currentDistance);
  const Vector3 p = cam->transform()->position();
  EXPECT_NEAR(p.x, expected.x, 1e-3);
  EXPECT_NEAR(p.y, expected.y, 1e-3);
  EXPECT_NEAR(p.z, expected.z, 1e-3);
  EXPECT_NEAR(Vector3::Distance(p, t), cam->currentDistance, 1e-3);
}

}  // namespace
