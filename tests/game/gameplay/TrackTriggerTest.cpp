// The hit and miss decision on the track: where the dancer is when the
// gesture is made, with the templates' colliders as thin as they are.
#include <gtest/gtest.h>

#include <cmath>
#include "GameSceneFixture.h"
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "gameplay/AutoPlayer.h"
#include "gameplay/ContinuousImpact.h"
#include "gameplay/DancerController.h"
#include "gameplay/GameManager.h"
#include "gameplay/HitFeedback.h"
#include "gameplay/NodeObstacle.h"
#include "gameplay/PlayerLive.h"
#include "gameplay/SongNodeTrigger.h"
#include "state/Global.h"

namespace {

using engine::GameObject;

constexpr float kBeat = 6.0f;

class TrackTriggerTest : public GameSceneTest {
protected:
  // One slide at kBeat; `bpmCorrection` 0 plays at speed 4, 400 at speed 12.
  void StartOneSlide(int bpmCorrection) {
    OnlySlides();
    MakeSong(1, 10.0f, {kBeat}, bpmCorrection);
    LoadGame();
  }
  DancerController& dancer() { return *DancerController::instance; }
  // Plays to well past the figure and tells whether it was hit.
  bool Judged() {
    PlayUntil(kBeat + 1.0f, "the end of the figure");
    return dancer().comboCount == 1;
  }
  NodeObstacle* Figure() {
    for (engine::Transform* t : GameManager::instance->nodeColliders->children())
      if (auto* o = t->gameObject()->GetComponent<NodeObstacle>()) return o;
    return nullptr;
  }
};

struct WindowCase {
  int bpmCorrection;
  float speed;
  float tapOffset;  // seconds from the beat (the finger lands one frame later)
  bool hit;
};

class GestureWindowTest : public TrackTriggerTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(GestureWindowTest, ATapCountsOnlyBetweenTheActionZoneAndTheMissTrigger) {
  const WindowCase c = GetParam();
  StartOneSlide(c.bpmCorrection);
  ASSERT_TRUE(PlayUntil(kBeat + c.tapOffset));
  ASSERT_FLOAT_EQ(Global::g_XMoveVelocity, c.speed);
  Tap();
  EXPECT_EQ(Judged(), c.hit) << "tap at beat " << std::showpos << c.tapOffset << " s, speed " << c.speed;
  EXPECT_EQ(PlayerLive::instance->totalLive, c.hit ? 7 : 6) << "a miss in the lowest state costs a life";
}

// At speed 4 the window runs from 0.3 s before the beat to 0.35 s after it
// (the hit trigger at +0.15 s); at speed 12 it closes at +0.183 s.
INSTANTIATE_TEST_SUITE_P(Windows, GestureWindowTest,
                         ::testing::Values(WindowCase{0, 4.0f, -0.34f, false}, WindowCase{0, 4.0f, -0.27f, true},
                                           WindowCase{0, 4.0f, 0.0f, true}, WindowCase{0, 4.0f, 0.30f, true},
                                           WindowCase{0, 4.0f, 0.38f, false}, WindowCase{400, 12.0f, -0.34f, false},
                                           WindowCase{400, 12.0f, -0.27f, true}, WindowCase{400, 12.0f, 0.15f, true},
                                           WindowCase{400, 12.0f, 0.21f, false}));

struct EdgeCase {
  int bpmCorrection;
  float opens;   // seconds from the beat
  float closes;  // the miss trigger
};

class GestureWindowEdgeTest : public TrackTriggerTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(GestureWindowEdgeTest, TheWindowOpensAtTheZoneAndClosesAtTheMissTriggerWithinAPhysicsStep) {
  const EdgeCase c = GetParam();
  StartOneSlide(c.bpmCorrection);
  float opened = -1.0f;
  float missed = -1.0f;
  for (int i = 0; i < 60 * 9 && missed < 0.0f; ++i) {
    Frames(1);
    if (opened < 0.0f && dancer().isCanDoAction) opened = SongTime();
    if (dancer().doName == "Miss") missed = SongTime();
  }
  // A physics step is 0.02 s and a frame 1/60 s: an edge is seen at most
  // one step and one frame after the song passes it.
  constexpr float kLag = 0.02f + 1.0f / 60.0f + 1e-4f;
  EXPECT_GE(opened, kBeat + c.opens);
  EXPECT_LE(opened, kBeat + c.opens + kLag);
  EXPECT_GE(missed, kBeat + c.closes);
  EXPECT_LE(missed, kBeat + c.closes + kLag);
}

INSTANTIATE_TEST_SUITE_P(Speeds, GestureWindowEdgeTest,
                         ::testing::Values(EdgeCase{0, -0.3f, 0.35f}, EdgeCase{400, -0.3f, 0.1f + 1.0f / 12.0f}));

TEST_F(TrackTriggerTest, AGestureAfterTheHitTriggerStillHitsAndTheFigureReacts) {
  StartOneSlide(0);
  ASSERT_TRUE(PlayUntil(kBeat + 0.25f));  // past the hit trigger (+0.15 s), before the miss trigger
  ASSERT_TRUE(Figure());
  EXPECT_EQ(dancer().comboCount, 0);
  Tap();
  ASSERT_TRUE(StepUntil([&] { return dancer().comboCount == 1; }, 20, "the late hit"));
  Frames(1);
  ASSERT_TRUE(Figure()->at);
  EXPECT_TRUE(Figure()->at->GetCurrentAnimatorStateInfo(0).IsName("Hit")) << "the figure plays its reaction";
  EXPECT_EQ(PlayerLive::instance->totalLive, 7);
}

TEST_F(TrackTriggerTest, OnceTheTutorialPerformsMovesEveryFigureIsHitWithoutAGesture) {
  OnlySlides();
  MakeSong(1, 12.0f, {3.0f, 5.0f, 7.0f, 9.0f});
  LoadGame();
  ASSERT_TRUE(PlayUntil(1.0f));
  dancer().isGuidePlay = true;
  PlayUntil(10.0f);
  EXPECT_EQ(dancer().comboCount, 4);
  EXPECT_EQ(PlayerLive::instance->totalLive, 7);
}

TEST_F(TrackTriggerTest, ContactsOfAnythingButThePlayerAreIgnored) {
  StartOneSlide(0);
  ASSERT_TRUE(PlayUntil(kBeat - 3.0f));  // the figure is laid out, the dancer far before it
  ASSERT_EQ(ScheduledFigures(), 1);
  GameObject* intruder = GameObject::Create("Intruder");
  intruder->AddComponent<engine::Rigidbody2D>()->bodyType = engine::RigidbodyType2D::Kinematic;
  intruder->transform()->SetPosition({kBeat * 4.0f, 0.5f, 0.0f});
  intruder->AddComponent<engine::BoxCollider2D>()->SetSize({8.0f, 1.0f});  // over zone, hit and miss
  Frames(5);
  EXPECT_FALSE(dancer().isCanDoAction);
  EXPECT_FALSE(dancer().isDoAction);
  EXPECT_EQ(dancer().doName, "Run");
  EXPECT_EQ(dancer().comboCount, 0);
  EXPECT_EQ(PlayerLive::instance->totalLive, 7);
}

TEST_F(TrackTriggerTest, AHitFigureIsNotAlsoMissedWhenTheNextZoneBeginsBeforeItsMissTrigger) {
  // At speed 4 a figure 0.62 s after the previous one has its zone open
  // 0.32 s after that beat, before the dancer reaches its miss trigger (+0.35 s).
  OnlySlides();
  MakeSong(1, 10.0f, {kBeat, kBeat + 0.62f});
  LoadGame();
  AutoPlayer bot;
  for (int i = 0; i < 60 * 10 && SongTime() < kBeat + 1.5f; ++i) {
    bot.Step();
    Frames(1);
  }
  EXPECT_EQ(dancer().comboCount, 2);
  EXPECT_EQ(ContinuousImpact::instance->numMax, 2);
  EXPECT_EQ(PlayerLive::instance->totalLive, 7);
}

}  // namespace

