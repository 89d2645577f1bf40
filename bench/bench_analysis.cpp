// bench_analysis: speed of the song analysis, side by side with aubio's
// spectral-flux onset detector in the same run.
//
//   OneWindow/*          Hann + FFT + magnitude of one 1024-sample window
//   InMemory/*           the whole analysis of a 3-minute 44.1 kHz stereo clip in
//                        memory (mono mix, spectra, flux, threshold, peaks),
//                        on 1 core, 2 cores and every core
//   Aubio/InMemory       aubio's analysis part: aubio_onset_do ("specflux",
//                        1024/1024) over the same clip, already mono, in memory
//   DecodeAnalyze/*      decode + analysis of the same song as WAV, FLAC, OGG, MP3,
//                        in this process
//   AnalysisFile/*       reading a 10-minute song's analysis text, as a game
//                        does on its first frame, and through the general
//                        JSON reader
//
// After those, the paired table (the figures to compare), with 10-minute
// songs as WAV, FLAC, OGG, MP3 and Opus, all child processes: per round and
// format, `kuvo analyze FILE` on every core, on 1 core and on 2 cores (the
// child's CPU affinity, as taskset sets it), this program decoding the file
// through libsndfile alone on 1 core (`--decode-only FILE`, the floor), and
// `aubioonset -i FILE -B 1024 -H 1024 -O specflux`, one right after the
// other, so load from other work on the machine falls on all alike; wall
// and CPU (user + system) medians with their spreads, and the ratios of the
// runs side by side. Then the peak resident memory of both on the 3-minute
// MP3 and WAV and on a 2-hour MP3, and the time `kuvo analyze --help`,
// `kuvo --help`, `kuvo --version` and a wrong option take, each beside
// `sox --version` when sox is there.
//   --rounds=N        rounds (default 7)
//   --paired-only     skip the google-benchmark rows above
//   --no-long         skip the 2-hour song (written once, ~100 MB, ~1 min)
//
// The songs are synthesised on first use and kept in $KUVO_BENCH_AUDIO_DIR
// (default /tmp/kuvo-bench-audio); $KUVO_BENCH_KUVO names another kuvo binary
// than <build>/kuvo, and $KUVO_BENCH_VS a second one (an earlier build) whose
// runs on every core, 2 cores and 1 core join every round of the paired
// table, with the rounds' ratios of the two. aubio is found at run time (libaubio.so.5 and the
// aubioonset binary, both from the Debian package aubio-tools); without it
// the aubio rows are skipped and kuvo is measured alone.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/ProcessedSongSpectral.h"
#include "analysis/SongDataManager.h"
#include "analysis/SongFileAnalysis.h"
#include "analysis/SpectralFluxPipeline.h"
#include "engine/core/Log.h"
#include "engine/dsp/Fft.h"
#include "engine/dsp/SpectrumBatch.h"
#include "engine/dsp/Window.h"
#include "engine/files/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;

// ---- test songs ----

// A 120 bpm pattern: kick on every beat, snare on 2 and 4, hi-hats on
// eighths, a bass line and a chord pad; left and right differ slightly.
std::vector<float> Synthesise(int seconds, int rate = kRate) {
  const int64_t frames = static_cast<int64_t>(seconds) * rate;
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  const double beat = 0.5;
  const double bass[] = {55.0, 55.0, 65.41, 49.0};
  const double chords[][3] = {
      {220.0, 277.18, 329.63}, {246.94, 311.13, 369.99}, {196.0, 246.94, 293.66}, {220.0, 261.63, 329.63}};
  for (int64_t j = 0; j < frames; ++j) {
    const double t = static_cast<double>(j) / rate;
    const double inBeat = std::fmod(t, beat);
    const int beatIndex = static_cast<int>(t / beat);
    const int bar = (beatIndex / 4) % 4;
    double v = 0.0;
    v += 0.7 * std::exp(-inBeat * 18.0) *
         std::sin(2 * std::numbers::pi * (50.0 + 80.0 * std::exp(-inBeat * 30.0)) * inBeat);
    if (beatIndex % 2 == 1) v += 0.35 * std::exp(-inBeat * 25.0) * noise(rng);
    const double inEighth = std::fmod(t, beat / 2);
    v += 0.12 * std::exp(-inEighth * 80.0) * noise(rng);
    v += 0.25 * std::sin(2 * std::numbers::pi * bass[beatIndex % 4] * t);
    double pad = 0.0;
    for (double f : chords[bar]) pad += std::sin(2 * std::numbers::pi * f * t);
    v += 0.06 * pad;
    const float l = static_cast<float>(std::tanh(v));
    const float r = static_cast<float>(std::tanh(v * 0.9 + 0.03 * std::sin(2 * std::numbers::pi * 3.0 * t)));
    out[static_cast<size_t>(j) * 2] = l;
    out[static_cast<size_t>(j) * 2 + 1] = r;
  }
  return out;
}

