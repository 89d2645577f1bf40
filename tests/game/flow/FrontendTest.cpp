/*
 * Drives the progress display, sound manager, tips, scene transition and mask overlay as live
 * components in an engine world, stepping frames to check their timing. The fixtures build on each
 * other: FlowTest supplies a private resource folder, FrontendTest adds registered types and a
 * fresh Global, and the narrower ones add a camera, a canvas and prefab templates. A test sets an
 * object's public fields, triggers it, and looks the outcome up by hierarchy path; an object
 * hidden by deactivation counts as not found there. Removed objects go away on a later frame, so
 * tests step at least one before looking again. Waits are counted in frames of 1/60 s, so 30
 * frames are half a second.
 */
#include <gtest/gtest.h>

#include "engine/l10n/Localization.h"

#include <cmath>
#include <filesystem>

#include "FlowFixture.h"
#include "engine/assets/Prefab.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"
#include "frontcommon/AudioManager.h"
#include "frontcommon/ButtonSoundEff.h"
#include "frontcommon/Mask.h"
#include "frontcommon/Progress.h"
#include "frontcommon/Tip.h"
#include "frontcommon/TransitionManager.h"
#include "frontcommon/TransitionScene.h"
#include "state/Global.h"

using engine::GameObject;
using engine::Vector3;

namespace {

// The static flag outlives a single test, so the registrations run once per process although SetUp
// calls this before each test.
void RegisterFrontendTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  AudioManager::RegisterType();
  engine::ComponentRegistry::Register<ButtonSoundEff>("ButtonSoundEff").Field("songEff", &ButtonSoundEff::songEff);
  engine::ComponentRegistry::Register<Progress>("Progress");
}

class FrontendTest : public FlowTest {
protected:
  // Global is reset last, after the engine and the resource roots are in place, so a test starts
  // from default state even if an earlier one in the process changed it.
  void SetUp() override {
    FlowTest::SetUp();
    RegisterFrontendTypes();
    Global::ResetForTests();
  }
  // The reset follows the base teardown, so whatever that teardown still changes in Global is
  // wiped too.
  void TearDown() override {
    FlowTest::TearDown();
    Global::ResetForTests();
  }

  // Builds the two sources apart: effects on the manager's own object, music on a child. Neither
  // plays on awake, so a sound in a test comes from the manager. The manager is added after the
  // sources exist; only the music source is handed over, and SoundEffect, which the tests read, is
  // left for the manager to fill.
  AudioManager* MakeAudioManager() {
    GameObject* go = GameObject::Create("AudioManager");
    auto* effects = go->AddComponent<engine::AudioSource>();
    effects->playOnAwake = false;
    GameObject* musicObj = GameObject::Create("Music");
    musicObj->transform()->SetParent(go->transform());
    auto* music = musicObj->AddComponent<engine::AudioSource>();
    music->playOnAwake = false;
    auto* am = go->AddComponent<AudioManager>();
    am->MainCancasAu = engine::ObjectRef<engine::AudioSource>(music);
    return am;
  }
};

// ---- Progress ----

TEST_F(FrontendTest, ProgressShowsTheTruncatedPerCent) {
  // Progress is never handed the label: it has to reach the Text on its child by itself, so the
  // child is attached before the component is added.
  GameObject* go = GameObject::Create("Progress");
  GameObject* label = GameObject::Create("Num");
  label->transform()->SetParent(go->transform());
  auto* text = label->AddComponent<engine::Text>();
  auto* progress = go->AddComponent<Progress>();
  // The fraction is cut, not rounded: 0.999 gives 99.9 and shows 99%. As a float, 0.63 is slightly
  // less than 0.63, so multiplying in double and truncating would give 62, while the float product
  // rounds to 63. NAN needs its own handling, because converting it to an integer is undefined in
  // C++; it has to show 0%.
  struct Case {
    float fraction;
    int percent;
    const char* shown;
  } cases[] = {{0.999f, 99, "99%"}, {0.63f, 63, "63%"}, {0.0f, 0, "0%"}, {1.0f, 100, "100%"}, {NAN, 0, "0%"}};
  for (const Case& c : cases) {
    progress->UpdateProgress(c.fraction);
    EXPECT_EQ(progress->progressNum, c.percent) << c.fraction;
    EXPECT_EQ(text->text, c.shown);
  }
  EXPECT_EQ(Progress::instance, progress);
}

// ---- AudioManager ----