namespace {

// The player sees each judgement beside the dancer: a hit mark on a hit, a
// miss mark on a miss, each near the dancer on the screen and gone soon after.
TEST_F(TrackTriggerTest, AHitAndAMissEachShowTheirMarkBesideTheDancerAndTheMarkFades) {
  OnlySlides();
  MakeSong(1, 12.0f, {4.0f, 7.0f});
  LoadGame();
  HitFeedback* feedback = HitFeedback::instance;
  ASSERT_TRUE(feedback && feedback->hitMark && feedback->missMark);
  EXPECT_FALSE(feedback->hitMark->activeSelf());
  EXPECT_FALSE(feedback->missMark->activeSelf());

  auto nearDancer = [&](engine::GameObject* mark) {
    engine::Camera* cam = engine::Camera::main();
    const engine::Vector3 s = cam->WorldToScreenPoint(dancer().transform()->position());
    // Canvas units are pixels on the 1280x720 test screen; the marks are
    // anchored at the middle of the full-screen feedback layer.
    const engine::Vector2 m =
        mark->GetComponent<engine::RectTransform>()->anchoredPosition() + engine::Vector2{640.0f, 360.0f};
    return std::fabs(m.x - s.x) < 30.0f && m.y > s.y + 20.0f && m.y < s.y + 220.0f;  // over its head
  };

  ASSERT_TRUE(PlayUntil(4.0f));
  Tap();
  ASSERT_TRUE(StepUntil([&] { return dancer().comboCount == 1; }, 40, "the hit"));
  EXPECT_TRUE(feedback->hitMark->activeSelf());
  EXPECT_FALSE(feedback->missMark->activeSelf());
  EXPECT_TRUE(nearDancer(feedback->hitMark.get())) << "the hit mark is shown where the dancer is";
  ASSERT_TRUE(StepUntil([&] { return !feedback->hitMark->activeSelf(); }, 60, "the hit mark to fade"));

  // No gesture for the second figure.
  ASSERT_TRUE(StepUntil([&] { return feedback->missMark->activeSelf(); }, 60 * 5, "the miss mark"));
  EXPECT_EQ(dancer().doName, "Miss");
  EXPECT_TRUE(nearDancer(feedback->missMark.get())) << "the miss mark is shown where the dancer is";
  ASSERT_TRUE(StepUntil([&] { return !feedback->missMark->activeSelf(); }, 60, "the miss mark to fade"));
}

}  // namespace
