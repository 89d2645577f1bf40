/*
 * Exercises the step scripts that play a scene the way a user would: first the parsing of script
 * text into steps or an error, then the runner that carries the steps out against a live world.
 * The fixture loads one small title scene, and its Run parses a script, makes a runner and
 * advances the world frame by frame until the runner finishes. The runner acts in BeforeFrame, so
 * what it injects is met by the world step that follows. Tests that must sample input or drawing
 * within the run drive that loop themselves.
 */
#include <gtest/gtest.h>

#include "../ui/UiFixture.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/steps/StepRunner.h"
#include "engine/steps/StepScript.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {

TEST(StepScript, ReadsEveryStepWithItsLineAndArguments) {
  StepScript s = ParseStepScript(
      "# the title\n"
      "\n"
      "wait 4.5\n"
      "  click Canvas/LogoButtons/ButtonStart  \n"
      "wait-for ButtonLanguage\n"
      "wait-for Canvas/Panel Language 2.5\n"
      "wait-for-scene MainScene 20\n"
      "key escape\n"
      "swipe right\n"
      "expect-scene GameLogoScene\n"
      "expect-text 简体 中文\n"
      "expect-log 加载器成功:DBDatasLoader\n"
      "screenshot out/title.png\n"
      "quit\n");
  ASSERT_FALSE(s.error) << s.error->message;
  ASSERT_EQ(s.steps.size(), 12u);
  EXPECT_EQ(s.steps[0].line, 3);
  EXPECT_DOUBLE_EQ(s.steps[0].seconds, 4.5);
  EXPECT_EQ(s.steps[1].argument, "Canvas/LogoButtons/ButtonStart");
  // The source is kept without the surrounding blanks, and failure messages quote it after the
  // line number.
  EXPECT_EQ(s.steps[1].source, "click Canvas/LogoButtons/ButtonStart");
  EXPECT_DOUBLE_EQ(s.steps[2].seconds, 10.0);  // the default limit
  // Paths may hold spaces, so only a last word that is a number is taken as the limit:
  // "Canvas/Panel Language 2.5" splits into the path and 2.5 seconds.
  EXPECT_EQ(s.steps[3].argument, "Canvas/Panel Language");
  EXPECT_DOUBLE_EQ(s.steps[3].seconds, 2.5);
  EXPECT_EQ(s.steps[4].kind, StepKind::WaitForScene);
  EXPECT_EQ(s.steps[8].argument, "简体 中文");
  EXPECT_EQ(s.steps[11].kind, StepKind::Quit);
  EXPECT_EQ(s.steps[11].line, 14);
}

TEST(StepScript, AMalformedLineGivesItsNumberAndWhatWasWrong) {
  struct Case {
    const char* text;
    int line;
    const char* says;
  } cases[] = {
      {"wait 1\njump 3\n", 2, "unknown step \"jump\""},
      {"wait\n", 1, "wait needs a number of seconds"},
      {"wait -2\n", 1, "wait needs a number of seconds"},
      {"wait 2s\n", 1, "not \"2s\""},
      {"click\n", 1, "click needs an object path"},
      {"wait-for Canvas/Button soon\n", 1, "\"soon\" is not a number of seconds"},
      {"\n\nkey Hyper\n", 3, "unknown key \"Hyper\""},
      {"swipe left\n", 1, "swipe is up or right"},
      {"button X\n", 1, "button is a gamepad button"},
      {"forbid-text\n", 1, "forbid-text needs a text"},
      {"expect-text\n", 1, "expect-text needs a text"},
      {"open\n", 1, "open needs a template path"},
      {"quit now\n", 1, "quit takes nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    StepScript s = ParseStepScript(c.text);
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->line, c.line);
    EXPECT_NE(s.error->message.find(c.says), std::string::npos) << s.error->message;
    EXPECT_TRUE(s.steps.empty());
  }
  // An unreadable file is reported through the same error field as a malformed line, so callers
  // have a single check to make.
  StepScript missing = LoadStepScript("/nonexistent/steps.txt");
  ASSERT_TRUE(missing.error);
  EXPECT_NE(missing.error->message.find("cannot read the steps file /nonexistent/steps.txt"), std::string::npos);
}

