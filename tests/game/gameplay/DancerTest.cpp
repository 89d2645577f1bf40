// The dancer's counting and its ladder of states, on the real game scene
// (a song without figures, so nothing but the test moves the counters).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameSceneFixture.h"
#include "engine/anim/Animator.h"
#include "engine/assets/Prefab.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/gl/MeshData.h"
#include "engine/render/MeshRenderer.h"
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

// The four shipped dancer models, each one as the game makes it.
class DancerModelTest : public GameSceneTest {};

TEST_F(DancerModelTest, EveryStateIsAWholeSmoothFigureStandingOnTheGroundWithEveryJointItsMovesTurn) {
  for (int state = 0; state < 4; ++state) {
    SCOPED_TRACE("Dancer_State" + std::to_string(state));
    auto prefab = engine::Prefab::Load("Dancer/Dancer_State" + std::to_string(state));
    ASSERT_TRUE(prefab);
    engine::GameObject* model = engine::Instantiate(prefab);
    ASSERT_NE(model, nullptr);
    auto* animator = model->GetComponent<engine::Animator>();
    ASSERT_TRUE(animator && animator->runtimeAnimatorController());
    // A state without a clip counts as having no curves, and an empty path means the model's own
    // root, which needs no lookup. Any other path must lead to a joint of this model, or the curve
    // would have nothing to turn.
    for (const auto& layer : animator->runtimeAnimatorController()->layers)
      for (const auto& move : layer.states)
        for (const auto& curve : move.clip ? move.clip->curves : std::vector<engine::AnimationCurve>{})
          EXPECT_TRUE(curve.path.empty() || model->transform()->Find(curve.path))
              << move.name << " turns \"" << curve.path << "\", which the model lacks";
    float lowest = 1e9f, highest = -1e9f;
    int parts = 0;
    for (auto* filter : model->GetComponentsInChildren<engine::MeshFilter>()) {
      ++parts;
      ASSERT_FALSE(filter->mesh.empty()) << filter->gameObject()->name << " is a bare primitive";
      auto text = engine::Resources::LoadText(filter->mesh, ".mesh.json");
      ASSERT_TRUE(text) << filter->mesh;
      std::string error;
      auto mesh = engine::gl::ParseMeshJson(*text, &error);
      ASSERT_TRUE(mesh) << filter->mesh << ": " << error;
      // Shared corners make fewer vertices than indices: two triangles with a common edge need 4
      // vertices for 6 indices, while two separate ones need 6 for 6 and fail here.
      EXPECT_LT(mesh->vertices.size(), mesh->indices.size()) << filter->mesh << " is not smooth (no shared corners)";
      // Half the size of the part's box. Parts can be turned, so which corner is lowest is not
      // known beforehand; all eight go through TransformPoint to get their height.
      const engine::Vector3 h = filter->size * 0.5f;
      for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
          for (float sz : {-1.0f, 1.0f}) {
            const float y = filter->transform()->TransformPoint({sx * h.x, sy * h.y, sz * h.z}).y;
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
          }
    }
    EXPECT_GE(parts, 20) << "head, cap, torso, arms with hands, legs with shoes";
    // In the rig's units (the model's scale sets its size in the game).
    const float scale = model->transform()->localScale.y;
    EXPECT_NEAR(lowest / scale, 0.0f, 0.03f) << "the shoes stand on the model's ground";
    EXPECT_GT(highest / scale, 1.75f);
    EXPECT_LT(highest / scale, 2.0f);
    engine::Object::Destroy(model);
  }
}

class DancerTest : public GameSceneTest {
protected:
  // Ends with play begun, because the tests reach the dancer, the lives and the counter through
  // instance pointers that the loaded scene must have set.
  void SetUp() override {
    GameSceneTest::SetUp();
    MakeQuietSong(1, 60.0f);
    LoadGame();
    StepUntil([] { return GameManager::instance && GameManager::instance->isPlay; }, 5, "the start of play");
  }
  DancerController& dancer() { return *DancerController::instance; }
  // Calls the counting directly and steps no frame, so all n hits fall at one moment of game time.
  void Hits(int n) {
    for (int i = 0; i < n; ++i) dancer().CalculationCombo(true);
  }
  int lives() { return PlayerLive::instance->totalLive; }
};

TEST_F(DancerTest, TenHitsInARowClimbTwoStates) {
  ASSERT_EQ(dancer().playerState, 0);
  ASSERT_EQ(dancer().playerMaxState, 3);
  // Five hits make a step, so ten lead from state 0 to 2. The tenth has just completed a step,
  // which leaves combo at 0, while comboCount and numMax go on to 10.
  Hits(10);
  EXPECT_EQ(dancer().playerState, 2);
  EXPECT_EQ(dancer().combo, 0);
  EXPECT_EQ(dancer().comboCount, 10);
  EXPECT_EQ(ContinuousImpact::instance->numMax, 10);
}

