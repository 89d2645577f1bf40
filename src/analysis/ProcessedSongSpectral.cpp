/*
 * Runs whole-song analyses on threads of their own and keeps track of those threads.
 * ProcessSamples fills a Request on the calling thread and starts RunRequest, which sends the clip
 * through the spectral flux pipeline, writes the list to disk and then publishes it in the
 * hand-over. The worker list is guarded by workersMutex_, which RunRequest does not take. Ended
 * threads are joined at the next request, and teardown joins whatever is left.
 */
#include "analysis/ProcessedSongSpectral.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

#include "analysis/SongDataManager.h"
#include "analysis/SpectralFluxPipeline.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SurvivingInstance.h"
#include "state/Global.h"

// Everything one request's worker reads, captured on the main thread.
struct ProcessedSongSpectral::Request {
  std::shared_ptr<const engine::AudioClip> clip;  // keeps multiChannelSamples alive
  // Owns nothing: it points into the clip's samples, so RunRequest lets go of clip only after the
  // analysis has read them.
  std::span<const float> multiChannelSamples;
  int numChannels = 0;
  int numTotalSamples = 0;
  int sampleRate = 0;
  float clipLength = 0.0f;
  SpectralFluxAnalyzer preProcessedSpectralFluxAnalyzer;
  std::string fileName;
  GameMode gameMode{};
  std::string persistentDataPath;
  int threads = 1;
  std::shared_ptr<SongSpectralHandOver> handOver;
  std::atomic<bool> finished{false};
};

bool SongSpectralHandOver::TakeSongSpectralFluxInfo(std::vector<SpectralFluxInfo>& out) {
  // The exchange tests and clears the flag in one step, so the list goes out once. Its acquire
  // pairs with the release store in RunRequest and makes the finished list visible here. On false,
  // `out` stays as it was.
  if (!isProcessedSongSpectral.exchange(false, std::memory_order_acquire)) return false;
  out = std::move(theSongSpectralFluxInfo);
  theSongSpectralFluxInfo.clear();
  return true;
}

void ProcessedSongSpectral::RegisterType() {
  engine::ComponentRegistry::Register<ProcessedSongSpectral>("ProcessedSongSpectral");
}

ProcessedSongSpectral::~ProcessedSongSpectral() {
  // Destroying a std::thread that is still joinable ends the program, so the workers are joined
  // before workers_ goes.
  WaitForRequests();
  if (instance == this) instance = nullptr;
}

void ProcessedSongSpectral::Awake() { engine::ClaimSurvivingInstance(instance, this, gameObject()); }

void ProcessedSongSpectral::Start() {
  if (instance != this) return;
  audioSource = GetComponent<engine::AudioSource>();
  if (!audioSource) audioSource = gameObject()->AddComponent<engine::AudioSource>();
  if (audioSource) audioSource->playOnAwake = false;
}

void ProcessedSongSpectral::OnDestroy() {
  // Running requests finish and write their files; their sessions may still
  // hold the hand-overs.
  WaitForRequests();
  if (instance == this) instance = nullptr;
}

int ProcessedSongSpectral::RequestThreads() {
  // With 8 cores this gives 7. A single core still gives 1, since 0 would mean every core to
  // AnalyzeSamples.
  const int cores = ResolveThreadCount(0);
  return cores > 1 ? cores - 1 : 1;
}

std::shared_ptr<SongSpectralHandOver> ProcessedSongSpectral::ProcessSamples(
    std::shared_ptr<engine::AudioClip> audioClip, const std::string& processName) {
  if (!audioClip) {
    engine::Log::Error("ProcessSamples: no audio clip to analyse for " + processName);
    return nullptr;
  }
  // Joins earlier requests' ended threads, so that workers_ does not grow with each song.
  ReapFinished();

  auto request = std::make_shared<Request>();
  if (audioSource) audioSource->SetClip(audioClip);
  request->clip = audioClip;
  request->numChannels = audioClip->channels();
  request->numTotalSamples = audioClip->samples();
  request->clipLength = audioClip->length();
  request->sampleRate = audioClip->frequency();
  numChannels = request->numChannels;
  numTotalSamples = request->numTotalSamples;
  clipLength = request->clipLength;
  sampleRate = request->sampleRate;
  engine::Log::Info(fmt::format("clipLength :{}", request->clipLength));

  request->multiChannelSamples = audioClip->data();
  engine::Log::Info("GetData done");

  request->fileName = processName;
  request->gameMode = Global::gameMode;
  request->persistentDataPath = Global::g_ApplicationpPersistentDataPath;
  request->threads = RequestThreads();
  request->handOver = std::make_shared<SongSpectralHandOver>();
  request->handOver->processName = processName;
  engine::Log::Info("Starting Background Thread");

  std::shared_ptr<SongSpectralHandOver> handOver = request->handOver;
  std::lock_guard lock(workersMutex_);
  try {
    // The lambda holds its own share of the request, which keeps it alive until the thread ends,
    // whatever happens to workers_. The BackgroundWork token is taken before the thread starts and
    // lives as long as the lambda.
    workers_.push_back(
        {std::thread([request, work = engine::BackgroundWork::Begin()] { RunRequest(request); }), request});
  } catch (const std::exception& e) {
    // The caller still gets a hand-over when no thread can be started, with `failed` set, so
    // nullptr stands for a missing clip alone.
    engine::Log::Error(fmt::format("Cannot start the analysis thread for {}: {}", processName, e.what()));
    handOver->failed.store(true, std::memory_order_release);
  }
  return handOver;
}

