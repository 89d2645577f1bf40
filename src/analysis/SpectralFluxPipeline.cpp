#include "analysis/SpectralFluxPipeline.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/dsp/ParallelDecode.h"

namespace {

// Four floats: the SSE width every x86-64 CPU has (these loops are bound by
// memory, not by arithmetic).
typedef float V4 __attribute__((vector_size(16)));
typedef int32_t V4i __attribute__((vector_size(16)));

inline V4 Load4(const float* p) {
  V4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
inline void Store4(float* p, V4 v) { __builtin_memcpy(p, &v, sizeof v); }

// 0 for a value that is not a finite number, the value otherwise.
inline float Clean(float v) { return std::fabs(v) <= std::numeric_limits<float>::max() ? v : 0.0f; }
inline V4 Clean4(V4 v) {
  const V4 magnitude = (V4)((V4i)v & 0x7fffffff);
  return (V4)((V4i)v & (V4i)(magnitude <= std::numeric_limits<float>::max()));
}

constexpr int kWindow = engine::dsp::HannSpectrum::kWindow;
constexpr int kBins = engine::dsp::HannSpectrum::kBins;
constexpr int kBlockWindows = static_cast<int>(MonoBlockSource::kBlockFrames / kWindow);

// What a worker hands to the ordered consumer for one block.
struct BlockResult {
  int windows = 0;
  float flux[kBlockWindows] = {};  // flux of windows 1 .. windows-1 (0 is formed by the consumer)
  float first[kBins] = {};         // spectrum of window 0
  float last[kBins] = {};          // spectrum of window windows-1
  WindowLevel levels[kBlockWindows] = {};
};

// Per-worker scratch, allocated once per worker. The spectra start one row
// element in, so the flux pass may read the element before a row.
struct Scratch {
  std::vector<float> mono = std::vector<float>(static_cast<size_t>(MonoBlockSource::kBlockFrames));
  std::vector<float> spectraStore = std::vector<float>(static_cast<size_t>(kBins) * kBlockWindows + 16);
  float* spectra() { return spectraStore.data() + 8; }
};

void ComputeBlock(const engine::dsp::HannSpectrum& batch, Scratch& s, const float* mono, int windows, bool wantLevels,
                  BlockResult& out) {
  out.windows = windows;
  if (windows == 0) return;
  float* spectra = s.spectra();  // bin-major, stride kBlockWindows
  batch.Compute(mono, windows, spectra, kBlockWindows);

  // Flux of window w against w - 1: a float sum over bins in ascending
  // order. The bins are the outer loop so the 64 windows' sums advance side
  // by side in vector lanes (each sum still adds its terms in bin order).
  // Lane 0 (the block's first window, whose previous spectrum is in the
  // block before) and lanes past `windows` are not used.
  V4 acc[kBlockWindows / 4] = {};
  const V4 zero{};
  for (int b = 0; b < kBins; ++b) {
    const float* row = spectra + static_cast<size_t>(b) * kBlockWindows;
    for (int g = 0; g < kBlockWindows / 4; ++g) {
      const V4 d = Load4(row + 4 * g) - Load4(row + 4 * g - 1);
      acc[g] += d > zero ? d : zero;
    }
  }
  std::memcpy(out.flux, acc, sizeof acc);
  for (int b = 0; b < kBins; ++b) {
    out.first[b] = spectra[static_cast<size_t>(b) * kBlockWindows];
    out.last[b] = spectra[static_cast<size_t>(b) * kBlockWindows + static_cast<size_t>(windows - 1)];
  }
  if (wantLevels) {
    for (int w = 0; w < windows; ++w) {
      const float* x = mono + static_cast<size_t>(w) * kWindow;
      float lo = x[0], hi = x[0];
      for (int n = 1; n < kWindow; ++n) {
        lo = std::min(lo, x[n]);
        hi = std::max(hi, x[n]);
      }
      out.levels[w] = {lo, hi};
    }
  }
}

}  // namespace

const float* MonoArraySource::ReadBlock(int64_t index, float* scratch, int64_t& frames) {
  const int64_t total = static_cast<int64_t>(mono_.size());
  const int64_t start = index * kBlockFrames;
  frames = start >= total ? 0 : std::min(kBlockFrames, total - start);
  return frames > 0 ? mono_.data() + start : scratch;
}

InterleavedSource::InterleavedSource(std::span<const float> interleaved, int channels)
    : data_(interleaved), channels_(channels) {
  if (channels <= 0) throw std::invalid_argument("a signal needs at least one channel");
  frames_ = static_cast<int64_t>(interleaved.size() / static_cast<size_t>(channels));
}

const float* InterleavedSource::ReadBlock(int64_t index, float* scratch, int64_t& frames) {
  const int64_t start = index * kBlockFrames;
  frames = start >= frames_ ? 0 : std::min(kBlockFrames, frames_ - start);
  if (frames > 0) MixToMono(data_.data() + start * channels_, channels_, frames, scratch);
  return scratch;
}

void MixToMono(const float* interleaved, int channels, int64_t frames, float* mono) {
  const float divisor = static_cast<float>(channels);
  // Dividing by a power of two and multiplying by its reciprocal round the
  // same real number, so they give the same float.
  const bool powerOfTwo = (channels & (channels - 1)) == 0;
  const float reciprocal = 1.0f / divisor;
  int64_t j = 0;
  if (channels == 1) {
    for (; j + 4 <= frames; j += 4) {
      const V4 zero{};
      Store4(mono + j, (zero + Clean4(Load4(interleaved + j))) * reciprocal);
    }
  } else if (channels == 2) {
    for (; j + 4 <= frames; j += 4) {
      const V4 a = Clean4(Load4(interleaved + 2 * j));
      const V4 b = Clean4(Load4(interleaved + 2 * j + 4));
      const V4 left = __builtin_shufflevector(a, b, 0, 2, 4, 6);
      const V4 right = __builtin_shufflevector(a, b, 1, 3, 5, 7);
      const V4 zero{};
      Store4(mono + j, ((zero + left) + right) * reciprocal);
    }
  }
  for (; j < frames; ++j) {
    const float* frame = interleaved + j * channels;
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) sum += Clean(frame[c]);
    mono[j] = powerOfTwo ? sum * reciprocal : sum / divisor;
  }
}

