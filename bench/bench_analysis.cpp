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
//   Process/*            `kuvo analyze FILE` and `aubioonset -i FILE -B 1024 -H 1024
//                        -O specflux` as child processes, wall time end to end;
//                        kuvo also on 1 and 2 cores (CPU affinity of the child)
//   PeakMemory/*         peak resident memory of `kuvo analyze` on a 5-minute song,
//                        against the song's float PCM
//   PeakMemory/game/*    peak resident memory of a whole headless game of a
//                        25-minute 44.1 kHz stereo imported song played for the
//                        first time (decode, the game's own analysis, play),
//                        against the clip's float PCM (goal: about 1.2 at most)
//
// The songs are synthesised on first use and kept in $KUVO_BENCH_AUDIO_DIR
// (default /tmp/kuvo-bench-audio); $KUVO_BENCH_KUVO names another kuvo binary
// than <build>/kuvo. aubio is loaded at run time (libaubio.so.5,
// the aubioonset binary); without it those rows are skipped. A table of the
// ratios is printed at the end.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

#include "analysis/ProcessedSongSpectral.h"
#include "analysis/SongFileAnalysis.h"
#include "analysis/SpectralFluxPipeline.h"
#include "engine/core/Log.h"
#include "engine/dsp/Fft.h"
#include "engine/dsp/SpectrumBatch.h"
#include "engine/dsp/Window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;

// ---- test songs ----

