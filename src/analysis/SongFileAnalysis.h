// SongFileAnalysis: a song file decoded and analysed in one pass, as the
// command line and the benchmarks use it.
//
// The file is never held decoded: worker threads take blocks of 64 windows,
// decode them (each its own part of the file when the format seeks exactly,
// in turn otherwise), mix them to mono and transform them, while the calling
// thread feeds the analyzer in song order. Decoding and transforming thus
// overlap, and memory stays a few blocks per thread plus the list. The list
// is the one the game's worker computes from the decoded clip.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/SpectralFluxInfo.h"
#include "analysis/SpectralFluxPipeline.h"
#include "engine/dsp/AudioFileReader.h"

struct SongFileAnalysisOptions {
  int threads = 0;      // 0 = every core this process may run on
  bool levels = false;  // also collect each window's lowest and highest sample
};

struct SongFileAnalysis {
  engine::dsp::AudioFileReader::Info info;
  int64_t frames = 0;    // frames decoded
  float length = 0.0f;   // frames / rate, rounded to float, as the clip length
  std::vector<SpectralFluxInfo> samples;
  std::vector<WindowLevel> levels;
};

// Returns false with the reason in `error` when the file is not readable
// audio (missing, empty, not audio, 0 channels or rate, undecodable).
bool AnalyzeSongFile(const std::filesystem::path& path, const SongFileAnalysisOptions& options,
                     SongFileAnalysis& out, std::string* error);

// A block source over a sound file (see above). The first reader is the one
// already opened on `path`.
class FileBlockSource : public MonoBlockSource {
public:
  FileBlockSource(std::filesystem::path path, std::unique_ptr<engine::dsp::AudioFileReader> reader);
  ~FileBlockSource() override;

  const float* ReadBlock(int64_t index, float* scratch, int64_t& frames) override;
  void Abort() override;

  // Frames delivered so far (all of them once the analysis has run).
  int64_t framesRead() const { return framesRead_.load(); }

private:
  int64_t ReadInto(int64_t index, float* mono);
  std::unique_ptr<engine::dsp::AudioFileReader> AcquireReader();
  void ReleaseReader(std::unique_ptr<engine::dsp::AudioFileReader> reader);

  std::filesystem::path path_;
  engine::dsp::AudioFileReader::Info info_;
  std::atomic<int64_t> framesRead_{0};

  std::mutex mutex_;
  std::condition_variable turnChanged_;
  std::vector<std::unique_ptr<engine::dsp::AudioFileReader>> idle_;  // exact-seek readers not in use
  std::unique_ptr<engine::dsp::AudioFileReader> sequential_;          // the front-to-back reader
  int64_t turn_ = 0;     // next block the front-to-back reader decodes
  bool ended_ = false;   // the front-to-back reader reached the end
  bool aborted_ = false;
  std::string failure_;  // why the front-to-back reader stopped
};