TEST_F(FrontendTest, EffectIsLoadedOnceAndThenPlayedFromTheCache) {
  engine::Resources::SetRoots({resourceDir});  // only the clips this test writes
  flowtest::WriteWav(resourceDir / "SongEff" / "Menu.wav");
  AudioManager* am = MakeAudioManager();
  am->PlaySongEff(SongEff::Menu, 1.0f);
  EXPECT_EQ(am->dctSongEffs.count("Menu"), 1u);
  EXPECT_EQ(am->SoundEffect->oneShotCount(), 1);
  // With the file deleted and the resource cache emptied, the second play can only succeed from
  // the clip kept in dctSongEffs.
  std::filesystem::remove(resourceDir / "SongEff" / "Menu.wav");
  engine::Resources::ClearCache();
  am->PlaySongEff(SongEff::Menu, 1.0f);
  EXPECT_EQ(am->SoundEffect->oneShotCount(), 2);  // overlaps the first
  EXPECT_EQ(am->dctSongEffs.size(), 1u);
}

// A miss must not be remembered. dctSongEffs stays empty after the failed lookup, and the resource
// cache is deliberately not cleared before the second call, so the newly written file is found
// only if neither layer stored the failure.
TEST_F(FrontendTest, MissingEffectLogsItsNamePlaysNothingAndIsLookedUpAgain) {
  engine::Resources::SetRoots({resourceDir});
  AudioManager* am = MakeAudioManager();
  am->PlaySongEff(SongEff::Roll, 1.0f);
  EXPECT_TRUE(log.Contains("Not Have SongEff :Roll"));
  EXPECT_EQ(am->SoundEffect->oneShotCount(), 0);
  EXPECT_TRUE(am->dctSongEffs.empty());
  flowtest::WriteWav(resourceDir / "SongEff" / "Roll.wav");
  am->PlaySongEff(SongEff::Roll, 1.0f);
  EXPECT_EQ(am->SoundEffect->oneShotCount(), 1);
}

// The "Empty" scene builds nothing, so an AudioManager found after the load must have survived it
// rather than been created again. The single frame before the first checks lets the second
// object's removal take effect.
TEST_F(FrontendTest, SecondAudioManagerRemovesItselfAndTheFirstSurvivesSceneLoads) {
  engine::SceneManager::Register("Empty", [] {});
  AudioManager* first = MakeAudioManager();
  GameObject* secondObj = GameObject::Create("AudioManager2");
  secondObj->AddComponent<engine::AudioSource>()->playOnAwake = false;
  secondObj->AddComponent<AudioManager>();
  Frames(1);
  EXPECT_EQ(AudioManager::instance, first);
  EXPECT_EQ(GameObject::Find("AudioManager2"), nullptr);
  engine::SceneManager::LoadScene("Empty");
  Frames(2);
  EXPECT_EQ(AudioManager::instance, first);
  EXPECT_NE(GameObject::Find("AudioManager"), nullptr);
}

// The clip lasts 2 s and 30 frames cover about 0.5 s, so the position is well past 0.3 s without
// having looped. A list of one clip leaves no doubt which one is drawn.
TEST_F(FrontendTest, MenuMusicStartsOnStartLoopsAndRestartsFromTheBeginning) {
  flowtest::WriteWav(resourceDir / "MenuMusic" / "Loop.wav", 2.0f);
  AudioManager* am = MakeAudioManager();
  am->audioBGMMusic = {engine::Resources::LoadAudioClip("MenuMusic/Loop")};
  ASSERT_TRUE(am->audioBGMMusic[0]);
  Frames(30);  // Start plays it
  ASSERT_TRUE(am->MainCancasAu->isPlaying());
  EXPECT_TRUE(am->MainCancasAu->loop());
  EXPECT_GT(am->MainCancasAu->time(), 0.3f);
  // No frame is stepped between the restart and the check, so the position must already be back at
  // the start when the call returns.
  am->PlayMainCancasAu();
  EXPECT_LT(am->MainCancasAu->time(), 0.01f);
  EXPECT_TRUE(am->MainCancasAu->isPlaying());
  am->StopMainCancasAu();
  EXPECT_FALSE(am->MainCancasAu->isPlaying());
  am->audioBGMMusic.clear();
  am->PlayMainCancasAu();  // nothing to draw from: nothing happens
  EXPECT_FALSE(am->MainCancasAu->isPlaying());
}

