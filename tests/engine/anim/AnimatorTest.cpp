/*
 * Tests the Animator on a small Dancer/Body/Arm hierarchy driven by controllers written as JSON.
 * The fixture builds the objects and attaches the controller, then a test sets triggers, weights
 * or speed, lets frames of a known length pass and reads back the state info and the transforms.
 * The expected numbers follow from the keys in the JSON, so changing a clip there means working
 * them out again. The last fixture adds a temporary resource folder, for controllers and clips
 * loaded by path. Several tests also read the engine's log, because faulty input is reported
 * there.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "EngineFixture.h"
#include "engine/anim/Animator.h"
#include "engine/assets/Prefab.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Base layer: a looping run, a one-shot jump (clip of 1 s played in 0.5 s),
// a miss reachable from any state, and a "scroll" state sampled by position.
// Layer 1 widens the body when weighted in.
const char* kDancer = R"({
  "layers": [
    { "name": "Base", "default": "Run",
      "states": [
        { "name": "Run", "loop": true,
          "clip": { "length": 1, "curves": [ { "path": "Body", "property": "localPosition.y",
                                               "keys": [[0, 0], [0.5, 1], [1, 0]] } ] } },
        { "name": "Jump", "length": 0.5,
          "clip": { "curves": [ { "path": "Body", "property": "localPosition.y", "keys": [[0, 0], [1, 2]] } ] } },
        { "name": "Miss", "length": 0.4 },
        { "name": "scroll",
          "clip": { "curves": [ { "path": "Body/Arm", "property": "localEulerAngles.z", "keys": [[0, 0], [1, 90]] } ] } }
      ],
      "transitions": [ { "from": "Run", "to": "Jump", "trigger": "Jump" },
                       { "from": "any", "to": "Miss", "trigger": "Miss" } ] },
    { "name": "FastRun", "weight": 0, "default": "Wide",
      "states": [ { "name": "Wide", "loop": true,
                    "clip": { "curves": [ { "path": "Body", "property": "localScale.x", "keys": [[0, 2], [1, 2]] } ] } } ] }
  ] })";

class AnimatorTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    dancer = GameObject::Create("Dancer");
    body = GameObject::Create("Body")->transform();
    body->SetParent(dancer->transform(), false);
    arm = GameObject::Create("Arm")->transform();
    arm->SetParent(body, false);
    animator = dancer->AddComponent<Animator>();
    // The curves find their targets by path below the animator's object, so Body and Body/Arm must
    // carry exactly these names.
    animator->SetController(AnimatorController::FromJson("Test/Dancer", nlohmann::json::parse(kDancer)));
  }
  std::string State(int layer = 0) const { return animator->GetCurrentAnimatorStateInfo(layer).name; }
  // 20 ms frames keep the arithmetic of the tests in round numbers.
  static void Seconds(float s) { Frames(static_cast<int>(s * 50.0f + 0.5f), 0.02); }

  GameObject* dancer = nullptr;
  Transform* body = nullptr;
  Transform* arm = nullptr;
  Animator* animator = nullptr;
};

TEST_F(AnimatorTest, ALoopingStateKeysItsChildLinearlyAndKeepsCountingPasses) {
  Seconds(0.3f);
  EXPECT_EQ(State(), "Run");
  // Run climbs from 0 to 1 in the first half second, so 0.3 s gives 0.3 / 0.5 = 0.6.
  EXPECT_NEAR(body->localPosition.y, 0.6f, 1e-4f);
  Seconds(1.5f);
  // Time goes on counting over the passes, 1.8 after 1.8 s, while the pose uses the fraction: at
  // 0.8 the curve has fallen from 1 to 1 - 0.3 / 0.5 = 0.4.
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.8f, 1e-3f);
  EXPECT_NEAR(body->localPosition.y, 0.4f, 1e-3f);
}

TEST_F(AnimatorTest, AOneShotStateIsSeenAtItsEndAndThenReturnsToTheDefaultState) {
  animator->SetTrigger("Jump");
  Frames(1, 0.02);
  EXPECT_EQ(State(), "Jump");
  float lastJumpTime = 0.0f;
  int frames = 0;
  // Reads the time before each further frame, so lastJumpTime ends as the last value seen while
  // still in Jump. The limit of 100 frames stops the loop if the state never ends.
  while (State() == "Jump" && frames++ < 100) {
    lastJumpTime = animator->GetCurrentAnimatorStateInfo(0).normalizedTime;
    Frames(1, 0.03);
  }
  EXPECT_EQ(State(), "Run");
  EXPECT_GE(lastJumpTime, 1.0f);  // code waiting for "above 0.9" always gets to see it
  EXPECT_LT(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.1f);
}

TEST_F(AnimatorTest, TriggersMoveFromTheirStateOrFromAnyStateAndWaitUntilTheyCan) {
  struct Step {
    const char* trigger;
    const char* after;  // state once the trigger was looked at
  };
  const Step steps[] = {{"Miss", "Miss"}, {"Jump", "Miss"} /* no way from Miss to Jump: it waits */};
  for (const Step& s : steps) {
    animator->SetTrigger(s.trigger);
    Frames(1, 0.02);
    EXPECT_EQ(State(), s.after) << s.trigger;
  }
  // Miss lasts 0.4 s, so 0.5 s is enough to leave it but too short for the 0.5 s jump that follows
  // to end as well.
  Seconds(0.5f);  // Miss ends, Run comes back and takes the waiting jump
  EXPECT_EQ(State(), "Jump");

  Seconds(1.0f);
  ASSERT_EQ(State(), "Run");
  animator->SetTrigger("Jump");
  // The trigger is taken back before a frame has looked at it, so the Run state must not react.
  animator->ResetTrigger("Jump");
  Frames(1, 0.02);
  EXPECT_EQ(State(), "Run");
}

