// The audio-offset calibration screen, the shipped template opened over the
// title as the settings open it: a player taps along to the click track with
// a known lateness and an unsteady hand, by touch or by key, and the screen
// proposes, nudges, saves or forgets; too few taps say so. Headless, the
// track's clock is the fixed-step game clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

#include "ComponentRegistration.h"
#include "EngineFixture.h"
#include "GameTestState.h"
#include "PlaySteps.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/KeyboardFocus.h"
#include "engine/ui/Text.h"
#include "frontcommon/AudioManager.h"
#include "frontend/CalibrationPanel.h"
#include "frontend/ShowLogo.h"
#include "services/AnalyticsSDKManager.h"
#include "state/GameSettings.h"
#include "state/Global.h"

using engine::GameObject;
using engine::Input;
using engine::InputEvent;
using engine::KeyCode;

namespace {

constexpr double kDt = 1.0 / 240.0;  // fine frames: a tap is seen at most 4 ms after it is made

// The output of a device that reports what is heard `offset` seconds late
// for the player's setting, and otherwise moves like the null device.
class OffsetDevice final : public engine::AudioDevice {
public:
  explicit OffsetDevice(double offset) : offset_(offset) {}
  std::string_view name() const override { return "offset"; }
  bool Open(engine::AudioMixer& mixer) override {
    mixer_ = &mixer;
    return true;
  }
  void Close() override { mixer_ = nullptr; }
  void Tick(double dt) override {
    if (mixer_) mixer_->Advance(dt);
  }
  double HeardFrames(const engine::MixerChannel& channel) const override {
    const auto& clip = channel.main.clip();
    const double rate = clip ? clip->frequency() : 0.0;
    return std::max(0.0, channel.main.positionFrames() - offset_ * rate);
  }
  double offsetSeconds() const override { return offset_; }

private:
  double offset_;
  engine::AudioMixer* mixer_ = nullptr;
};

class CalibrationPanelTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterGameComponents();
    ResetGameStateForTest("frontend", 14);
    ShowLogo::isNewGame = false;
  }
  void TearDown() override {
    engine::AudioSystem::Reset();
    AnalyticsSDKManager::ResetForTests();
    engine::PlayerPrefs::DeleteAll();
    ShowLogo::isNewGame = true;
    Global::ResetForTests();
    EngineTest::TearDown();
  }

  // The title with its music, and the calibration opened inside its canvas.
  CalibrationPanel* OpenOverTheTitle() {
    EXPECT_TRUE(engine::SceneManager::LoadSceneNow("GameLogoScene"));
    Play("wait-for Canvas/LogoButtons/ButtonStart 10\n");
    EXPECT_TRUE(MenuMusicPlaying()) << "the title plays its music";
    Play(std::string("open ") + CalibrationPanel::kTemplate + "\nwait-for PanelCalibration(Clone)/PageIntro\n");
    GameObject* panel = GameObject::Find("PanelCalibration(Clone)");
    return panel ? panel->GetComponent<CalibrationPanel>() : nullptr;
  }
  // The instance's name, as Instantiate gives it.
  static std::string Click(const std::string& path) { return "click PanelCalibration(Clone)/" + path + "\n"; }
  static bool MenuMusicPlaying() {
    return AudioManager::instance && AudioManager::instance->MainCancasAu &&
           AudioManager::instance->MainCancasAu->isPlaying();
  }
  void Play(const std::string& steps, int maxFrames = 60 * 30) { PlaySteps(steps, maxFrames); }
  static std::string Label(const char* name) {
    GameObject* go = GameObject::Find(name);
    auto* text = go ? go->GetComponent<engine::Text>() : nullptr;
    return text ? text->text : std::string("<no label ") + name + ">";
  }
  static void Press(KeyCode key) {
    Input::Inject(InputEvent::KeyDown(key));
    engine::World::Get().Step(kDt);
    Input::Inject(InputEvent::KeyUp(key));
    engine::World::Get().Step(kDt);
  }

  enum class Tapping { Touch, Space };
  // Taps every measured click `lateMs` late (on the track's clock, as the
  // player hears it), give or take up to ±`jitterMs`, skipping the click
  // numbered `skip`; `count` taps at most. A tap on the count-in comes too.
  void TapAlong(CalibrationPanel& panel, double lateMs, double jitterMs, Tapping how, int count = 99, int skip = -1) {
    ASSERT_EQ(panel.step(), CalibrationPanel::Step::Track);
    engine::ObjectRef<CalibrationPanel> alive(&panel);
    const std::vector<double> clicks = panel.clickTimes();
    uint32_t seed = 3;
    auto tapAt = [&](double when) {
      if (!StepUntil([&] { return !alive || alive->TrackClock() + kDt >= when; }, 30 * 240, "the tap's moment", kDt))
        return;
      if (how == Tapping::Touch) {
        Input::Inject(InputEvent::TouchDown(0, {150.0f, 650.0f}));
        engine::World::Get().Step(kDt);
        Input::Inject(InputEvent::TouchUp(0, {150.0f, 650.0f}));
      } else {
        Input::Inject(InputEvent::KeyDown(KeyCode::Space));
        engine::World::Get().Step(kDt);
        Input::Inject(InputEvent::KeyUp(KeyCode::Space));
      }
      engine::World::Get().Step(kDt);
    };
    tapAt(clicks.front() - 2 * (clicks[1] - clicks[0]));  // joining in on the count-in
    int tapped = 0;
    for (size_t i = 0; i < clicks.size() && tapped < count; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const double unit = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
      if (static_cast<int>(i) == skip) continue;
      tapAt(clicks[i] + (lateMs + unit * jitterMs) / 1000.0);
      ++tapped;
    }
  }
  // Lets the track run out.
  void TrackEnds(CalibrationPanel& panel) {
    StepUntil([&] { return panel.step() != CalibrationPanel::Step::Track; }, 240 * 30, "the end of the click track",
              kDt);
  }
};

