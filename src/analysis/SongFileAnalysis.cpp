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
    decoder_ = std::thread([this] { Decode(); });
  }
}

FileBlockSource::~FileBlockSource() {
  Abort();
  if (decoder_.joinable()) decoder_.join();
}

// One thread decodes a front-to-back format continuously, so its state
// stays in one core's caches, a bounded number of blocks ahead of the
// workers that mix and transform them.
void FileBlockSource::Decode() {
  const size_t values = static_cast<size_t>(kBlockFrames) * static_cast<size_t>(info_.channels);
  for (int64_t index = 0;; ++index) {
    std::vector<float> buffer;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return aborted_ || ready_.size() < kDecodeAhead; });
      if (aborted_) break;
      if (!spare_.empty()) {
        buffer = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    std::string failure;
    int64_t got = 0;
    try {
      buffer.resize(values);
      got = sequential_->Read(buffer.data(), kBlockFrames);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    {
      std::lock_guard lock(mutex_);
      if (!failure.empty()) {
        failure_ = failure;
        decoderDone_ = true;
      } else {
        ready_[index] = Decoded{std::move(buffer), got};
        decodedBlocks_ = index + 1;
        if (got < kBlockFrames) decoderDone_ = true;
      }
    }
    changed_.notify_all();
    if (!failure.empty() || got < kBlockFrames) break;
  }
  std::lock_guard lock(mutex_);
  decoderDone_ = true;
}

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
    // Front-to-back formats: the decoder thread has decoded (or will decode)
    // this block; take it from the queue and mix it here.
    Decoded block;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] {
        return aborted_ || !failure_.empty() || ready_.count(index) > 0 || (decoderDone_ && index >= decodedBlocks_);
      });
      auto it = ready_.find(index);
      if (it != ready_.end()) {
        block = std::move(it->second);
        ready_.erase(it);
      } else if (aborted_) {
        throw std::runtime_error("the analysis was abandoned");
      } else if (!failure_.empty()) {
        throw std::runtime_error(failure_);
      } else {
        return 0;  // past the end
      }
    }
    changed_.notify_all();
    got = block.frames;
    MixToMono(block.interleaved.data(), channels, got, mono);
    {
      std::lock_guard lock(mutex_);
      spare_.push_back(std::move(block.interleaved));
    }
    framesRead_.fetch_add(got);
    return got;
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
  changed_.notify_all();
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
  pipeline.threads = ResolveThreadCount(options.threads);
  if (!out.info.exactSeek) {
    // The decoder thread is the critical path: a core stays free for it, and
    // a few workers keep up with it (transforming is ~10x faster than
    // decoding), more would only compete with it.
    pipeline.threads = std::clamp(pipeline.threads - 1, 1, 4);
  }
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
