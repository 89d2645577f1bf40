/*
 * Exercises the camera effect switches and the on-screen hint by stepping engine frames by hand
 * and reading component state and log lines afterwards. Twelve frames make 0.2 s, so a duration is
 * pinned by one check shortly before it ends and one shortly after. The camera tests share a scene
 * built in SetUp, while the hint tests build their own root and label. Global is reset around the
 * camera tests, since the track speed kept there sets the length of the shake.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "effects/CameraEffControl.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/ImageEffect.h"
#include "engine/ui/Text.h"
#include "gameplay/CameraControl.h"
#include "gameplay/GuideText.h"
#include "state/Global.h"

using engine::GameObject;

namespace {

class CameraEffControlTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    Global::ResetForTests();
    GameObject* cam = GameObject::Create("Main Camera");
    GameObject* fx = GameObject::Create("Effects");
    fx->transform()->SetParent(cam->transform());
    wave = fx->AddComponent<engine::WaveDistortionEffect>();
    inversion = cam->AddComponent<engine::ColorInversionEffect>();
    // The wave effect is already on the child at this point, so the control can find it; the
    // inversion is handed over explicitly.
    control = cam->AddComponent<CameraEffControl>();
    control->cameraBlackWhithEff = engine::ObjectRef<engine::ColorInversionEffect>(inversion);
  }
  void TearDown() override {
    EngineTest::TearDown();
    Global::ResetForTests();
  }
  engine::WaveDistortionEffect* wave = nullptr;
  engine::ColorInversionEffect* inversion = nullptr;
  CameraEffControl* control = nullptr;
};

TEST_F(CameraEffControlTest, WaveDistortionFoundInTheChildrenIsSwitchedOnAndOff) {
  EXPECT_EQ(CameraEffControl::instance, control);
  ASSERT_EQ(control->cameraEff.get(), wave);
  control->SetCameraEff(false);
  EXPECT_FALSE(wave->enabled());
  control->SetCameraEff(true);
  EXPECT_TRUE(wave->enabled());
}

TEST_F(CameraEffControlTest, OverlappingFlashesEachTurnTheInversionOffAtTheirOwnEndInRealTime) {
  engine::Time::timeScale = 0.0f;  // real seconds: a paused game does not hold the flash
  control->SetBlackWhithEff(0.5f);
  EXPECT_EQ(inversion->Fade, 1.0f);
  Frames(12);  // 0.2 s
  control->SetBlackWhithEff(0.5f);
  Frames(19);                        // 0.52 s
  EXPECT_EQ(inversion->Fade, 0.0f);  // the first flash ended while the second runs
  EXPECT_EQ(log.Count("IEDoBlackWhithEff   end"), 1u);
  // The bool overload starts no flash of its own. The second flash, begun at 0.2 s, still ends at
  // 0.7 s and takes Fade back to 0.
  control->SetBlackWhithEff(true);
  Frames(12);  // 0.72 s
  EXPECT_EQ(inversion->Fade, 0.0f);
  EXPECT_EQ(log.Count("IEDoBlackWhithEff   end"), 2u);
  EXPECT_EQ(log.Count("IEDoBlackWhithEff"), 2u);
  engine::Time::timeScale = 1.0f;
}

TEST_F(CameraEffControlTest, TurningTheInversionOffDuringAFlashIsImmediateAndTheFlashStillEnds) {
  control->SetBlackWhithEff(0.5f);
  Frames(6);
  control->SetBlackWhithEff(false);
  EXPECT_EQ(inversion->Fade, 0.0f);
  // 36 frames are 0.6 s, past the 0.5 s flash, whose end is logged even though the inversion was
  // already off.
  Frames(30);
  EXPECT_EQ(log.Count("IEDoBlackWhithEff   end"), 1u);
}

TEST_F(CameraEffControlTest, FlashShakesTheCameraForTwoAndAHalfOverTheTrackSpeed) {
  GameObject* camObj = GameObject::Create("Orbit");
  auto* cam = camObj->AddComponent<CameraControl>();
  Frames(1);
  Global::g_XMoveVelocity = 5.0f;  // 0.5 s of shake
  control->SetBlackWhithEff(0.1f);
  // The shake lasts 2.5 / 5 = 0.5 s, whatever the 0.1 s flash: 28 frames are 0.47 s, 32 are 0.53
  // s.
  Frames(28);
  EXPECT_FALSE(log.Contains("震动执行完毕"));
  Frames(4);
  EXPECT_TRUE(log.Contains("震动执行完毕"));
  EXPECT_EQ(CameraControl::instance, cam);
}

class GuideTextTest : public EngineTest {};

TEST_F(GuideTextTest, HintShowsForTwoSecondsThenClearsItself) {
  GameObject* root = GameObject::Create("GuideText");
  GameObject* label = GameObject::Create("TextGuide");
  label->transform()->SetParent(root->transform());
  auto* text = label->AddComponent<engine::Text>();
  auto* guide = root->AddComponent<GuideText>();
  label->SetActive(false);
  guide->ShowGuideText("Tap!");
  EXPECT_TRUE(label->activeSelf());
  EXPECT_EQ(text->text, "Tap!");
  // 119 frames are 1.98 s, just inside the two seconds; three more reach 2.03 s.
  Frames(119);
  EXPECT_TRUE(guide->isShow);
  EXPECT_EQ(text->text, "Tap!");
  Frames(3);
  EXPECT_FALSE(guide->isShow);
  EXPECT_FALSE(label->activeSelf());
  EXPECT_EQ(text->text, "");
}

TEST_F(GuideTextTest, NewHintRestartsTheTwoSeconds) {
  GameObject* root = GameObject::Create("GuideText");
  GameObject* label = GameObject::Create("TextGuide");
  label->transform()->SetParent(root->transform());
  auto* text = label->AddComponent<engine::Text>();
  auto* guide = root->AddComponent<GuideText>();
  guide->ShowGuideText("one");
  Frames(90);
  guide->ShowGuideText("two");
  // 180 frames are 3 s in all. The first hint's end at 2 s must not clear the second, which runs
  // until 3.5 s.
  Frames(90);
  EXPECT_EQ(text->text, "two");
  EXPECT_TRUE(guide->isShow);
}

}  // namespace
