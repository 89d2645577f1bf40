// The dancer's counting and its ladder of states, on the real game scene
// (a song without figures, so nothing but the test moves the counters).
#include <gtest/gtest.h>

#include "GameSceneFixture.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "gameplay/ContinuousImpact.h"
#include "gameplay/DancerController.h"
#include "gameplay/GameManager.h"
#include "gameplay/MainDancer.h"
#include "gameplay/NodeActionTrigger.h"
#include "gameplay/PlayerLive.h"

namespace {

class DancerTest : public GameSceneTest {
protected:
  // The song is written before the scene is loaded, since the scene plays whatever song is set by
  // then. The wait for isPlay makes sure that the singletons used below exist and that counting
  // has begun.
  void SetUp() override {
    GameSceneTest::SetUp();
    MakeQuietSong(1, 60.0f);
    LoadGame();
    StepUntil([] { return GameManager::instance && GameManager::instance->isPlay; }, 5, "the start of play");
  }
  DancerController& dancer() { return *DancerController::instance; }
  // Feeds hits straight into the counting, without touches or figures.
  void Hits(int n) {
    for (int i = 0; i < n; ++i) dancer().CalculationCombo(true);
  }
  int lives() { return PlayerLive::instance->totalLive; }
};

// Every fifth hit moves up one state and sets combo back to 0, so ten hits give state 2.
// comboCount and numMax follow the whole run and stay at 10.
TEST_F(DancerTest, TenHitsInARowClimbTwoStates) {
  ASSERT_EQ(dancer().playerState, 0);
  ASSERT_EQ(dancer().playerMaxState, 3);
  Hits(10);
  EXPECT_EQ(dancer().playerState, 2);
  EXPECT_EQ(dancer().combo, 0);
  EXPECT_EQ(dancer().comboCount, 10);
  EXPECT_EQ(ContinuousImpact::instance->numMax, 10);
}

TEST_F(DancerTest, InTheTopStateFiveMoreHitsChangeNothingButTheRun) {
  // Fifteen hits reach state 3, the highest. The next five fill combo once more: it still wraps to
  // 0, but there is no state left to climb to.
  Hits(15);
  ASSERT_EQ(dancer().playerState, 3);
  ASSERT_FALSE(NodeActionTrigger::instance->guideImages.empty());
  engine::Image* image = NodeActionTrigger::instance->guideImages.front().get();
  image->color = engine::Color::red();  // any recolouring would overwrite it
  Hits(5);
  EXPECT_EQ(dancer().playerState, 3);
  EXPECT_EQ(dancer().combo, 0);
  EXPECT_EQ(image->color, engine::Color::red());
}

// The game starts with 7 lives. A miss in state 0 takes one, leaving 6; after five hits the miss
// in state 1 costs the state instead and the lives stay at 6. A miss ends the current run (num 0)
// but keeps the best one (numMax 5).
TEST_F(DancerTest, AMissCostsALifeOnlyInTheLowestState) {
  dancer().CalculationCombo(false);
  EXPECT_EQ(dancer().playerState, 0);
  EXPECT_EQ(lives(), 6);
  Hits(5);
  ASSERT_EQ(dancer().playerState, 1);
  dancer().CalculationCombo(false);
  EXPECT_EQ(dancer().playerState, 0);
  EXPECT_EQ(lives(), 6);
  EXPECT_EQ(ContinuousImpact::instance->num, 0);
  EXPECT_EQ(ContinuousImpact::instance->numMax, 5);
}

TEST_F(DancerTest, WhileCountingIsOffHitsAndMissesChangeNothing) {
  // With isCanChange off even the miss in state 0, which would otherwise cost a life, leaves all
  // 7.
  dancer().isCanChange = false;
  Hits(7);
  dancer().CalculationCombo(false);
  EXPECT_EQ(dancer().comboCount, 0);
  EXPECT_EQ(dancer().combo, 0);
  EXPECT_EQ(dancer().playerState, 0);
  EXPECT_EQ(lives(), 7);
  EXPECT_EQ(ContinuousImpact::instance->numMax, 0);
}

TEST_F(DancerTest, TheTopStateShowsTheTrailAndLeavingItStopsIt) {
  Hits(15);
  ASSERT_TRUE(dancer().playerTrail);
  EXPECT_TRUE(dancer().playerTrail->isPlaying());
  dancer().CalculationCombo(false);
  EXPECT_FALSE(dancer().playerTrail->isPlaying());
  // Leaving the top state also removes the particles already in the air, at once and without a
  // frame in between.
  EXPECT_EQ(dancer().playerTrail->particleCount(), 0);
}

TEST_F(DancerTest, TheNewModelReplacesTheOldOneAfterThreeQuartersOfTheChangeAnimation) {
  Frames(90);  // the model of the game's start is in place
  // An ObjectRef rather than a plain pointer, because it turns false once the old model is
  // destroyed and can still be asked about then.
  engine::ObjectRef<engine::GameObject> before = dancer().playerObj;
  ASSERT_TRUE(before);
  // The slower animation stretches the delay to 0.83 / 0.8 = 1.0375 s, which falls between frame
  // 62 and frame 64 of the change.
  dancer().SetAnimatiorSpeed(0.8f);
  Hits(5);
  Frames(62);  // 1.033 s: the old model still dances
  EXPECT_EQ(dancer().playerObj.get(), before.get());
  Frames(2);  // 1.067 s > 0.83 / 0.8 s
  ASSERT_TRUE(dancer().playerObj);
  EXPECT_NE(dancer().playerObj.get(), before.get());
  EXPECT_EQ(dancer().playerObj->name, "Dancer_State1(Clone)");
  EXPECT_FALSE(before) << "the old model is destroyed";
  // The count would be higher if an old model were left behind beside the new one.
  EXPECT_EQ(dancer().transform()->childCount(), 4) << "change effect, trail, the camera's look point and one model";
}

TEST_F(DancerTest, TheRunCounterShowsEachHitAndGoesTwoSecondsAfterTheLast) {
  ContinuousImpact& counter = *ContinuousImpact::instance;
  Hits(3);
  ASSERT_TRUE(counter.showNum);
  EXPECT_TRUE(counter.showNum->activeSelf());
  EXPECT_EQ(counter.showNum->GetComponent<engine::Text>()->text, "3");
  // The two checks stand on either side of the 2 s limit, counted from the third hit.
  Frames(110);  // 1.83 s
  EXPECT_TRUE(counter.showNum->activeSelf());
  Frames(15);  // 2.08 s
  EXPECT_FALSE(counter.showNum->activeSelf());
  // The timeout only hides the counter and does not end the run, so the next hit shows 4, not 1. A
  // miss does end it and hides the counter at once.
  Hits(1);
  EXPECT_EQ(counter.showNum->GetComponent<engine::Text>()->text, "4") << "the run goes on";
  dancer().CalculationCombo(false);
  EXPECT_FALSE(counter.showNum->activeSelf());
}

class MainDancerTest : public EngineTest {};

TEST_F(MainDancerTest, TheMenuDancerWaitsThreeToTenSecondsBetweenIdleDances) {
  // A fixed seed makes the 500 draws the same on every run. Besides staying within 3 to 10 s they
  // must come close to both ends, or a much narrower range would pass as well.
  engine::Random::InitState(3);
  auto* dancer = engine::GameObject::Create("MainDancer")->AddComponent<MainDancer>();
  float shortest = 100.0f;
  float longest = 0.0f;
  for (int i = 0; i < 500; ++i) {
    dancer->DoChangeDance();
    shortest = std::min(shortest, dancer->danceTime);
    longest = std::max(longest, dancer->danceTime);
  }
  EXPECT_GE(shortest, 3.0f);
  EXPECT_LE(longest, 10.0f);
  EXPECT_LT(shortest, 3.2f);
  EXPECT_GT(longest, 9.8f);
}

TEST_F(MainDancerTest, TheShopAndBackPagesHideTheMenuDancer) {
  auto* dancer = engine::GameObject::Create("MainDancer")->AddComponent<MainDancer>();
  // The calls also work on a hidden dancer: after Shop has switched the object off, My switches it
  // on again.
  dancer->SetAnimatorTringger(Menu::Shop);
  EXPECT_FALSE(dancer->gameObject()->activeSelf());
  dancer->SetAnimatorTringger(Menu::My);
  EXPECT_TRUE(dancer->gameObject()->activeSelf());
  dancer->SetAnimatorTringger(Menu::Back);
  EXPECT_FALSE(dancer->gameObject()->activeSelf());
}

}  // namespace