TEST_F(AnimatorTest, PlayWithAZeroUpdatePosesAtOnceAndAStoppedAnimatorHoldsIt) {
  // At speed 0 time stands still, so only Play moves the state's position; this is how a clip is
  // sampled at a chosen point.
  animator->speed = 0.0f;
  animator->Play("scroll", -1, 0.5f);
  EXPECT_NEAR(arm->localEulerAngles().z, 0.0f, 1e-3f);  // the pose follows at the next update
  // An update of zero length applies the pose without moving time: half of the 0 to 90 degree
  // curve is 45.
  animator->Update(0.0f);
  EXPECT_NEAR(arm->localEulerAngles().z, 45.0f, 1e-3f);
  AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
  EXPECT_TRUE(info.IsName("scroll"));
  // The state answers to its plain name and to the name with its layer in front.
  EXPECT_TRUE(info.IsName("Base.scroll"));
  EXPECT_FLOAT_EQ(info.normalizedTime, 0.5f);
  animator->Play("scroll", -1, 1.0f);
  animator->Update(0.0f);
  Frames(10);
  EXPECT_EQ(State(), "scroll");  // a one-shot at its end holds while nothing advances it
  EXPECT_NEAR(arm->localEulerAngles().z, 90.0f, 1e-3f);
}

TEST_F(AnimatorTest, PlayingTheCurrentStateWithoutATimeKeepsItsTime) {
  Seconds(0.3f);
  // Without a time, Play on the state already running changes nothing; the explicit 0 further down
  // restarts it.
  animator->Play("Run");
  animator->Update(0.0f);
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.3f, 1e-4f);
  animator->Play("Run", 0, 0.0f);
  animator->Update(0.0f);
  EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
  animator->Play("NoSuchState", 0, 0.0f);
  EXPECT_TRUE(log.Contains("no state \"NoSuchState\" in layer 0"));
}

TEST_F(AnimatorTest, AHigherLayerBlendsOverTheBaseByItsWeight) {
  // The base leaves the width at 1 and Wide keys it to a constant 2, so the result is 1 + weight *
  // (2 - 1), 1.5 at half weight, whatever the layer's time is.
  const float cases[][2] = {{0.0f, 1.0f}, {0.5f, 1.5f}, {1.0f, 2.0f}};  // weight → body width
  for (const auto& c : cases) {
    animator->SetLayerWeight(1, c[0]);
    Frames(1);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), c[0]);
    EXPECT_NEAR(body->localScale.x, c[1], 1e-4f) << "weight " << c[0];
  }
  EXPECT_FLOAT_EQ(animator->GetLayerWeight(0), 1.0f);
  EXPECT_NEAR(body->localScale.y, 1.0f, 1e-6f);  // never keyed: left alone
}