fs::path AudioDir() {
  const char* env = std::getenv("KUVO_BENCH_AUDIO_DIR");
  return env && *env ? fs::path(env) : fs::path("/tmp/kuvo-bench-audio");
}

struct Song {
  std::vector<float> interleaved;  // the 3-minute clip in memory
  std::vector<float> mono;
  std::map<std::string, fs::path> files;  // format -> 3-minute file
};

bool WriteSound(const fs::path& path, int format, const std::vector<float>& interleaved) {
  if (fs::exists(path)) return true;
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = format;
  if (!sf_format_check(&info)) return false;
  const fs::path temp = path.string() + ".part";
  SNDFILE* f = sf_open(temp.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  // In chunks: the Vorbis encoder does not take a whole song in one call.
  const sf_count_t frames = static_cast<sf_count_t>(interleaved.size() / 2);
  bool ok = true;
  for (sf_count_t at = 0; at < frames && ok; at += 4096) {
    const sf_count_t n = std::min<sf_count_t>(4096, frames - at);
    ok = sf_writef_float(f, interleaved.data() + at * 2, n) == n;
  }
  sf_close(f);
  if (ok) fs::rename(temp, path);
  return ok;
}

const std::pair<const char*, int> kFormats[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

Song& TheSong() {
  static Song song = [] {
    Song s;
    s.interleaved = Synthesise(180);
    s.mono.resize(s.interleaved.size() / 2);
    MixToMono(s.interleaved.data(), 2, static_cast<int64_t>(s.mono.size()), s.mono.data());
    fs::create_directories(AudioDir());
    for (auto [name, format] : kFormats) {
      const fs::path p = AudioDir() / (std::string("song3min.") + name);
      if (WriteSound(p, format, s.interleaved)) s.files[name] = p;
    }
    return s;
  }();
  return song;
}

// Runs `fn` with the calling thread (and the threads it starts) pinned to
// the first `cores` cores it may use; 0 leaves the affinity alone.
template <class F>
void OnCores(int cores, F&& fn) {
  cpu_set_t old;
  sched_getaffinity(0, sizeof old, &old);
  if (cores > 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    int taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < cores; ++c) {
      if (CPU_ISSET(c, &old)) {
        CPU_SET(c, &set);
        ++taken;
      }
    }
    sched_setaffinity(0, sizeof set, &set);
  }
  fn();
  if (cores > 0) sched_setaffinity(0, sizeof old, &old);
}

// ---- one window ----

void OneWindowPlain(benchmark::State& state) {
  const auto& mono = TheSong().mono;
  const std::vector<double> hann = engine::dsp::HannCoefficients(1024);
  const double scale = engine::dsp::SignalScaleFactor(hann);
  const engine::dsp::Fft fft(1024, 0);
  size_t w = 0;
  for (auto _ : state) {
    std::vector<double> x(mono.begin() + static_cast<std::ptrdiff_t>(w * 1024),
                          mono.begin() + static_cast<std::ptrdiff_t>(w * 1024 + 1024));
    std::vector<double> mags = engine::dsp::Magnitude(fft.Execute(engine::dsp::Multiply(x, hann)));
    float out = static_cast<float>(mags[7] * scale);
    benchmark::DoNotOptimize(out);
    w = (w + 1) % 7000;
  }
  state.SetItemsProcessed(state.iterations());
}

void OneWindowBatch(benchmark::State& state) {
  const auto kernel = static_cast<engine::dsp::HannSpectrum::Kernel>(state.range(0));
  const int windows = static_cast<int>(state.range(1));
  if (!engine::dsp::HannSpectrum::Supported(kernel)) {
    state.SkipWithError("kernel not supported by this CPU");
    return;
  }
  const engine::dsp::HannSpectrum batch(kernel);
  const auto& mono = TheSong().mono;
  std::vector<float> out(513 * static_cast<size_t>(windows));
  size_t w = 0;
  for (auto _ : state) {
    batch.Compute(mono.data() + w * 1024, windows, out.data(), static_cast<size_t>(windows));
    benchmark::DoNotOptimize(out.data());
    w = (w + static_cast<size_t>(windows)) % 7000;
  }
  state.SetItemsProcessed(state.iterations() * windows);
  state.SetLabel(std::string(engine::dsp::HannSpectrum::Name(kernel)) + ", per call of " + std::to_string(windows) +
                 " window(s)");
}

// ---- the whole analysis in memory ----

void InMemory(benchmark::State& state) {
  const int cores = static_cast<int>(state.range(0));
  const Song& song = TheSong();
  size_t peaks = 0;
  for (auto _ : state) {
    OnCores(cores, [&] {
      SpectralFluxAnalyzer analyzer;
      ProcessedSongSpectral::AnalyzeSamples(song.interleaved, 2, kRate, analyzer, 0);
      peaks = 0;
      for (const auto& s : analyzer.spectralFluxSamples) peaks += s.isPeak;
      benchmark::DoNotOptimize(analyzer.spectralFluxSamples.data());
    });
  }
  state.counters["peaks"] = static_cast<double>(peaks);
  state.SetLabel(cores ? std::to_string(cores) + " core(s)" : "every core");
}

// ---- aubio, loaded at run time ----

struct Aubio {
  struct fvec_t {
    unsigned length;
    float* data;
  };
  void* (*newOnset)(const char*, unsigned, unsigned, unsigned) = nullptr;
  void (*onsetDo)(void*, const fvec_t*, fvec_t*) = nullptr;
  void (*delOnset)(void*) = nullptr;
  fvec_t* (*newFvec)(unsigned) = nullptr;
  void (*delFvec)(fvec_t*) = nullptr;
  bool ok = false;

  static Aubio& Get() {
    static Aubio a = [] {
      Aubio x;
      void* lib = dlopen("libaubio.so.5", RTLD_NOW);
      if (!lib) return x;
      x.newOnset = reinterpret_cast<decltype(x.newOnset)>(dlsym(lib, "new_aubio_onset"));
      x.onsetDo = reinterpret_cast<decltype(x.onsetDo)>(dlsym(lib, "aubio_onset_do"));
      x.delOnset = reinterpret_cast<decltype(x.delOnset)>(dlsym(lib, "del_aubio_onset"));
      x.newFvec = reinterpret_cast<decltype(x.newFvec)>(dlsym(lib, "new_fvec"));
      x.delFvec = reinterpret_cast<decltype(x.delFvec)>(dlsym(lib, "del_fvec"));
      x.ok = x.newOnset && x.onsetDo && x.delOnset && x.newFvec && x.delFvec;
      return x;
    }();
    return a;
  }
};

void AubioInMemory(benchmark::State& state) {
  Aubio& aubio = Aubio::Get();
  if (!aubio.ok) {
    state.SkipWithError("libaubio.so.5 not found");
    return;
  }
  const auto& mono = TheSong().mono;
  int onsets = 0;
  for (auto _ : state) {
    void* o = aubio.newOnset("specflux", 1024, 1024, kRate);
    Aubio::fvec_t* in = aubio.newFvec(1024);
    Aubio::fvec_t* out = aubio.newFvec(1);
    onsets = 0;
    for (size_t i = 0; i + 1024 <= mono.size(); i += 1024) {
      std::copy(mono.begin() + static_cast<std::ptrdiff_t>(i), mono.begin() + static_cast<std::ptrdiff_t>(i + 1024),
                in->data);
      aubio.onsetDo(o, in, out);
      onsets += out->data[0] != 0.0f;
    }
    aubio.delFvec(out);
    aubio.delFvec(in);
    aubio.delOnset(o);
  }
  state.counters["onsets"] = onsets;
}

// ---- decode + analysis in this process ----

void DecodeAnalyze(benchmark::State& state, const std::string& format) {
  auto it = TheSong().files.find(format);
  if (it == TheSong().files.end()) {
    state.SkipWithError("libsndfile cannot write this format here");
    return;
  }
  const int cores = static_cast<int>(state.range(0));
  for (auto _ : state) {
    OnCores(cores, [&] {
      SongFileAnalysis result;
      std::string error;
      if (!AnalyzeSongFile(it->second, {}, result, &error)) state.SkipWithError(error.c_str());
      benchmark::DoNotOptimize(result.samples.data());
    });
  }
  state.SetLabel(cores ? std::to_string(cores) + " core(s)" : "every core");
}

// ---- the analysis file a game reads on its first frame ----

// The list of a 10-minute song (25,839 windows at 44.1 kHz), as text.
const std::string& TenMinuteListText() {
  static const std::string text = [] {
    std::vector<SpectralFluxInfo> list;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 40.0f);
    for (int64_t k = 0; k < 25839; ++k)
      list.push_back({WindowTime(kRate, k), u(rng), u(rng) * 0.5f, u(rng) * 0.1f, k % 9 == 0});
    std::string out;
    SongDataManager::FormatSongData(list, out);
    return out;
  }();
  return text;
}