// The test attaches no click listener: ButtonSoundEff has to hook itself to the Button on the same
// object. Switching the object off and on then runs its enable step, which must undo interactable
// = false.
TEST_F(FrontendTest, ButtonWithSoundEffectPlaysItsEffectOnClickAndIsInteractableAgainWhenShown) {
  flowtest::WriteWav(resourceDir / "SongEff" / "BackButton.wav");
  AudioManager* am = MakeAudioManager();
  GameObject* buttonObj = GameObject::Create("Back");
  buttonObj->AddComponent<engine::RectTransform>();
  auto* button = buttonObj->AddComponent<engine::Button>();
  auto* eff = buttonObj->AddComponent<ButtonSoundEff>();
  eff->songEff = SongEff::BackButton;
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(am->SoundEffect->oneShotCount(), 1);
  button->interactable = false;
  buttonObj->SetActive(false);
  buttonObj->SetActive(true);
  EXPECT_TRUE(button->interactable);
}

// ---- Tip ----

class TipTest : public FrontendTest {
protected:
  void SetUp() override {
    FrontendTest::SetUp();
    MakeCameraAndCanvas();
  }
  // The path finds a panel only while it is active under the canvas and still carries the
  // "(Clone)" name of an instantiated prefab.
  static GameObject* Panel() { return GameObject::Find("Canvas/TipsPanel(Clone)"); }
  // Dereferences both lookups unchecked, so call it only after Panel() is known to be non-null.
  static std::string PanelText() {
    return GameObject::Find("Canvas/TipsPanel(Clone)/TipsText")->GetComponent<engine::Text>()->text;
  }
};

// Code 99 expects the same text as code 10, which shows the fallback for a language without texts
// of its own. Content is set each time to prove that a kind other than None wins over it.
TEST_F(TipTest, TipOfAKindShowsItsLocalizedTextInTheCurrentLanguageWhateverTheContent) {
  struct Case {
    int language;
    const char* expected;
  } cases[] = {
      {10, "Stamina refilled, keep playing"}, {40, "体力补充成功，请继续游戏"}, {99, "Stamina refilled, keep playing"}};
  for (const Case& c : cases) {
    engine::Localization::SetCurrentLanguage(c.language);
    Tip tip;
    tip.tipsName = TipsType::GetPhysical;
    tip.Content = "ignored";
    tip.Show();
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(PanelText(), c.expected);
    tip.Close();
    // Closing only schedules the removal. Without this frame the next round's lookup could hit the
    // old panel and read the previous language's text.
    Frames(1);
  }
}

TEST_F(TipTest, KindWithoutLocalizedResourceFallsBackToTheDefaultText) {
  engine::Resources::SetRoots({resourceDir});  // no built-in texts, and no template either
  // The roots are swapped before the Tip is constructed. Tests here never assign a template, so a
  // Tip gets its own from the resources, and with the built-in folders gone it has none.
  // ResolvedText then falls back to the default held in TipsInfo, and Show logs and makes no
  // panel.
  Tip bare;
  EXPECT_FALSE(bare.PanelTemplate);
  bare.tipsName = TipsType::UnlockMusic;
  EXPECT_EQ(bare.ResolvedText(), "歌曲解锁成功，请到库沃星球查看");
  EXPECT_TRUE(log.Contains("no language has the text \"Tips/UnlockMusic\""));
  bare.Show();
  EXPECT_TRUE(log.Contains("no panel template"));
  EXPECT_EQ(Panel(), nullptr);
}

// Expects the pressed button's own callback first and OnClose after it, and nothing from the other
// button.
TEST_F(TipTest, TwoButtonTipRunsTheCallbackOfTheButtonPressedAndThenCloses) {
  struct Case {
    const char* button;
    std::vector<std::string> expected;
  } cases[] = {{"Canvas/TipsPanel(Clone)/TwoButton/OKButton", {"ok", "close"}},
               {"Canvas/TipsPanel(Clone)/TwoButton/CancleButton", {"cancel", "close"}}};
  for (const Case& c : cases) {
    // Declared outside the Tip's scope because the callbacks capture it by reference and run after
    // the Tip is destroyed. The panel therefore needs its own hold on the callbacks.
    std::vector<std::string> calls;
    {
      Tip tip;
      tip.Content = "网络连接超时";
      tip.Mode = 2;
      tip.OnOKClick = [&] { calls.push_back("ok"); };
      tip.OnCancleClick = [&] { calls.push_back("cancel"); };
      tip.OnClose = [&] { calls.push_back("close"); };
      tip.Show();
    }  // the panel works after the Tip is gone
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(PanelText(), "网络连接超时");
    EXPECT_FALSE(GameObject::Find("Canvas/TipsPanel(Clone)/OneButton"));
    EXPECT_TRUE(GameObject::Find("Canvas/TipsPanel(Clone)/TwoButton"));
    ASSERT_TRUE(engine::UI::Click(c.button));
    EXPECT_EQ(calls, c.expected);
    Frames(1);
    EXPECT_EQ(Panel(), nullptr);
  }
}