TEST_F(AnimatorTest, SpeedAndGameTimeDriveTheClockUnlessItRunsOnUnscaledTime) {
  animator->speed = 2.0f;
  Seconds(0.2f);
  // 0.2 s at double speed is 0.4 of the one-second Run.
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.4f, 1e-4f);
  Time::timeScale = 0.0f;
  Seconds(0.2f);
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.4f, 1e-4f);
  // Unscaled time ignores the zero time scale but still obeys speed, so another 0.2 s adds 0.4 and
  // gives 0.8.
  animator->updateMode = Animator::UpdateMode::UnscaledTime;
  Seconds(0.2f);
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.8f, 1e-4f);
}

TEST_F(AnimatorTest, EnablingAgainStartsFromTheDefaultStatesAndWeights) {
  animator->SetTrigger("Miss");
  animator->SetLayerWeight(1, 1.0f);
  Frames(1);
  ASSERT_EQ(State(), "Miss");
  animator->SetEnabled(false);
  Frames(30);
  EXPECT_EQ(State(), "Miss");  // a disabled animator stands still
  animator->SetEnabled(true);
  // Checked without a frame in between: enabling itself has to reset the state and the weights.
  EXPECT_EQ(State(), "Run");
  EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 0.0f);
}

TEST_F(AnimatorTest, ATransitionWithADurationCrossFadesBetweenTheTwoPoses) {
  // The two states hold Body at constant x values of 0 and 10, so x shows directly how far the
  // fade has come. The transition gives no "from" and still applies to Low.
  auto controller = AnimatorController::FromJson("Test/Fade", nlohmann::json::parse(R"({
    "layers": [ { "default": "Low", "states": [
        { "name": "Low", "loop": true, "clip": { "curves": [ { "path": "Body", "property": "localPosition.x", "keys": [[0, 0], [1, 0]] } ] } },
        { "name": "High", "loop": true, "clip": { "curves": [ { "path": "Body", "property": "localPosition.x", "keys": [[0, 10], [1, 10]] } ] } } ],
      "transitions": [ { "to": "High", "trigger": "Up", "duration": 0.2 } ] } ] })"));
  animator->SetController(controller);
  animator->SetTrigger("Up");
  Seconds(0.1f);
  // Halfway through the 0.2 s fade x is 5, and the state reported is already the target, not the
  // one being left.
  EXPECT_TRUE(animator->IsInTransition(0));
  EXPECT_EQ(State(), "High");
  EXPECT_NEAR(body->localPosition.x, 5.0f, 1e-3f);
  Seconds(0.2f);
  EXPECT_FALSE(animator->IsInTransition(0));
  EXPECT_NEAR(body->localPosition.x, 10.0f, 1e-3f);
}

TEST_F(AnimatorTest, UnknownParametersAreReportedOncePerAnimator) {
  animator->SetTrigger("dance07");
  animator->SetTrigger("dance07");
  // The second call with the same unknown name must stay silent, or code that sets it again and
  // again would flood the log.
  EXPECT_EQ(log.Count("Animator on \"Dancer\": parameter \"dance07\" does not exist"), 1u);
  GameObject* bare = GameObject::Create("Bare");
  bare->AddComponent<Animator>()->SetTrigger("IsVictory");
  EXPECT_TRUE(log.Contains("Animator on \"Bare\" has no controller"));
}

// One case for the table below: a text that parses as JSON but is wrong as a controller, with a
// piece of the message it must cause.
struct BadDocument {
  const char* what;
  const char* json;
  const char* logged;
  bool usable;  // the rest of the controller still loads
};