// As the game reads it (the writer's own form), and with a blank in front
// (the general JSON reader).
void ReadAnalysisText(benchmark::State& state) {
  const std::string text = state.range(0) ? " " + TenMinuteListText() : TenMinuteListText();
  size_t samples = 0;
  for (auto _ : state) {
    auto list = SongDataManager::ParseSongData(text);
    samples = list ? list->size() : 0;
    benchmark::DoNotOptimize(list);
  }
  state.counters["samples"] = static_cast<double>(samples);
  state.SetLabel(state.range(0) ? "general JSON reader" : "the writer's form");
}

// The whole read a game does on its first frame: the file (in the page
// cache, as right after the analysis wrote it), parsed and checked.
void ReadAnalysisFile(benchmark::State& state) {
  const fs::path path = fs::temp_directory_path() / ("kuvo-bench-list-" + std::to_string(::getpid()) + ".json");
  std::string error;
  if (!engine::WriteFileAtomic(path, TenMinuteListText(), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  size_t samples = 0;
  for (auto _ : state) {
    auto list = SongDataManager::ReadSongDataFile(path.string(), &error);
    if (!list || !SongDataManager::ValidateSongData(*list, 600.0f, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    samples = list->size();
    benchmark::DoNotOptimize(list);
  }
  std::error_code ec;
  fs::remove(path, ec);
  state.counters["samples"] = static_cast<double>(samples);
}

// ---- child processes ----

// This program, as it was started (a rebuild during a run replaces the file).
const fs::path& ThisProgram() {
  static const fs::path self = fs::canonical("/proc/self/exe");
  return self;
}

fs::path KuvoBinary() {
  if (const char* chosen = std::getenv("KUVO_BENCH_KUVO"); chosen && *chosen) return chosen;
  // bench binaries live in <build>/bench, the game in <build>.
  return ThisProgram().parent_path().parent_path() / "kuvo";
}

struct ChildResult {
  int status = -1;
  long maxRssKiB = 0;
  double seconds = 0.0;     // wall time from fork to exit
  double cpuSeconds = 0.0;  // user + system time of the child
};

void PinToFirstCores(int cores) {
  if (cores <= 0) return;
  cpu_set_t old, set;
  sched_getaffinity(0, sizeof old, &old);
  CPU_ZERO(&set);
  int taken = 0;
  for (int c = 0; c < CPU_SETSIZE && taken < cores; ++c) {
    if (CPU_ISSET(c, &old)) {
      CPU_SET(c, &set);
      ++taken;
    }
  }
  sched_setaffinity(0, sizeof set, &set);
}

// Children are started by a small launcher process forked before the songs
// are loaded: a child forked from this (large) process would start with its
// resident memory and spoil the peak-memory figure.
class Launcher {
public:
  static Launcher& Get() {
    static Launcher l;
    return l;
  }
  void Start() {
    int toChild[2], toParent[2];
    if (pipe(toChild) != 0 || pipe(toParent) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
      close(toChild[1]);
      close(toParent[0]);
      Serve(toChild[0], toParent[1]);
      _exit(0);
    }
    close(toChild[0]);
    close(toParent[1]);
    out_ = toChild[1];
    in_ = toParent[0];
  }
  // Runs argv (stdout and stderr to /dev/null) on the first `cores` cores.
  ChildResult Run(const std::vector<std::string>& args, int cores) {
    ChildResult r;
    if (out_ < 0) return r;
    std::string request = std::to_string(cores);
    request.push_back('\0');
    for (const auto& a : args) {
      request += a;
      request.push_back('\0');
    }
    const uint32_t size = static_cast<uint32_t>(request.size());
    if (write(out_, &size, sizeof size) != sizeof size ||
        write(out_, request.data(), size) != static_cast<ssize_t>(size) || read(in_, &r, sizeof r) != sizeof r) {
      r.status = -1;
    }
    return r;
  }

private:
  static void Serve(int in, int out) {
    for (;;) {
      uint32_t size = 0;
      if (read(in, &size, sizeof size) != sizeof size) return;
      std::string request(size, '\0');
      size_t got = 0;
      while (got < size) {
        const ssize_t n = read(in, request.data() + got, size - got);
        if (n <= 0) return;
        got += static_cast<size_t>(n);
      }
      std::vector<std::string> parts;
      for (size_t at = 0; at < request.size();) {
        const size_t end = request.find('\0', at);
        parts.push_back(request.substr(at, end - at));
        at = end + 1;
      }
      ChildResult r;
      const int cores = std::atoi(parts[0].c_str());
      const auto started = std::chrono::steady_clock::now();
      const pid_t pid = fork();
      if (pid == 0) {
        PinToFirstCores(cores);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
          dup2(null, 1);
          dup2(null, 2);
        }
        std::vector<char*> argv;
        for (size_t i = 1; i < parts.size(); ++i) argv.push_back(parts[i].data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
      }
      int status = 0;
      struct rusage usage {};
      wait4(pid, &status, 0, &usage);
      r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      r.maxRssKiB = usage.ru_maxrss;
      r.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
      if (write(out, &r, sizeof r) != sizeof r) return;
    }
  }
  int out_ = -1;
  int in_ = -1;
};

ChildResult RunChild(const std::vector<std::string>& args, int cores) { return Launcher::Get().Run(args, cores); }

bool HaveAubioonset() {
  static const bool have = RunChild({"aubioonset", "--help"}, 0).status != 127;
  return have;
}

// ---- the paired table ----

// Median and spread of one column.
struct Spread {
  double median = 0.0, low = 0.0, high = 0.0;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

Spread SpreadOf(const std::vector<double>& v) {
  if (v.empty()) return {};
  return {Median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

// "median (min-max)" in milliseconds.
std::string Ms(const Spread& s) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f (%.0f-%.0f)", s.median * 1e3, s.low * 1e3, s.high * 1e3);
  return text;
}

// The median of the ratios a[i] / b[i] of runs made side by side.
double PairedRatio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (b[i] > 0) r.push_back(a[i] / b[i]);
  return Median(r);
}

std::vector<std::string> KuvoArgs(const fs::path& song, const std::string& out, const fs::path& kuvo = KuvoBinary()) {
  return {kuvo.string(), "analyze", song.string(), "-o", out};
}

// The second binary of the paired table, when one is named.
std::optional<fs::path> VsBinary() {
  if (const char* chosen = std::getenv("KUVO_BENCH_VS"); chosen && *chosen) return fs::path(chosen);
  return std::nullopt;
}
std::vector<std::string> AubioArgs(const fs::path& song) {
  return {"aubioonset", "-i", song.string(), "-B", "1024", "-H", "1024", "-O", "specflux"};
}
// This program decoding the song front to back through libsndfile and
// nothing else: the floor a single-core analysis stands on.
std::vector<std::string> DecoderArgs(const fs::path& song) {
  return {ThisProgram().string(), "--decode-only", song.string()};
}

int DecodeOnly(const char* path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path, SFM_READ, &info);
  if (!f || info.channels <= 0) return 1;
  std::vector<float> buffer(static_cast<size_t>(4096) * static_cast<size_t>(info.channels));
  double sum = 0.0;
  for (sf_count_t got; (got = sf_readf_float(f, buffer.data(), 4096)) > 0;) sum += buffer[0];
  sf_close(f);
  return std::isfinite(sum) ? 0 : 1;
}

// `minutes` of the same music, written in one-minute pieces (never held whole).
fs::path LongSong(const char* extension, int format, int rate, int minutes) {
  const fs::path path = AudioDir() / (std::to_string(minutes) + "min-" + std::to_string(rate) + "." + extension);
  if (fs::exists(path)) return path;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = format;
  if (!sf_format_check(&info)) return {};
  const fs::path temp = path.string() + ".part";
  SNDFILE* f = sf_open(temp.c_str(), SFM_WRITE, &info);
  if (!f) return {};
  const std::vector<float> minute = Synthesise(60, rate);
  bool ok = true;
  for (int m = 0; m < minutes && ok; ++m)
    for (size_t at = 0; at < minute.size() && ok; at += 8192) {
      const sf_count_t n = static_cast<sf_count_t>(std::min<size_t>(8192, minute.size() - at) / 2);
      ok = sf_writef_float(f, minute.data() + at, n) == n;
    }
  sf_close(f);
  if (!ok) return {};
  fs::rename(temp, path);
  return path;
}

fs::path TwoHourMp3() { return LongSong("mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kRate, 120); }

struct LongFormat {
  const char* name;
  int format;
  int rate;
  double peerGoal;  // aubio's time / kuvo's on every core, at least
};

const LongFormat kLongFormats[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 8.0},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kRate, 8.0},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, kRate, 3.5},
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kRate, 5.0},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1.0},
};

// Every column of one format, each run of a round right after the other.
struct Columns {
  std::vector<double> aubio, all, two, one, decoder, cpuAll, cpuOne, cpuDecoder;
  // The second binary's, when there is one.
  std::vector<double> vsAll, vsTwo, vsOne, vsCpuAll, vsCpuOne;
};

bool RunRound(const fs::path& song, const std::string& out, bool aubio, Columns& c) {
  const ChildResult all = RunChild(KuvoArgs(song, out), 0);
  const ChildResult one = RunChild(KuvoArgs(song, out), 1);
  const ChildResult two = RunChild(KuvoArgs(song, out), 2);
  const ChildResult decoder = RunChild(DecoderArgs(song), 1);
  if (all.status != 0 || one.status != 0 || two.status != 0 || decoder.status != 0) return false;
  c.all.push_back(all.seconds);
  c.one.push_back(one.seconds);
  c.two.push_back(two.seconds);
  c.decoder.push_back(decoder.seconds);
  c.cpuAll.push_back(all.cpuSeconds);
  c.cpuOne.push_back(one.cpuSeconds);
  c.cpuDecoder.push_back(decoder.cpuSeconds);
  if (aubio) c.aubio.push_back(RunChild(AubioArgs(song), 0).seconds);
  if (const std::optional<fs::path> vs = VsBinary()) {
    const ChildResult vsAll = RunChild(KuvoArgs(song, out, *vs), 0);
    const ChildResult vsOne = RunChild(KuvoArgs(song, out, *vs), 1);
    const ChildResult vsTwo = RunChild(KuvoArgs(song, out, *vs), 2);
    if (vsAll.status != 0 || vsOne.status != 0 || vsTwo.status != 0) return false;
    c.vsAll.push_back(vsAll.seconds);
    c.vsOne.push_back(vsOne.seconds);
    c.vsTwo.push_back(vsTwo.seconds);
    c.vsCpuAll.push_back(vsAll.cpuSeconds);
    c.vsCpuOne.push_back(vsOne.cpuSeconds);
  }
  return true;
}

void PairedTable(int rounds, bool withLong) {
  if (!fs::exists(KuvoBinary())) {
    std::printf("\nno kuvo binary at %s: no paired table\n", KuvoBinary().c_str());
    return;
  }
  const bool aubio = HaveAubioonset();
  if (!aubio) std::printf("\naubioonset not found (Debian package aubio-tools): kuvo alone\n");
  std::fprintf(stderr, "writing the 10-minute songs (once) ...\n");
  std::vector<std::pair<const LongFormat*, fs::path>> songs;
  for (const LongFormat& f : kLongFormats)
    if (fs::path p = LongSong(f.name, f.format, f.rate, 10); !p.empty()) songs.push_back({&f, p});

  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf(
      "\n10-minute songs, %d rounds; in each round every run of a format follows the one before "
      "(load average %.1f %.1f %.1f on %d cores)\n",
      rounds, load[0], load[1], load[2], static_cast<int>(std::thread::hardware_concurrency()));
  std::printf(
      "Wall ms and CPU ms (user + system) of the whole process: median (min-max). Cores: the child's "
      "CPU affinity, as taskset sets it; the decoder: libsndfile alone, front to back, on 1 core.\n");
  const std::string out = (AudioDir() / "out.json").string();
  std::map<std::string, Columns> table;
  // Rounds outside, formats inside: a slow spell of the machine falls on
  // every format alike.
  for (int r = 0; r < rounds; ++r) {
    for (const auto& [format, path] : songs) {
      if (!RunRound(path, out, aubio, table[format->name])) {
        std::printf("  kuvo analyze or the decoder failed on %s\n", path.c_str());
        return;
      }
    }
  }
  std::printf("  %-5s %-18s %-18s %-18s %-18s %-18s\n", "", "aubio", "kuvo all cores", "kuvo 2 cores", "kuvo 1 core",
              "decoder alone");
  for (const auto& [format, path] : songs) {
    const Columns& c = table[format->name];
    std::printf("  %-5s %-18s %-18s %-18s %-18s %-18s   wall\n", format->name,
                aubio ? Ms(SpreadOf(c.aubio)).c_str() : "-", Ms(SpreadOf(c.all)).c_str(), Ms(SpreadOf(c.two)).c_str(),
                Ms(SpreadOf(c.one)).c_str(), Ms(SpreadOf(c.decoder)).c_str());
    std::printf("  %-5s %-18s %-18s %-18s %-18s %-18s   cpu\n", "", "", Ms(SpreadOf(c.cpuAll)).c_str(), "",
                Ms(SpreadOf(c.cpuOne)).c_str(), Ms(SpreadOf(c.cpuDecoder)).c_str());
  }
  std::printf("\n  Ratios of runs side by side (median of the rounds' ratios):\n");
  std::printf("  %-5s %12s %16s %16s %16s %18s\n", "", "aubio/kuvo", "cpu all/1 core", "wall 2/1 core",
              "wall 1 core/dec", "cpu 1 core/dec");
  for (const auto& [format, path] : songs) {
    const Columns& c = table[format->name];
    const double peer = aubio ? PairedRatio(c.aubio, c.all) : 0.0;
    const double cpu = PairedRatio(c.cpuAll, c.cpuOne);
    const double two = PairedRatio(c.two, c.one);
    const double floorWall = PairedRatio(c.one, c.decoder);
    const double floorCpu = PairedRatio(c.cpuOne, c.cpuDecoder);
    std::printf("  %-5s %11.2fx %15.2fx %15.2fx %15.2fx %17.2fx\n", format->name, peer, cpu, two, floorWall, floorCpu);
  }
  std::printf(
      "  goals: aubio/kuvo wav, flac >= 8, ogg >= 3.5, mp3 >= 5; cpu all/1 core <= 1.15 and wall 2/1 core "
      "<= 0.56 (wav, flac, ogg, mp3); 1 core/decoder <= 1.1 (opus)\n");
  if (const std::optional<fs::path> vs = VsBinary()) {
    std::printf("\n  %s, in the same rounds:\n", vs->c_str());
    std::printf("  %-5s %-18s %-18s %-18s\n", "", "all cores", "2 cores", "1 core");
    for (const auto& [format, path] : songs) {
      const Columns& c = table[format->name];
      std::printf("  %-5s %-18s %-18s %-18s   wall\n", format->name, Ms(SpreadOf(c.vsAll)).c_str(),
                  Ms(SpreadOf(c.vsTwo)).c_str(), Ms(SpreadOf(c.vsOne)).c_str());
      std::printf("  %-5s %-18s %-18s %-18s   cpu\n", "", Ms(SpreadOf(c.vsCpuAll)).c_str(), "",
                  Ms(SpreadOf(c.vsCpuOne)).c_str());
    }
    std::printf("\n  This binary / %s (median of the rounds' ratios), and the same ratios of its own:\n", vs->c_str());
    std::printf("  %-5s %12s %12s %12s %12s %12s %16s %16s\n", "", "wall all", "wall 2", "wall 1", "cpu all", "cpu 1",
                "its cpu all/1", "its wall 2/1");
    for (const auto& [format, path] : songs) {
      const Columns& c = table[format->name];
      std::printf("  %-5s %11.2fx %11.2fx %11.2fx %11.2fx %11.2fx %15.2fx %15.2fx\n", format->name,
                  PairedRatio(c.all, c.vsAll), PairedRatio(c.two, c.vsTwo), PairedRatio(c.one, c.vsOne),
                  PairedRatio(c.cpuAll, c.vsCpuAll), PairedRatio(c.cpuOne, c.vsCpuOne),
                  PairedRatio(c.vsCpuAll, c.vsCpuOne), PairedRatio(c.vsTwo, c.vsOne));
    }
  }

  std::printf("\nPeak resident memory (MiB, largest of %d runs each)\n", std::max(1, rounds / 3));
  std::vector<std::pair<std::string, fs::path>> memorySongs;
  for (const char* format : {"mp3", "wav"})
    if (auto it = TheSong().files.find(format); it != TheSong().files.end())
      memorySongs.push_back({std::string("3 minutes, ") + format, it->second});
  if (withLong) {
    std::fprintf(stderr, "writing the 2-hour song (once) ...\n");
    if (fs::path two = TwoHourMp3(); !two.empty()) memorySongs.push_back({"2 hours, mp3", two});
  }
  for (const auto& [what, path] : memorySongs) {
    long kuvo = 0, peer = 0;
    for (int r = 0; r < std::max(1, rounds / 3); ++r) {
      kuvo = std::max(kuvo, RunChild(KuvoArgs(path, out), 0).maxRssKiB);
      if (aubio) peer = std::max(peer, RunChild(AubioArgs(path), 0).maxRssKiB);
    }
    std::printf("  %-28s aubio %7.1f   kuvo %7.1f  (goal <= 25)\n", what.c_str(), peer / 1024.0, kuvo / 1024.0);
  }

  // The answers the launcher gives by itself, beside a small program's.
  const bool sox = RunChild({"sox", "--version"}, 0).status != 127;
  std::printf("\nStart and answer, median of %d runs side by side%s\n", std::max(rounds, 21),
              sox ? " with `sox --version`" : " (sox not found: no yardstick)");
  const std::vector<std::pair<std::string, std::vector<std::string>>> answers = {
      {"kuvo analyze --help", {KuvoBinary().string(), "analyze", "--help"}},
      {"kuvo --help", {KuvoBinary().string(), "--help"}},
      {"kuvo --version", {KuvoBinary().string(), "--version"}},
      {"kuvo --no-such-option", {KuvoBinary().string(), "--no-such-option"}},
  };
  for (const auto& [what, args] : answers) {
    std::vector<double> k, y;
    for (int r = 0; r < std::max(rounds, 21); ++r) {
      k.push_back(RunChild(args, 0).seconds);
      if (sox) y.push_back(RunChild({"sox", "--version"}, 0).seconds);
    }
    std::printf("  %-24s %6.2f ms", what.c_str(), Median(k) * 1e3);
    if (sox) std::printf("   sox --version %6.2f ms   ratio %.2fx (goal <= 3)", Median(y) * 1e3, PairedRatio(k, y));
    std::printf("\n");
  }
}

}  // namespace

