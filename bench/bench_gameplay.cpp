// bench_gameplay: whole games played headless by the player bot at 60 fps,
// from loading "GameScene" to the end of the song (the result handed over).
//
//   BuiltInSong/<id>   a built-in song with its prepared analysis file
//   ThreeMinutes       a 3-minute song: built-in song 4 (its audio and its
//                      prepared beats) played on for 180 s
//
//   StartGame/NeverAnalysed2min
//                      "start game" to the first frame of play for a 2-minute
//                      imported song (Ogg Vorbis, song 4's audio looped) that
//                      was never analysed: decoding, the game scene, the
//                      analysis and the first frame; the analysis alone (the
//                      game's in-memory analysis of the decoded clip) is
//                      reported beside it as analysis_s, the rest as
//                      overhead_s, the decoding of the song as decode_s.
//
// Counters: frames simulated, fps (simulated frames per second of wall
// time) and realtime (song seconds played per wall second). The catalogue
// and the prepared files are installed into a fresh data folder once.
#include <benchmark/benchmark.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "ComponentRegistration.h"
#include "analysis/ProcessedSongSpectral.h"
#include "analysis/SongDataManager.h"
#include "data/CatalogueLoader.h"
#include "data/DataRows.h"
#include "engine/Modules.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "engine/prefs/PlayerPrefs.h"
#include "gameplay/AutoPlayer.h"
#include "gameplay/GameManager.h"
#include "state/Global.h"

namespace fs = std::filesystem;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kThreeMinuteSong = 99;
constexpr int kTwoMinuteSong = 98;

bool Prepare() {
  static bool ready = false;
  static bool ok = false;
  if (ready) return ok;
  ready = true;
  engine::Log::SetStderrLevel(engine::LogLevel::Error);
  const fs::path data = fs::temp_directory_path() / "kuvo-bench-gameplay";
  fs::remove_all(data);
  fs::create_directories(data);
  engine::Application::SetPersistentDataPath(data);
  engine::Application::SetHeadless(true);
  engine::PlayerPrefs::Open(data);
  engine::InstallEngineModules();
  RegisterFlowComponents();
  RegisterGameplayComponents();
  ProcessedSongSpectral::RegisterType();
  ok = CatalogueLoader::StartUp() && Global::g_DictSongs.count(4) > 0;
  if (!ok) return false;

  // The 3-minute song: song 4 played on with its beats repeated.
  const Song& base = Global::g_DictSongs.at(4);
  auto clip = engine::Resources::LoadAudioClip(base.songLoadPath);
  auto beats = SongDataManager::RederSongDateFile(base.processFilePath);
  if (!clip || !beats || beats->empty()) return ok = false;
  std::vector<SpectralFluxInfo> list;
  for (float offset = 0.0f; offset < 180.0f; offset += clip->length())
    for (SpectralFluxInfo s : *beats)
      if ((s.time += offset) < 180.0f) list.push_back(s);
  Song song = base;
  song.id = kThreeMinuteSong;
  song.processFilePath = "bench_three_minutes";
  Global::g_DictSongs[kThreeMinuteSong] = song;
  SongDataManager::WriteSongDateFile(list,
                                     SongDataManager::SongDataPath(data.string(), "process", song.processFilePath));
  return ok;
}

std::shared_ptr<engine::AudioClip> ClipOf(int songId) {
  if (songId == kThreeMinuteSong) {
    // Song 4's audio looped to 180 s.
    const Song& base = Global::g_DictSongs.at(4);
    static std::shared_ptr<engine::AudioClip> clip;
    if (!clip) {
      auto src = engine::Resources::LoadAudioClip(base.songLoadPath);
      const size_t frames = static_cast<size_t>(180 * src->frequency());
      std::vector<float> pcm(frames * static_cast<size_t>(src->channels()));
      const auto data = src->data();
      for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = data[i % data.size()];
      clip = engine::AudioClip::Create("ThreeMinutes", src->channels(), src->frequency(), std::move(pcm));
    }
    return clip;
  }
  return engine::Resources::LoadAudioClip(Global::g_DictSongs.at(songId).songLoadPath);
}

// One game; returns the frames it took.
long PlayOnce(int songId, const std::shared_ptr<engine::AudioClip>& clip) {
  engine::World::Get().Reset();
  engine::SceneManager::Reset();
  engine::Random::InitState(20190724);
  Global::gameMode = GameMode::Kuvo;
  Global::g_SongId = songId;
  Global::gameAudioClip = clip;
  Global::resultParameter.reset();
  if (!engine::SceneManager::LoadSceneNow("GameScene")) return 0;
  AutoPlayer bot;
  long frames = 0;
  engine::World& world = engine::World::Get();
  while (!Global::resultParameter && frames < 60L * 600) {
    bot.Step();
    world.Step(kFrame);
    ++frames;
  }
  return frames;
}

