#include "analysis/SongFileAnalysis.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Interleaved frames of one block, per worker thread.
std::vector<float>& InterleavedScratch(size_t values) {
  thread_local std::vector<float> scratch;
  if (scratch.size() < values) scratch.resize(values);
  return scratch;
}

}  // namespace

FileBlockSource::FileBlockSource(std::filesystem::path path, std::unique_ptr<engine::dsp::AudioFileReader> reader)
    : path_(std::move(path)), info_(reader->info()) {
  if (info_.exactSeek) {
    idle_.push_back(std::move(reader));
  } else {
    sequential_ = std::move(reader);
  }
}

FileBlockSource::~FileBlockSource() = default;

std::unique_ptr<engine::dsp::AudioFileReader> FileBlockSource::AcquireReader() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto r = std::move(idle_.back());
      idle_.pop_back();
      return r;
    }
  }
  std::string why;
  auto r = engine::dsp::AudioFileReader::Open(path_, &why);
  if (!r) throw std::runtime_error(fmt::format("cannot open {} again: {}", path_.filename().string(), why));
  return r;
}

void FileBlockSource::ReleaseReader(std::unique_ptr<engine::dsp::AudioFileReader> reader) {
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(reader));
}

const float* FileBlockSource::ReadBlock(int64_t index, float* mono, int64_t& frames) {
  frames = ReadInto(index, mono);
  return mono;
}

int64_t FileBlockSource::ReadInto(int64_t index, float* mono) {
  const int channels = info_.channels;
  std::vector<float>& interleaved = InterleavedScratch(static_cast<size_t>(kBlockFrames) * static_cast<size_t>(channels));
  int64_t got = 0;
  if (info_.exactSeek) {
    const int64_t start = index * kBlockFrames;
    if (start >= info_.frames) return 0;
    const int64_t want = std::min(kBlockFrames, info_.frames - start);
    auto reader = AcquireReader();
    reader->Seek(start);
    got = reader->Read(interleaved.data(), want);
    ReleaseReader(std::move(reader));
  } else {
    {
      std::unique_lock lock(mutex_);
      turnChanged_.wait(lock, [&] { return aborted_ || turn_ == index; });
      if (aborted_) throw std::runtime_error("the analysis was abandoned");
      if (!failure_.empty()) throw std::runtime_error(failure_);
      if (ended_) {
        ++turn_;
        turnChanged_.notify_all();
        return 0;
      }
    }
    // Only the worker whose turn it is touches the reader.
    std::string failure;
    try {
      got = sequential_->Read(interleaved.data(), kBlockFrames);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    {
      std::lock_guard lock(mutex_);
      if (!failure.empty()) failure_ = failure;
      if (got < kBlockFrames) ended_ = true;
      ++turn_;
    }
    turnChanged_.notify_all();
    if (!failure.empty()) throw std::runtime_error(failure);
  }
  MixToMono(interleaved.data(), channels, got, mono);
  framesRead_.fetch_add(got);
  return got;
}

void FileBlockSource::Abort() {
  {
    std::lock_guard lock(mutex_);
    aborted_ = true;
  }
  turnChanged_.notify_all();
}

bool AnalyzeSongFile(const std::filesystem::path& path, const SongFileAnalysisOptions& options, SongFileAnalysis& out,
                     std::string* error) {
  std::string why;
  auto reader = engine::dsp::AudioFileReader::Open(path, &why);
  if (!reader) {
    if (error) *error = why;
    return false;
  }
  out = SongFileAnalysis{};
  out.info = reader->info();
  FileBlockSource source(path, std::move(reader));
  SpectralFluxAnalyzer analyzer;
  SpectralFluxPipelineOptions pipeline;
  pipeline.threads = options.threads;
  pipeline.levels = options.levels ? &out.levels : nullptr;
  try {
    RunSpectralFluxPipeline(source, out.info.sampleRate, analyzer, pipeline);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  out.frames = source.framesRead();
  out.length = static_cast<float>(static_cast<double>(out.frames) / out.info.sampleRate);  // as AudioClip::length
  out.samples = std::move(analyzer.spectralFluxSamples);
  return true;
}
