/*
 * Plays skeleton animations through simulated frames and checks which one is current and which
 * events were raised. The fixture builds one graphic from inline JSON and hooks start, complete
 * and end on its animation state. All three handlers append to one list, so comparing that list
 * checks the order of events as well as their number. The last test leaves that graphic aside and
 * gets its own from a prefab document.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "EngineFixture.h"
#include "engine/assets/Prefab.h"
#include "engine/core/GameObject.h"
#include "engine/ui/SkeletonGraphic.h"

using namespace engine;

namespace {

class SkeletonGraphicTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::string error;
    auto data = SkeletonData::FromJson("Test/Logo", nlohmann::json::parse(R"({
      "animations": [ { "name": "into", "duration": 1.2 }, { "name": "stand", "duration": 0.5 },
                      { "name": "click", "duration": 0.4 } ] })"),
                                       error);
    ASSERT_TRUE(data) << error;
    GameObject* go = GameObject::Create("Logo");
    graphic = go->AddComponent<SkeletonGraphic>();
    graphic->skeletonData.asset = data;
    state = &graphic->AnimationState();
    state->Start = [&](TrackEntry& e) { heard.push_back("start " + e.animationName); };
    state->Complete = [&](TrackEntry& e) { heard.push_back("complete " + e.animationName); };
    state->End = [&](TrackEntry& e) { heard.push_back("end " + e.animationName); };
  }
  // Adding 0.5 before the cast rounds to the nearest frame, so a float product just under a whole
  // number does not lose one. 1.3 s gives 65 frames of 0.02 s.
  static void Seconds(float s) { Frames(static_cast<int>(s * 50.0f + 0.5f), 0.02); }

  SkeletonGraphic* graphic = nullptr;
  SkeletonAnimationState* state = nullptr;
  std::vector<std::string> heard;
};

TEST_F(SkeletonGraphicTest, AOneShotCompletesOnceAndHoldsItsLastFrame) {
  auto entry = state->SetAnimation(0, "click", false);
  ASSERT_TRUE(entry);
  Seconds(0.3f);
  EXPECT_FALSE(entry->IsComplete());
  // This brings the total to 0.8 s, twice the length of the clip: a looping entry would pass its
  // end again, and an unclamped time would read about 0.8 instead of 0.4.
  Seconds(0.5f);
  EXPECT_TRUE(entry->IsComplete());
  EXPECT_FLOAT_EQ(entry->AnimationTime(), 0.4f);
  EXPECT_EQ(state->GetCurrent(0), entry);
  EXPECT_EQ(heard, (std::vector<std::string>{"start click", "complete click"}));
}

TEST_F(SkeletonGraphicTest, AQueuedLoopFollowsTheIntroAndCompletesEveryPass) {
  state->SetAnimation(0, "into", false);
  state->AddAnimation(0, "stand", true, 0.0f);
  Seconds(1.0f);
  EXPECT_EQ(state->GetCurrent(0)->animationName, "into");
  Seconds(1.3f);  // 2.3 s: into ended at 1.2, stand has run 1.1 s
  EXPECT_EQ(state->GetCurrent(0)->animationName, "stand");
  // 1.1 s of a 0.5 s loop holds two full passes, hence two completions and no end for the loop.
  EXPECT_EQ(heard, (std::vector<std::string>{"start into", "complete into", "end into", "start stand", "complete stand",
                                             "complete stand"}));
}

TEST_F(SkeletonGraphicTest, SettingAnAnimationReplacesTheTrackAndACompletionMayStartTheNext) {
  auto first = state->SetAnimation(0, "click", false);
  // Replaces the track from inside its own completion. The list below still needs "complete click"
  // ahead of "end click".
  first->Complete = [&](TrackEntry&) { state->SetAnimation(0, "stand", true); };
  Seconds(0.5f);
  EXPECT_EQ(state->GetCurrent(0)->animationName, "stand");
  EXPECT_EQ(heard, (std::vector<std::string>{"start click", "complete click", "end click", "start stand"}));
  heard.clear();
  state->SetAnimation(0, "click", false);
  // No frame has run since the call, so both events must be raised inside SetAnimation itself.
  EXPECT_EQ(heard, (std::vector<std::string>{"end stand", "start click"}));
}

TEST_F(SkeletonGraphicTest, AnUnknownAnimationIsReportedAndChangesNothing) {
  state->SetAnimation(0, "stand", true);
  EXPECT_EQ(state->SetAnimation(0, "slide_x", false), nullptr);
  EXPECT_TRUE(log.Contains("SkeletonGraphic \"Logo\": no animation \"slide_x\" in \"Test/Logo\""));
  EXPECT_EQ(state->GetCurrent(0)->animationName, "stand");
}

TEST_F(SkeletonGraphicTest, TheStartingAnimationOfADocumentPlaysWhenTheGraphicWakes) {
  auto prefab = Prefab::FromJson("Test/Hint", nlohmann::json::parse(R"({
    "name": "Hint", "components": [ { "type": "SkeletonGraphic", "startingAnimation": "slide_u", "startingLoop": true,
      "skeletonData": { "animations": [ { "name": "slide_u", "duration": 1 } ] } } ] })"));
  GameObject* hint = Instantiate(prefab);
  ASSERT_NE(hint, nullptr);
  // No frame runs after Instantiate, so the entry must already exist when it returns.
  auto current = hint->GetComponent<SkeletonGraphic>()->AnimationState().GetCurrent(0);
  ASSERT_TRUE(current);
  EXPECT_EQ(current->animationName, "slide_u");
  EXPECT_TRUE(current->loop);
}

}  // namespace
