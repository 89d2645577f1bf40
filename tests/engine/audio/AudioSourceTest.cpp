/*
 * Checks AudioSource as a component on a GameObject, from playback controls to copying,
 * destruction and loading from a document. Tests build a source with MakeSource, move the audio
 * clock with Tick and then read the time, the one-shot count or the captured log. AudioSystem is
 * static state shared by all of them, so the fixture resets it around each test. The later tests
 * swap the output device to show that the device is what moves the clock, and run the frame loop
 * to show which time it is fed.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "AudioTestFiles.h"
#include "EngineFixture.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"

using namespace engine;

namespace {

// A constant signal, not a sine: these tests depend on its length and never look at a sample. At
// the default rate one millisecond is one frame.
std::shared_ptr<AudioClip> Tone(float seconds, int rate = 1000) {
  return AudioClip::Create("tone", 1, rate, std::vector<float>(static_cast<size_t>(seconds * rate), 0.25f));
}

class AudioSourceTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    AudioSystem::Reset();
  }
  void TearDown() override {
    EngineTest::TearDown();
    // Clears what the test left in the static system, including a device it installed, before the
    // next test starts.
    AudioSystem::Reset();
  }

  // The returned pointer is borrowed: the component belongs to its GameObject, so callers do not
  // delete it.
  AudioSource* MakeSource(std::shared_ptr<AudioClip> clip, bool playOnAwake = false) {
    GameObject* go = GameObject::Create("Speaker");
    // The source enables at once, before it has a clip: playOnAwake has nothing to start yet.
    AudioSource* source = go->AddComponent<AudioSource>();
    source->playOnAwake = playOnAwake;
    source->SetClip(std::move(clip));
    return source;
  }

  // Passes the seconds to the audio system directly, without running a game frame, so results do
  // not depend on how fast the test runs.
  static void Tick(double seconds, int times = 1) {
    for (int i = 0; i < times; ++i) AudioSystem::Tick(seconds);
  }
};

TEST_F(AudioSourceTest, TimeOfAPlayingSourceFollowsTheAudioClock) {
  AudioSource* source = MakeSource(Tone(2.0f));
  source->Play();
  Tick(0.25, 3);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.75f);
  EXPECT_EQ(source->timeSamples(), 750);
}

TEST_F(AudioSourceTest, PauseUnPauseAndStopKeepOrResetTheSongClock) {
  AudioSource* source = MakeSource(Tone(2.0f));
  source->Play();
  Tick(0.5);
  source->Pause();
  // This half second must not count: the later reading is 0.5 + 0.25 = 0.75, not 1.25.
  Tick(0.5);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.5f);
  source->UnPause();
  Tick(0.25);
  EXPECT_FLOAT_EQ(source->time(), 0.75f);
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.0f);
}

TEST_F(AudioSourceTest, AtTheEndOfItsClipASourceStopsAndReadsTimeZero) {
  AudioSource* source = MakeSource(Tone(1.0f));
  source->Play();
  // Two ticks land exactly on the end of the one-second clip, which already counts as finished;
  // the time then reads 0, not 1.
  Tick(0.5, 2);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.0f);
}

TEST_F(AudioSourceTest, ALoopingSourceKeepsPlayingAcrossTheEnd) {
  AudioSource* source = MakeSource(Tone(1.0f));
  source->SetLoop(true);
  source->Play();
  // 1.5 s on a one-second clip wraps once and leaves 0.5.
  Tick(0.5, 3);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.5f);
}

// The first effect runs from 0 to 0.5 s and the second from 0.25 to 0.75 s, so the count goes 2,
// 1, 0. The source's own clip was never started, so isPlaying stays false and its time stays 0
// throughout.
TEST_F(AudioSourceTest, OneShotsOverlapWithoutTouchingTheClipClock) {
  AudioSource* source = MakeSource(Tone(2.0f));
  auto effect = Tone(0.5f);
  source->PlayOneShot(effect, 1.0f);
  Tick(0.25);
  source->PlayOneShot(effect, 0.5f);
  EXPECT_EQ(source->oneShotCount(), 2);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.0f);
  Tick(0.25);  // the first has ended
  EXPECT_EQ(source->oneShotCount(), 1);
  Tick(0.25);
  EXPECT_EQ(source->oneShotCount(), 0);
}

TEST_F(AudioSourceTest, PauseHoldsOneShotsAndStopSilencesThem) {
  AudioSource* source = MakeSource(Tone(2.0f));
  source->PlayOneShot(Tone(0.5f));
  // Pause acts on one-shots even though the main clip is not playing. The tick that follows is
  // twice the effect's length and would end it if it were still running.
  source->Pause();
  Tick(1.0);
  EXPECT_EQ(source->oneShotCount(), 1);
  source->UnPause();
  // Half of the effect has now been played, so it is still there for Stop to remove.
  Tick(0.25);
  EXPECT_EQ(source->oneShotCount(), 1);
  source->Stop();
  EXPECT_EQ(source->oneShotCount(), 0);
}

TEST_F(AudioSourceTest, ADisabledSourceCannotPlayAndSaysSo) {
  AudioSource* source = MakeSource(Tone(1.0f));
  source->SetEnabled(false);
  source->Play();
  source->PlayOneShot(Tone(0.5f));
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->oneShotCount(), 0);
  // The quoted name is the one MakeSource gives its object, so changing it there breaks these two
  // checks. Each refused call logs exactly one line.
  EXPECT_EQ(log.Count("AudioSource.Play: cannot play a disabled audio source (\"Speaker\")"), 1u);
  EXPECT_EQ(log.Count("AudioSource.PlayOneShot: cannot play a disabled audio source (\"Speaker\")"), 1u);
}

TEST_F(AudioSourceTest, DeactivatingItsObjectStopsASource) {
  AudioSource* source = MakeSource(Tone(2.0f));
  source->Play();
  source->PlayOneShot(Tone(0.5f));
  Tick(0.5);
  // Deactivation acts like Stop, not Pause: the position goes from 0.5 back to 0.
  source->gameObject()->SetActive(false);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.0f);
  EXPECT_EQ(source->oneShotCount(), 0);
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsTheClipEachTimeTheSourceIsEnabled) {
  AudioSource* source = MakeSource(Tone(2.0f), /*playOnAwake=*/true);
  EXPECT_FALSE(source->isPlaying());  // it had no clip when it was first enabled
  source->SetEnabled(false);
  // This time the clip is already set when the source is enabled, so playOnAwake has something to
  // start.
  source->SetEnabled(true);
  EXPECT_TRUE(source->isPlaying());
}

