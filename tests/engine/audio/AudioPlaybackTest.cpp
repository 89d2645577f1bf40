/*
 * Drives AudioPlayback by hand, with no device and no real time, and checks where the playhead
 * stands after each call. A table of steps covers the clock rules, with Advance standing in for
 * passing time. The mixing tests call MixInto instead, which fills samples and moves the playhead
 * in one go, so several of them check both the buffer and the position. The last tests put voices
 * into a MixerChannel and go through AudioMixer, holding its lock while they change or read the
 * voices of a channel shared with it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioPlayback.h"

using namespace engine;

namespace {

// One second at 1000 Hz: frame i holds i / 1000, so a value names its frame.
std::shared_ptr<const AudioClip> Ramp(int frames = 1000, int rate = 1000) {
  std::vector<float> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) v[static_cast<size_t>(i)] = static_cast<float>(i) / 1000.0f;
  return AudioClip::Create("ramp", 1, rate, std::move(v));
}

enum class Op { Play, Pause, UnPause, Stop, Seek, Advance, Loop };

struct Step {
  Op op;
  // Read according to the op: seconds for Seek and Advance, non-zero for on with Loop. The other
  // ops ignore it and the table gives them 0.
  double arg;
  double time;   // expected time after the step
  bool playing;  // expected isPlaying after the step
};

struct ClockCase {
  // Becomes part of the GoogleTest name, so it must be unique in the table and hold no spaces or
  // punctuation.
  const char* label;
  std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ClockCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.label; }

// The steps of a case run in order on one voice, so each starts from the state the previous one
// left. All times are multiples of 1/8 s, which binary floating point holds exactly, so no
// rounding builds up. In the looping case 0.75 + 0.5 = 1.25 wraps to 0.25 on the one-second clip,
// and 2.0 more passes the end twice and lands on 0.25 again.
const ClockCase kClockCases[] = {
    {"PlayAdvancesByTheElapsedSeconds", {{Op::Play, 0, 0, true}, {Op::Advance, 0.25, 0.25, true}}},
    {"PauseHoldsThePositionAndUnPauseResumesIt",
     {{Op::Play, 0, 0, true},
      {Op::Advance, 0.25, 0.25, true},
      {Op::Pause, 0, 0.25, false},
      {Op::Advance, 0.5, 0.25, false},
      {Op::UnPause, 0, 0.25, true},
      {Op::Advance, 0.25, 0.5, true}}},
    {"StopRewindsToZeroAndStaysThere",
     {{Op::Play, 0, 0, true}, {Op::Advance, 0.5, 0.5, true}, {Op::Stop, 0, 0, false}, {Op::Advance, 0.25, 0, false}}},
    {"PlayResumesAPausedVoice",
     {{Op::Play, 0, 0, true}, {Op::Advance, 0.5, 0.5, true}, {Op::Pause, 0, 0.5, false}, {Op::Play, 0, 0.5, true}}},
    {"PlayRestartsAPlayingVoice", {{Op::Play, 0, 0, true}, {Op::Advance, 0.5, 0.5, true}, {Op::Play, 0, 0, true}}},
    {"PlayStartsAStoppedVoiceWhereItWasSeeked",
     {{Op::Seek, 0.75, 0.75, false}, {Op::Play, 0, 0.75, true}, {Op::Advance, 0.125, 0.875, true}}},
    {"SeekWhilePlayingMovesThePlayhead",
     {{Op::Play, 0, 0, true},
      {Op::Advance, 0.25, 0.25, true},
      {Op::Seek, 0.625, 0.625, true},
      {Op::Advance, 0.125, 0.75, true}}},
    {"SeekOutsideTheClipIsClamped", {{Op::Seek, -3, 0, false}, {Op::Seek, 7, 1, false}}},
    {"UnPauseDoesNotStartAStoppedVoice", {{Op::UnPause, 0, 0, false}, {Op::Advance, 0.5, 0, false}}},
    {"PauseDoesNothingToAStoppedVoice",
     {{Op::Seek, 0.5, 0.5, false}, {Op::Pause, 0, 0.5, false}, {Op::UnPause, 0, 0.5, false}}},
    {"TheEndOfANonLoopingClipStopsItAtZero",
     {{Op::Play, 0, 0, true}, {Op::Advance, 0.75, 0.75, true}, {Op::Advance, 0.5, 0, false}}},
    {"ReachingTheEndExactlyStops", {{Op::Play, 0, 0, true}, {Op::Advance, 1.0, 0, false}}},
    {"ALoopingClipWrapsAround",
     {{Op::Loop, 1, 0, false},
      {Op::Play, 0, 0, true},
      {Op::Advance, 0.75, 0.75, true},
      {Op::Advance, 0.5, 0.25, true},
      {Op::Advance, 2.0, 0.25, true}}},
    {"TurningLoopOffLetsTheClipEnd",
     {{Op::Loop, 1, 0, false},
      {Op::Play, 0, 0, true},
      {Op::Advance, 1.5, 0.5, true},
      {Op::Loop, 0, 0.5, true},
      {Op::Advance, 0.75, 0, false}}},
    {"AVoiceSeekedToItsEndStopsAtTheNextAdvance",
     {{Op::Play, 0, 0, true}, {Op::Seek, 1.0, 1.0, true}, {Op::Advance, 0, 0, false}}},
};

class AudioPlaybackClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(AudioPlaybackClockTest, FollowsTheClockRules) {
  AudioPlayback voice(Ramp());
  int index = 0;
  for (const Step& s : GetParam().steps) {
    switch (s.op) {
      case Op::Play:
        voice.Play();
        break;
      case Op::Pause:
        voice.Pause();
        break;
      case Op::UnPause:
        voice.UnPause();
        break;
      case Op::Stop:
        voice.Stop();
        break;
      case Op::Seek:
        voice.SeekSeconds(s.arg);
        break;
      case Op::Advance:
        voice.Advance(s.arg);
        break;
      case Op::Loop:
        voice.SetLoop(s.arg != 0);
        break;
    }
    // Checked after every step rather than once at the end, so the first failure names the step
    // that broke the rule.
    EXPECT_DOUBLE_EQ(voice.time(), s.time) << "after step " << index;
    EXPECT_EQ(voice.isPlaying(), s.playing) << "after step " << index;
    ++index;
  }
}

INSTANTIATE_TEST_SUITE_P(Clock, AudioPlaybackClockTest, ::testing::ValuesIn(kClockCases),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

// Advance returns true just for the call that reaches the end. The second call arrives at exactly
// 1.0 s; the third finds a stopped voice, so it has no end to report.
TEST(AudioPlayback, AdvanceReportsTheEndOfANonLoopingClipOnce) {
  AudioPlayback voice(Ramp());
  voice.Play();
  EXPECT_FALSE(voice.Advance(0.5));
  EXPECT_TRUE(voice.Advance(0.5));
  EXPECT_FALSE(voice.Advance(0.5));
}

TEST(AudioPlayback, AClipOfAnotherRateAdvancesInSecondsNotFrames) {
  AudioPlayback voice(Ramp(44100, 44100));
  voice.Play();
  // Thirty steps of 1/60 s make 0.5 s, which is 22050 frames at 44100 Hz. The sum of the steps is
  // rounded, so the whole-frame count may fall one short, hence the tolerance of 1.
  for (int i = 0; i < 30; ++i) voice.Advance(1.0 / 60.0);
  EXPECT_NEAR(voice.time(), 0.5, 1e-9);
  EXPECT_NEAR(static_cast<double>(voice.timeSamples()), 22050.0, 1.0);
}

TEST(AudioPlayback, PlayWithoutAClipDoesNothing) {
  AudioPlayback voice;
  EXPECT_FALSE(voice.Play());
  EXPECT_FALSE(voice.isPlaying());
  EXPECT_EQ(voice.time(), 0.0);
}

TEST(AudioPlayback, ChangingTheClipStopsAndRewinds) {
  auto clip = Ramp();
  AudioPlayback voice(clip);
  voice.Play();
  voice.Advance(0.5);
  voice.SetClip(clip);  // the same clip: nothing changes
  EXPECT_TRUE(voice.isPlaying());
  // This clip has the same name and samples as the first but is another object, so it is identity,
  // not content, that decides whether the voice stops.
  voice.SetClip(Ramp());
  EXPECT_FALSE(voice.isPlaying());
  EXPECT_EQ(voice.time(), 0.0);
}

// ---------------------------------------------------------------- mixing

TEST(AudioPlaybackMix, AMonoClipFeedsEveryOutputChannelScaledByGain) {
  AudioPlayback voice(Ramp());
  voice.Play();
  std::vector<float> out(6, 0.0f);
  voice.MixInto(out, 2, 1000, 0.5f);
  // Six floats are three stereo frames; frame 1 is 0.001 * 0.5 = 0.0005 on both sides. Exact
  // comparison works because halving a float of this size loses no bits.
  EXPECT_EQ(out, (std::vector<float>{0.0f, 0.0f, 0.0005f, 0.0005f, 0.001f, 0.001f}));
  EXPECT_EQ(voice.timeSamples(), 3);
}

TEST(AudioPlaybackMix, ResamplesByInterpolatingBetweenFrames) {
  AudioPlayback voice(Ramp());
  voice.Play();
  std::vector<float> out(4, 0.0f);
  voice.MixInto(out, 1, 2000, 1.0f);  // twice the clip's rate: half a frame per output frame
  // Output frame 1 sits at clip frame 0.5, halfway between 0 and 0.001, so it reads 0.0005. Four
  // output frames therefore consume two clip frames, and the playhead may rest between frames.
  const std::vector<float> expected{0.0f, 0.0005f, 0.001f, 0.0015f};
  for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-7) << i;
  EXPECT_DOUBLE_EQ(voice.positionFrames(), 2.0);
}

TEST(AudioPlaybackMix, AStereoClipIntoMonoTakesTheMeanOfItsChannels) {
  AudioPlayback voice(AudioClip::Create("lr", 2, 1000, {0.2f, 0.6f, 0.4f, 0.8f}));
  voice.Play();
  std::vector<float> out(2, 0.0f);
  voice.MixInto(out, 1, 1000, 1.0f);
  // Frame 0 holds 0.2 and 0.6, with mean 0.4; a plain sum would give 0.8.
  EXPECT_FLOAT_EQ(out[0], 0.4f);
  EXPECT_FLOAT_EQ(out[1], 0.6f);
}

TEST(AudioPlaybackMix, ANonLoopingClipEndsInsideTheBufferAndLeavesTheRestSilent) {
  AudioPlayback voice(Ramp(3));
  voice.Play();
  std::vector<float> out(5, 0.0f);
  // The true result reports that the end was reached within this call: three frames are played and
  // the last two keep the zeros they started with.
  EXPECT_TRUE(voice.MixInto(out, 1, 1000, 1.0f));
  EXPECT_EQ(out, (std::vector<float>{0.0f, 0.001f, 0.002f, 0.0f, 0.0f}));
  EXPECT_FALSE(voice.isPlaying());
}

TEST(AudioPlaybackMix, ALoopingClipWrapsInsideTheBuffer) {
  AudioPlayback voice(Ramp(3));
  voice.SetLoop(true);
  voice.Play();
  std::vector<float> out(7, 0.0f);
  EXPECT_FALSE(voice.MixInto(out, 1, 1000, 1.0f));
  // Seven frames are two full passes of three plus one, which leaves the playhead on frame 1.
  // Wrapping is not an end, so MixInto returned false.
  EXPECT_EQ(out, (std::vector<float>{0.0f, 0.001f, 0.002f, 0.0f, 0.001f, 0.002f, 0.0f}));
  EXPECT_EQ(voice.timeSamples(), 1);
}

TEST(AudioMixer, RenderSumsEveryVoiceWithItsChannelVolumeAndLeavesMutedOnesSilent) {
  AudioMixer mixer;
  auto loud = std::make_shared<MixerChannel>();
  auto muted = std::make_shared<MixerChannel>();
  auto constant = AudioClip::Create("dc", 1, 1000, std::vector<float>(100, 0.5f));
  {
    // The braces let go of the lock before AddChannel and Render are called.
    auto lock = mixer.Lock();
    loud->main.SetClip(constant);
    loud->main.Play();
    loud->volume = 0.5f;
    AudioMixer::StartOneShot(*loud, constant, 0.5f);  // 0.5 * 0.5 * 0.5
    muted->main.SetClip(constant);
    muted->main.Play();
    muted->mute = true;
  }
  mixer.AddChannel(loud);
  mixer.AddChannel(muted);
  mixer.AddChannel(loud);  // twice is once
  EXPECT_EQ(mixer.channelCount(), 2u);

  // Filled with 9 so that the test fails if Render adds to the old contents instead of replacing
  // them.
  std::vector<float> out(4, 9.0f);
  mixer.Render(out, 2, 1000);
  // The main voice gives 0.5 * 0.5 = 0.25 and the one-shot 0.125. Counting the channel twice would
  // double the sum to 0.75.
  for (float v : out) EXPECT_FLOAT_EQ(v, 0.25f + 0.125f);
  auto lock = mixer.Lock();
  EXPECT_EQ(muted->main.timeSamples(), 2);  // muted voices keep time
}

TEST(AudioMixer, FinishedOneShotsLeaveTheChannel) {
  AudioMixer mixer;
  auto channel = std::make_shared<MixerChannel>();
  mixer.AddChannel(channel);
  {
    auto lock = mixer.Lock();
    AudioMixer::StartOneShot(*channel, Ramp(100), 1.0f);  // 0.1 s
    AudioMixer::StartOneShot(*channel, Ramp(300), 1.0f);  // 0.3 s
  }
  // Moves the voices on without rendering. 0.2 s lies past the end of the first one-shot and
  // before that of the second.
  mixer.Advance(0.2);
  auto lock = mixer.Lock();
  EXPECT_EQ(channel->oneShots.size(), 1u);
}

TEST(AudioMixer, KeepsOnlyTheNewestOneShotsWhenTheyPileUp) {
  AudioMixer mixer;
  MixerChannel channel;
  // The volume scale serves as a serial number here. With five more starts than the limit, numbers
  // 0 to 4 are dropped from the front, leaving 5 as the oldest and the limit + 4 as the newest.
  for (size_t i = 0; i < AudioMixer::kMaxOneShotsPerChannel + 5; ++i)
    AudioMixer::StartOneShot(channel, Ramp(), static_cast<float>(i));
  ASSERT_EQ(channel.oneShots.size(), AudioMixer::kMaxOneShotsPerChannel);
  EXPECT_EQ(channel.oneShots.back().volumeScale, static_cast<float>(AudioMixer::kMaxOneShotsPerChannel + 4));
  EXPECT_EQ(channel.oneShots.front().volumeScale, 5.0f);
}

}  // namespace
