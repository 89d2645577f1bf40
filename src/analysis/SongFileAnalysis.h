// SongFileAnalysis: a song file decoded and analysed in one pass, as the
// command line and the benchmarks use it.
//
// The file is never held decoded. Worker threads take runs of blocks of 64
// windows; when the format seeks exactly each worker decodes its own runs
// with a reader of its own (seeking once per run), otherwise one decoder
// thread reads front to back a bounded number of blocks ahead. The workers
// mix their blocks to mono and transform them while the calling thread feeds
// the analyzer in song order, so decoding and transforming overlap and memory
// stays a few blocks per thread plus the list. When a file turns out not to
// be what its header promised for parallel reading, the analysis starts over
// front to back. The list is the one the game's worker computes from the
// decoded clip.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/SpectralFluxInfo.h"
#include "analysis/SpectralFluxPipeline.h"
#include "engine/dsp/AudioFileReader.h"

struct SongFileAnalysisOptions {
  int threads = 0;        // 0 = chosen from the song's length and the cores this process may run on
  bool levels = false;    // also collect each window's lowest and highest sample
  bool straight = false;  // decode front to back even where the format seeks exactly
};

// How a song is split over workers: `threads` workers, each taking `runBlocks`
// consecutive blocks at a time.
struct DecodePlan {
  int threads = 1;
  int runBlocks = 1;
};

// The plan for a song of `frames` frames (-1 when unknown) read as `info`
// says, on `cores` cores (0 = the cores this process may run on) or with
// `threads` workers when the caller asked for a number.
DecodePlan PlanSongDecode(const engine::dsp::AudioFileReader::Info& info, int threads, int cores = 0);

struct SongFileAnalysis {
  engine::dsp::AudioFileReader::Info info;
  DecodePlan plan;              // how it was decoded
  bool parallelDecode = false;  // parts decoded side by side (false: front to back)
  int64_t frames = 0;           // frames decoded
  float length = 0.0f;          // frames / rate, rounded to float, as the clip length
  std::vector<SpectralFluxInfo> samples;
  std::vector<WindowLevel> levels;
};

// Returns false with the reason in `error` when the file is not readable
// audio (missing, empty, not audio, 0 channels or rate, undecodable).
bool AnalyzeSongFile(const std::filesystem::path& path, const SongFileAnalysisOptions& options, SongFileAnalysis& out,
                     std::string* error);

// A block source over a sound file (see above). The first reader is the one
// already opened on `path`.
class FileBlockSource : public MonoBlockSource {
public:
  // `runBlocks`: the run length the pipeline hands out (see
  // SpectralFluxPipelineOptions), so a reader that finished one block of a
  // run is kept for the next.
  FileBlockSource(std::filesystem::path path, std::unique_ptr<engine::dsp::AudioFileReader> reader, int runBlocks = 1);
  ~FileBlockSource() override;

  const float* ReadBlock(int64_t index, float* scratch, int64_t& frames) override;
  void Abort() override;

  // Frames delivered so far (all of them once the analysis has run).
  int64_t framesRead() const { return framesRead_.load(); }

private:
  int64_t ReadInto(int64_t index, float* mono);
  void Decode();
  int64_t ReadExact(int64_t index, float* mono);
  std::unique_ptr<engine::dsp::AudioFileReader> AcquireReader(int64_t frame);
  void ReleaseReader(std::unique_ptr<engine::dsp::AudioFileReader> reader);

  std::filesystem::path path_;
  engine::dsp::AudioFileReader::Info info_;
  engine::dsp::AudioFileReader::Opener openAnother_;
  int64_t runFrames_;
  std::atomic<int64_t> framesRead_{0};

  struct Decoded {
    std::vector<float> interleaved;
    int64_t frames = 0;
  };
  static constexpr size_t kDecodeAhead = 16;  // decoded blocks waiting at most (~8 MiB of stereo)

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<engine::dsp::AudioFileReader>> idle_;  // exact-seek readers not in use
  // Front-to-back formats: the decoder thread and its queue.
  std::unique_ptr<engine::dsp::AudioFileReader> sequential_;
  std::thread decoder_;
  std::map<int64_t, Decoded> ready_;
  std::vector<std::vector<float>> spare_;
  int64_t decodedBlocks_ = 0;  // blocks decoded so far
  bool decoderDone_ = false;   // the decoder reached the end or failed
  bool aborted_ = false;
  std::string failure_;  // why the decoder stopped early
};