// A title with a start button that opens a panel after a moment, a second
// button of the same name inside the panel, and a veil that can cover all.
const char* kTitle = R"({
  "name": "Canvas",
  "components": [ { "type": "Canvas" }, { "type": "RectTransform" } ],
  "children": [
    { "name": "ButtonStart",
      "components": [ { "type": "RectTransform", "sizeDelta": [200, 80] }, { "type": "Image" }, { "type": "Button" } ],
      "children": [ { "name": "Label", "components": [ { "type": "RectTransform" },
                      { "type": "Text", "text": "Start the show", "raycastTarget": false } ] } ] },
    { "name": "Panel", "active": false,
      "components": [ { "type": "RectTransform", "anchoredPosition": [0, 200] } ],
      "children": [ { "name": "Close", "components": [ { "type": "RectTransform" }, { "type": "Image" }, { "type": "Button" } ] },
                    { "name": "Label", "components": [ { "type": "RectTransform" }, { "type": "Text", "text": "Panel open", "raycastTarget": false } ] } ] },
    { "name": "Close", "components": [ { "type": "RectTransform", "anchoredPosition": [400, 0] }, { "type": "Image" }, { "type": "Button" } ] },
    { "name": "Veil", "active": false,
      "components": [ { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
                      { "type": "Image" }, { "type": "Button" } ] }
  ] })";

// Holds the title scene, its start button and the current runner. Pressing the button doesn't open
// the panel directly; it sets a due frame that Run acts on, which gives wait-for something to wait
// for.
class StepRunnerTest : public UiTest {
protected:
  void SetUp() override {
    UiTest::SetUp();
    // Registration must come before the load, and the button can be looked up only once the load
    // has built the scene.
    SceneManager::Register("StepsTitle", [] { Build(kTitle); });
    ASSERT_TRUE(SceneManager::LoadSceneNow("StepsTitle"));
    start = At<Button>("Canvas/ButtonStart");
    ASSERT_TRUE(start);
    start->onClick.AddListener([this] {
      ++clicks;
      Log::Info("start pressed");
      openAt = Time::frameCount + 30;  // the panel slides in half a second later
    });
  }
  // Runs the script to its end (or `maxFrames`), opening the panel when due.
  StepRunner& Run(const std::string& text, int maxFrames = 2000) {
    // EXPECT is used because gtest's ASSERT macros return without a value and so can't stand in a
    // function that returns a reference.
    StepScript s = ParseStepScript(text);
    EXPECT_FALSE(s.error) << s.error->message;
    // Replacing the runner destroys the previous one, so a reference returned by an earlier Run
    // must not be used after the next call.
    runner = std::make_unique<StepRunner>(s.steps);
    for (int i = 0; i < maxFrames && !runner->finished(); ++i) {
      // The runner looks before the panel is opened below, so a panel opened in this pass is first
      // seen by the runner in the next one.
      runner->BeforeFrame();
      if (openAt >= 0 && Time::frameCount >= openAt) {
        // The search goes through the canvas's transform because the panel is still inactive here,
        // and that route reaches inactive children.
        GameObject::Find("Canvas")->transform()->Find("Panel")->gameObject()->SetActive(true);
        openAt = -1;
      }
      // The fixed step ties script seconds to frames: a 0.5 second wait is about 30 passes,
      // whatever the machine's speed.
      World::Get().Step(1.0 / 60.0);
    }
    return *runner;
  }

  Button* start = nullptr;
  int clicks = 0;
  // The frame at which the panel is due to open, or -1 when no opening is pending.
  int openAt = -1;
  std::unique_ptr<StepRunner> runner;
};

// The start button is unique by name, but once the panel is open there are two objects named
// Close, so that click needs its path. The panel comes 30 frames after the press, well inside the
// 2 second limit.
TEST_F(StepRunnerTest, APlayerFlowRunsToItsEndAndPasses) {
  StepRunner& r =
      Run("expect-scene StepsTitle\n"
          "expect-text Start the\n"
          "click ButtonStart\n"
          "expect-log start pressed\n"
          "wait-for Canvas/Panel/Label 2\n"
          "expect-text Panel open\n"
          "click Canvas/Panel/Close\n"
          "screenshot shot.png\n");
  EXPECT_TRUE(r.finished());
  EXPECT_EQ(r.exitCode(), 0) << r.failure();
  EXPECT_EQ(clicks, 1);
  // Without a window the screenshot step logs a line and is passed over, so the exit code stays 0.
  EXPECT_TRUE(log.Contains("steps: line 8: no window, screenshot skipped"));
}