// A 120 bpm pattern: kick on every beat, snare on 2 and 4, hi-hats on
// eighths, a bass line and a chord pad; left and right differ slightly.
std::vector<float> Synthesise(int seconds) {
  const int64_t frames = static_cast<int64_t>(seconds) * kRate;
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  const double beat = 0.5;
  const double bass[] = {55.0, 55.0, 65.41, 49.0};
  const double chords[][3] = {{220.0, 277.18, 329.63}, {246.94, 311.13, 369.99}, {196.0, 246.94, 293.66},
                              {220.0, 261.63, 329.63}};
  for (int64_t j = 0; j < frames; ++j) {
    const double t = static_cast<double>(j) / kRate;
    const double inBeat = std::fmod(t, beat);
    const int beatIndex = static_cast<int>(t / beat);
    const int bar = (beatIndex / 4) % 4;
    double v = 0.0;
    v += 0.7 * std::exp(-inBeat * 18.0) * std::sin(2 * std::numbers::pi * (50.0 + 80.0 * std::exp(-inBeat * 30.0)) * inBeat);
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
  std::map<std::string, fs::path> long5;  // format -> 5-minute file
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
    std::vector<float> five = Synthesise(300);
    for (auto [name, format] : kFormats) {
      if (std::string(name) != "wav" && std::string(name) != "mp3") continue;
      const fs::path p = AudioDir() / (std::string("song5min.") + name);
      if (WriteSound(p, format, five)) s.long5[name] = p;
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
  state.SetLabel(std::string(engine::dsp::HannSpectrum::Name(kernel)) + ", per call of " +
                 std::to_string(windows) + " window(s)");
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

// ---- child processes ----

fs::path KuvoBinary() {
  if (const char* chosen = std::getenv("KUVO_BENCH_KUVO"); chosen && *chosen) return chosen;
  // bench binaries live in <build>/bench, the game in <build>.
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "kuvo";
}

struct ChildResult {
  int status = -1;
  long maxRssKiB = 0;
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
        write(out_, request.data(), size) != static_cast<ssize_t>(size) ||
        read(in_, &r, sizeof r) != sizeof r) {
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
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      r.maxRssKiB = usage.ru_maxrss;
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

void ProcessKuvo(benchmark::State& state, const std::string& format) {
  auto it = TheSong().files.find(format);
  if (it == TheSong().files.end() || !fs::exists(KuvoBinary())) {
    state.SkipWithError("no song file or no kuvo binary");
    return;
  }
  const int cores = static_cast<int>(state.range(0));
  const std::string out = (AudioDir() / ("out-" + format + ".json")).string();
  for (auto _ : state) {
    if (RunChild({KuvoBinary().string(), "analyze", it->second.string(), "-o", out}, cores).status != 0) {
      state.SkipWithError("kuvo analyze failed");
      break;
    }
  }
  state.SetLabel(cores ? std::to_string(cores) + " core(s)" : "every core");
}

void ProcessAubio(benchmark::State& state, const std::string& format) {
  auto it = TheSong().files.find(format);
  if (it == TheSong().files.end() || !HaveAubioonset()) {
    state.SkipWithError("no song file or no aubioonset");
    return;
  }
  for (auto _ : state) {
    RunChild({"aubioonset", "-i", it->second.string(), "-B", "1024", "-H", "1024", "-O", "specflux"}, 0);
  }
}

void PeakMemory(benchmark::State& state, const std::string& format) {
  auto it = TheSong().long5.find(format);
  if (it == TheSong().long5.end() || !fs::exists(KuvoBinary())) {
    state.SkipWithError("no 5-minute song or no kuvo binary");
    return;
  }
  const double pcmBytes = 300.0 * kRate * 2 * sizeof(float);
  long rss = 0;
  const std::string out = (AudioDir() / ("out5-" + format + ".json")).string();
  for (auto _ : state) rss = RunChild({KuvoBinary().string(), "analyze", it->second.string(), "-o", out}, 0).maxRssKiB;
  state.counters["peak_MiB"] = rss / 1024.0;
  state.counters["pcm_MiB"] = pcmBytes / (1024.0 * 1024.0);
  state.counters["peak_per_pcm"] = rss * 1024.0 / pcmBytes;
}

// A click every half second over silence, stereo 16-bit: long songs are
// written in a second or two and still give the game nodes to play.
bool WriteClickTrack(const fs::path& path, int seconds) {
  SF_INFO info{};
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  info.channels = 2;
  info.samplerate = kRate;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  std::vector<short> second(static_cast<size_t>(kRate) * 2, 0);
  for (int i = 0; i < 400; ++i) {
    const auto v = static_cast<short>(20000.0 * std::sin(i * 0.9) * (1.0 - i / 400.0));
    for (int half : {0, kRate / 2}) second[static_cast<size_t>(half + i) * 2] = second[static_cast<size_t>(half + i) * 2 + 1] = v;
  }
  bool ok = true;
  for (int s = 0; s < seconds && ok; ++s) ok = sf_writef_short(file, second.data(), kRate) == kRate;
  sf_close(file);
  return ok;
}

void InGameMemory(benchmark::State& state) {
  constexpr int kSeconds = 25 * 60;
  constexpr int kSongId = 41;
  const fs::path song = AudioDir() / "clicks25min.wav";
  if (!fs::exists(song) && !WriteClickTrack(song, kSeconds)) {
    state.SkipWithError("cannot write the 25-minute song");
    return;
  }
  const std::string kuvo = KuvoBinary().string();
  const fs::path data = AudioDir() / "game-data";
  fs::remove_all(data);
  if (RunChild({kuvo, "--headless", "--frames", "2", "--data-dir", data.string()}, 0).status != 0) {
    state.SkipWithError("the game did not start");
    return;
  }
  {
    SQLite::Database user((data / "User").string(), SQLite::OPEN_READWRITE);
    SQLite::Statement add(user, "INSERT INTO MySong (id, songName, songLoadPath, processFilePath) VALUES (?,?,?,?)");
    add.bind(1, kSongId);
    add.bind(2, "Clicks");
    add.bind(3, song.string());
    add.bind(4, "clicks.json");
    add.exec();
  }
  long rss = 0;
  for (auto _ : state) {
    fs::remove(data / "myprocess" / "clicks.json");  // a first play: the game analyses the song
    const ChildResult r = RunChild({kuvo, "--headless", "--mode", "my", "--song", std::to_string(kSongId),
                                    "--autoplay", "--data-dir", data.string()}, 0);
    if (r.status != 0) {
      state.SkipWithError("the game of the long song did not finish");
      return;
    }
    rss = r.maxRssKiB;
  }
  const double pcmBytes = static_cast<double>(kSeconds) * kRate * 2 * sizeof(float);
  state.counters["peak_MiB"] = rss / 1024.0;
  state.counters["pcm_MiB"] = pcmBytes / (1024.0 * 1024.0);
  state.counters["peak_per_pcm"] = rss * 1024.0 / pcmBytes;
}

// ---- ratio table ----

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      // Names without the "/min_time:…" part; with repetitions the fastest
      // one counts (other work on the machine only ever slows a run down).
      std::string name = r.benchmark_name();
      if (auto at = name.find("/min_time:"); at != std::string::npos) {
        const auto end = name.find('/', at + 1);
        name.erase(at, end == std::string::npos ? std::string::npos : end - at);
      }
      const double seconds = r.real_accumulated_time / static_cast<double>(r.iterations);
      auto it = seconds_.find(name);
      if (it == seconds_.end() || seconds < it->second) seconds_[name] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nSide by side with aubio (wall time, fastest repetition; ratio = aubio / kuvo):\n");
    Ratio("in-memory analysis, every core", "Aubio/InMemory/real_time", "InMemory/0/real_time", 10.0);
    Ratio("in-memory analysis, 1 core", "Aubio/InMemory/real_time", "InMemory/1/real_time", 0.0);
    Ratio("in-memory analysis, 2 cores", "Aubio/InMemory/real_time", "InMemory/2/real_time", 0.0);
    for (const char* f : {"wav", "flac", "ogg", "mp3"}) {
      const double goal = std::string(f) == "wav" ? 3.0 : std::string(f) == "mp3" ? 1.5 : 0.0;
      for (int cores : {0, 1, 2}) {
        Ratio(fmt(f, cores).c_str(), std::string("Process/aubioonset/") + f + "/real_time",
              std::string("Process/kuvo/") + f + "/" + std::to_string(cores) + "/real_time", cores == 0 ? goal : 0.0);
      }
    }
  }

private:
  static std::string fmt(const char* f, int cores) {
    return std::string("end to end ") + f + (cores ? ", " + std::to_string(cores) + " core(s)" : ", every core");
  }
  void Ratio(const char* what, const std::string& aubio, const std::string& kuvo, double goal) const {
    auto a = seconds_.find(aubio), k = seconds_.find(kuvo);
    if (a == seconds_.end() || k == seconds_.end()) return;
    const double ratio = a->second / k->second;
    std::printf("  %-34s aubio %8.1f ms  kuvo %8.1f ms  ratio %6.2fx", what, a->second * 1e3, k->second * 1e3, ratio);
    if (goal > 0) std::printf("  (goal %.1fx: %s)", goal, ratio >= goal ? "met" : "NOT met");
    std::printf("\n");
  }
  std::map<std::string, double> seconds_;
};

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
BENCHMARK_CAPTURE(DecodeAnalyze, wav, std::string("wav"))->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DecodeAnalyze, flac, std::string("flac"))->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DecodeAnalyze, ogg, std::string("ogg"))->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DecodeAnalyze, mp3, std::string("mp3"))->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
#define KUVO_PROCESS_BENCH(f)                                                                        \
  BENCHMARK_CAPTURE(ProcessKuvo, f, std::string(#f))                                                 \
      ->Name("Process/kuvo/" #f)                                                                     \
      ->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);          \
  BENCHMARK_CAPTURE(ProcessAubio, f, std::string(#f))                                                \
      ->Name("Process/aubioonset/" #f)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
KUVO_PROCESS_BENCH(wav)
KUVO_PROCESS_BENCH(flac)
KUVO_PROCESS_BENCH(ogg)
KUVO_PROCESS_BENCH(mp3)
BENCHMARK_CAPTURE(PeakMemory, wav, std::string("wav"))->Name("PeakMemory/kuvo/wav5min")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PeakMemory, mp3, std::string("mp3"))->Name("PeakMemory/kuvo/mp35min")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(InGameMemory)->Name("PeakMemory/game/wav25min")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  engine::Log::SetStderrEnabled(false);  // the analyzer's progress lines
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Launcher::Get().Start();
  std::fprintf(stderr, "preparing songs in %s ...\n", AudioDir().c_str());
  TheSong();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
