// bench_mymusic: the player's own music.
//
//   Import/FindMusic2000      the walk of a music folder of 2,000 files (1,600
//                             sounds in WAV, FLAC, OGG and MP3, 400 other files),
//                             each file opened by content, as DoFindMusic does
//   Import/KuvoImport2000     `kuvo --headless --grant-music --import` on that
//                             folder as a child process: walk, one file per
//                             frame, the library saved (wall time end to end)
//   Import/RescanUnchanged10000  `kuvo --import` again on an unchanged folder
//                             of 10,000 songs: counter files_read is how many
//                             files the walk opened (0: no audio is read)
//   Page/Open10000            the my-music page shown with 10,000 songs, its
//                             first frame included
//   Page/ScrollFrame10000     one frame of that page with the centre moving on
//                             by one song every frame (a held arrow key)
//   Page/SearchKey10000       one typed letter: the 10,000 songs searched and
//                             the list rebuilt, within the frame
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

#include "ComponentRegistration.h"
#include "RunProcess.h"
#include "WavBytes.h"
#include "analysis/ProcessedSongSpectral.h"
#include "analysis/SongDataManager.h"
#include "analysis/SpectralFluxAnalyzer.h"
#include "data/DataService.h"
#include "engine/Modules.h"
#include "engine/assets/Prefab.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/MusicFinder.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "frontend/MyMusicPanel.h"
#include "state/Global.h"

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

// 10,000 short WAVs in 100 folders (a tenth of a second each: the walk and
// the library are what is measured, not the decoder).
const fs::path& Folder10000() {
  static const fs::path folder = [] {
    const fs::path dir = BenchDir() / "Library10000";
    const fs::path done = dir / ".complete";
    if (fs::exists(done)) return dir;
    fs::remove_all(dir);
    for (int i = 0; i < 10000; ++i) {
      const fs::path album = dir / ("Album " + std::to_string(i / 100));
      fs::create_directories(album);
      // Each a little longer than the one before, so no two are the same file.
      std::ofstream(album / ("Track " + std::to_string(i) + ".wav"), std::ios::binary)
          << WavBytes(0.05f + static_cast<float>(i) * 1e-5f, 8000);
    }
    std::ofstream(done) << "ok";
    return dir;
  }();
  return folder;
}