BENCHMARK(OneWindowPlain)->Name("OneWindow/plain");
BENCHMARK(OneWindowBatch)
    ->Name("OneWindow/batch")
    ->ArgNames({"kernel", "windows"})
    ->Args({static_cast<int>(engine::dsp::HannSpectrum::Kernel::Scalar), 1})
    ->Args({static_cast<int>(engine::dsp::HannSpectrum::Kernel::Sse2), 2})
    ->Args({static_cast<int>(engine::dsp::HannSpectrum::Kernel::Avx2), 1})
    ->Args({static_cast<int>(engine::dsp::HannSpectrum::Kernel::Avx2), 4})
    ->Args({static_cast<int>(engine::dsp::HannSpectrum::Kernel::Avx2), 64});
BENCHMARK(InMemory)->Name("InMemory")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AubioInMemory)->Name("Aubio/InMemory")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadAnalysisText)->Name("AnalysisFile/Read10Min")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAnalysisFile)->Name("AnalysisFile/ReadFile10Min")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DecodeAnalyze, wav, std::string("wav"))->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DecodeAnalyze, flac, std::string("flac"))->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DecodeAnalyze, ogg, std::string("ogg"))->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DecodeAnalyze, mp3, std::string("mp3"))->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--decode-only") return DecodeOnly(argv[2]);
  engine::Log::SetStderrEnabled(false);  // the analyzer's progress lines
  ThisProgram();
  int rounds = 7;
  bool pairedOnly = false, withLong = true;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--rounds=", 0) == 0)
      rounds = std::max(1, std::atoi(arg.c_str() + 9));
    else if (arg == "--paired-only")
      pairedOnly = true;
    else if (arg == "--no-long")
      withLong = false;
    else
      rest.push_back(argv[i]);
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  Launcher::Get().Start();
  std::fprintf(stderr, "preparing songs in %s ...\n", AudioDir().c_str());
  TheSong();
  if (!pairedOnly) benchmark::RunSpecifiedBenchmarks();
  PairedTable(rounds, withLong);
  benchmark::Shutdown();
  return 0;
}
