// bench_mymusic: the player's own music.
//
//   Import/FindMusic2000      the walk of a music folder of 2,000 files (1,600
//                             sounds in WAV, FLAC, OGG and MP3, 400 other files),
//                             each file opened by content, as DoFindMusic does
//   Import/KuvoImport2000     `kuvo --headless --grant-music --import` on that
//                             folder as a child process: walk, one file per
//                             frame, the library saved (wall time end to end)
//   FirstPlay/Decode4MinMp3   decoding a 4-minute 44.1 kHz stereo MP3 never
//                             played before (what Start waits for)
//   FirstPlay/Analyse4Min     its analysis on the worker, file written (what
//                             the loading indicator waits for)
//   FirstPlay/StartToPlaying  both, back to back: from pressing Start to the
//                             song playing, minus the scene load
//
// The folder and the MP3 are made on first use from the game's generated
// songs in $KUVO_BENCH_MUSIC_DIR (default /tmp/kuvo-bench-music).
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RunProcess.h"
#include "analysis/ProcessedSongSpectral.h"
#include "analysis/SongDataManager.h"
#include "analysis/SpectralFluxAnalyzer.h"
#include "engine/audio/AudioClip.h"
#include "engine/platform/MusicFinder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSongs = fs::path(KUVO_GENERATED_DIR) / "Resources" / "Music";

fs::path BenchDir() {
  const char* dir = std::getenv("KUVO_BENCH_MUSIC_DIR");
  return dir && *dir ? fs::path(dir) : fs::path("/tmp/kuvo-bench-music");
}

struct Pcm {
  int rate = 0, channels = 0;
  std::vector<float> data;
};

Pcm Read(const fs::path& file, double maxSeconds = 1e9) {
  SF_INFO info{};
  SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
  Pcm pcm;
  if (!in) return pcm;
  pcm.rate = info.samplerate;
  pcm.channels = info.channels;
  const sf_count_t frames = std::min<sf_count_t>(info.frames, static_cast<sf_count_t>(maxSeconds * info.samplerate));
  pcm.data.resize(static_cast<size_t>(frames * info.channels));
  pcm.data.resize(static_cast<size_t>(sf_readf_float(in, pcm.data.data(), frames) * info.channels));
  sf_close(in);
  return pcm;
}

void Write(const fs::path& file, const Pcm& pcm, int format) {
  fs::create_directories(file.parent_path());
  SF_INFO info{};
  info.samplerate = pcm.rate;
  info.channels = pcm.channels;
  info.format = format;
  SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
  if (!out) return;
  sf_writef_float(out, pcm.data.data(), static_cast<sf_count_t>(pcm.data.size() / pcm.channels));
  sf_close(out);
}

// 2,000 files: 400 each of four sound formats (two seconds of a generated
// song), 400 pictures and texts, in artist/album folders.
const fs::path& Folder2000() {
  static const fs::path folder = [] {
    const fs::path dir = BenchDir() / "Library2000";
    const fs::path done = dir / ".complete";
    if (fs::exists(done)) return dir;
    fs::remove_all(dir);
    const Pcm clip = Read(kSongs / "NeonRunner.ogg", 2.0);
    const fs::path seeds = BenchDir() / "seeds";
    Write(seeds / "s.wav", clip, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    Write(seeds / "s.flac", clip, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    Write(seeds / "s.ogg", clip, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    Write(seeds / "s.mp3", clip, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    const char* kinds[] = {"wav", "flac", "ogg", "mp3"};
    for (int i = 0; i < 2000; ++i) {
      const fs::path album = dir / ("Artist " + std::to_string(i / 100)) / ("Album " + std::to_string(i / 20));
      fs::create_directories(album);
      if (i % 5 == 4) {
        std::ofstream(album / ("cover " + std::to_string(i) + ".jpg")) << "\xFF\xD8\xFF\xE0 picture bytes";
        continue;
      }
      const char* kind = kinds[i % 4];
      fs::copy_file(seeds / (std::string("s.") + kind), album / ("Track " + std::to_string(i) + "." + kind));
    }
    std::ofstream(done) << "ok";
    return dir;
  }();
  return folder;
}

// Four minutes of the generated songs, one after another, as an MP3.
const fs::path& FourMinuteMp3() {
  static const fs::path file = [] {
    const fs::path mp3 = BenchDir() / "FourMinutes.mp3";
    if (fs::exists(mp3)) return mp3;
    Pcm all;
    for (const char* song : {"MidnightRush.ogg", "CityLights.ogg", "DesertWind.ogg"}) {
      Pcm part = Read(kSongs / song);
      all.rate = part.rate;
      all.channels = part.channels;
      all.data.insert(all.data.end(), part.data.begin(), part.data.end());
    }
    all.data.resize(std::min(all.data.size(), static_cast<size_t>(240) * all.rate * all.channels));
    Write(mp3, all, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    return mp3;
  }();
  return file;
}

void FindMusic2000(benchmark::State& state) {
  const fs::path& folder = Folder2000();
  size_t found = 0;
  for (auto _ : state) found = engine::MusicFinder::Find(folder).paths.size();
  state.counters["songs"] = static_cast<double>(found);
}
BENCHMARK(FindMusic2000)->Name("Import/FindMusic2000")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void KuvoImport2000(benchmark::State& state) {
  const fs::path& folder = Folder2000();
  const std::string kuvo = std::string(KUVO_BINARY_DIR) + "/kuvo";
  size_t rows = 0;
  for (auto _ : state) {
    const std::string data = MakeTempDir("kuvo-bench-import-");
    ProcessResult r = RunProcess(kuvo + " --headless --data-dir " + ShellQuote(data) + " --music-dir " +
                                 ShellQuote(folder.string()) + " --grant-music --import 2>/dev/null");
    rows = static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n'));
    fs::remove_all(data);
    if (r.status != 0) state.SkipWithError("the import failed");
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(KuvoImport2000)->Name("Import/KuvoImport2000")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void Decode4MinMp3(benchmark::State& state) {
  const fs::path& mp3 = FourMinuteMp3();
  for (auto _ : state) benchmark::DoNotOptimize(engine::AudioClip::Load(mp3));
}
BENCHMARK(Decode4MinMp3)->Name("FirstPlay/Decode4MinMp3")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void AnalyseAndWrite(const engine::AudioClip& clip, const fs::path& out) {
  SpectralFluxAnalyzer analyzer;
  ProcessedSongSpectral::AnalyzeSamples(clip.data(), clip.channels(), clip.frequency(), analyzer,
                                        ProcessedSongSpectral::RequestThreads());
  SongDataManager::WriteSongDateFile(analyzer.spectralFluxSamples, out.string());
}

void Analyse4Min(benchmark::State& state) {
  auto clip = engine::AudioClip::Load(FourMinuteMp3());
  if (!clip) return state.SkipWithError("the MP3 did not decode");
  for (auto _ : state) AnalyseAndWrite(*clip, BenchDir() / "myprocess" / "1_p");
}
BENCHMARK(Analyse4Min)->Name("FirstPlay/Analyse4Min")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void StartToPlaying(benchmark::State& state) {
  const fs::path& mp3 = FourMinuteMp3();
  for (auto _ : state) {
    auto clip = engine::AudioClip::Load(mp3);
    if (!clip) return state.SkipWithError("the MP3 did not decode");
    AnalyseAndWrite(*clip, BenchDir() / "myprocess" / "1_p");
  }
}
BENCHMARK(StartToPlaying)
    ->Name("FirstPlay/StartToPlaying")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