TEST_F(CalibrationPanelTest, TapsSixtyMsLateAreProposedNudgedAndSavedWhileTheMenuMusicWaits) {
  GameSettings::SetAudioOffsetMs(-20);
  CalibrationPanel* panel = OpenOverTheTitle();
  ASSERT_NE(panel, nullptr);
  engine::ObjectRef<GameObject> open(panel->gameObject());
  auto* canvas = panel->GetComponent<engine::Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_TRUE(canvas->isRootCanvas()) << "the panel lies on a canvas of its own";
  EXPECT_GT(canvas->sortingOrder, 0);
  EXPECT_FALSE(MenuMusicPlaying()) << "the menu music waits while calibrating";
  EXPECT_EQ(Label("TextExplain"), "Tap along with the clicks");
  EXPECT_EQ(Label("TextCurrent"), "Offset in use: -20 ms");
  EXPECT_EQ(GameObject::Find("PanelCalibration(Clone)/PageIntro/TextMuted"), nullptr) << "the clicks can be heard";

  Play(Click("PageIntro/ButtonStart"));
  ASSERT_EQ(panel->step(), CalibrationPanel::Step::Track);
  EXPECT_EQ(panel->clickTimes().size(), 20u);
  EXPECT_NEAR(panel->clickTimes()[1] - panel->clickTimes()[0], 0.6, 1e-4) << "100 beats a minute";

  // The pulse: large just after a click, back to rest just before the next.
  const double click = panel->clickTimes()[2];
  StepUntil([&] { return panel->TrackClock() >= click + 0.01; }, 240 * 10, "just after a click", kDt);
  GameObject* ring = GameObject::Find("PulseRing");
  ASSERT_NE(ring, nullptr);
  const float kicked = ring->transform()->localScale.x;
  StepUntil([&] { return panel->TrackClock() >= click + 0.55; }, 240 * 10, "just before the next click", kDt);
  EXPECT_GT(kicked, ring->transform()->localScale.x + 0.1f) << "the pulse beats with the clicks";
  EXPECT_EQ(Label("TextCount"), "3 of 20");

  // Start again, and tap by touch 60 ms late ±15 ms, missing one click.
  panel->StartTrack();
  TapAlong(*panel, 60, 15, Tapping::Touch, 99, 7);
  TrackEnds(*panel);
  ASSERT_EQ(panel->step(), CalibrationPanel::Step::Proposal);
  ASSERT_TRUE(panel->estimate().has_value());
  EXPECT_EQ(panel->estimate()->tapsUsed, 19) << "the count-in tap and the missed click count for nothing";
  EXPECT_NEAR(panel->proposedMs(), 60, 5);
  EXPECT_LE(panel->estimate()->spreadMs, 16.0);
  const int proposed = panel->proposedMs();
  EXPECT_EQ(Label("TextProposal"), "Your taps land " + std::to_string(proposed) + " ms after the click");
  EXPECT_EQ(Label("TextValue"), "+" + std::to_string(proposed) + " ms");

  // Two clicks on + and one Left arrow: one ms more. The arrow moves no focus.
  Play(Click("PageProposal/ButtonPlus") + Click("PageProposal/ButtonPlus"));
  engine::Button* focusBefore = engine::KeyboardFocus::focused();
  Press(KeyCode::LeftArrow);
  EXPECT_EQ(engine::KeyboardFocus::focused(), focusBefore);
  EXPECT_EQ(panel->proposedMs(), proposed + 1);
  EXPECT_EQ(Label("TextValue"), "+" + std::to_string(proposed + 1) + " ms");
  EXPECT_EQ(GameSettings::AudioOffsetMs(), -20) << "nothing is stored before Save";

  Play(Click("PageProposal/ButtonSave"));
  Frames(1);
  EXPECT_EQ(GameSettings::AudioOffsetMs(), proposed + 1);
  EXPECT_FALSE(open) << "Save closes the panel";
  EXPECT_TRUE(MenuMusicPlaying()) << "the menu music plays on after the calibration";
}

