// SpectralFluxPipeline: the whole-song analysis spread over every core.
//
// The song's mono signal is cut into blocks of 64 windows (65536 frames).
// Worker threads take blocks (or runs of consecutive blocks) in order, each
// reading its block from a source
// (which may decode or mix on the spot), computing the 64 magnitude spectra
// with the SIMD batch and the rectified flux of each window against the one
// before it. The calling thread then feeds the analyzer window by window in
// song order; only the flux of a block's first window, which needs the
// previous block's last spectrum, is formed there. Every value is computed
// with the same operations in the same order as a one-window-at-a-time
// analysis, so the list is bit-identical to it whatever the thread count.
//
// Window k starts at frame 1024·k and its time is ((1 / rate)·k)·1024 in
// float; the frames after the last full window are ignored.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "analysis/SpectralFluxAnalyzer.h"
#include "engine/dsp/SpectrumBatch.h"

// Where the pipeline gets the mono signal from.
class MonoBlockSource {
public:
  static constexpr int64_t kBlockFrames = 65536;

  virtual ~MonoBlockSource() = default;

  // The mono samples of block `index` (frames index·65536 onward): a source
  // either writes them into `scratch` (room for kBlockFrames) or points into
  // memory of its own that stays valid for the whole analysis. `frames` is
  // kBlockFrames for every block but the last, fewer for the last, 0 past
  // the end. Called from several worker threads at once, each index once,
  // indices handed out in increasing order (one worker reads a run's blocks
  // one after another). Throws to fail the analysis.
  virtual const float* ReadBlock(int64_t index, float* scratch, int64_t& frames) = 0;

  // Tells a source whose workers may wait for each other that the analysis
  // is being abandoned: pending and later ReadBlock calls may throw.
  virtual void Abort() {}
};

// A mono signal already in memory.
class MonoArraySource : public MonoBlockSource {
public:
  explicit MonoArraySource(std::span<const float> mono) : mono_(mono) {}
  const float* ReadBlock(int64_t index, float* scratch, int64_t& frames) override;

private:
  std::span<const float> mono_;
};

// Interleaved samples in memory, mixed to mono block by block.
class InterleavedSource : public MonoBlockSource {
public:
  InterleavedSource(std::span<const float> interleaved, int channels);
  const float* ReadBlock(int64_t index, float* scratch, int64_t& frames) override;

private:
  std::span<const float> data_;
  int channels_;
  int64_t frames_;
};

// mono[j] = (0 + x[j,0] + x[j,1] + ...) / channels in float, channels added
// in order. A value that is not a finite number (which no decoder should
// give, and which JSON could not hold) counts as 0.
void MixToMono(const float* interleaved, int channels, int64_t frames, float* mono);

// The lowest and highest mono sample of one window (for pictures).
struct WindowLevel {
  float low = 0.0f;
  float high = 0.0f;
};

struct SpectralFluxPipelineOptions {
  int threads = 0;  // worker threads; 0 = every core
  engine::dsp::HannSpectrum::Kernel kernel = engine::dsp::HannSpectrum::Kernel::Auto;
  std::vector<WindowLevel>* levels = nullptr;  // when set, receives one entry per window
  // Blocks a worker takes at once and reads in order: runs start at
  // multiples of it, so a source that decodes can go on from where it
  // stopped instead of seeking for every block.
  int runBlocks = 1;
};

// Runs the analysis of `source` into `analyzer` (which should be fresh) and
// returns the number of windows. `sampleRate` > 0. Rethrows a worker's or
// the source's failure on the calling thread, after every worker stopped.
int64_t RunSpectralFluxPipeline(MonoBlockSource& source, int sampleRate, SpectralFluxAnalyzer& analyzer,
                                const SpectralFluxPipelineOptions& options = {});

// The time of window k: ((1 / (float)rate) · (float)k) · 1024, left to right in float.
float WindowTime(int sampleRate, int64_t window);

// Threads to use for `requested` (0 = every core this process may run on), at least 1.
int ResolveThreadCount(int requested);
