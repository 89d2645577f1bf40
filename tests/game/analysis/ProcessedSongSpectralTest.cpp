// The whole-song analysis: bit-identity with the plain one-window-at-a-time
// analysis whatever the threads and kernels, the worker's log, file and
// hand-over, and its failures.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <limits>

#include "AnalysisTestSupport.h"
#include "EngineFixture.h"
#include "analysis/ProcessedSongSpectral.h"
#include "analysis/SongDataManager.h"
#include "analysis/SpectralFluxPipeline.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/GameObject.h"
#include "engine/files/AtomicFile.h"
#include "state/Global.h"

namespace fs = std::filesystem;
using Kernel = engine::dsp::HannSpectrum::Kernel;

namespace {

// Compares the whole-song analysis with a plain reference analysis at two levels. The first tests
// pass raw interleaved samples straight to the analysis and vary threads, kernels, channels and
// length. The later ones run the component inside a test engine: a request starts a worker, the
// worker writes a file and fills a hand-over object, and a session takes the list from it on a
// physics step. Those tests wait for the workers before they look at files, logs or lists, and the
// session needs a frame after that wait to get its list.
std::vector<SpectralFluxInfo> Analyze(const std::vector<float>& interleaved, int channels, int rate, int threads) {
  SpectralFluxAnalyzer analyzer;
  ProcessedSongSpectral::AnalyzeSamples(interleaved, channels, rate, analyzer, threads);
  return analyzer.spectralFluxSamples;
}

int PeakCount(const std::vector<SpectralFluxInfo>& list) {
  int n = 0;
  for (const auto& s : list) n += s.isPeak ? 1 : 0;
  return n;
}

TEST(WholeSongAnalysis, IsBitIdenticalToThePlainAnalysisForAnyThreadCount) {
  // 3 blocks of 64 windows and a part, and a remainder of frames.
  const int64_t frames = 1024 * 200 + 700;
  const std::vector<float> song = GenerateSong(2, frames, 11025, 42);
  const std::vector<SpectralFluxInfo> plain = PlainAnalysis(song, 2, 44100);
  // This check and the next guard the comparison below, since two empty or peakless lists would
  // match as well. The 205500 frames hold 200 windows of 1024; the last 700 frames give no sample.
  ASSERT_EQ(plain.size(), 200u);
  ASSERT_GT(PeakCount(plain), 5);
  for (int threads : {1, 2, 7}) {
    SCOPED_TRACE(threads);
    ExpectSameSamples(plain, Analyze(song, 2, 44100, threads));
  }
}

TEST(WholeSongAnalysis, EveryKernelGivesTheSameList) {
  const std::vector<float> song = GenerateSong(1, 1024 * 130, 8000, 7);
  const std::vector<SpectralFluxInfo> plain = PlainAnalysis(song, 1, 22050);
  for (Kernel kernel : {Kernel::Scalar, Kernel::Sse2, Kernel::Avx2}) {
    // A kernel that is not supported here is skipped without a failure, so the kernels a run
    // covers depend on the machine.
    if (!engine::dsp::HannSpectrum::Supported(kernel)) continue;
    SCOPED_TRACE(engine::dsp::HannSpectrum::Name(kernel));
    MonoArraySource source(song);
    SpectralFluxAnalyzer analyzer;
    SpectralFluxPipelineOptions options;
    options.threads = 3;
    options.kernel = kernel;
    // The return value is the number of windows: 133120 frames / 1024 = 130.
    EXPECT_EQ(RunSpectralFluxPipeline(source, 22050, analyzer, options), 130);
    ExpectSameSamples(plain, analyzer.spectralFluxSamples);
  }
}

TEST(WholeSongAnalysis, AStereoSongWithEqualChannelsGivesTheMonoList) {
  const std::vector<float> mono = GenerateSong(1, 1024 * 90, 5000, 3);
  std::vector<float> stereo;
  for (float v : mono) {
    // Both values of a frame equal v, so the mix must give back exactly v. A mix that summed
    // without halving would double the signal and fail here.
    stereo.push_back(v);
    stereo.push_back(v);
  }
  ExpectSameSamples(Analyze(mono, 1, 44100, 4), Analyze(stereo, 2, 44100, 4));
}

TEST(WholeSongAnalysis, HasOneSamplePerFullWindowAndIgnoresTheRest) {
  for (int64_t frames :
       {int64_t{1024} * 64, int64_t{1024} * 64 + 1, int64_t{1024} * 65 - 1, int64_t{1023}, int64_t{0}}) {
    std::vector<float> song = GenerateSong(1, frames, 3000, 9);
    const auto list = Analyze(song, 1, 44100, 3);
    EXPECT_EQ(static_cast<int64_t>(list.size()), frames / 1024) << frames;
    // Different frames after the last full window change nothing.
    for (int64_t j = (frames / 1024) * 1024; j < frames; ++j) {
      // With one channel the frame number is also the index. For 65537 frames this overwrites one
      // value, for 1023 all of them, and for an exact multiple of 1024 none.
      song[static_cast<size_t>(j)] = 0.9f;
    }
    ExpectSameSamples(list, Analyze(song, 1, 44100, 3));
  }
}

TEST(WholeSongAnalysis, WindowTimesAreFormedInFloatLeftToRight) {
  // The time is (1 / rate) * k * 1024, rounded to float after each step. For k = 3 this ends one
  // last digit below the quotient rounded once, so regrouping the product would change the written
  // files.
  EXPECT_EQ(SongDataManager::FormatSongDataNumber(WindowTime(44100, 1)), "0.0232199542");
  EXPECT_EQ(SongDataManager::FormatSongDataNumber(WindowTime(44100, 3)), "0.06965986");
  // k·1024 / rate in double, rounded once, would be 0.06965987.
  EXPECT_EQ(SongDataManager::FormatSongDataNumber(static_cast<float>(3.0 * 1024.0 / 44100.0)), "0.06965987");
  const auto list = Analyze(GenerateSong(2, 1024 * 4, 3000, 1), 2, 44100, 1);
  EXPECT_EQ(list[0].time, 0.0f);
  EXPECT_EQ(FloatBits(list[3].time), FloatBits(WindowTime(44100, 3)));
}

TEST(WholeSongAnalysis, TreatsSamplesThatAreNotNumbersAsSilence) {
  std::vector<float> song = GenerateSong(2, 1024 * 40, 3000, 5);
  std::vector<float> cleaned = song;
  for (size_t i : {size_t{100}, size_t{5001}, size_t{30000}}) {
    // Index 5001 is odd and gets infinity; 100 and 30000 get NaN. Silence applies to the one
    // value, not to its frame: index 100 is the first channel of frame 50, and the second channel
    // at 101 keeps its value.
    song[i] = (i % 2) ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    cleaned[i] = 0.0f;
  }
  const auto list = Analyze(song, 2, 44100, 2);
  ExpectSameSamples(Analyze(cleaned, 2, 44100, 2), list);
  std::string text;
  // The formatter refuses NaN and infinity, so its success shows that neither reached a field of
  // the list.
  EXPECT_TRUE(SongDataManager::FormatSongData(list, text));
}

// A golden analysis of one generated song, checked byte for byte: any change
// of arithmetic or format anywhere in the chain shows here.
TEST(WholeSongAnalysis, MatchesTheGoldenFileOfAGeneratedSong) {
  const std::vector<float> song = GenerateSong(2, 44100 * 20 + 333, 22050, 2024);
  std::string text;
  ASSERT_TRUE(SongDataManager::FormatSongData(Analyze(song, 2, 44100, 0), text));
  const fs::path golden = fs::path(KUVO_TEST_DATA_DIR) / "golden_song_20s.json";
  // The variable's presence counts, whatever its value. The file is then rewritten and compared
  // with itself, so such a run proves nothing about the analysis; look at the file's differences
  // before keeping them.
  if (std::getenv("KUVO_UPDATE_GOLDEN")) {
    ASSERT_TRUE(engine::WriteFileAtomic(golden, text));
  }
  auto expected = engine::ReadFileBytes(golden);
  ASSERT_TRUE(expected.has_value()) << golden;
  EXPECT_EQ(text, *expected);
}

// The smallest session driver: it holds its request's hand-over and takes
// the list on a physics step, as the game's driver does.
class WaitingSession : public engine::Behaviour {
public:
  std::shared_ptr<SongSpectralHandOver> request;
  std::vector<SpectralFluxInfo> theSongSpectralFluxInfo;
  int deliveries = 0;
  void FixedUpdate() override {
    // The request is null until a test stores one, and it stays set after a delivery. Later steps
    // therefore ask again, and a second delivery would show in the count.
    if (request && request->TakeSongSpectralFluxInfo(theSongSpectralFluxInfo)) ++deliveries;
  }
};

class ProcessedSongSpectralTest : public EngineTest {
protected:
  // The base goes first because the objects are created in its engine. The frame at the end lets a
  // test start with both components past their first one.
  void SetUp() override {
    EngineTest::SetUp();
    Global::g_ApplicationpPersistentDataPath = data_.path().string();
    analysis_ = engine::GameObject::Create("Analysis")->AddComponent<ProcessedSongSpectral>();
    session_ = engine::GameObject::Create("Session")->AddComponent<WaitingSession>();
    Frames(1);
  }
  void TearDown() override {
    // Workers must have ended before the engine and the global state go, and before the temporary
    // folder is removed with the fixture. The shared instance may already be gone, hence the
    // check.
    if (ProcessedSongSpectral::instance) ProcessedSongSpectral::instance->WaitForRequests();
    EngineTest::TearDown();
    Global::ResetForTests();
  }
  std::shared_ptr<engine::AudioClip> Clip(int channels, int64_t frames, uint32_t seed) {
    return engine::AudioClip::Create("song", channels, 44100, GenerateSong(channels, frames, 9000, seed));
  }
  // Waits for the workers (joins them, no sleeping), then runs one frame.
  void FinishAnalyses() {
    analysis_->WaitForRequests();
    // Joining the workers delivers nothing by itself: the session takes its list in FixedUpdate,
    // which this frame runs.
    Frames(1);
  }