TEST_F(TipTest, OneButtonTipWithoutCallbacksStillClosesAndOnCloseRunsOnceThePanelIsDestroyed) {
  bool panelGoingAway = false;
  int closes = 0;
  Tip tip;
  tip.tipsName = TipsType::AdRevive;
  tip.OnClose = [&] {
    ++closes;
    // Sampled inside OnClose: the instance reference is still set, but its destruction has already
    // been requested. One frame later the same reference reads as empty.
    panelGoingAway = tip._instance && tip._instance->destroyPending();
  };
  tip.Show();
  EXPECT_FALSE(GameObject::Find("Canvas/TipsPanel(Clone)/TwoButton"));
  ASSERT_TRUE(engine::UI::Click("Canvas/TipsPanel(Clone)/OneButton/OKButton"));
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(panelGoingAway);
  Frames(1);
  EXPECT_FALSE(tip._instance);
}

// Show does not close the earlier panel. Both stay under the canvas, hence two children, while
// _instance moves on to the newer one.
TEST_F(TipTest, ShowingTwiceMakesASecondPanelAndKeepsTheNewest) {
  Tip tip;
  tip.Content = "a";
  tip.Show();
  GameObject* first = tip._instance.get();
  tip.Show();
  EXPECT_NE(tip._instance.get(), first);
  EXPECT_EQ(engine::GameObject::Find("Canvas")->transform()->childCount(), 2);
}

// Uses FrontendTest rather than TipTest because the latter's SetUp would create the canvas that
// has to be absent here.
TEST_F(FrontendTest, TipWithoutACanvasInTheSceneIsNotShown) {
  Tip tip;
  tip.Content = "x";
  tip.Show();
  EXPECT_TRUE(log.Contains("no root object named like \"Canvas\""));
  EXPECT_FALSE(tip._instance);
}

// A plain TEST, since the table needs no engine. at() fails on a missing kind, whereas operator[]
// would insert an empty entry into the shared table and hide the gap.
TEST(TipsInfoTest, HoldsTheChineseDefaultOfEveryKind) {
  auto& d = TipsInfo::Instance().dicInfos;
  EXPECT_EQ(d.at(TipsType::AdRevive), "复活成功，请点击屏幕继续游戏");
  EXPECT_EQ(d.at(TipsType::GetPhysical), "体力补充成功，请继续游戏");
  EXPECT_EQ(d.at(TipsType::UnlockMusic), "歌曲解锁成功，请到库沃星球查看");
  EXPECT_EQ(d.at(TipsType::NotHavePermission), "获取权限失败，不能读取本地歌曲");
  EXPECT_EQ(d.count(TipsType::None), 0u);
}

// ---- TransitionManager ----

class TransitionTest : public FrontendTest {
protected:
  // The manager is created after "TransFrom" is loaded, so that load cannot discard it. "Arrived"
  // exists only in "TransTo" and serves as the sign that the scene change has happened.
  void SetUp() override {
    FrontendTest::SetUp();
    engine::SceneManager::Register("TransFrom", [] { MakeCameraAndCanvas(); });
    engine::SceneManager::Register("TransTo", [] {
      MakeCameraAndCanvas();
      GameObject::Create("Arrived");
    });
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("TransFrom"));
    GameObject* go = GameObject::Create("TransitionManager");
    tm = go->AddComponent<TransitionManager>();
    tm->transtionPre = engine::Prefab::Load("UI/TransitionCover");
    ASSERT_TRUE(tm->transtionPre);
  }
  TransitionManager* tm = nullptr;
};