TEST_F(DancerTest, InTheTopStateFiveMoreHitsChangeNothingButTheRun) {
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

TEST_F(DancerTest, AMissCostsALifeOnlyInTheLowestState) {
  // The game starts with 7 lives. In state 0 this miss takes one, leaving 6; after five hits the
  // next miss takes the state from 1 to 0 instead, and the lives stay at 6. It still ends the run,
  // so num is 0 while numMax keeps 5.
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
  dancer().isCanChange = false;
  // Seven hits are more than the five a step needs, so counting that went on would show in the
  // state as well as in the counters.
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
  EXPECT_EQ(dancer().playerTrail->particleCount(), 0);
}

TEST_F(DancerTest, TheNewModelReplacesTheOldOneAfterThreeQuartersOfTheChangeAnimation) {
  Frames(90);  // the model of the game's start is in place
  // An ObjectRef reads as null once its object is destroyed, which the last check on it below
  // depends on; a plain pointer could not tell.
  engine::ObjectRef<engine::GameObject> before = dancer().playerObj;
  ASSERT_TRUE(before);
  // The change is due 0.83 / 0.8 = 1.0375 s after the fifth hit, or 62.25 frames at 60 a second.
  // So 62 frames fall just short of it and 64 are just past it.
  dancer().SetAnimatiorSpeed(0.8f);
  Hits(5);
  Frames(62);  // 1.033 s: the old model still dances
  EXPECT_EQ(dancer().playerObj.get(), before.get());
  Frames(2);  // 1.067 s > 0.83 / 0.8 s
  ASSERT_TRUE(dancer().playerObj);
  EXPECT_NE(dancer().playerObj.get(), before.get());
  EXPECT_EQ(dancer().playerObj->name, "Dancer_State1(Clone)");
  EXPECT_FALSE(before) << "the old model is destroyed";
  EXPECT_EQ(dancer().transform()->childCount(), 4) << "change effect, trail, the camera's look point and one model";
}

TEST_F(DancerTest, TheRunCounterShowsEachHitAndGoesTwoSecondsAfterTheLast) {
  ContinuousImpact& counter = *ContinuousImpact::instance;
  Hits(3);
  ASSERT_TRUE(counter.showNum);
  EXPECT_TRUE(counter.showNum->activeSelf());
  EXPECT_EQ(counter.showNum->GetComponent<engine::Text>()->text, "3");
  Frames(110);  // 1.83 s
  EXPECT_TRUE(counter.showNum->activeSelf());
  // The time runs from the last hit, 125 frames in all. Hiding the counter does not end the run,
  // so the next hit turns 3 into 4, whereas a miss hides it at once without the two seconds.
  Frames(15);  // 2.08 s
  EXPECT_FALSE(counter.showNum->activeSelf());
  Hits(1);
  EXPECT_EQ(counter.showNum->GetComponent<engine::Text>()->text, "4") << "the run goes on";
  dancer().CalculationCombo(false);
  EXPECT_FALSE(counter.showNum->activeSelf());
}

class MainDancerTest : public EngineTest {};

TEST_F(MainDancerTest, TheMenuDancerWaitsThreeToTenSecondsBetweenIdleDances) {
  engine::Random::InitState(3);
  auto* dancer = engine::GameObject::Create("MainDancer")->AddComponent<MainDancer>();
  // Both start outside the range of 3 to 10, so the first draw replaces them.
  float shortest = 100.0f;
  float longest = 0.0f;
  for (int i = 0; i < 500; ++i) {
    dancer->DoChangeDance();
    shortest = std::min(shortest, dancer->danceTime);
    longest = std::max(longest, dancer->danceTime);
  }
  EXPECT_GE(shortest, 3.0f);
  EXPECT_LE(longest, 10.0f);
  // Shows that the range is used nearly to its ends. With even draws over 7 s, the chance that all
  // 500 miss the lowest 0.2 s is below one in a million.
  EXPECT_LT(shortest, 3.2f);
  EXPECT_GT(longest, 9.8f);
}

TEST_F(MainDancerTest, TheShopAndBackPagesHideTheMenuDancer) {
  auto* dancer = engine::GameObject::Create("MainDancer")->AddComponent<MainDancer>();
  dancer->SetAnimatorTringger(Menu::Shop);
  EXPECT_FALSE(dancer->gameObject()->activeSelf());
  // The My page comes in between to show the dancer again; otherwise the check after Back would
  // pass on the hiding left over from Shop.
  dancer->SetAnimatorTringger(Menu::My);
  EXPECT_TRUE(dancer->gameObject()->activeSelf());
  dancer->SetAnimatorTringger(Menu::Back);
  EXPECT_FALSE(dancer->gameObject()->activeSelf());
}

}  // namespace