TEST_F(StepRunnerTest, WaitCountsTheFrameClock) {
  Run("wait 1\nquit\n");
  EXPECT_TRUE(runner->quitRequested());
  // A second at 60 frames a second, give or take the frame that starts it.
  EXPECT_GE(Time::frameCount, 60);
  // The bounds are on the absolute frame count, not a difference, so extra frames run during
  // set-up would break them.
  EXPECT_LE(Time::frameCount, 62);
}

TEST_F(StepRunnerTest, AFailedStepSaysItsLineAndWhatWasSeenInstead) {
  struct Case {
    const char* script;
    const char* says;
  } cases[] = {
      {"wait 0.1\nexpect-scene MainScene\n", "line 2: expect-scene MainScene: the scene is StepsTitle"},
      {"expect-text Options\n", "line 1: expect-text Options: no visible label shows it; visible: \"Start the show\""},
      {"expect-log never logged\n", "line 1: expect-log never logged: no line logged since the run began"},
      {"wait-for Canvas/Panel 0.5\n",
       "line 1: wait-for Canvas/Panel 0.5: not active after 0.5 s (no active object at that path); scene StepsTitle"},
      {"wait-for-scene GameScene 0.2\n", "the scene after 0.2 s is StepsTitle"},
      {"click ButtonQuit\n", "no active object has that name; clickable now: Canvas/ButtonStart, Canvas/Close"},
      {"click ButtonStart\nwait-for Canvas/Panel\nclick Close\n",
       "line 3: click Close: 2 active objects have that name (Canvas/Close, Canvas/Panel/Close); give a path"},
      {"open UI/NoSuchPanel\n", "line 1: open UI/NoSuchPanel: no such template"},
  };
  // The scripts share one scene and run in order, so each must find the panel closed: the click on
  // ButtonQuit lists one Close, while the script that opens the panel first finds two.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    StepRunner& r = Run(c.script);
    EXPECT_TRUE(r.finished());
    EXPECT_EQ(r.exitCode(), 1);
    EXPECT_NE(r.failure().find(c.says), std::string::npos) << r.failure();
    // Undoes the script that pressed the start button; for the others the panel is already
    // inactive.
    GameObject::Find("Canvas")->transform()->Find("Panel")->gameObject()->SetActive(false);
  }
}

TEST_F(StepRunnerTest, AClickIsRefusedWhereAFingerWouldMeetSomethingElse) {
  // The veil is stretched over the whole canvas and has an image and a button of its own, so it
  // takes the press meant for the button below.
  GameObject::Find("Canvas")->transform()->Find("Veil")->gameObject()->SetActive(true);
  StepRunner& r = Run("click ButtonStart\n");
  EXPECT_EQ(r.exitCode(), 1);
  EXPECT_NE(r.failure().find("a finger there would press Canvas/Veil, which lies on top"), std::string::npos)
      << r.failure();
  EXPECT_EQ(clicks, 0);
  // What the runner offers instead is what a finger meets: the veil, not
  // the buttons it covers.
  StepRunner& listed = Run("click ButtonQuit\n");
  EXPECT_NE(listed.failure().find("clickable now: Canvas/Veil"), std::string::npos) << listed.failure();
  EXPECT_EQ(listed.failure().find("Canvas/ButtonStart"), std::string::npos) << listed.failure();

  GameObject::Find("Canvas/Veil")->SetActive(false);
  // With the veil gone the press lands on the start button, which is not interactable. That is a
  // different failure from being covered, and it has its own message.
  start->interactable = false;
  StepRunner& again = Run("click ButtonStart\n");
  EXPECT_NE(again.failure().find("nothing took the click"), std::string::npos) << again.failure();
  EXPECT_EQ(clicks, 0);
}

