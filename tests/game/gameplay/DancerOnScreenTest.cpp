// Where the player sees the dancer: how tall it stands, what of the display
// lies over it, and where the prompt goes, on the shipped game scene.
#include <gtest/gtest.h>

#include "GameSceneFixture.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "gameplay/DancerOnScreen.h"
#include "gameplay/FramingProbe.h"
#include "gameplay/GameManager.h"
#include "gameplay/NodeActionTrigger.h"

namespace {

class DancerOnScreenTest : public GameSceneTest {
protected:
  void SetUp() override {
    GameSceneTest::SetUp();
    std::vector<float> beats;
    for (float t = 2.0f; t < 28.0f; t += 0.8f) beats.push_back(t);
    MakeSong(1, 30.0f, beats);
    OnlySlides();
    LoadGame();
    ASSERT_TRUE(PlayUntil(3.0f));
  }
  static DancerOnScreen Dancer() {
    engine::GameObject* model = CurrentDancerModel();
    EXPECT_TRUE(model);
    const auto seen = model ? MeasureDancer(*engine::Camera::main(), *model) : std::nullopt;
    EXPECT_TRUE(seen);
    return seen.value_or(DancerOnScreen{});
  }
};

TEST_F(DancerOnScreenTest, APauseButtonMovedOverTheDancerCountsAsCoveringIt) {
  FramingProbe probe;
  probe.Sample();
  EXPECT_EQ(probe.CoveredShare(), 0.0) << probe.Summary();
  EXPECT_GT(probe.SizeMedian(), 0.13) << probe.Summary();

  // The shipped button, moved so that its middle lies on the dancer's.
  auto* rect = GameManager::instance->pauseButton->gameObject()->GetComponent<engine::RectTransform>();
  ASSERT_TRUE(rect);
  const float scale = rect->rootCanvas()->scaleFactor();
  const engine::Vector2 target = Dancer().bounds.center() / scale;
  rect->SetAnchoredPosition(rect->anchoredPosition() + (target - rect->canvasRect().center()));
  probe.Sample();
  EXPECT_EQ(probe.CoveredShare(), 0.5) << probe.Summary();
}

TEST_F(DancerOnScreenTest, TheDancersPartsAreMeasuredOnlyWhereThePictureShowsThem) {
  const DancerOnScreen seen = Dancer();
  ASSERT_FALSE(seen.parts.empty());
  const float w = static_cast<float>(engine::Screen::width), h = static_cast<float>(engine::Screen::height);
  EXPECT_NEAR(seen.HeightShare(w, h), seen.bounds.height / h, 1e-4f);
  // Half the dancer below the bottom edge: half of it is seen.
  DancerOnScreen low = seen;
  for (engine::Rect& p : low.parts) p.y -= seen.bounds.y + seen.bounds.height * 0.5f;
  EXPECT_NEAR(low.HeightShare(w, h), seen.bounds.height * 0.5f / h, 1e-3f);
  // Wholly beside the picture: nothing of it is seen.
  DancerOnScreen aside = seen;
  for (engine::Rect& p : aside.parts) p.x += w;
  EXPECT_EQ(aside.HeightShare(w, h), 0.0f);
}

TEST_F(DancerOnScreenTest, ThePromptShowsBesideTheDancerAndNeverOnIt) {
  int withPrompt = 0;
  for (int frame = 0; frame < 600; ++frame) {
    Frames(1);
    const auto prompt = PromptArea();
    if (!prompt || !NodeActionTrigger::instance->isPromptShowing()) continue;
    ++withPrompt;
    const DancerOnScreen dancer = Dancer();
    ASSERT_FALSE(dancer.CoveredBy({*prompt})) << "frame " << frame;
    // Near it: the prompt's nearest edge within a prompt's width of the dancer.
    const float dx = std::max(
        {0.0f, prompt->x - (dancer.bounds.x + dancer.bounds.width), dancer.bounds.x - (prompt->x + prompt->width)});
    const float dy = std::max(
        {0.0f, prompt->y - (dancer.bounds.y + dancer.bounds.height), dancer.bounds.y - (prompt->y + prompt->height)});
    EXPECT_LT(std::max(dx, dy), prompt->width) << "frame " << frame;
  }
  EXPECT_GT(withPrompt, 300);
}

}  // namespace
