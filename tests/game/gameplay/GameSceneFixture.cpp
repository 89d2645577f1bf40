/*
 * Builds a small playable game for gameplay tests: a song in Global's list, a silent sound file
 * for it, and an analysis file with a peak at each wanted beat. A test makes a song, may cut the
 * figures down to one, then loads GameScene and steps it by the song's clock, feeding in touches.
 * The id ties the pieces together, since the song's processFilePath and the analysis file are both
 * named from it. SetUp and TearDown keep shared state of one test out of the next.
 */
#include "GameSceneFixture.h"

#include "GameTestState.h"

#include <cstdint>
#include <fstream>

#include <fmt/format.h>

#include "ComponentRegistration.h"
#include "analysis/ProcessedSongSpectral.h"
#include "analysis/SongDataManager.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/Random.h"
#include "engine/core/SceneManager.h"
#include "engine/files/AtomicFile.h"
#include "engine/input/Input.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/services/AdNetwork.h"
#include "gameplay/GameManager.h"
#include "gameplay/GraphicManager.h"
#include "services/ADSDKManager.h"
#include "state/Global.h"

namespace fs = std::filesystem;

void GameSceneTest::SetUp() {
  EngineTest::SetUp();
  RegisterGameplayComponents();
  RegisterFlowComponents();
  ProcessedSongSpectral::RegisterType();
  // The roots are added once per process, not once per test, so the guard has to be static.
  static bool rooted = false;
  if (!rooted) {
    engine::Resources::AddRoot(KUVO_TEST_DATA_DIR);
    engine::Resources::AddRoot(ResourcesDir());
    rooted = true;
  }
  dataDir = ResetGameStateForTest("gameplay", 12345);
}

void GameSceneTest::TearDown() {
  // Requests still under way are allowed to finish first, before the state they may work on is
  // torn down.
  if (ProcessedSongSpectral::instance) ProcessedSongSpectral::instance->WaitForRequests();
  EngineTest::TearDown();
  engine::PlayerPrefs::Close();
  ADSDKManager::ResetForTests();
  engine::AdNetwork::Reset();
  GraphicManager::lstGraphicDatas.clear();
  Global::ResetForTests();
}

void GameSceneTest::MakeSong(int id, float length, const std::vector<float>& beats, int bpmCorrection,
                             const std::string& cameraPath) {
  Song song;
  song.id = id;
  song.songName = fmt::format("Test Song {}", id);
  song.processFilePath = fmt::format("test_song_{}", id);
  song.cameraPath = cameraPath;
  song.bpmCorrection = bpmCorrection;
  Global::g_DictSongs[id] = song;
  std::vector<SpectralFluxInfo> samples;
  for (float t : beats) {
    SpectralFluxInfo s;
    s.time = t;
    s.isPeak = true;
    samples.push_back(s);
  }
  WriteAnalysis(id, samples);
  song.songLoadPath = WriteSilentSong(length);
  // The entry made above is a copy taken before songLoadPath was known, so the song is stored a
  // second time.
  Global::g_DictSongs[id] = song;
  Global::gameAudioClip = engine::Resources::LoadAudioClip(song.songLoadPath);
  Global::gameMode = GameMode::Kuvo;
  Global::g_SongId = id;
}

void GameSceneTest::MakeQuietSong(int id, float length) {
  // With no beats this writes an empty analysis, which is then replaced by samples 0.1 s apart
  // with isPeak left untouched: 60 s give 600 samples, from 0 to 59.9 s.
  MakeSong(id, length, {});
  std::vector<SpectralFluxInfo> quiet(static_cast<size_t>(length * 10.0f));
  for (size_t i = 0; i < quiet.size(); ++i) quiet[i].time = 0.1f * static_cast<float>(i);
  WriteAnalysis(id, quiet);
}

void GameSceneTest::WriteAnalysis(int id, const std::vector<SpectralFluxInfo>& samples) {
  const std::string path = SongDataManager::SongDataPath(dataDir.string(), "process", fmt::format("test_song_{}", id));
  ASSERT_TRUE(SongDataManager::WriteSongDateFile(samples, path));
}

void GameSceneTest::RemoveAnalysis(int id) {
  fs::remove(SongDataManager::SongDataPath(dataDir.string(), "process", fmt::format("test_song_{}", id)));
}

void GameSceneTest::LoadGame() { ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GameScene")); }

void GameSceneTest::OnlyFigure(int index) {
  GraphicManager::lstGraphicDatas.clear();
  GraphicManager::Init();
  // Copied out before the list is replaced, which would destroy the element. An index outside the
  // list makes at() throw.
  const GraphicData row = GraphicManager::lstGraphicDatas.at(static_cast<size_t>(index));
  GraphicManager::lstGraphicDatas = {row};
}

float GameSceneTest::SongTime() const {
  GameManager* game = GameManager::instance;
  return game && game->audioSource ? game->audioSource->time() : 0.0f;
}

bool GameSceneTest::PlayUntil(float t, const std::string& what) {
  // The limit leaves 10 s beyond t for the time before the music runs: t = 3 allows 780 frames.
  // SongTime is 0 while there is no audio source, so stepping simply goes on.
  return StepUntil([&] { return SongTime() >= t; }, static_cast<int>((t + 10.0f) * 60.0f), what);
}

void GameSceneTest::Tap(engine::Vector2 at) {
  engine::Input::Inject(engine::InputEvent::TouchDown(0, at));
  engine::Input::Inject(engine::InputEvent::TouchUp(0, at));
}

void GameSceneTest::Swipe(engine::Vector2 delta, engine::Vector2 at) {
  engine::Input::Inject(engine::InputEvent::TouchDown(0, at));
  engine::Input::Inject(engine::InputEvent::TouchMove(0, at + delta));
  engine::Input::Inject(engine::InputEvent::TouchUp(0, at + delta));
}

fs::path GameSceneTest::ResourcesDir() { return fs::path(KUVO_BINARY_DIR) / "test-data" / "gameplay-resources"; }

std::string GameSceneTest::WriteSilentSong(float length) {
  constexpr int kRate = 8000;
  const int frames = static_cast<int>(length * kRate);
  const std::string name = fmt::format("Music/Silence_{}ms", static_cast<int>(length * 1000.0f));
  const fs::path file = ResourcesDir() / (name + ".wav");
  // The name carries the length in milliseconds, so a file made earlier for the same length can be
  // used as it is.
  if (fs::exists(file)) return name;
  fs::create_directories(file.parent_path());
  // 16-bit mono PCM: a 44-byte header, then silence.
  auto le = [](std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::string wav = "RIFF";
  // This size leaves out the file's first 8 bytes: 44 - 8 = 36, plus two bytes for each frame.
  le(wav, 36 + frames * 2, 4);
  wav += "WAVEfmt ";
  le(wav, 16, 4);
  le(wav, 1, 2);
  le(wav, 1, 2);
  le(wav, kRate, 4);
  le(wav, kRate * 2, 4);
  le(wav, 2, 2);
  le(wav, 16, 2);
  wav += "data";
  le(wav, frames * 2, 4);
  wav.append(static_cast<size_t>(frames) * 2, '\0');
  // Test processes run side by side and may make the same file: each writes
  // its own temporary file, and whichever rename lands last wins.
  std::string error;
  if (!engine::WriteFileAtomic(file, wav, &error)) ADD_FAILURE() << "cannot write " << file << ": " << error;
  return name;
}

int GameSceneTest::ScheduledFigures() {
  return GameManager::instance ? static_cast<int>(GameManager::instance->nodeActionTimes.size()) : 0;
}