// The cover grows from zero to (2, 2, 1) in 0.5 s, that is 4 per second in x and y and 2 in z.
// After 15 frames t is 0.25 and the scale is (1, 1, 0.5).
TEST_F(TransitionTest, OutgoingCoverGrowsLinearlyAndTheNextSceneActivatesOneFrameAfterFullSize) {
  flowtest::WriteWav(resourceDir / "SongEff" / "Whoosh.wav");
  AudioManager* am = MakeAudioManager();
  // Keeps the sound manager across the scene change that this test waits for.
  engine::Object::DontDestroyOnLoad(am->gameObject());
  tm->ShowOutScene(TransitionManager::MainCameraTransform(), "TransTo");
  EXPECT_EQ(am->SoundEffect->oneShotCount(), 1);
  EXPECT_FALSE(GameObject::Find("Canvas"));  // hidden for the transition
  GameObject* cover = GameObject::Find("Main Camera/TransitionCover(Clone)");
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->transform()->localScale, Vector3(0, 0, 0));
  float elapsed = 0.0f;
  int fullAt = -1;
  for (int frame = 1; frame <= 40 && !GameObject::Find("Arrived"); ++frame) {
    Frames(1);
    elapsed += engine::Time::unscaledDeltaTime;
    // Checked before the cover is touched: the cover hangs under the old scene's camera, so the
    // pointer must not be read once the new scene is active.
    if (GameObject::Find("Arrived")) {
      EXPECT_EQ(frame, fullAt + 1) << "activation one frame after full size";
      break;
    }
    const float t = std::min(elapsed, 0.5f);
    const Vector3 s = cover->transform()->localScale;
    EXPECT_NEAR(s.x, 4 * t, 1e-4);
    EXPECT_NEAR(s.y, 4 * t, 1e-4);
    EXPECT_NEAR(s.z, 2 * t, 1e-4);
    // Exact comparison is intended. The last step has to land on the final size without
    // overshooting, and only the first such frame is recorded.
    if (fullAt < 0 && s == Vector3(2, 2, 1)) fullAt = frame;
  }
  EXPECT_NE(GameObject::Find("Arrived"), nullptr);
  EXPECT_GE(fullAt, 30);  // 0.5 s of 1/60 s frames, give or take the rounding of their sum
  EXPECT_LE(fullAt, 31);
}

// Counts how often its object is switched on and off. The counters are static, so they can be read
// while the canvas is inactive and cannot be found, and they must be zeroed by the test that uses
// them.
struct CanvasWatch : engine::Behaviour {
  static inline int shows = 0;
  static inline int hides = 0;
  void OnEnable() override { ++shows; }
  void OnDisable() override { ++hides; }
};

TEST_F(TransitionTest, IncomingHalfShrinksTheCoverAndShowsTheCanvasAgain) {
  int& shows = CanvasWatch::shows;
  int& hides = CanvasWatch::hides;
  GameObject::Find("Canvas")->AddComponent<CanvasWatch>();
  // Zeroed after AddComponent, because adding the component to an active object already runs
  // OnEnable once.
  shows = 0;
  hides = 0;
  tm->ShowInScene(TransitionManager::MainCameraTransform());
  EXPECT_EQ(hides, 1);
  GameObject* cover = GameObject::Find("Main Camera/TransitionCover(Clone)");
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->transform()->localScale, Vector3(2, 2, 1));
  // 15 frames are 0.25 s, half of the shrink: x goes from 2 to 1 and z from 1 to 0.5.
  Frames(15);
  EXPECT_NEAR(cover->transform()->localScale.x, 2 - 4 * 0.25f, 1e-4);
  EXPECT_NEAR(cover->transform()->localScale.z, 1 - 2 * 0.25f, 1e-4);
  ASSERT_TRUE(StepUntil([&] { return shows == 1; }, 30, "canvas shown again"));
  Frames(1);
  EXPECT_FALSE(GameObject::Find("Main Camera/TransitionCover(Clone)"));
}

// The pointer tm is only compared, so the test shows that the static instance still names the
// first manager after both the duplicate and the scene change.
TEST_F(TransitionTest, SecondManagerRemovesItselfAndTheFirstSurvivesTheChange) {
  GameObject* other = GameObject::Create("TransitionManager2");
  other->AddComponent<TransitionManager>();
  Frames(1);
  EXPECT_EQ(TransitionManager::instance, tm);
  EXPECT_FALSE(GameObject::Find("TransitionManager2"));
  TransitionManager::GoToScene("TransTo");
  ASSERT_TRUE(StepUntil([] { return GameObject::Find("Arrived") != nullptr; }, 60, "next scene"));
  EXPECT_EQ(TransitionManager::instance, tm);
}

TEST_F(TransitionTest, SceneWithoutCanvasTransitionsWithoutHidingAnything) {
  // Deactivating the canvas is enough to make the scene count as having none, since the lookup
  // skips inactive objects.
  GameObject::Find("Canvas")->SetActive(false);
  tm->ShowOutScene(TransitionManager::MainCameraTransform(), "TransTo");
  ASSERT_TRUE(StepUntil([] { return GameObject::Find("Arrived") != nullptr; }, 60, "next scene"));
}

