// bench_gameplay: whole games played headless by the player bot at 60 fps,
// from loading "GameScene" to the end of the song (the result handed over).
//
//   BuiltInSong/<id>   a built-in song with its prepared analysis file
//   ThreeMinutes       a 3-minute song: built-in song 4 (its audio and its
//                      prepared beats) played on for 180 s
//
// Counters: frames simulated, fps (simulated frames per second of wall
// time) and realtime (song seconds played per wall second). The catalogue
// and the prepared files are installed into a fresh data folder once.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "analysis/ProcessedSongSpectral.h"
#include "analysis/SongDataManager.h"
#include "data/CatalogueLoader.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/Modules.h"
#include "engine/core/Random.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "engine/prefs/PlayerPrefs.h"
#include "gameplay/AutoPlayer.h"
#include "ComponentRegistration.h"
#include "gameplay/GameManager.h"
#include "state/Global.h"

namespace fs = std::filesystem;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kThreeMinuteSong = 99;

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
  SongDataManager::WriteSongDateFile(
      list, SongDataManager::SongDataPath(data.string(), "process", song.processFilePath));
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

void BuiltInSong(benchmark::State& state) { Run(state, static_cast<int>(state.range(0))); }
void ThreeMinutes(benchmark::State& state) { Run(state, kThreeMinuteSong); }

}  // namespace

BENCHMARK(BuiltInSong)->DenseRange(1, 6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThreeMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
