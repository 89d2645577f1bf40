// The action prompt: which animation and effect each gesture shows, its
// speed, and its colours below and in the dancer's top state.
#include <gtest/gtest.h>

#include "GameSceneFixture.h"
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Image.h"
#include "gameplay/GameManager.h"
#include "gameplay/NodeActionTrigger.h"

namespace {

using engine::Color;

// Loads the game scene with a song that has no figures, so the prompt changes only when a test
// calls it. Tests drive it through Show and ChangeColor, then read its animator, effects and
// colours straight from the scene objects.
class PromptTest : public GameSceneTest {
protected:
  void SetUp() override {
    GameSceneTest::SetUp();
    MakeQuietSong(1, 30.0f);
    LoadGame();
    Frames(1);
    prompt = NodeActionTrigger::instance;
    // A failed ASSERT in SetUp keeps the test body from running, so the tests use these pointers
    // without checking them again.
    ASSERT_TRUE(prompt && prompt->guide && prompt->guideAnimator);
  }
  // Shows the prompt for `gesture` with its animation lasting `dt` seconds and the beat 0.1 s
  // after that. One frame has already passed when it returns.
  void Show(Actionhandle gesture, float dt) {
    NodeAction action;
    action.actionhandle = gesture;
    prompt->ShowNodeActionTrigger(action, dt, dt + 0.1f);
    Frames(1);  // the animator takes the new state on its update
  }
  engine::ParticleSystem* Effect(const char* name) {
    return prompt->guide->transform()->Find(name)->gameObject()->GetComponent<engine::ParticleSystem>();
  }
  // The tint of an effect's own material when `part` is null, otherwise that of the named child
  // below it.
  Color Tint(const char* effect, const char* part) {
    engine::Transform* t = prompt->guide->transform()->Find(effect);
    if (part) t = t->Find(part);
    return t->gameObject()->GetComponent<engine::Renderer>()->material.GetColor("_TintColor");
  }
  NodeActionTrigger* prompt = nullptr;
};

TEST_F(PromptTest, EachGesturePlaysItsAnimationAndMakesItsEffectTheOneAHitBursts) {
  struct Case {
    Actionhandle gesture;
    const char* state;
    const char* effect;
  };
  for (const Case& c :
       {Case{Actionhandle::Click, "click1", "GuideClickEff"}, Case{Actionhandle::Right, "right", "GuideRightEff"},
        Case{Actionhandle::Up, "up", "GuideUpEff"}}) {
    Show(c.gesture, 0.5f);
    EXPECT_TRUE(prompt->guide->activeSelf());
    EXPECT_TRUE(prompt->guideAnimator->GetCurrentAnimatorStateInfo(0).IsName(c.state)) << c.state;
    // Compares the component itself, so the prompt must hold the very particle system under its
    // guide.
    EXPECT_EQ(prompt->particle.get(), Effect(c.effect)) << c.state;
  }
}

TEST_F(PromptTest, APromptShownSixTenthsBeforeItsBeatPlaysAtDoubleSpeed) {
  // The animation has to end 0.1 s before the beat, which leaves 0.5 s. The speed is one over that
  // time: 1 / 0.5 = 2.
  Show(Actionhandle::Up, 0.6f - 0.1f);
  EXPECT_FLOAT_EQ(prompt->guideAnimator->speed, 2.0f);
  EXPECT_FLOAT_EQ(prompt->promptLength(), 0.5f);
}

TEST_F(PromptTest, AGestureWithoutAPromptIsReportedAndTheTapPromptShows) {
  // The right swipe goes first so that the effect has a known value. The left swipe then falls
  // back to the tap animation at speed 1 / 0.25 = 4 but leaves that effect in place.
  Show(Actionhandle::Right, 0.5f);
  Show(Actionhandle::Left, 0.25f);
  EXPECT_EQ(log.Count("未知操作类型 。。。"), 1u);
  EXPECT_TRUE(prompt->guide->activeSelf());
  EXPECT_TRUE(prompt->guideAnimator->GetCurrentAnimatorStateInfo(0).IsName("click1"));
  EXPECT_FLOAT_EQ(prompt->guideAnimator->speed, 4.0f);
  EXPECT_EQ(prompt->particle.get(), Effect("GuideRightEff")) << "the effect stays the last one shown";
}

TEST_F(PromptTest, TheTopStateColoursAreTheTablesAndLeavingItRestoresEveryFirstColour) {
  // The first colours have to be read before ChangeColor(true) overwrites them.
  const Color firstImage = prompt->guideImages.front()->color;
  const Color firstTapGlow = Tint("GuideClickEff", "glow");
  const Color firstSwipeRing = Tint("GuideUpEff", "ring");
  const Color firstTapMain = Tint("GuideClickEff", nullptr);

  prompt->ChangeColor(true);
  const Color cyan = Color::FromBytes(0x9B, 0xF7, 0xFF, 255);
  for (auto& image : prompt->guideImages) EXPECT_EQ(image->color, cyan);
  EXPECT_EQ(Tint("GuideClickEff", nullptr), Color::FromBytes(0x7E, 0xE0, 0xFF, 150));
  EXPECT_EQ(Tint("GuideClickEff", "glow02"), Color::FromBytes(0x61, 0xF5, 0xFF, 148));
  EXPECT_EQ(Tint("GuideRightEff", nullptr), Color::FromBytes(0x81, 0xEA, 0xFF, 218));
  EXPECT_EQ(Tint("GuideUpEff", "ring"), Color::FromBytes(0x79, 0xE7, 0xFF, 71));

  prompt->ChangeColor(false);
  // Comparing every image with the colour of the front one also requires that they all started out
  // alike.
  for (auto& image : prompt->guideImages) EXPECT_EQ(image->color, firstImage);
  EXPECT_EQ(Tint("GuideClickEff", nullptr), firstTapMain);
  EXPECT_EQ(Tint("GuideClickEff", "glow"), firstTapGlow);
  EXPECT_EQ(Tint("GuideUpEff", "ring"), firstSwipeRing);
  // Pins the starting colour to a fixed value, since the checks above only show that it came back
  // unchanged.
  EXPECT_EQ(firstTapGlow, Color::FromBytes(0x87, 0x87, 0x87, 148));
}

// Told apart from the first frame: each gesture shows its own icon (and only
// that one), in both colours of the prompt, and the ring still closes to its
// resting size when the beat is 0.1 s away.
TEST_F(PromptTest, EachGestureShowsItsOwnIconFromTheFirstFrameAndTheRingStillClosesOnTime) {
  struct Case {
    Actionhandle gesture;
    const char* icon;
  };
  const char* icons[] = {"IconTap", "IconRight", "IconUp"};
  // Icons are hidden by a scale of zero, so the scale tells which one is on show.
  auto scaleOf = [&](const char* path) { return prompt->guide->transform()->Find(path)->localScale.x; };
  for (bool top : {false, true}) {
    // Set once per round, before any gesture: the colour has to survive all three Show calls.
    prompt->ChangeColor(top);
    for (const Case& c : {Case{Actionhandle::Click, "IconTap"}, Case{Actionhandle::Right, "IconRight"},
                          Case{Actionhandle::Up, "IconUp"}}) {
      SCOPED_TRACE(c.icon);
      // With dt = 1 s the speed is 1, so normalized time equals seconds. After the one frame in
      // Show the ring stands near 1.5 - 0.5 / 60 = 1.49.
      Show(c.gesture, 1.0f);
      for (const char* icon : icons) {
        // Made a std::string so that the text is compared and not the two pointers.
        if (std::string(icon) == c.icon)
          EXPECT_GT(scaleOf(icon), 0.9f) << "its own icon is shown at once";
        else
          EXPECT_EQ(scaleOf(icon), 0.0f) << icon << " is hidden";
      }
      for (engine::Image* image :
           prompt->guide->transform()->Find(c.icon)->gameObject()->GetComponentsInChildren<engine::Image>(true))
        EXPECT_EQ(image->color, top ? Color::FromBytes(0x9B, 0xF7, 0xFF, 255) : Color::white());
      // Half as wide again as the prompt: wide enough to read as closing in,
      // small enough to stay beside the dancer at 720p.
      EXPECT_GT(scaleOf("Ring"), 1.45f) << "the ring starts wide";
      // dt = 1 s: the ring shrinks evenly and closes one second later, just before the beat.
      Frames(54);
      // One frame in Show and 54 here make 55 of 60, about 0.917, which puts the ring near 1.5 -
      // 0.458 = 1.04. Seven more frames pass the end, where it must rest at exactly 1.
      const engine::AnimatorStateInfo info = prompt->guideAnimator->GetCurrentAnimatorStateInfo(0);
      EXPECT_NEAR(info.normalizedTime, 55.0f / 60.0f, 0.02f);
      EXPECT_NEAR(scaleOf("Ring"), 1.5f - 0.5f * info.normalizedTime, 0.01f);
      Frames(7);
      EXPECT_FLOAT_EQ(scaleOf("Ring"), 1.0f) << "the ring has closed";
    }
  }
}

TEST(PromptColourTest, HexColoursReadAsOpaque) {
  EXPECT_EQ(NodeActionTrigger::ColorFromHex("#9BF7FF"), Color::FromBytes(0x9B, 0xF7, 0xFF, 255));
  EXPECT_EQ(NodeActionTrigger::ColorFromHex("808080"), Color::FromBytes(0x80, 0x80, 0x80, 255));
  // Too few digits, or digits that are not hexadecimal, give white; the leading # is optional.
  EXPECT_EQ(NodeActionTrigger::ColorFromHex("#12"), Color::white());
  EXPECT_EQ(NodeActionTrigger::ColorFromHex("#GGGGGG"), Color::white());
}

}  // namespace