void RescanUnchanged10000(benchmark::State& state) {
  const fs::path& folder = Folder10000();
  const fs::path data = BenchDir() / "data10000";
  fs::remove_all(data);
  const std::string cmd = std::string(KUVO_BINARY_DIR) + "/kuvo --headless --data-dir " + ShellQuote(data.string()) +
                          " --music-dir " + ShellQuote(folder.string()) + " --grant-music --import";
  const ProcessResult first = RunProcess(cmd);
  if (first.status != 0) {
    state.SkipWithError(("the first import failed: " + first.err.substr(0, 300)).c_str());
    return;
  }
  ProcessResult again;
  for (auto _ : state) again = RunProcess(cmd);
  // "music finder: N music files in F (M other files, K files read)"
  const size_t at = again.err.find(" files read)");
  const size_t from = again.err.rfind(", ", at);
  state.counters["files_read"] = at == std::string::npos || from == std::string::npos
                                     ? -1.0
                                     : std::stod(again.err.substr(from + 2, at - from - 2));
  size_t songs = 0;
  for (size_t p = again.out.find("my: "); p != std::string::npos; p = again.out.find("my: ", p + 1)) ++songs;
  state.counters["songs"] = static_cast<double>(songs);
}
BENCHMARK(RescanUnchanged10000)
    ->Name("Import/RescanUnchanged10000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The engine set up headless once, with the my-music page's components and
// 10,000 songs in the library.
struct PageStage {
  engine::GameObject* canvas = nullptr;
};

PageStage& Stage10000() {
  static PageStage* stage = nullptr;
  if (stage) return *stage;
  stage = new PageStage;
  engine::Log::SetStderrLevel(engine::LogLevel::Error);
  const fs::path data = BenchDir() / "page10000";
  fs::remove_all(data);
  fs::create_directories(data);
  engine::Application::SetPersistentDataPath(data);
  engine::PlayerPrefs::Open(data);
  engine::InstallEngineModules();
  RegisterGameComponents();
  Global::g_ApplicationpPersistentDataPath = data.string();
  for (int id = 1; id <= 10000; ++id) {
    Global::g_DictMySongs[id] =
        MySong{id, "Song " + std::to_string(id), "/m/" + std::to_string(id) + ".mp3", std::to_string(id) + "_p"};
    MySongInfo info;
    info.id = id;
    info.artist = "Artist " + std::to_string(id % 300);
    info.durationMs = 180000 + id;
    Global::g_DictMySongInfos[id] = info;
  }
  stage->canvas = engine::GameObject::Create("Canvas");
  stage->canvas->AddComponent<engine::RectTransform>();
  stage->canvas->AddComponent<engine::Canvas>();
  return *stage;
}

constexpr double kFrame = 1.0 / 60.0;

MyMusicPanel* OpenPage(PageStage& stage) {
  engine::GameObject* page =
      engine::Instantiate(engine::Prefab::Load("UI/MyMusic/PanelMyMusic"), stage.canvas->transform());
  if (!page) return nullptr;
  page->SetActive(true);
  engine::World::Get().Step(kFrame);
  return page->GetComponent<MyMusicPanel>();
}

void Open10000(benchmark::State& state) {
  PageStage& stage = Stage10000();
  size_t live = 0;
  for (auto _ : state) {
    MyMusicPanel* panel = OpenPage(stage);
    if (!panel) {
      state.SkipWithError("the page cannot be made");
      return;
    }
    state.PauseTiming();
    live = panel->m_scrollView->liveEntries();
    engine::Object::Destroy(panel->gameObject());
    engine::World::Get().Step(kFrame);
    state.ResumeTiming();
  }
  state.counters["live_entries"] = static_cast<double>(live);
}
BENCHMARK(Open10000)->Name("Page/Open10000")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void ScrollFrame10000(benchmark::State& state) {
  PageStage& stage = Stage10000();
  MyMusicPanel* panel = OpenPage(stage);
  if (!panel) {
    state.SkipWithError("the page cannot be made");
    return;
  }
  MyMusicScrollView* list = panel->m_scrollView.get();
  int centre = 0;
  for (auto _ : state) {
    centre = (centre + 1) % 10000;
    list->SetCenterChild(centre);
    engine::World::Get().Step(kFrame);
  }
  state.counters["live_entries"] = static_cast<double>(list->liveEntries());
  engine::Object::Destroy(panel->gameObject());
  engine::World::Get().Step(kFrame);
}
BENCHMARK(ScrollFrame10000)->Name("Page/ScrollFrame10000")->Unit(benchmark::kMicrosecond)->UseRealTime();

void SearchKey10000(benchmark::State& state) {
  PageStage& stage = Stage10000();
  MyMusicPanel* panel = OpenPage(stage);
  if (!panel) {
    state.SkipWithError("the page cannot be made");
    return;
  }
  // Typing "Artist 12", one letter a frame, then starting over.
  const std::string word = "artist 12";
  size_t typed = 0;
  size_t shown = 0;
  for (auto _ : state) {
    typed = typed % word.size() + 1;
    panel->SetSearch(word.substr(0, typed));
    engine::World::Get().Step(kFrame);
    shown = panel->m_scrollView->shownSongs().size();
  }
  state.counters["matches_last"] = static_cast<double>(shown);
  engine::Object::Destroy(panel->gameObject());
  engine::World::Get().Step(kFrame);
}
BENCHMARK(SearchKey10000)->Name("Page/SearchKey10000")->Unit(benchmark::kMillisecond)->UseRealTime();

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
