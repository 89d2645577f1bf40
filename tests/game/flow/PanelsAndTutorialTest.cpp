/*
 * Checks the in-game panels and the tutorial in small scenes built by hand: the lives bar, the
 * revive panel, leaving from the pause, gesture hints and the tutorial script. A test builds the
 * objects a component needs, calls its methods or steps frames, and reads back objects, texts and
 * the log. The tutorial fixture adds text, gesture and script objects to the panel one; its script
 * tests hand over their own rows and move time with StepScript, so they decide exactly when a row
 * is due. Global state, time scale and language outlast a test and have to be put back.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ComponentRegistration.h"
#include "FlowFixture.h"
#include "engine/assets/Prefab.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/l10n/Localization.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/SkeletonGraphic.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"
#include "frontcommon/Progress.h"
#include "frontcommon/TransitionManager.h"
#include "gameplay/GamePause.h"
#include "gameplay/GameRevive.h"
#include "gameplay/GuideGesture.h"
#include "gameplay/GuidePlaying.h"
#include "gameplay/GuideText.h"
#include "gameplay/PlayerLive.h"
#include "state/Global.h"

using engine::GameObject;

namespace {

class PanelsTest : public FlowTest {
protected:
  void SetUp() override {
    FlowTest::SetUp();
    RegisterFlowComponents();
    Global::ResetForTests();
  }
  void TearDown() override {
    FlowTest::TearDown();
    Global::ResetForTests();
    // The time scale belongs to the whole process. The pause test sets it to 0, and if it stopped
    // halfway the tests after it would run with time standing still.
    engine::Time::timeScale = 1.0f;
  }

  // A lives bar with seven icons under Canvas/Lives/Icons.
  PlayerLive* MakeLives() {
    GameObject* canvas = MakeCameraAndCanvas();
    GameObject* bar = GameObject::Create("Lives");
    bar->transform()->SetParent(canvas->transform());
    GameObject* icons = GameObject::Create("Icons");
    icons->transform()->SetParent(bar->transform());
    auto* lives = bar->AddComponent<PlayerLive>();
    for (int i = 0; i < 7; ++i) {
      GameObject* icon = GameObject::Create("Life" + std::to_string(i));
      icon->transform()->SetParent(icons->transform());
      // Icons stand 50 apart, so an effect's x tells which icon it started from.
      icon->transform()->localPosition = {static_cast<float>(i) * 50.0f, 0, 0};
      lives->lives.push_back(engine::ObjectRef<GameObject>(icon));
    }
    // Prefabs with nothing but a name are enough: the test only looks for their clones and follows
    // the position.
    lives->liveRemoveEff = engine::Prefab::FromJson("test/RemoveEff", {{"name", "RemoveEff"}});
    lives->liveMoveEff = engine::Prefab::FromJson("test/MoveEff", {{"name", "MoveEff"}});
    return lives;
  }
  // Looks at each icon's own flag, so the state of its parents does not matter.
  static int VisibleIcons(PlayerLive* lives) {
    int n = 0;
    for (auto& icon : lives->lives) n += icon->activeSelf() ? 1 : 0;
    return n;
  }
};

TEST_F(PanelsTest, LosingALifeHidesItsIconAndPlaysTheEffectsUnderTheIconsGrandparent) {
  PlayerLive* lives = MakeLives();
  lives->Init();
  lives->DecreaseLives();
  EXPECT_EQ(lives->totalLive, 6);
  // Icons go from the end of the row: the first loss, 7 to 6, hides index 6.
  EXPECT_FALSE(lives->lives[6]->activeSelf());
  EXPECT_EQ(VisibleIcons(lives), 6);
  // The parent is two levels above the icon, Life6 to Icons to Lives, so the effects are not
  // children of the icon that has just been hidden.
  GameObject* moving = GameObject::Find("Canvas/Lives/MoveEff(Clone)");
  ASSERT_NE(moving, nullptr);
  ASSERT_NE(GameObject::Find("Canvas/Lives/RemoveEff(Clone)"), nullptr);
  const engine::Vector3 start = moving->transform()->position();
  EXPECT_NEAR(start.x, lives->lives[6]->transform()->position().x, 1e-4);
  Frames(31);  // 0.5 s of drifting after the first frame
  const engine::Vector3 half = moving->transform()->position();
  // The drift is -3 in x and -10 in y per second, so half a second gives -1.5 and -5; the
  // tolerances allow for about a frame more or less.
  EXPECT_NEAR(half.x - start.x, -3.0f * 0.5f, 0.06f);
  EXPECT_NEAR(half.y - start.y, -10.0f * 0.5f, 0.2f);
  // By now 66 frames, or 1.1 s, have passed and both effects must have removed themselves.
  Frames(35);
  EXPECT_FALSE(GameObject::Find("Canvas/Lives/MoveEff(Clone)"));
  EXPECT_FALSE(GameObject::Find("Canvas/Lives/RemoveEff(Clone)"));
}

TEST_F(PanelsTest, InTheTutorialLivesFallToZeroAndStayThereLoggingEachLoss) {
  Global::gameMode = GameMode::Guide;
  PlayerLive* lives = MakeLives();
  lives->Init();
  for (int i = 0; i < 9; ++i) lives->DecreaseLives();
  EXPECT_EQ(lives->totalLive, 0);
  EXPECT_EQ(VisibleIcons(lives), 0);
  // Nine losses from seven lives: the seventh reaches 0 and logs, and the eighth and ninth log
  // again while the count stays at 0, which makes three lines.
  EXPECT_EQ(log.Count("玩家死亡，游戏结束"), 3u);
  // Init can be called again on a used bar; it refills the count and shows the hidden icons.
  lives->Init();
  EXPECT_EQ(lives->totalLive, 7);
  EXPECT_EQ(VisibleIcons(lives), 7);
}

TEST_F(PanelsTest, RevivePanelShowsWhatIsLeftOfTheSongAndStartsHidden) {
  GameObject* canvas = MakeCameraAndCanvas();
  GameObject* progressObj = GameObject::Create("Progress");
  progressObj->transform()->SetParent(canvas->transform());
  GameObject* num = GameObject::Create("Num");
  num->transform()->SetParent(progressObj->transform());
  num->AddComponent<engine::Text>();
  auto* progress = progressObj->AddComponent<Progress>();
  GameObject* panel = GameObject::Create("PanelRevive");
  panel->transform()->SetParent(canvas->transform());
  GameObject* surplus = GameObject::Create("TextSurplus");
  surplus->transform()->SetParent(panel->transform());
  auto* surplusText = surplus->AddComponent<engine::Text>();
  auto* revive = panel->AddComponent<GameRevive>();
  revive->surplusText = engine::ObjectRef<engine::Text>(surplusText);
  // The panel hides itself and sets its instance during this first frame, so it has to be active
  // until then.
  Frames(1);
  EXPECT_FALSE(revive->isShown());
  EXPECT_EQ(GameRevive::instance, revive);
  progress->UpdateProgress(0.63f);
  revive->Show();
  // What is left is 1 - 0.63 = 0.37. The panel was given no reference to the progress object; it
  // finds the value itself.
  EXPECT_EQ(surplusText->text, "37%");
}

TEST_F(PanelsTest, LeavingFromThePauseRestoresTimeAndGoesToTheMainMenuWithoutAResult) {
  // A scene is registered as a function that builds it, so the objects come into being when it is
  // loaded, not here.
  engine::SceneManager::Register("PauseScene", [] {
    GameObject* canvas = MakeCameraAndCanvas();
    GameObject* panel = GameObject::Create("PanelPause");
    panel->transform()->SetParent(canvas->transform());
    GameObject* back = GameObject::Create("ButtonBack");
    back->transform()->SetParent(panel->transform());
    back->AddComponent<engine::RectTransform>();
    auto* pause = panel->AddComponent<GamePause>();
    pause->backButton = engine::ObjectRef<engine::Button>(back->AddComponent<engine::Button>());
    GameObject::Create("TransitionManager")->AddComponent<TransitionManager>();
  });
  engine::SceneManager::Register("MainScene", [] { GameObject::Create("MainSceneMarker"); });
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("PauseScene"));
  Frames(1);
  GamePause::instance->Show();
  // Freezes time by hand, as in a paused game. The click has to set it back to 1 at once, since no
  // frame is stepped before the check.
  engine::Time::timeScale = 0.0f;
  ASSERT_TRUE(engine::UI::Click("Canvas/PanelPause/ButtonBack"));
  EXPECT_TRUE(log.Contains("  OnBackButtonClick "));
  EXPECT_EQ(engine::Time::timeScale, 1.0f);
  EXPECT_TRUE(Global::isGameBack);
  ASSERT_TRUE(StepUntil([] { return GameObject::Find("MainSceneMarker") != nullptr; }, 60, "main menu"));
  // A result here would mean that a song left halfway counted as finished.
  EXPECT_FALSE(Global::resultParameter.has_value());
}

// ---- tutorial hints and script ----

class TutorialTest : public PanelsTest {
protected:
  void SetUp() override {
    PanelsTest::SetUp();
    GameObject* canvas = MakeCameraAndCanvas();
    GameObject* textRoot = GameObject::Create("GuideText");
    textRoot->transform()->SetParent(canvas->transform());
    GameObject* label = GameObject::Create("TextGuide");
    label->transform()->SetParent(textRoot->transform());
    label->AddComponent<engine::Text>();
    textRoot->AddComponent<GuideText>();
    GameObject* gestureRoot = GameObject::Create("GuideGesture");
    gestureRoot->transform()->SetParent(canvas->transform());
    GameObject* skeleton = GameObject::Create("Hand");
    skeleton->transform()->SetParent(gestureRoot->transform());
    auto* sg = skeleton->AddComponent<engine::SkeletonGraphic>();
    std::string error;
    // The smallest skeleton that will do: three named animations with lengths, and no artwork.
    sg->skeletonData.asset = engine::SkeletonData::FromJson(
        "test/Hand", nlohmann::json::parse(R"({"animations": [{"name": "click", "duration": 0.8},
            {"name": "slide_r", "duration": 1}, {"name": "slide_u", "duration": 1}]})"),
        error);
    sg->AnimationState().SetData(sg->skeletonData.asset, "Hand");
    gesture = gestureRoot->AddComponent<GuideGesture>();
    script = GameObject::Create("GuidePlaying")->AddComponent<GuidePlaying>();
    // The components start up in this frame; Hint relies on GuideText::instance being set
    // afterwards.
    Frames(1);
  }
  // Takes the kind as a plain number so that a test can also make rows of a kind the script does
  // not handle, such as 0 or 8. The id keeps its default unless a test sets it.
  static GuideData Row(float time, int type, std::string zh = "", std::string en = "") {
    GuideData d;
    d.time = time;
    d.guideType = static_cast<GuideType>(type);
    d.content = std::move(zh);
    d.contenten = std::move(en);
    return d;
  }
  static std::string Hint() { return GuideText::instance->textGuide->text; }
  GuideGesture* gesture = nullptr;
  GuidePlaying* script = nullptr;
};

TEST_F(TutorialTest, GestureHintPlaysItsAnimationOnceAndHidesAfterTwoSeconds) {
  struct Case {
    GuideType type;
    const char* animation;
  } cases[] = {{GuideType::Click, "click"}, {GuideType::Rigth, "slide_r"}, {GuideType::Up, "slide_u"}};
  EXPECT_FALSE(gesture->guideGesture->gameObject()->activeSelf());  // hidden at the start
  for (const Case& c : cases) {
    gesture->ShowGuideGesture(c.type);
    ASSERT_TRUE(gesture->guideGesture->gameObject()->activeSelf());
    auto entry = gesture->guideGesture->AnimationState().GetCurrent(0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->animationName, c.animation);
    EXPECT_FALSE(entry->loop);
    // 125 frames are a little over two seconds, while the longest animation lasts one, so the hint
    // stays up past its animation and goes when its own time is over.
    Frames(125);
    EXPECT_FALSE(gesture->guideGesture->gameObject()->activeSelf());
  }
  // A kind without a gesture is logged and shows nothing, and isShow must not be left true.
  gesture->ShowGuideGesture(GuideType::ChangeUp);
  EXPECT_TRUE(log.Contains("不存在的手势 ：ChangeUp"));
  EXPECT_FALSE(gesture->isShow);
}

TEST_F(TutorialTest, ScriptHandlesOneDueRowPerFrameAndSkipsUnknownKinds) {
  script->guideDatas = {Row(0.5f, 1, "第一", "First"), Row(0.5f, 1, "第二", "Second"), Row(1.0f, 0), Row(1.0f, 8),
                        Row(1.0f, 1, "第三", "Third")};
  // The argument is the time that has passed, not a point in time: 0.4 is too early for the row at
  // 0.5, and the next 0.1 makes it due.
  script->StepScript(0.4f);
  EXPECT_EQ(script->iGuideDataIndex, 0);
  script->StepScript(0.1f);
  EXPECT_EQ(Hint(), "First");
  // A step of 0 moves no time but still takes the next due row, which shows that the limit is one
  // row per call.
  script->StepScript(0.0f);
  EXPECT_EQ(Hint(), "Second");  // same time: the next frame
  script->StepScript(0.5f);     // kind 0: skipped
  script->StepScript(0.0f);     // kind 8: skipped
  EXPECT_EQ(Hint(), "Second");
  // A skipped row uses up its turn and moves the index on; if it did not, the script would stay
  // stuck on it and "Third" would never show.
  EXPECT_EQ(script->iGuideDataIndex, 4);
  script->StepScript(0.0f);
  EXPECT_EQ(Hint(), "Third");
  // The index stops at 5, the number of rows, and further calls must not read past it.
  script->StepScript(10.0f);  // nothing left
  EXPECT_EQ(script->iGuideDataIndex, 5);
}

TEST_F(TutorialTest, TextRowsFollowTheLanguage) {
  struct Case {
    int language;
    const char* shown;
  } cases[] = {{40, "点击"}, {10, "Tap"}, {30, "Tap"}};
  // Language 40 shows the Chinese text; 10 and 30 both show the English one.
  for (const Case& c : cases) {
    engine::Localization::SetCurrentLanguage(c.language);
    script->guideDatas = {Row(0.0f, 1, "点击", "Tap")};
    // The index still points past the previous row, so it has to go back to 0. The script's clock
    // may run on, because a row at time 0 is due at any moment.
    script->iGuideDataIndex = 0;
    script->StepScript(0.0f);
    EXPECT_EQ(Hint(), c.shown) << c.language;
  }
}

// A hint that names a gesture names it for the device the player pressed
// last: a finger (the row's own words), the keys, the mouse or a gamepad, in
// both languages.
TEST_F(TutorialTest, GestureHintsNameTheInputThePlayerLastUsed) {
  struct Case {
    const char* device;
    engine::InputEvent press, release;
    int language;
    const char* shown;
  } cases[] = {
      {"finger", engine::InputEvent::TouchDown(0, {100, 100}), engine::InputEvent::TouchUp(0, {100, 100}), 10,
       "When the prompt appears, tap the screen."},
      {"keys", engine::InputEvent::KeyDown(engine::KeyCode::Return), engine::InputEvent::KeyUp(engine::KeyCode::Return),
       10, "When the prompt appears, press Space."},
      {"mouse", engine::InputEvent::MouseDown(0, {100, 100}), engine::InputEvent::MouseUp(0, {100, 100}), 10,
       "When the prompt appears, click."},
      {"gamepad", engine::InputEvent::PadDown(engine::GamepadButton::B),
       engine::InputEvent::PadUp(engine::GamepadButton::B), 10, "When the prompt appears, press A."},
      {"finger", engine::InputEvent::TouchDown(0, {100, 100}), engine::InputEvent::TouchUp(0, {100, 100}), 40,
       "提示出现时，轻点屏幕。"},
      {"keys", engine::InputEvent::KeyDown(engine::KeyCode::Return), engine::InputEvent::KeyUp(engine::KeyCode::Return),
       40, "提示出现时，按空格键。"},
      {"mouse", engine::InputEvent::MouseDown(0, {100, 100}), engine::InputEvent::MouseUp(0, {100, 100}), 40,
       "提示出现时，点击鼠标。"},
      {"gamepad", engine::InputEvent::PadDown(engine::GamepadButton::B),
       engine::InputEvent::PadUp(engine::GamepadButton::B), 40, "提示出现时，按 A 键。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} in language {}", c.device, c.language));
    engine::Localization::SetCurrentLanguage(c.language);
    // The press and its release reach the input system before the row is handled, as the wording
    // is chosen by the last device used. Only the device counts: Return still gives "press Space",
    // and gamepad B gives "press A".
    engine::Input::Inject(c.press);
    Frames(1);
    engine::Input::Inject(c.release);
    Frames(2);
    GuideData row = Row(0.0f, 1, "点击", "Tap");
    // The id picks the text: with 2 the hint is the sentence for the device, not the "点击" or "Tap"
    // stored in the row.
    row.id = 2;
    script->guideDatas = {row};
    script->iGuideDataIndex = 0;
    script->StepScript(0.0f);
    EXPECT_EQ(Hint(), c.shown);
    // A row that names no gesture has no text per device: its own text,
    // and no line about a missing one.
    engine::LogCapture quiet;
    row.id = 1;
    script->guideDatas = {row};
    script->iGuideDataIndex = 0;
    script->StepScript(0.0f);
    // The text comes from the localization entry named after the row's id, and it is the same for
    // all four devices.
    EXPECT_EQ(Hint(), engine::Localization::Get("Guide/1"));
    for (const engine::LogEntry& line : quiet.Entries()) EXPECT_EQ(line.level, engine::LogLevel::Info) << line.text;
  }
  engine::Localization::SetCurrentLanguage(10);
}

TEST_F(TutorialTest, EndRowRecordsTheTutorialAndReturnsToTheTitle) {
  // Registered before the script runs, because the end row changes to this scene by name.
  engine::SceneManager::Register("GameLogoScene", [] { GameObject::Create("TitleMarker"); });
  script->guideDatas = {Row(0.2f, 4), Row(0.3f, 7)};
  // 0.25 s reaches the gesture row at 0.2 but not the end row at 0.3; the next 0.1 brings the
  // total to 0.35 and ends the tutorial.
  script->StepScript(0.25f);
  EXPECT_TRUE(gesture->isShow);
  script->StepScript(0.1f);
  // The mark is already stored when the end row has been handled, before the title scene appears.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("GuidePlay", 0), 1);
  ASSERT_TRUE(StepUntil([] { return GameObject::Find("TitleMarker") != nullptr; }, 5, "title scene"));
}

}  // namespace