float WindowTime(int sampleRate, int64_t window) {
  return ((1.0f / static_cast<float>(sampleRate)) * static_cast<float>(window)) * 1024.0f;
}

int ResolveThreadCount(int requested) { return requested > 0 ? requested : engine::dsp::UsableCores(); }

int64_t RunSpectralFluxPipeline(MonoBlockSource& source, int sampleRate, SpectralFluxAnalyzer& analyzer,
                                const SpectralFluxPipelineOptions& options) {
  if (sampleRate <= 0) throw std::invalid_argument("the sample rate must be positive");
  const engine::dsp::HannSpectrum batch(options.kernel);
  const int threads = ResolveThreadCount(options.threads);
  const bool wantLevels = options.levels != nullptr;

  std::mutex mutex;
  std::condition_variable ready;     // a result arrived, or a failure
  std::condition_variable consumed;  // the consumer freed room
  std::map<int64_t, std::unique_ptr<BlockResult>> results;
  int64_t nextBlock = 0;
  int64_t endBlock = INT64_MAX;  // first block index past the signal, once known
  int64_t consumedBlocks = 0;
  // Wake-ups cost a system call each (and a core that may have gone idle):
  // the consumer is woken only for the block it waits for, and workers only
  // when one of them waits for room.
  int64_t awaited = 0;     // the block the consumer waits for
  int waitingWorkers = 0;  // workers waiting for room
  std::exception_ptr failure;
  bool stop = false;
  const int64_t run = std::max(1, options.runBlocks);
  // Bounds the results waiting for the consumer (about 5 KiB each): every
  // worker may hold one run ahead of the one being consumed.
  const int64_t maxAhead = std::max<int64_t>(4 * threads, 64) + (threads + 1) * run;

  auto fail = [&] {
    std::lock_guard lock(mutex);
    if (!failure) failure = std::current_exception();
    stop = true;
  };
  auto worker = [&] {
    std::unique_ptr<Scratch> scratchOwner;
    try {
      scratchOwner = std::make_unique<Scratch>();
    } catch (...) {
      fail();
      ready.notify_all();
      consumed.notify_all();
      return;
    }
    Scratch& scratch = *scratchOwner;
    for (;;) {
      int64_t first;
      {
        std::unique_lock lock(mutex);
        ++waitingWorkers;
        consumed.wait(lock,
                      [&] { return stop || nextBlock + run <= consumedBlocks + maxAhead || nextBlock >= endBlock; });
        --waitingWorkers;
        if (stop || nextBlock >= endBlock) return;
        first = nextBlock;
        nextBlock += run;
      }
      for (int64_t index = first; index < first + run; ++index) {
        bool last = false;
        bool wakeConsumer = true;
        bool wakeWorkers = true;
        try {
          auto result = std::make_unique<BlockResult>();
          int64_t frames = 0;
          const float* mono = source.ReadBlock(index, scratch.mono.data(), frames);
          if (frames < 0 || frames > MonoBlockSource::kBlockFrames || (frames > 0 && !mono)) {
            throw std::runtime_error("the audio source returned an invalid block");
          }
          ComputeBlock(batch, scratch, mono, static_cast<int>(frames / kWindow), wantLevels, *result);
          std::lock_guard lock(mutex);
          const bool ends = frames < MonoBlockSource::kBlockFrames && index + 1 < endBlock;
          if (ends) endBlock = index + 1;
          results[index] = std::move(result);
          last = stop || index + 1 >= endBlock;
          wakeConsumer = stop || index == awaited;
          wakeWorkers = stop || (ends && waitingWorkers > 0);
        } catch (...) {
          fail();
          last = true;
        }
        if (wakeConsumer) ready.notify_all();
        if (wakeWorkers) consumed.notify_all();
        if (last) break;
      }
    }
  };

  std::vector<std::thread> pool;
  auto finish = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    consumed.notify_all();
    for (auto& t : pool) t.join();
  };
  try {
    pool.reserve(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
  } catch (...) {
    // No thread could be started (or not all): stop the ones running.
    source.Abort();
    finish();
    throw;
  }

  int64_t window = 0;
  std::vector<float> previous(kBins, 0.0f);  // the spectrum before the block's first window
  try {
    for (int64_t block = 0;; ++block) {
      std::unique_ptr<BlockResult> r;
      bool wakeWorkers = false;
      {
        std::unique_lock lock(mutex);
        awaited = block;
        ready.wait(lock, [&] { return failure || results.count(block) > 0; });
        if (failure) break;
        r = std::move(results[block]);
        results.erase(block);
        consumedBlocks = block + 1;
        wakeWorkers = waitingWorkers > 0;
      }
      if (wakeWorkers) consumed.notify_all();
      if (r->windows > 0) {
        r->flux[0] = SpectralFluxAnalyzer::RectifiedSpectralFlux(r->first, previous.data(), kBins);
        for (int w = 0; w < r->windows; ++w) {
          analyzer.analyzeFlux(r->flux[w], WindowTime(sampleRate, window));
          ++window;
        }
        std::copy(r->last, r->last + kBins, previous.begin());
        if (wantLevels) options.levels->insert(options.levels->end(), r->levels, r->levels + r->windows);
      }
      if (r->windows < kBlockWindows) break;
    }
  } catch (...) {
    source.Abort();
    finish();
    throw;
  }
  if (failure) source.Abort();
  finish();
  if (failure) std::rethrow_exception(failure);
  return window;
}
