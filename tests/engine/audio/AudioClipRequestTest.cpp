/*
 * Checks that an AudioClipRequest leaves no thread and no extra reference behind, whether it is
 * stopped while decoding or has already answered. Both tests count the threads of the process
 * before Start and compare after the stop, through ResetEngineState in one and StopAll in the
 * other. The headless flag is global to the application, so the fixture saves it and puts it back.
 */
#include <gtest/gtest.h>

#include <memory>

#include "AudioTestFiles.h"
#include "EngineFixture.h"
#include "ThreadCount.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioClipRequest.h"
#include "engine/core/Application.h"

using namespace engine;
using audiotest::TempDir;

namespace {

class AudioClipRequestTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    wasHeadless = Application::isHeadless();
  }
  void TearDown() override {
    Application::SetHeadless(wasHeadless);
    EngineTest::TearDown();
  }
  bool wasHeadless = false;
};

// One way to run the shutdown test; the label becomes part of the test's name.
struct QuitCase {
  const char* label;
  bool headless;  // headless decodes on first use; in the window a decoder thread starts at once
};

class QuitDuringDecodeTest : public AudioClipRequestTest, public ::testing::WithParamInterface<QuitCase> {};

// The host's shutdown step while the song is still being read: the request
// never answers, and neither its thread nor the clip's decoder outlives it.
TEST_P(QuitDuringDecodeTest, TheShutdownStepStopsTheDecodeAndLeavesNoThread) {
  Application::SetHeadless(GetParam().headless);
  TempDir dir;
  const int rate = 44100;
  // Thirty seconds of stereo sound make the decode long enough for the shutdown to arrive while it
  // is under way.
  ASSERT_TRUE(audiotest::WriteSound(dir / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, rate,
                                    audiotest::StereoSine(rate, rate * 30)));
  // Counted before Start, so threads that the process already had do not matter.
  const size_t threadsBefore = ThreadsOfThisProcess();

  std::shared_ptr<AudioClipRequest> request = AudioClipRequest::Start((dir / "long.wav").string());
  ResetEngineState();

  EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
  // One reference is the test's own pointer; a higher count would mean that something else still
  // owns the request.
  EXPECT_EQ(request.use_count(), 1) << "the worker still holds the request";
  // A late answer would be delivered in a frame, so a few are stepped before looking.
  Frames(3);
  EXPECT_FALSE(request->isDone) << "an answer arrived after the shutdown";
  EXPECT_EQ(request->clip, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, QuitDuringDecodeTest,
                         ::testing::Values(QuitCase{"Headless", true}, QuitCase{"Window", false}),
                         [](const ::testing::TestParamInfo<QuitCase>& c) { return std::string(c.param.label); });

TEST_F(AudioClipRequestTest, ARequestAnswersAtAFrameStartAndItsThreadIsJoined) {
  Application::SetHeadless(true);
  TempDir dir;
  ASSERT_TRUE(audiotest::WriteSound(dir / "short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 22050,
                                    audiotest::StereoSine(22050, 22050)));
  const size_t threadsBefore = ThreadsOfThisProcess();
  auto request = AudioClipRequest::Start("file://" + (dir / "short.wav").string());
  ASSERT_TRUE(StepUntilRealTime([&] { return request->isDone; }, 30.0, "the decoded clip"));
  ASSERT_NE(request->clip, nullptr) << request->error;
  EXPECT_EQ(request->clip->frequency(), 22050);
  // The thread count is compared after StopAll, not as soon as isDone is set.
  AudioClipRequest::StopAll();
  EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
  EXPECT_EQ(request.use_count(), 1);
}

}  // namespace
