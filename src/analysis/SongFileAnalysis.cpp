#include "analysis/SongFileAnalysis.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "engine/core/Log.h"

namespace {

// Exact-seek blocks are read and mixed this many frames at a time, so a
// worker holds a small interleaved buffer whatever the channel count.
constexpr int64_t kPieceFrames = 4096;

// Interleaved frames of one piece, per worker thread.
std::vector<float>& InterleavedScratch(size_t values) {
  thread_local std::vector<float> scratch;
  if (scratch.size() < values) scratch.resize(values);
  return scratch;
}

}  // namespace

DecodePlan PlanSongDecode(const engine::dsp::AudioFileReader::Info& info, int threads, int cores) {
  DecodePlan plan;
  const int available = ResolveThreadCount(cores);
  if (!info.exactSeek) {
    // The decoder thread is the critical path: a core stays free for it, and
    // a few workers keep up with it (transforming is ~10x faster than
    // decoding), more would only compete with it.
    plan.threads = std::clamp((threads > 0 ? threads : available) - 1, 1, 4);
    return plan;
  }
  const int64_t blocks =
      std::max<int64_t>(1, (info.frames + MonoBlockSource::kBlockFrames - 1) / MonoBlockSource::kBlockFrames);
  // Workers come from the song's work, not from the cores: each one costs its
  // own start (a reader, its seeks and pre-rolls, cold caches), and on the
  // machines measured every core that runs beside the others makes them all
  // a little slower (the same instructions took 2-6 % more CPU time for each
  // core added), so a worker is started only for a share of work that
  // repays it. A share is what 200 blocks of PCM cost (~90 ms on one core
  // of the machine measured: a 10-minute song gets 3 workers as WAV, 5 as
  // MP3, 6 as FLAC, Vorbis or Opus). Past 6 workers such a song's wall time
  // fell by less than a fifth there while its CPU time kept growing.
  constexpr int64_t kWorkPerWorker = 200;
  constexpr int64_t kMostWorkers = 6;
  const int64_t work = blocks * std::max(1, info.decodeCost);
  const int64_t byWork = std::min<int64_t>((work + kWorkPerWorker - 1) / kWorkPerWorker, kMostWorkers);
  const int64_t wanted = threads > 0 ? threads : std::min<int64_t>(available, byWork);
  if (!info.compressed) {
    // Seeking is free: every block is a run of its own.
    plan.threads = static_cast<int>(std::clamp<int64_t>(wanted, 1, blocks));
    return plan;
  }
  // Every run starts with a seek (and for MP3 and Opus a pre-roll of
  // decoding, ~0.5 ms each), so a worker is only worth starting for at least
  // two blocks (~3 s of audio), and runs are long: at most 48 blocks, so the
  // results waiting for the consumer (every worker may be a run ahead of it)
  // stay under two megabytes. The runs are cut so every worker gets the same
  // number of them: workers that took their runs at the same time then
  // finish together.
  constexpr int64_t kMinBlocksPerWorker = 2;
  constexpr int64_t kMaxRunBlocks = 48;
  plan.threads =
      static_cast<int>(std::clamp<int64_t>((blocks + kMinBlocksPerWorker - 1) / kMinBlocksPerWorker, 1, wanted));
  const int64_t rounds = (blocks + kMaxRunBlocks * plan.threads - 1) / (kMaxRunBlocks * plan.threads);
  plan.runBlocks = static_cast<int>(
      std::clamp<int64_t>((blocks + rounds * plan.threads - 1) / (rounds * plan.threads), 1, kMaxRunBlocks));
  return plan;
}

