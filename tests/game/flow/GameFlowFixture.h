// GameFlowTest: the real "GameScene" on the headless engine, for the steps
// around a game: lives, the revive offer and its video, pause, the result
// screen, the interstitial and the tutorial. Songs are made up: silent clips
// with an analysis file holding the beats a test asks for, so every figure
// is missed unless the test plays it.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ComponentRegistration.h"
#include "EngineFixture.h"
#include "GameTestState.h"
#include "analysis/ProcessedSongSpectral.h"
#include "analysis/SongDataManager.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/services/AdNetwork.h"
#include "engine/ui/UI.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameRevive.h"
#include "gameplay/GraphicManager.h"
#include "gameplay/PlayerLive.h"
#include "services/ADSDKManager.h"
#include "state/Global.h"
#include "state/MyEventCenter.h"

class GameFlowTest : public EngineTest {
protected:
  static constexpr const char* kRevive = "Canvas/PanelRevive/ButtonRevive";
  static constexpr const char* kGiveUp = "Canvas/PanelRevive/ButtonGiveUp";
  static constexpr const char* kPause = "Canvas/ButtonPause";
  static constexpr const char* kContinue = "Canvas/PanelPause/ButtonContinue";
  static constexpr const char* kLeave = "Canvas/PanelPause/ButtonBack";
  static constexpr const char* kTipOk = "Canvas/TipsPanel(Clone)/OneButton/OKButton";

  void SetUp() override {
    namespace fs = std::filesystem;
    EngineTest::SetUp();
    // Every type the game's documents name, as the game registers them: the
    // menu scene then behaves the same whichever test of the process ran first.
    RegisterGameComponents();
    ProcessedSongSpectral::RegisterType();
    static bool rooted = false;
    if (!rooted) {
      engine::Resources::AddRoot(KUVO_TEST_DATA_DIR);
      rooted = true;
    }
    dataDir = ResetGameStateForTest("flow", 7);
  }

  void TearDown() override {
    if (ProcessedSongSpectral::instance) ProcessedSongSpectral::instance->WaitForRequests();
    EngineTest::TearDown();
    engine::PlayerPrefs::Close();
    ADSDKManager::ResetForTests();
    engine::AdNetwork::Reset();
    MyEventCenter::Clear();
    GraphicManager::lstGraphicDatas.clear();
    Global::ResetForTests();
    engine::Time::timeScale = 1.0f;
  }

  // Built-in song `id` of `length` silent seconds with a peak at every beat;
  // made the song of the next game, as the song menu would.
  void MakeSong(int id, float length, const std::vector<float>& beats, const std::string& cameraPath = "Camera/Quiet") {
    Song song;
    song.id = id;
    song.songName = fmt::format("Flow Song {}", id);
    song.processFilePath = fmt::format("flow_song_{}", id);
    song.cameraPath = cameraPath;
    Global::g_DictSongs[id] = song;
    // A quiet sample first, so a song without beats still has an analysis file.
    std::vector<SpectralFluxInfo> samples(1);
    samples[0].time = 0.05f;
    for (float t : beats) {
      SpectralFluxInfo s;
      s.time = t;
      s.isPeak = true;
      samples.push_back(s);
    }
    const std::string path = SongDataManager::SongDataPath(dataDir.string(), "process", song.processFilePath);
    ASSERT_TRUE(SongDataManager::WriteSongDateFile(samples, path));
    constexpr int kRate = 8000;
    Global::gameAudioClip = engine::AudioClip::Create(song.songName, 1, kRate,
                                                      std::vector<float>(static_cast<size_t>(length * kRate), 0.0f));
    Global::gameMode = GameMode::Kuvo;
    Global::g_SongId = id;
  }

  // Beats every `gap` seconds from `from` to `to`.
  static std::vector<float> Beats(float from, float to, float gap) {
    std::vector<float> out;
    for (float t = from; t <= to; t += gap) out.push_back(t);
    return out;
  }

  // Loads the game scene and runs its first frame (the scene's start).
  void LoadGame() {
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GameScene"));
    Frames(1);
  }

  // The ad service as start-up leaves it, with a video ready.
  void StartAds() {
    ADSDKManager::instance().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
    engine::AdNetwork::settings().loadSeconds = 0.2f;
    engine::AdNetwork::settings().rewardedSeconds = 2.0f;
    engine::AdNetwork::settings().interstitialSeconds = 1.0f;
  }

  static GameManager* Game() { return GameManager::instance; }
  // Play after Continue or a revive's OK: the count-in first, then the game
  // goes on with the song where it stopped.
  static bool PlayGoesOnAfterTheCountIn(float pausedAt) {
    EXPECT_FALSE(GameManager::instance && GameManager::instance->isPlay) << "a count-in comes first";
    if (!StepUntil([] { return GameManager::instance && GameManager::instance->isPlay; }, 60 * 4,
                   "play after the count-in"))
      return false;
    EXPECT_NEAR(SongTime(), pausedAt, 0.05f) << "the song goes on where it stopped";
    EXPECT_EQ(engine::Time::timeScale, 1.0f);
    return true;
  }
  static float SongTime() {
    GameManager* g = Game();
    return g && g->audioSource ? g->audioSource->time() : 0.0f;
  }
  static bool ReviveOffered() { return GameRevive::instance && GameRevive::instance->isShown(); }
  static bool InScene(const char* name) { return engine::SceneManager::GetActiveScene().name == name; }

  // Plays on with no input until the revive offer is up.
  bool WaitForReviveOffer() {
    return StepUntil([] { return ReviveOffered(); }, 60 * 40, "the revive offer after seven lost lives");
  }

  // A minute-long song played without input until the revive offer shows,
  // with a rewarded video loaded and ready to be watched.
  bool ReachReviveOfferWithVideoReady() {
    StartAds();
    MakeSong(1, 60.0f, Beats(2.0f, 58.0f, 1.0f));
    LoadGame();
    return WaitForReviveOffer() &&
           StepUntil([] { return engine::AdNetwork::IsRewardedVideoAvailable(); }, 120, "a video to watch");
  }

  std::filesystem::path dataDir;
};