namespace {
// Counts the blocks the analysis has taken, as its share of the song.
class CountingSource : public MonoBlockSource {
public:
  CountingSource(MonoBlockSource& inner, int64_t frames, std::atomic<float>* progress)
      : inner_(inner), blocks_((frames + kBlockFrames - 1) / kBlockFrames), progress_(progress) {}
  const float* ReadBlock(int64_t index, float* scratch, int64_t& frames) override {
    const float* block = inner_.ReadBlock(index, scratch, frames);
    // Atomic because the pipeline's workers may read blocks at the same time. It counts reads, not
    // block numbers, so their order does not matter: 3 of 4 blocks read is 0.75.
    const int64_t done = read_.fetch_add(1) + 1;
    if (progress_ && blocks_ > 0)
      progress_->store(std::min(1.0f, static_cast<float>(done) / static_cast<float>(blocks_)));
    return block;
  }
  void Abort() override { inner_.Abort(); }

private:
  MonoBlockSource& inner_;
  int64_t blocks_;
  std::atomic<float>* progress_;
  std::atomic<int64_t> read_{0};
};
}  // namespace

void ProcessedSongSpectral::AnalyzeSamples(std::span<const float> interleaved, int channels, int rate,
                                           SpectralFluxAnalyzer& analyzer, int threads, std::atomic<float>* progress) {
  if (channels <= 0) throw std::invalid_argument("the clip has no channels");
  if (rate <= 0) throw std::invalid_argument("the clip has no sample rate");
  // Whole frames only: 11 floats of a stereo clip give 5 frames.
  const int64_t frames = static_cast<int64_t>(interleaved.size() / static_cast<size_t>(channels));

  // The mono mix is made block by block inside the pipeline's workers, not
  // as a whole second copy of the song: a long song's analysis then needs
  // little more memory than its clip.
  InterleavedSource mix(interleaved, channels);
  engine::Log::Info("Combine Channels done");
  engine::Log::Info(fmt::format("{}", frames));
  const int64_t windows = frames / 1024;
  engine::Log::Info(fmt::format("Processing {} time domain samples for FFT", windows));
  CountingSource source(mix, frames, progress);
  SpectralFluxPipelineOptions options;
  options.threads = threads;
  RunSpectralFluxPipeline(source, rate, analyzer, options);
  engine::Log::Info("Spectrum Analysis done");
}

void ProcessedSongSpectral::RunRequest(const std::shared_ptr<Request>& request) {
  // An exception leaving a thread's function ends the program, so the analysis and the write both
  // run inside the try.
  Request& r = *request;
  try {
    AnalyzeSamples(r.multiChannelSamples, r.numChannels, r.sampleRate, r.preProcessedSpectralFluxAnalyzer, r.threads,
                   &r.handOver->progress);
    engine::Log::Info("Background Thread Completed");

    std::vector<SpectralFluxInfo> list = std::move(r.preProcessedSpectralFluxAnalyzer.spectralFluxSamples);
    std::string error;
    // Written before the hand-over, so a session that receives a list knows its file was written;
    // a failed write ends as `failed` instead.
    if (!SongDataManager::WriteSongDateFile(r.fileName, list, r.gameMode, r.persistentDataPath, &error)) {
      throw std::runtime_error(fmt::format("cannot write the analysis file {}: {}", r.fileName, error));
    }
    r.handOver->theSongSpectralFluxInfo = std::move(list);
    // The list must be in place before this store, whose release ordering lets
    // TakeSongSpectralFluxInfo see all of it.
    r.handOver->isProcessedSongSpectral.store(true, std::memory_order_release);
  } catch (const std::bad_alloc&) {
    engine::Log::Error(fmt::format("The analysis of {} failed: out of memory", r.fileName));
    r.handOver->failed.store(true, std::memory_order_release);
  } catch (const std::exception& e) {
    engine::Log::Error(fmt::format("The analysis of {} failed: {}", r.fileName, e.what()));
    r.handOver->failed.store(true, std::memory_order_release);
  } catch (...) {
    engine::Log::Error(fmt::format("The analysis of {} failed", r.fileName));
    r.handOver->failed.store(true, std::memory_order_release);
  }
  // The Request stays in workers_ until its thread is joined, perhaps not before the next song, so
  // the clip is released here rather than kept in memory. multiChannelSamples must not be read
  // after this.
  r.clip.reset();
  r.finished.store(true, std::memory_order_release);
}

void ProcessedSongSpectral::ReapFinished() {
  std::lock_guard lock(workersMutex_);
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->request->finished.load(std::memory_order_acquire)) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void ProcessedSongSpectral::WaitForRequests() {
  std::vector<Worker> all;
  {
    std::lock_guard lock(workersMutex_);
    // Swapped out under the lock and joined outside it, so the mutex is not held for as long as an
    // analysis takes.
    all.swap(workers_);
  }
  for (Worker& w : all)
    if (w.thread.joinable()) w.thread.join();
}

int ProcessedSongSpectral::runningRequests() const {
  std::lock_guard lock(workersMutex_);
  int n = 0;
  for (const Worker& w : workers_)
    if (!w.request->finished.load(std::memory_order_acquire)) ++n;
  return n;
}

// At 44100 Hz, index 22050 is 0.5 s. Needs an earlier request, as sampleRate is 0 until then.
float ProcessedSongSpectral::getTimeFromIndex(int index) const {
  return (1.0f / static_cast<float>(sampleRate)) * static_cast<float>(index);
}

// The inner division is the length of one sample: 2 s over 8 samples is 0.25 s each, so 0.6 s
// gives floor(2.4), sample 2.
int ProcessedSongSpectral::getIndexFromTime(float curTime) const {
  return static_cast<int>(std::floor(curTime / (clipLength / static_cast<float>(numTotalSamples))));
}
