// ProcessedSongSpectral: analyses a song that has no analysis file, on a
// worker thread, writes the list as the song's file and hands it to the
// session that asked.
//
// One shared instance (`instance`) lives across scene changes; a second copy
// destroys itself in Awake.
//
// Each request is self-contained: ProcessSamples captures, on the main
// thread, the clip (kept alive by its handle; decoded samples are immutable,
// so holding the handle is as safe as a copy and costs no memory), its
// channel count, frame count, rate and length, a fresh analyzer, the file
// name, and the game mode and persistent folder that choose where the file
// goes. The worker reads nothing else, so two requests never share a field
// and a request started for one game writes into that game's folder even if
// the player has moved on. Nothing is cancelled: a request whose game was
// left still writes its file for the next play.
//
// Hand-over: ProcessSamples returns the request's SongSpectralHandOver. The
// worker stores the finished list in it and only then sets
// isProcessedSongSpectral with release ordering; the session driver keeps
// the handle and, on its physics step, reads the flag with acquire ordering
// (TakeSongSpectralFluxInfo) before touching the list:
//
//   handOver = ProcessedSongSpectral::instance->ProcessSamples(clip, name);
//   ...
//   void FixedUpdate() {  // the session driver
//     if (handOver && handOver->TakeSongSpectralFluxInfo(theSongSpectralFluxInfo)) { ...start play... }
//   }
//
// A session that is gone simply drops its handle; a list can never reach a
// session that did not ask for it.
//
// Failures on the worker (a transform error, exhausted memory, a file that
// cannot be written) are caught there and logged with their text; no list
// is delivered, `failed` is set, and the thread ends.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "analysis/SpectralFluxAnalyzer.h"
#include "analysis/SpectralFluxInfo.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine

enum class GameMode : int32_t;

// The result of one analysis request, shared by its worker and its session.
struct SongSpectralHandOver {
  std::vector<SpectralFluxInfo> theSongSpectralFluxInfo;  // valid once the flag is set
  std::atomic<bool> isProcessedSongSpectral{false};       // release by the worker, acquire by the session
  std::atomic<bool> failed{false};                        // the analysis failed: no list will come
  std::atomic<float> progress{0.0f};                      // share of the song analysed so far, 0 … 1
  std::string processName;                                // the file name of the request

  // Session side: once the list has arrived, moves it into `out` and
  // returns true (once; later calls return false).
  bool TakeSongSpectralFluxInfo(std::vector<SpectralFluxInfo>& out);
};

class ProcessedSongSpectral : public engine::Behaviour {
public:
  static inline ProcessedSongSpectral* instance = nullptr;

  // Holds the clip being analysed; it never plays. Taken in Start.
  engine::ObjectRef<engine::AudioSource> audioSource;

  // The clip values of the latest request (main thread; the worker uses its
  // own copies).
  int numChannels = 0;
  int numTotalSamples = 0;
  int sampleRate = 0;
  float clipLength = 0.0f;

  ProcessedSongSpectral() = default;
  ProcessedSongSpectral(const ProcessedSongSpectral& other) : engine::Behaviour(other) {}
  ~ProcessedSongSpectral() override;

  // Makes "ProcessedSongSpectral" known to scene and template documents.
  static void RegisterType();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Main thread. Starts the analysis of `audioClip` for the analysis file
  // `processName` and returns at once with the request's hand-over (nullptr,
  // after an error line, when there is no clip).
  std::shared_ptr<SongSpectralHandOver> ProcessSamples(std::shared_ptr<engine::AudioClip> audioClip,
                                                       const std::string& processName);

  // (1 / sampleRate) · index in float: the time of mono sample `index`.
  float getTimeFromIndex(int index) const;
  // floor(curTime / (clipLength / numTotalSamples)): the mono sample at a time.
  int getIndexFromTime(float curTime) const;

  // Waits for every running request to end (tests, shutdown).
  void WaitForRequests();
  int runningRequests() const;

  // The whole-song analysis a request runs, logged as the worker logs it:
  // the mono mix, then one spectrum per full 1024-frame window into
  // `analyzer`. `threads` 0 means every core. Any thread. `progress`, when
  // given, follows the share of the song analysed.
  static void AnalyzeSamples(std::span<const float> interleaved, int channels, int sampleRate,
                             SpectralFluxAnalyzer& analyzer, int threads = 0, std::atomic<float>* progress = nullptr);

  // Worker threads a request uses besides its own: every core but the one
  // the frame loop needs.
  static int RequestThreads();

private:
  struct Request;
  static void RunRequest(const std::shared_ptr<Request>& request);
  void ReapFinished();

  mutable std::mutex workersMutex_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<Request> request;
  };
  std::vector<Worker> workers_;
};
