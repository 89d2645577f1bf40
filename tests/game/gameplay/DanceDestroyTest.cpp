/*
 * Checks the delayed removal of a dancer model: DoDestroy counts down in unscaled time, runs its
 * action once and then destroys the object. The ObjectRef turns false when the model is gone, so
 * each test can tell the action from the destruction.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/core/GameObject.h"
#include "gameplay/DanceDestroy.h"

namespace {

using engine::GameObject;
using engine::ObjectRef;

class DanceDestroyTest : public EngineTest {};

TEST_F(DanceDestroyTest, AModelSwapAtAnimationSpeedPointEightWaitsItsDelayInUnscaledTime) {
  GameObject* model = GameObject::Create("Dancer_State0");
  ObjectRef<GameObject> ref(model);
  int swaps = 0;
  model->AddComponent<DanceDestroy>()->DoDestroy(0.83f / 0.8f, [&] { ++swaps; });
  engine::Time::timeScale = 0.0f;  // a paused game still finishes the swap
  Frames(103, 0.01);               // 1.03 s
  EXPECT_EQ(swaps, 0);
  EXPECT_TRUE(ref);
  Frames(1, 0.01);  // 1.04 s > 1.0375 s
  EXPECT_EQ(swaps, 1);
  Frames(1, 0.01);
  EXPECT_FALSE(ref) << "the old model is destroyed after the action ran";
  EXPECT_EQ(swaps, 1);
}

TEST_F(DanceDestroyTest, ReArmingRestartsTheCountdownAndKeepsTheAction) {
  GameObject* model = GameObject::Create("Dancer_State1");
  ObjectRef<GameObject> ref(model);
  int swaps = 0;
  auto* d = model->AddComponent<DanceDestroy>();
  d->DoDestroy(0.5f, [&] { ++swaps; });
  Frames(40, 0.01);
  // Called without an action, it keeps the first one. By the next check 0.8 s have passed since
  // the first call but only 0.4 s since this one, so the 0.5 s are not yet up.
  d->DoDestroy(0.5f);
  Frames(40, 0.01);
  EXPECT_EQ(swaps, 0);
  EXPECT_TRUE(ref);
  StepUntil([&] { return swaps == 1; }, 30, "the re-armed swap", 0.01);
}

}  // namespace