TEST_F(StepRunnerTest, KeysAndSwipesReachInputAsAFingerAndAKeyboardMakeThem) {
  StepScript s = ParseStepScript("key Space\nswipe up\n");
  StepRunner r(s.steps);
  bool sawKey = false;
  std::vector<TouchPhase> phases;
  Vector2 began, ended;
  for (int i = 0; i < 20 && !r.finished(); ++i) {
    r.BeforeFrame();
    World::Get().Step(1.0 / 60.0);
    // A key counts as down for a single frame, so it is sampled after every step and the result is
    // kept.
    sawKey = sawKey || Input::GetKeyDown(KeyCode::Space);
    for (const Touch& t : Input::touches()) {
      if (t.phase == TouchPhase::Began) began = t.position;
      if (t.phase == TouchPhase::Ended) ended = t.position;
      phases.push_back(t.phase);
    }
  }
  // The frame after the last step lets the lift be read.
  World::Get().Step(1.0 / 60.0);
  for (const Touch& t : Input::touches()) {
    if (t.phase == TouchPhase::Ended) ended = t.position;
    phases.push_back(t.phase);
  }
  EXPECT_TRUE(sawKey);
  ASSERT_FALSE(phases.empty());
  EXPECT_EQ(phases.front(), TouchPhase::Began);
  EXPECT_EQ(phases.back(), TouchPhase::Ended);
  // Upward means growing y; the swipe must travel more than 100 units, with x unchanged.
  EXPECT_GT(ended.y - began.y, 100.0f);
  EXPECT_FLOAT_EQ(ended.x, began.x);
}

// A gamepad button reaches the game as its key, as a plugged-in controller's.
TEST_F(StepRunnerTest, AGamepadButtonReachesTheGameAsItsKey) {
  StepScript s = ParseStepScript("button A\nbutton DPadUp\n");
  ASSERT_FALSE(s.error) << s.error->message;
  StepRunner r(s.steps);
  std::vector<KeyCode> down;
  for (int i = 0; i < 10 && !r.finished(); ++i) {
    r.BeforeFrame();
    World::Get().Step(1.0 / 60.0);
    for (KeyCode k : {KeyCode::Space, KeyCode::UpArrow})
      if (Input::GetKeyDown(k)) down.push_back(k);
  }
  // Comparing the whole list checks the mapping (A to Space, DPadUp to UpArrow), the script's
  // order, and that neither press is seen twice.
  EXPECT_EQ(down, (std::vector<KeyCode>{KeyCode::Space, KeyCode::UpArrow}));
  // Although the game reads keys, the input still remembers that they came from a gamepad.
  EXPECT_EQ(Input::lastDevice(), InputDevice::Gamepad);
}

// forbid-text watches every frame as it is drawn from its line on: a label
// shown for a single frame, and gone before the next step looks, fails it.
TEST_F(StepRunnerTest, AForbiddenTextShownForASingleDrawnFrameFailsTheRun) {
  Text* label = At<Text>("Canvas/ButtonStart/Label");
  ASSERT_TRUE(label);
  // The half second wait lasts about 30 frames, which keeps the script running past frame 10, when
  // the text flashes up.
  StepScript s = ParseStepScript("forbid-text Out of lives\nwait 0.5\nquit\n");
  StepRunner r(s.steps);
  int frame = 0;
  // Up for frame 10's drawing only: set after its Update, gone at its end.
  const int flash = World::Get().AddSystem(FramePhase::AfterUpdate, [&] {
    if (frame == 10) label->text = "Out of lives";
  });
  const int unflash = World::Get().AddSystem(FramePhase::FrameEnd, [&] { label->text = "Start the show"; });
  for (; frame < 60 && !r.finished(); ++frame) {
    r.BeforeFrame();
    World::Get().Step(1.0 / 60.0);
    // The label has its old text back by now, so the flash can't be found by looking at it here;
    // it has to be noticed while the frame is drawn.
    r.AfterFrame();
  }
  // Both systems capture local variables by reference, so they must be removed before the test
  // returns.
  World::Get().RemoveSystem(unflash);
  World::Get().RemoveSystem(flash);
  EXPECT_TRUE(r.finished());
  EXPECT_EQ(r.exitCode(), 1);
  EXPECT_NE(r.failure().find("line 1: forbid-text Out of lives: frame"), std::string::npos) << r.failure();
}

}  // namespace