TEST_F(CalibrationPanelTest, FromTheKeyboardSpaceTapsAndEscapeLeavesTheStoredOffsetAlone) {
  GameSettings::SetAudioOffsetMs(25);
  GameSettings::SetMusicVolume(0.0f);
  CalibrationPanel* panel = OpenOverTheTitle();
  ASSERT_NE(panel, nullptr);
  EXPECT_NE(GameObject::Find("PanelCalibration(Clone)/PageIntro/TextMuted"), nullptr)
      << "the player learns why the clicks are silent";
  engine::ObjectRef<GameObject> open(panel->gameObject());
  bool closedSaved = true;
  int closings = 0;
  panel->onClosed = [&](bool saved) {
    closedSaved = saved;
    ++closings;
  };
  Press(KeyCode::Return);  // Start has the focus
  ASSERT_EQ(panel->step(), CalibrationPanel::Step::Track);
  TapAlong(*panel, -30, 10, Tapping::Space);
  TrackEnds(*panel);
  ASSERT_EQ(panel->step(), CalibrationPanel::Step::Proposal);
  EXPECT_NEAR(panel->proposedMs(), -30, 5);
  EXPECT_EQ(Label("TextProposal"), "Your taps land " + std::to_string(-panel->proposedMs()) + " ms before the click");
  EXPECT_EQ(Label("TextValue"), std::to_string(panel->proposedMs()) + " ms");

  Press(KeyCode::Escape);
  Frames(1);
  EXPECT_FALSE(open) << "Escape is Cancel";
  EXPECT_EQ(closings, 1);
  EXPECT_FALSE(closedSaved);
  EXPECT_EQ(GameSettings::AudioOffsetMs(), 25);
  EXPECT_TRUE(MenuMusicPlaying());
}

TEST_F(CalibrationPanelTest, TooFewTapsSaySoAndRetryStartsTheTrackAgain) {
  CalibrationPanel* panel = OpenOverTheTitle();
  ASSERT_NE(panel, nullptr);
  engine::ObjectRef<GameObject> open(panel->gameObject());
  Play(Click("PageIntro/ButtonStart"));
  TapAlong(*panel, 40, 5, Tapping::Touch, 5);
  TrackEnds(*panel);
  ASSERT_EQ(panel->step(), CalibrationPanel::Step::TooFew);
  EXPECT_EQ(Label("TextTooFewTitle"), "Not enough taps to measure");
  EXPECT_EQ(Label("TextTooFew"), "Only 5 of your taps landed on a click; 8 are needed.");
  EXPECT_FALSE(engine::PlayerPrefs::HasKey(GameSettings::kAudioOffsetMs));
  Press(KeyCode::Return);  // Retry has the focus
  EXPECT_EQ(panel->step(), CalibrationPanel::Step::Track);
  // Hidden by whoever opened it, it gives the music back; shown again, it starts over.
  panel->gameObject()->SetActive(false);
  Frames(1);
  EXPECT_TRUE(MenuMusicPlaying());
  panel->gameObject()->SetActive(true);
  Frames(1);
  EXPECT_EQ(panel->step(), CalibrationPanel::Step::Intro);
  EXPECT_FALSE(MenuMusicPlaying());
  Play(Click("PageIntro/ButtonCancel"));
  Frames(1);
  EXPECT_FALSE(open);
  EXPECT_FALSE(engine::PlayerPrefs::HasKey(GameSettings::kAudioOffsetMs)) << "Cancel stores nothing";
}

// A device that holds the heard position back for an offset of 50 ms: the
// taps are read on that clock, so the offset in use is added back.
TEST_F(CalibrationPanelTest, TheOffsetAlreadyInUseIsCountedIntoTheProposal) {
  engine::AudioSystem::SetDevice(std::make_unique<OffsetDevice>(0.05));
  CalibrationPanel* panel = OpenOverTheTitle();
  ASSERT_NE(panel, nullptr);
  engine::ObjectRef<GameObject> open(panel->gameObject());
  Play(Click("PageIntro/ButtonStart"));
  // The player hears each click 80 ms after the output's own reckoning.
  TapAlong(*panel, 80, 10, Tapping::Touch);
  TrackEnds(*panel);
  ASSERT_EQ(panel->step(), CalibrationPanel::Step::Proposal);
  EXPECT_NEAR(panel->estimate()->offsetMs, 30, 5) << "measured from the 50 ms in use";
  EXPECT_NEAR(panel->proposedMs(), 80, 5);
}

}  // namespace