TEST_F(AudioSourceTest, GivingASourceAnotherClipStopsIt) {
  AudioSource* source = MakeSource(Tone(2.0f));
  source->Play();
  Tick(0.5);
  // The new clip is longer than the old one, so 0.5 would be a valid position in it; reading 0
  // shows a real rewind and not a clamp.
  source->SetClip(Tone(3.0f));
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.0f);
}

TEST_F(AudioSourceTest, SeekingOutsideTheClipIsClampedWithAWarning) {
  AudioSource* source = MakeSource(Tone(2.0f));
  source->SetTime(1.5f);
  EXPECT_FLOAT_EQ(source->time(), 1.5f);
  EXPECT_TRUE(log.Lines().empty());
  source->SetTime(-1.0f);
  EXPECT_FLOAT_EQ(source->time(), 0.0f);
  source->SetTime(9.0f);
  // A seek past the end rests on the clip's length, 2.0, and does not wrap or rewind. Each of the
  // two clamped seeks adds one log line, while the valid one added none.
  EXPECT_FLOAT_EQ(source->time(), 2.0f);
  EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(AudioSourceTest, VolumeIsClampedToTheAudibleRange) {
  AudioSource* source = MakeSource(Tone(1.0f));
  source->SetVolume(3.0f);
  EXPECT_EQ(source->volume(), 1.0f);
  source->SetVolume(-0.5f);
  EXPECT_EQ(source->volume(), 0.0f);
  source->SetVolume(0.25f);
  EXPECT_EQ(source->volume(), 0.25f);
}

TEST_F(AudioSourceTest, PlayWithoutAClipWarnsAndStaysSilent) {
  AudioSource* source = MakeSource(nullptr);
  source->Play();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(log.Contains("has no clip to play"));
}

TEST_F(AudioSourceTest, ACopiedSourceKeepsItsSettingsAndStartsSilent) {
  AudioSource* source = MakeSource(Tone(2.0f));
  source->SetLoop(true);
  source->SetVolume(0.5f);
  source->Play();
  Tick(0.5);
  GameObject* copy = Instantiate(source->gameObject());
  AudioSource* copied = copy->GetComponent<AudioSource>();
  ASSERT_NE(copied, nullptr);
  // Both sources refer to the same clip object. The settings carry over, but the playing state and
  // position do not, and copying leaves the original at its 0.5 s.
  EXPECT_EQ(copied->clip(), source->clip());
  EXPECT_TRUE(copied->loop());
  EXPECT_EQ(copied->volume(), 0.5f);
  EXPECT_FALSE(copied->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.5f);
}

TEST_F(AudioSourceTest, DestroyingAPlayingSourceTakesItOutOfTheMixer) {
  AudioSource* source = MakeSource(Tone(2.0f));
  source->Play();
  // Only the difference is checked, so other channels in the mixer would not matter. A frame is
  // run after Destroy before the count is read again.
  const size_t before = AudioSystem::mixer().channelCount();
  Object::Destroy(source->gameObject());
  Frames(1);
  EXPECT_EQ(AudioSystem::mixer().channelCount(), before - 1);
}

TEST_F(AudioSourceTest, DocumentsSetTheClipByResourcePath) {
  audiotest::TempDir dir;
  std::filesystem::create_directories(dir / "Sfx");
  ASSERT_TRUE(audiotest::WriteSound(dir / "Sfx/Click.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 8000,
                                    audiotest::StereoSine(8000, 800)));
  // The resource roots are global, so they are saved here and put back at the end of the test.
  const auto roots = Resources::roots();
  Resources::AddRoot(dir.path());
  // The type has to be registered before Find can return it.
  AudioSource::RegisterType();
  const auto* type = ComponentRegistry::Find("AudioSource");
  ASSERT_NE(type, nullptr);

  AudioSource* source = MakeSource(nullptr);
  LoadContext ctx;
  ctx.documentName = "Speaker.prefab";
  EXPECT_TRUE(ComponentRegistry::ReadFields(
      *type, *source, nlohmann::json::parse(R"({"clip": "Sfx/Click", "loop": true, "volume": 0.5})"), ctx));
  ASSERT_TRUE(source->clip());
  // Counts frames, not single values: the stereo file holds 800 frames, or 1600 floats. The
  // document names it without the .wav extension.
  EXPECT_EQ(source->clip()->samples(), 800);
  EXPECT_TRUE(source->loop());

  // A clip that cannot be loaded makes ReadFields return false, and the log line names the
  // document from the context so the bad field can be traced.
  EXPECT_FALSE(ComponentRegistry::ReadFields(*type, *source, nlohmann::json::parse(R"({"clip": "Sfx/None"})"), ctx));
  EXPECT_TRUE(log.Contains("Speaker.prefab: field \"clip\": no usable audio clip \"Sfx/None\""));
  Resources::SetRoots(roots);
  // Drops the clip cached from the temporary folder, so a later lookup cannot find it under the
  // same path.
  Resources::ClearCache();
}

// ---------------------------------------------------------------- devices

class CountingDevice : public AudioDevice {
public:
  explicit CountingDevice(bool opens, double* ticked) : opens_(opens), ticked_(ticked) {}
  std::string_view name() const override { return "counting"; }
  bool Open(AudioMixer&) override {
    if (!opens_) Log::Error("counting device: no output");
    return opens_;
  }
  void Close() override {}
  // Adds up the seconds but never touches the mixer, so no voice moves while this device is
  // installed.
  void Tick(double dt) override { *ticked_ += dt; }

private:
  bool opens_;
  // Points to a variable of the test body, which must still exist whenever the device is ticked.
  double* ticked_;
};

TEST_F(AudioSourceTest, AnInstalledDeviceDrivesTheClockInsteadOfTheNullDevice) {
  double ticked = 0;
  AudioSystem::SetDevice(std::make_unique<CountingDevice>(true, &ticked));
  AudioSource* source = MakeSource(Tone(2.0f));
  source->Play();
  Tick(0.25, 2);
  EXPECT_EQ(AudioSystem::device().name(), "counting");
  EXPECT_DOUBLE_EQ(ticked, 0.5);
  EXPECT_FLOAT_EQ(source->time(), 0.0f);  // this device renders nothing
}

TEST_F(AudioSourceTest, ADeviceThatCannotStartLeavesTheNullDeviceInPlace) {
  double ticked = 0;
  AudioSystem::SetDevice(std::make_unique<CountingDevice>(false, &ticked));
  EXPECT_EQ(AudioSystem::device().name(), "null");
  EXPECT_TRUE(log.Contains("the counting audio device did not start"));
  AudioSource* source = MakeSource(Tone(2.0f));
  source->Play();
  Tick(0.5);
  // The clock moves by the full tick, which shows that the null device is really driving the mixer
  // after the failed Open.
  EXPECT_FLOAT_EQ(source->time(), 0.5f);
}

}  // namespace

namespace {

TEST_F(AudioSourceTest, TheFrameLoopMovesTheSongClockOnUnscaledTimeEvenWhenGameTimeIsFrozen) {
  AudioSource* source = MakeSource(Tone(2.0f));
  source->Play();
  Time::timeScale = 0.0f;
  // Thirty frames of 1/60 s are 0.5 s of unscaled time. With a time scale of 0 game time stays at
  // 0, so the song could not have advanced from it.
  Frames(30, 1.0 / 60.0);
  EXPECT_NEAR(source->time(), 0.5f, 1e-4);
  EXPECT_EQ(Time::time, 0.0f);
}

}  // namespace