void Run(benchmark::State& state, int songId) {
  if (!Prepare()) {
    state.SkipWithError("the catalogue or the generated songs are missing (build kuvo_media, kuvo_databases)");
    return;
  }
  auto clip = ClipOf(songId);
  if (!clip) {
    state.SkipWithError("the song's audio cannot be loaded");
    return;
  }
  long frames = 0;
  for (auto _ : state) frames += PlayOnce(songId, clip);
  if (Global::resultParameter && Global::resultParameter->comboCount != Global::resultParameter->comboTotal)
    state.SkipWithError("the bot missed a figure");
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames) / state.iterations());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(frames) * kFrame, benchmark::Counter::kIsRate);
}

// Song 4's audio looped to two minutes, as an Ogg Vorbis file written once.
fs::path TwoMinuteFile() {
  const fs::path path = fs::temp_directory_path() / "kuvo-bench-two-minutes.ogg";
  if (fs::exists(path)) return path;
  auto src = engine::Resources::LoadAudioClip(Global::g_DictSongs.at(4).songLoadPath);
  if (!src) return {};
  SF_INFO info{};
  info.samplerate = src->frequency();
  info.channels = src->channels();
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  const fs::path part = path.string() + ".part";
  SNDFILE* f = sf_open(part.c_str(), SFM_WRITE, &info);
  if (!f) return {};
  const auto data = src->data();
  const size_t values = static_cast<size_t>(120 * src->frequency()) * static_cast<size_t>(src->channels());
  std::vector<float> piece;
  for (size_t at = 0; at < values; at += piece.size()) {
    piece.assign(std::min<size_t>(8192 * 2, values - at), 0.0f);
    for (size_t i = 0; i < piece.size(); ++i) piece[i] = data[(at + i) % data.size()];
    sf_write_float(f, piece.data(), static_cast<sf_count_t>(piece.size()));
  }
  sf_close(f);
  fs::rename(part, path);
  return path;
}

void StartGame(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError("the catalogue or the generated songs are missing (build kuvo_media, kuvo_databases)");
    return;
  }
  const fs::path song = TwoMinuteFile();
  if (song.empty()) {
    state.SkipWithError("cannot write the two-minute song");
    return;
  }
  MySong my;
  my.id = kTwoMinuteSong;
  my.songName = "TwoMinutes";
  my.songLoadPath = song.string();
  my.processFilePath = "bench_two_minutes_p";
  Global::g_DictMySongs[kTwoMinuteSong] = my;
  const fs::path processFile = SongDataManager::SongDataPath(engine::Application::persistentDataPath().string(),
                                                             "myprocess", my.processFilePath);
  std::vector<double> starts, analyses, decodes;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(processFile);  // never analysed
    Global::g_gameTimes = 0;  // no interstitial before the game
    engine::World::Get().Reset();
    engine::SceneManager::Reset();
    engine::Random::InitState(20190724);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    auto clip = engine::AudioClip::Load(song);
    decodes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    Global::gameMode = GameMode::My;
    Global::g_SongId = kTwoMinuteSong;
    Global::gameAudioClip = clip;
    Global::resultParameter.reset();
    if (!clip || !engine::SceneManager::LoadSceneNow("GameScene")) {
      state.SkipWithError("the game did not start");
      return;
    }
    engine::World& world = engine::World::Get();
    for (int frames = 0; !(GameManager::instance && GameManager::instance->isPlay); ++frames) {
      if (frames > 60 * 600) {
        state.SkipWithError("the game never began to play");
        return;
      }
      world.Step(kFrame);
    }
    world.Step(kFrame);  // the first frame of play
    starts.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    state.PauseTiming();
    const auto a0 = std::chrono::steady_clock::now();
    SpectralFluxAnalyzer analyzer;
    ProcessedSongSpectral::AnalyzeSamples(clip->data(), clip->channels(), clip->frequency(), analyzer,
                                          ProcessedSongSpectral::RequestThreads() + 1);
    analyses.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a0).count());
    state.ResumeTiming();
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["start_s"] = median(starts);
  state.counters["analysis_s"] = median(analyses);
  state.counters["overhead_s"] = median(starts) - median(analyses);
  state.counters["decode_s"] = median(decodes);
}

void BuiltInSong(benchmark::State& state) { Run(state, static_cast<int>(state.range(0))); }
void ThreeMinutes(benchmark::State& state) { Run(state, kThreeMinuteSong); }

}  // namespace

BENCHMARK(BuiltInSong)->DenseRange(1, 6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThreeMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StartGame)->Name("StartGame/NeverAnalysed2min")->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