  TempFolder data_;
  ProcessedSongSpectral* analysis_ = nullptr;
  WaitingSession* session_ = nullptr;
};

TEST_F(ProcessedSongSpectralTest, IsTheOneSharedInstance) {
  EXPECT_EQ(ProcessedSongSpectral::instance, analysis_);
  // The reference turns false once its object is destroyed, which the last check relies on.
  engine::ObjectRef<engine::GameObject> second = engine::GameObject::Create("Another");
  second->AddComponent<ProcessedSongSpectral>();
  Frames(1);
  EXPECT_EQ(ProcessedSongSpectral::instance, analysis_);
  EXPECT_FALSE(second) << "the second copy destroyed itself";
}

TEST_F(ProcessedSongSpectralTest, AnalysesWritesAndHandsTheListToTheSessionThatAsked) {
  Global::gameMode = GameMode::My;
  auto clip = Clip(2, 1024 * 100 + 5, 77);
  session_->request = analysis_->ProcessSamples(clip, "12_p");
  ASSERT_TRUE(session_->request);
  Global::gameMode = GameMode::Kuvo;  // the player moved on; the request keeps its folder
  FinishAnalyses();

  EXPECT_EQ(session_->deliveries, 1);
  const auto expected = PlainAnalysis(std::vector<float>(clip->data().begin(), clip->data().end()), 2, 44100);
  ExpectSameSamples(expected, session_->theSongSpectralFluxInfo);
  auto file = SongDataManager::ReadSongDataFile((data_.path() / "myprocess" / "12_p").string());
  ASSERT_TRUE(file.has_value());
  ExpectSameSamples(expected, *file);
  // The folder follows the mode at the time of the request. Nothing may appear under process,
  // although the mode was already Kuvo before the wait.
  EXPECT_FALSE(fs::exists(data_.path() / "process" / "12_p"));

  Frames(3);
  EXPECT_EQ(session_->deliveries, 1) << "a list is handed over once";
  EXPECT_EQ(analysis_->numChannels, 2);
  // The total counts frames, not the values of both channels, and includes the 5 frames that fill
  // no window.
  EXPECT_EQ(analysis_->numTotalSamples, 1024 * 100 + 5);
  EXPECT_EQ(analysis_->sampleRate, 44100);
}

TEST_F(ProcessedSongSpectralTest, LogsEachStepInOrder) {
  auto clip = Clip(2, 1024 * 31, 5);
  auto request = analysis_->ProcessSamples(clip, "song5");
  analysis_->WaitForRequests();
  std::vector<std::string> expected = {fmt::format("clipLength :{}", clip->length()),
                                       "GetData done",
                                       "Starting Background Thread",
                                       "Combine Channels done",
                                       std::to_string(1024 * 31),
                                       "Processing 31 time domain samples for FFT"};
  // The 31 windows give 29 of these lines, for sizes 1 to 29; from the 30th sample on there is
  // none.
  for (int n = 1; n <= 29; ++n) {
    expected.push_back(fmt::format("Not ready yet.  At spectral flux sample size of {} growing to 30", n));
  }
  expected.insert(expected.end(),
                  {"Spectrum Analysis done", "Background Thread Completed", "Write The SoneDate :song5"});
  EXPECT_EQ(log.Lines(), expected);
}

TEST_F(ProcessedSongSpectralTest, AClipShorterThanOneWindowWritesAnEmptyListAndDeliversIt) {
  session_->request = analysis_->ProcessSamples(Clip(1, 1000, 1), "tiny");
  FinishAnalyses();
  // An empty list still counts as a delivery, so a session can tell a finished analysis without
  // samples from one that is still running.
  EXPECT_EQ(session_->deliveries, 1);
  EXPECT_TRUE(session_->theSongSpectralFluxInfo.empty());
  EXPECT_EQ(*engine::ReadFileBytes(data_.path() / "process" / "tiny"), "[]");
}

TEST_F(ProcessedSongSpectralTest, AFailureOnTheWorkerIsLoggedAndNothingIsDelivered) {
  // The persistent folder is a file: the analysis file cannot be written.
  const fs::path blocker = data_.path() / "blocked";
  ASSERT_TRUE(engine::WriteFileAtomic(blocker, "x"));
  // No folder can be made below a regular file, so writing the analysis file has to fail.
  Global::g_ApplicationpPersistentDataPath = blocker.string();
  session_->request = analysis_->ProcessSamples(Clip(2, 1024 * 40, 2), "song9");
  FinishAnalyses();
  Frames(2);
  EXPECT_EQ(session_->deliveries, 0);
  EXPECT_TRUE(session_->request->failed.load());
  EXPECT_TRUE(log.Contains("The analysis of song9 failed: cannot write the analysis file song9"));
  EXPECT_EQ(analysis_->runningRequests(), 0);
}

TEST_F(ProcessedSongSpectralTest, TwoAnalysesFinishingTogetherEachWriteTheirOwnFile) {
  auto clipA = Clip(2, 1024 * 150, 10);
  auto clipB = Clip(1, 1024 * 120 + 9, 20);
  auto a = analysis_->ProcessSamples(clipA, "1_p");
  auto b = analysis_->ProcessSamples(clipB, "2_p");
  // Both requests are open before this wait, so their workers can overlap. The lists differ in
  // length, 150 and 120 samples, so a mix-up between the requests would show.
  analysis_->WaitForRequests();
  std::vector<SpectralFluxInfo> listA, listB;
  ASSERT_TRUE(a->TakeSongSpectralFluxInfo(listA));
  ASSERT_TRUE(b->TakeSongSpectralFluxInfo(listB));
  const auto expectedA = PlainAnalysis(std::vector<float>(clipA->data().begin(), clipA->data().end()), 2, 44100);
  const auto expectedB = PlainAnalysis(std::vector<float>(clipB->data().begin(), clipB->data().end()), 1, 44100);
  ExpectSameSamples(expectedA, listA);
  ExpectSameSamples(expectedB, listB);
  ExpectSameSamples(expectedA, *SongDataManager::ReadSongDataFile((data_.path() / "process" / "1_p").string()));
  ExpectSameSamples(expectedB, *SongDataManager::ReadSongDataFile((data_.path() / "process" / "2_p").string()));
}

TEST_F(ProcessedSongSpectralTest, AnswersSampleIndexAndTimeQuestionsForTheLatestClip) {
  auto request = analysis_->ProcessSamples(Clip(1, 44100, 3), "one_second");
  // The expected value repeats the float steps instead of saying 1.0, because the rounded 1 /
  // 44100 times 44100 need not be exactly 1.
  EXPECT_EQ(analysis_->getTimeFromIndex(44100), (1.0f / 44100.0f) * 44100.0f);
  // 0.5 s * 44100 = 22050. The test asks without waiting for the worker, so these answers must not
  // depend on a finished analysis.
  EXPECT_EQ(analysis_->getIndexFromTime(0.5f), 22050);
  EXPECT_EQ(analysis_->getIndexFromTime(0.0f), 0);
  // A null clip gives a null request, so a caller has to check the result before using it.
  EXPECT_EQ(analysis_->ProcessSamples(nullptr, "none"), nullptr);
  EXPECT_TRUE(log.Contains("no audio clip"));
}

}  // namespace