FileBlockSource::FileBlockSource(std::filesystem::path path, std::unique_ptr<engine::dsp::AudioFileReader> reader,
                                 int runBlocks)
    : path_(std::move(path)),
      info_(reader->info()),
      openAnother_(reader->OpenerOfAnother()),
      runFrames_(std::max(1, runBlocks) * kBlockFrames) {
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

// A reader stopped inside a run is kept for that run's next block (only its
// worker asks for that frame); one stopped at a run's end is free for any
// run, and is best given to the run it already stands at.
std::unique_ptr<engine::dsp::AudioFileReader> FileBlockSource::AcquireReader(int64_t frame) {
  {
    std::lock_guard lock(mutex_);
    auto take = [&](auto it) {
      auto r = std::move(*it);
      idle_.erase(it);
      return r;
    };
    for (auto it = idle_.begin(); it != idle_.end(); ++it)
      if ((*it)->position() == frame) return take(it);
    for (auto it = idle_.begin(); it != idle_.end(); ++it)
      if ((*it)->position() % runFrames_ == 0) return take(it);
  }
  std::string why;
  auto r = openAnother_(&why);
  if (!r) throw std::runtime_error(fmt::format("cannot open {} again: {}", path_.filename().string(), why));
  if (!r->info().exactSeek || r->info().frames != info_.frames) {
    throw engine::dsp::AudioFileReader::NotExact(
        fmt::format("{} changed while it was read", path_.filename().string()));
  }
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

int64_t FileBlockSource::ReadExact(int64_t index, float* mono) {
  const int channels = info_.channels;
  const int64_t start = index * kBlockFrames;
  if (start >= info_.frames) return 0;
  const int64_t want = std::min(kBlockFrames, info_.frames - start);
  std::vector<float>& interleaved =
      InterleavedScratch(static_cast<size_t>(kPieceFrames) * static_cast<size_t>(channels));
  auto reader = AcquireReader(start);
  reader->Seek(start);
  int64_t got = 0;
  while (got < want) {
    const int64_t n = reader->Read(interleaved.data(), std::min(kPieceFrames, want - got));
    MixToMono(interleaved.data(), channels, n, mono + got);
    got += n;
    if (n == 0) break;
  }
  if (info_.compressed && (got < want || start + want == info_.frames)) {
    // The header's length decides where every worker's part is; a decoder
    // that ends elsewhere means the parts may not line up.
    const bool more = got == want && reader->Read(interleaved.data(), 1) > 0;
    if (got < want || more) {
      throw engine::dsp::AudioFileReader::NotExact(
          fmt::format("{} holds {} audio than its header says", path_.filename().string(), more ? "more" : "less"));
    }
  }
  ReleaseReader(std::move(reader));
  return got;
}

int64_t FileBlockSource::ReadInto(int64_t index, float* mono) {
  if (info_.exactSeek) {
    const int64_t got = ReadExact(index, mono);
    framesRead_.fetch_add(got);
    return got;
  }
  // Front-to-back formats: the decoder thread has decoded (or will decode)
  // this block; take it from the queue and mix it here.
  const int channels = info_.channels;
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
  const int64_t got = block.frames;
  MixToMono(block.interleaved.data(), channels, got, mono);
  {
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(block.interleaved));
  }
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
  using engine::dsp::AudioFileReader;
  for (bool straight = options.straight;; straight = true) {
    std::string why;
    auto reader =
        AudioFileReader::Open(path, &why, straight ? AudioFileReader::Mode::Straight : AudioFileReader::Mode::Parallel);
    if (!reader) {
      if (error) *error = why;
      return false;
    }
    out = SongFileAnalysis{};
    out.info = reader->info();
    out.plan = PlanSongDecode(out.info, options.threads);
    out.parallelDecode = out.info.exactSeek;
    FileBlockSource source(path, std::move(reader), out.plan.runBlocks);
    SpectralFluxAnalyzer analyzer;
    if (out.info.frames > 0) {
      // The list is the largest thing kept: one entry per window, sized once.
      analyzer.spectralFluxSamples.reserve(static_cast<size_t>(out.info.frames / 1024 + 1));
      if (options.levels) out.levels.reserve(static_cast<size_t>(out.info.frames / 1024 + 1));
    }
    SpectralFluxPipelineOptions pipeline;
    pipeline.threads = out.plan.threads;
    pipeline.runBlocks = out.plan.runBlocks;
    pipeline.levels = options.levels ? &out.levels : nullptr;
    try {
      RunSpectralFluxPipeline(source, out.info.sampleRate, analyzer, pipeline);
    } catch (const AudioFileReader::NotExact& e) {
      if (straight) {
        if (error) *error = e.what();
        return false;
      }
      engine::Log::Info(fmt::format("{}: {}; decoding it front to back", path.filename().string(), e.what()));
      continue;
    } catch (const std::exception& e) {
      if (error) *error = e.what();
      return false;
    }
    out.frames = source.framesRead();
    out.length = static_cast<float>(static_cast<double>(out.frames) / out.info.sampleRate);  // as AudioClip::length
    out.samples = std::move(analyzer.spectralFluxSamples);
    return true;
  }
}
