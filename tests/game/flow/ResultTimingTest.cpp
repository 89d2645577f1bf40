// The timing side of the result screen: the accuracy and tiers a player
// reads, the histogram, and the offer to move the audio offset when the hits
// land steadily early or late (one press applies it).
#include <gtest/gtest.h>

#include "ComponentRegistration.h"
#include "FlowFixture.h"
#include "ResultSceneFixture.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"
#include "gameplay/GameOver.h"
#include "gameplay/ResultTiming.h"
#include "state/GameSettings.h"
#include "state/Global.h"

using engine::GameObject;

namespace {

HitSummary Landing(float meanMs, float spreadMs, int hits, RuleSet rules = RuleSet::Precise) {
  HitSummary s;
  s.rules = rules;
  for (int i = 0; i < hits; ++i) s.errorsMs.push_back(meanMs + (i % 2 ? spreadMs : -spreadMs));
  s.perfect = hits;
  return s;
}

TEST(ResultTimingOffer, IsMadeOnlyForASteadyDriftOverEnoughHits) {
  struct Case {
    float mean, spread;
    int hits;
    std::optional<int> offer;
  } cases[] = {
      {38.0f, 10.0f, 40, 38},            // late and steady: the offset grows by 38
      {-25.0f, 20.0f, 40, -25},          // early and steady
      {12.0f, 10.0f, 40, std::nullopt},  // close enough to the beat
      {38.0f, 60.0f, 40, std::nullopt},  // too scattered to say
      {38.0f, 10.0f, 10, std::nullopt},  // too few hits
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResultTiming::OfferFor(Landing(c.mean, c.spread, c.hits)), c.offer)
        << c.mean << " ms, spread " << c.spread << ", " << c.hits << " hits";
}

TEST(ResultTimingHistogram, CountsEachErrorInItsBinAndTheOutliersAtTheEnds) {
  const std::vector<int> bins = ResultTiming::Histogram({-149.0f, -5.0f, 0.0f, 4.0f, 149.0f, -400.0f, 400.0f});
  ASSERT_EQ(bins.size(), 30u);
  EXPECT_EQ(bins.front(), 2);  // -149 and the far-early one
  EXPECT_EQ(bins.back(), 2);
  EXPECT_EQ(bins[14], 1);  // -5
  EXPECT_EQ(bins[15], 2);  // 0 and 4
}

class ResultTimingSceneTest : public ResultSceneTest {
protected:
  void Finish(const HitSummary& judgement) {
    Global::gameMode = GameMode::Kuvo;
    ResultParameter r{7, 40, 40, 40, 3, {}};
    r.judgement = judgement;
    Global::resultParameter = r;
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GameOverScene"));
    Frames(2);
  }
  static std::string TextOf(const std::string& path) {
    GameObject* go = GameObject::Find(path);
    auto* t = go ? go->GetComponent<engine::Text>() : nullptr;
    return t ? t->text : "(no text at " + path + ")";
  }
};

TEST_F(ResultTimingSceneTest, HitsLandingLateOfferTheOffsetAndOnePressAppliesIt) {
  GameSettings::SetAudioOffsetMs(10);
  Finish(Landing(38.0f, 8.0f, 40));
  EXPECT_EQ(TextOf("Canvas/PanelResult/ResultTiming/TextAccuracy"), "Accuracy 100.0%");
  EXPECT_EQ(TextOf("Canvas/PanelResult/ResultTiming/TextTiming"), "Average +38 ms, spread 8 ms");
  const std::string offer = "Canvas/PanelResult/ResultTiming/ButtonOffset";
  EXPECT_EQ(TextOf(offer + "/Text"), "Your hits land 38 ms late — adjust the offset?");
  ASSERT_TRUE(engine::UI::Click(GameObject::Find(offer)));
  EXPECT_EQ(GameSettings::AudioOffsetMs(), 48);
  EXPECT_EQ(TextOf(offer + "/Text"), "Offset set to 48 ms");
  engine::UI::Click(GameObject::Find(offer));  // once only
  EXPECT_EQ(GameSettings::AudioOffsetMs(), 48);
  EXPECT_EQ(ResultTiming::instance->bins()[18], 20);  // +30 ms
  EXPECT_EQ(ResultTiming::instance->bins()[19], 20);  // +46 ms
  EXPECT_EQ(GameOver::instance->resultType, ResultType::S);
}

TEST_F(ResultTimingSceneTest, HitsOnTheBeatMakeNoOfferAndTheGradeFollowsTheRuleSet) {
  HitSummary s = Landing(3.0f, 5.0f, 40);
  s.perfect = 20, s.great = 20;  // 85 %: a B under Precise, where Classic would give this game an S
  Finish(s);
  EXPECT_EQ(GameObject::Find("Canvas/PanelResult/ResultTiming/ButtonOffset"), nullptr);
  EXPECT_EQ(TextOf("Canvas/PanelResult/ResultTiming/TextTiers"), "Perfect 20  Great 20  Good 0  Miss 0");
  EXPECT_EQ(GameOver::instance->resultType, ResultType::B);
}

TEST_F(ResultTimingSceneTest, UnderClassicTheGradeIsTodaysWhateverTheTiming) {
  HitSummary s = Landing(120.0f, 20.0f, 40, RuleSet::Classic);
  s.perfect = 0, s.good = 40;
  Finish(s);
  EXPECT_EQ(GameOver::instance->resultType, ResultType::S);  // 7 lives, every figure hit
}

}  // namespace
