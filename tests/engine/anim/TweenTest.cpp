/*
 * Moves transforms and a plain float with tweens and checks value, state and callbacks at chosen
 * times. The fixture makes one object, and each test steps frames of 0.02 s, so expected positions
 * follow from simple linear arithmetic. Between them the tests take a tween through completion,
 * restart, pause, endless and yoyo loops, the loss of its target and automatic killing.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/anim/Tween.h"
#include "engine/core/GameObject.h"

using namespace engine;

namespace {

class TweenTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    label = GameObject::Create("Label")->transform();
  }
  static void Seconds(float s) { Frames(static_cast<int>(s * 50.0f + 0.5f), 0.02); }
  Transform* label = nullptr;
};

TEST_F(TweenTest, AMoveRunsLinearlyCompletesOnceAndStaysReusable) {
  label->localPosition = Vector3{100, 5, 0};
  int completions = 0;
  auto t = Tween::LocalMoveX(label, -100.0f, 2.0f);
  t->OnComplete([&] { ++completions; });
  Seconds(0.5f);
  // From 100 to -100 in 2 s is 100 units per second, so 0.5 s leads to 50.
  EXPECT_NEAR(label->localPosition.x, 50.0f, 1e-3f);
  EXPECT_FLOAT_EQ(label->localPosition.y, 5.0f);
  Seconds(2.0f);
  EXPECT_FLOAT_EQ(label->localPosition.x, -100.0f);
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(t->IsComplete());
  // Complete and active are separate states: without auto-kill a finished tween stays alive, which
  // is what lets Restart work below.
  EXPECT_TRUE(t->IsActive());

  t->Restart();
  // Restart writes the start value at once, before another frame runs.
  EXPECT_FLOAT_EQ(label->localPosition.x, 100.0f);
  Seconds(2.0f);
  EXPECT_FLOAT_EQ(label->localPosition.x, -100.0f);
  EXPECT_EQ(completions, 2);
}

TEST_F(TweenTest, EndlessRestartLoopsJumpBackToTheStartEachPass) {
  label->localPosition = Vector3{100, 0, 0};
  int passes = 0, completions = 0;
  auto t = Tween::LocalMoveX(label, -100.0f, 1.0f);
  t->SetEase(Ease::Linear).SetLoops(-1, LoopType::Restart).OnStepComplete([&] { ++passes; });
  t->OnComplete([&] { ++completions; });
  Seconds(2.5f);
  // After 2.5 passes the third is half done: 100 - 200 * 0.5 = 0. The two finished passes count as
  // steps, while an endless tween does not complete.
  EXPECT_NEAR(label->localPosition.x, 0.0f, 1e-3f);
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(t->IsPlaying());
}

TEST_F(TweenTest, PauseHoldsPlayResumesAndRestartGoesBackToTheStart) {
  auto t = Tween::LocalMove(label, Vector3{10, 20, 0}, 1.0f);
  Seconds(0.5f);
  t->Pause();
  label->localPosition = Vector3{};  // as a scrolling label is put back while stopped
  Seconds(1.0f);
  EXPECT_EQ(label->localPosition, Vector3{});
  t->Play();
  Seconds(0.3f);
  // The pause kept 0.5 s of progress, so 0.3 s more gives 0.8 * 10 = 8. The value comes from the
  // stored start and the elapsed time, not from where the label was put during the pause.
  EXPECT_NEAR(label->localPosition.x, 8.0f, 1e-3f);
  t->Restart();
  EXPECT_EQ(label->localPosition, Vector3{});
  Seconds(0.1f);
  EXPECT_NEAR(label->localPosition.y, 2.0f, 1e-3f);
}

TEST_F(TweenTest, AYoyoLoopComesBack) {
  auto t = Tween::LocalMoveY(label, 4.0f, 1.0f);
  t->SetLoops(2, LoopType::Yoyo);
  Seconds(1.5f);
  // The second pass runs backwards from 4 to 0; half way through it, at 1.5 s, the label is at 2.
  EXPECT_NEAR(label->localPosition.y, 2.0f, 1e-3f);
  Seconds(1.0f);
  EXPECT_NEAR(label->localPosition.y, 0.0f, 1e-3f);
  EXPECT_TRUE(t->IsComplete());
}

TEST_F(TweenTest, ATweenOfADestroyedObjectDiesQuietlyAndGameTimeCanFreezeIt) {
  auto t = Tween::LocalMoveX(label, 5.0f, 1.0f);
  Object::Destroy(label->gameObject());
  Seconds(0.5f);
  // The tween notices the loss of its target while frames run and drops out of the active count
  // without touching the destroyed transform.
  EXPECT_FALSE(t->IsActive());
  EXPECT_EQ(Tween::activeCount(), 0);

  Transform* other = GameObject::Create("Other")->transform();
  auto scaled = Tween::LocalMoveX(other, 1.0f, 1.0f);
  auto unscaled = Tween::LocalMoveY(other, 1.0f, 1.0f);
  // With SetUpdate(true) the tween ignores the time scale. At scale 0 the x move stands still
  // while the y move covers half of its 1 s.
  unscaled->SetUpdate(true);
  Time::timeScale = 0.0f;
  Seconds(0.5f);
  EXPECT_FLOAT_EQ(other->localPosition.x, 0.0f);
  EXPECT_NEAR(other->localPosition.y, 0.5f, 1e-3f);
}

TEST_F(TweenTest, AnAutoKilledTweenIsGoneAfterItsLastPassAndAKilledOneCannotRestart) {
  float value = 0.0f;
  // The lambdas refer to a local variable, so it must outlive the tween. Starting from 0, the
  // tween reaches 3 after 0.2 s, within the 0.3 s stepped below.
  auto t = Tween::To([&] { return value; }, [&](float v) { value = v; }, 3.0f, 0.2f);
  t->SetAutoKill(true);
  Seconds(0.3f);
  EXPECT_FLOAT_EQ(value, 3.0f);
  EXPECT_FALSE(t->IsActive());
  t->Restart();
  // Restarting a killed tween logs a message and leaves the value at 3 instead of going back to 0.
  EXPECT_TRUE(log.Contains("Tween.Restart: the tween was killed"));
  EXPECT_FLOAT_EQ(value, 3.0f);

  // A null target is logged, but the call still returns a tween object, so chained setup does not
  // need a null check.
  auto none = Tween::LocalMoveX(nullptr, 1.0f, 1.0f);
  none->SetLoops(3);  // still safe to set up
  EXPECT_TRUE(log.Contains("Tween.LocalMoveX: the target is none"));
}

}  // namespace