// The same scene is loaded twice with only Global::isGamePlaying changed. The flag must be set
// before the second load, because the scene's TransitionScene component decides from it whether to
// play the incoming half.
TEST_F(TransitionTest, TransitionSceneRunsTheIncomingHalfOnlyAfterTheTitleEntrance) {
  engine::SceneManager::Register("WithIncoming", [] {
    MakeCameraAndCanvas();
    GameObject::Create("Incoming")->AddComponent<TransitionScene>();
  });
  engine::SceneManager::LoadScene("WithIncoming");
  Frames(2);
  EXPECT_FALSE(GameObject::Find("Main Camera/TransitionCover(Clone)"));
  Global::isGamePlaying = true;
  engine::SceneManager::LoadScene("WithIncoming");
  Frames(2);
  EXPECT_TRUE(GameObject::Find("Main Camera/TransitionCover(Clone)"));
  EXPECT_FALSE(GameObject::Find("Canvas"));
  ASSERT_TRUE(StepUntil([] { return GameObject::Find("Canvas") != nullptr; }, 60, "canvas shown again"));
}

// ---- Mask ----

class MaskTest : public FrontendTest {
protected:
  // The tests change delays, colour and callbacks on the mask before calling Create; the template
  // is set here so that each of them has an overlay to instantiate.
  void SetUp() override {
    FrontendTest::SetUp();
    canvas = MakeCameraAndCanvas();
    mask = std::make_shared<Mask>();
    mask->OverlayTemplate = engine::Prefab::Load("UI/MaskOverlay");
    ASSERT_TRUE(mask->OverlayTemplate);
  }
  static GameObject* Overlay() { return GameObject::Find("Canvas/MaskOverlay(Clone)"); }
  GameObject* canvas = nullptr;
  std::shared_ptr<Mask> mask;
};

// Destroy comes at 0.2 s, ahead of both the 0.5 s creation delay and the 0.3 s timeout. The 120
// further frames (2 s) outlast the two added together, so a timer left running would show up.
TEST_F(MaskTest, MaskDestroyedDuringItsCreateDelayIsNeverShownAndNeverTimesOut) {
  int timeouts = 0;
  mask->CreateDelay = 0.5f;
  mask->Timeout = 0.3f;
  mask->OnTimeout = [&] { ++timeouts; };
  mask->Create();
  Frames(12);  // 0.2 s
  mask->Destroy();
  Frames(120);
  EXPECT_FALSE(Overlay());
  EXPECT_EQ(timeouts, 0);
}

TEST_F(MaskTest, OverlayIsTintedShowsItsSpinnerOnRequestAndTimesOutOnce) {
  int timeouts = 0;
  mask->Color = engine::Color(1, 0, 0, 0.5f);
  mask->SkeletonEnable = false;
  mask->Timeout = 0.5f;
  mask->OnTimeout = [&] { ++timeouts; };
  mask->Create();
  ASSERT_TRUE(Overlay());
  EXPECT_EQ(Overlay()->GetComponent<engine::Image>()->color, engine::Color(1, 0, 0, 0.5f));
  ASSERT_TRUE(mask->Skeleton);
  EXPECT_FALSE(mask->Skeleton->activeSelf());
  // 29 frames are about 0.48 s, just short of the 0.5 s timeout. The next 60 pass it and leave
  // room for a wrong second call.
  Frames(29);
  EXPECT_EQ(timeouts, 0);
  Frames(60);
  EXPECT_EQ(timeouts, 1);
}

// The 0.25 s delay is 15 frames, so the overlay is still there after 10 and gone after 20. Status
// changes at once, without waiting for the removal. The last 90 frames run well past the 1 s
// timeout, which Destroy must have cancelled.
TEST_F(MaskTest, DestroyStopsTheTimeOutAndRemovesTheOverlayAfterItsDelay) {
  int timeouts = 0;
  mask->Timeout = 1.0f;
  mask->OnTimeout = [&] { ++timeouts; };
  mask->DestroyDelay = 0.25f;
  mask->Create();
  Frames(6);
  mask->Destroy();
  EXPECT_EQ(mask->Status, MaskStatus::Destroy);
  Frames(10);
  EXPECT_TRUE(Overlay());
  Frames(10);
  EXPECT_FALSE(Overlay());
  Frames(90);
  EXPECT_EQ(timeouts, 0);
}

}  // namespace