TEST_F(AnimatorTest, MalformedControllersAreReportedAndNeverCrash) {
  const BadDocument cases[] = {
      {"no layers", R"({"parameters": []})", "needs \"layers\"", false},
      {"layer without states", R"({"layers": [{"name": "L"}]})", "layer \"L\" needs \"states\"", false},
      {"transition to a missing state",
       R"({"layers": [{"states": [{"name": "A"}], "transitions": [{"to": "B", "trigger": "T"}]}]})",
       "names no state \"B\"", true},
      {"bad clip property",
       R"({"layers": [{"states": [{"name": "A", "clip": {"curves": [{"property": "colour", "keys": [[0, 1]]}]}}]}]})",
       "unknown property \"colour\"", true},
      {"key of the wrong shape",
       R"({"layers": [{"states": [{"name": "A", "clip": {"curves": [{"property": "localScale", "keys": [[0, 1]]}]}}]}]})",
       "needs [x, y, z]", true},
      {"unknown default", R"({"layers": [{"default": "Z", "states": [{"name": "A"}]}]})", "names no state \"Z\"", true},
      {"wrong value type", R"({"layers": [{"states": [{"name": "A", "length": "long"}]}]})", "\"length\" needs", true},
  };
  for (const BadDocument& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the log so that a message from an earlier case cannot satisfy this one.
    log.Clear();
    auto controller = AnimatorController::FromJson("Test/Bad", nlohmann::json::parse(c.json));
    EXPECT_TRUE(log.Contains(c.logged)) << (log.Lines().empty() ? std::string("(nothing logged)")
                                                                : log.Lines().front());
    EXPECT_EQ(controller != nullptr, c.usable);
    if (controller) {
      // A controller that loaded despite its fault must also run. T belongs to the broken
      // transition in one case and is an unknown parameter in the others.
      animator->SetController(controller);
      animator->SetTrigger("T");
      Frames(2);
    }
  }
}

// Adds a temporary resource root to the dancer fixture, so that controllers and clips can be
// loaded from files the test writes itself.
class AnimatorFilesTest : public AnimatorTest {
protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    root = fs::temp_directory_path() / ("kuvo-anim-" + std::to_string(::getpid()));
    fs::create_directories(root / "Anim");
    // The roots are shared by the whole process, so the old ones are kept here for TearDown to put
    // back.
    previous = Resources::roots();
    Resources::SetRoots({root});
    AnimatorTest::SetUp();
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the objects go while the resource folder still exists, then the
    // roots are restored and the folder is deleted.
    AnimatorTest::TearDown();
    Resources::SetRoots(previous);
    fs::remove_all(root);
  }
  // Names are relative to root, and the folder must exist already because a stream does not create
  // it. The file is closed on return, ready to be loaded.
  void Write(const std::string& name, const std::string& text) { std::ofstream(root / name) << text; }
  fs::path root;
  std::vector<fs::path> previous;
};

TEST_F(AnimatorFilesTest, TemplatesNameControllersAndClipsByPath) {
  Write("Anim/Wave.anim.json",
        R"({ "length": 2, "loop": true, "curves": [ { "path": "Hand", "property": "localPosition",
                                                     "keys": [[0, [0, 0, 0]], [2, [4, 2, 0]]] } ] })");
  // The controller names its clip, and the template its controller, without the file ending; the
  // loader adds .anim.json or .controller.json.
  Write("Anim/Waver.controller.json", R"({ "layers": [ { "states": [ { "name": "Wave", "clip": "Anim/Wave" } ] } ] })");
  auto prefab = Prefab::FromJson("Test/Waver", nlohmann::json::parse(R"({
    "name": "Waver", "components": [ { "type": "Animator", "controller": "Anim/Waver", "speed": 0.5 } ],
    "children": [ { "name": "Hand" } ] })"));
  GameObject* waver = Instantiate(prefab);
  ASSERT_NE(waver, nullptr);
  // One second at speed 0.5 is 0.5 s of clip time, a quarter of the way from (0, 0, 0) to (4, 2,
  // 0), hence 1 and 0.5.
  Seconds(1.0f);  // half speed: a quarter of the two-second clip
  const Vector3 hand = waver->transform()->Find("Hand")->localPosition;
  EXPECT_NEAR(hand.x, 1.0f, 1e-3f);
  EXPECT_NEAR(hand.y, 0.5f, 1e-3f);
  // The length comes from the clip; the animator's speed does not change it.
  EXPECT_FLOAT_EQ(waver->GetComponent<Animator>()->GetCurrentAnimatorStateInfo(0).length, 2.0f);

  Write("Anim/Broken.controller.json", "{ not json");
  EXPECT_EQ(AnimatorController::Load("Anim/Broken"), nullptr);
  EXPECT_EQ(AnimatorController::Load("Anim/Missing"), nullptr);
  // Asked for twice on purpose: both calls return null, but the log may hold the message only
  // once.
  EXPECT_EQ(AnimatorController::Load("Anim/Missing"), nullptr);
  EXPECT_TRUE(log.Contains("AnimatorController \"Anim/Broken\": not JSON"));
  EXPECT_EQ(log.Count("AnimatorController: no controller \"Anim/Missing\" (looked for Anim/Missing.controller.json "
                      "in the resource folders)"),
            1u);
}

}  // namespace
