// Hand-tapped beat capture: A records, S saves the taps as the song's file.
#include <gtest/gtest.h>

#include <filesystem>

#include "AnalysisTestSupport.h"
#include "EngineFixture.h"
#include "analysis/BeatRate.h"
#include "analysis/ProcessedSongData.h"
#include "analysis/SongDataManager.h"
#include "data/DataRows.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/files/AtomicFile.h"
#include "engine/input/Input.h"
#include "state/Global.h"

namespace fs = std::filesystem;

namespace {

// Runs the capture component with injected keys and a song clock that the test sets by hand, so
// the recorded times are exact and do not depend on frame length.
class ProcessedSongDataTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    Global::g_ApplicationpPersistentDataPath = data_.path().string();
    // Saved before it is replaced, because the path is static and would otherwise still point to
    // the removed folder in later tests.
    previousDataPath_ = engine::Application::persistentDataPath();
    engine::Application::SetPersistentDataPath(data_.path());
    Song song;
    song.id = 3;
    song.processFilePath = "NeonRunner_p";
    Global::g_DictSongs[3] = song;
    Global::g_SongId = 3;
    Global::gameMode = GameMode::Kuvo;
    capture_ = engine::GameObject::Create("Capture")->AddComponent<ProcessedSongData>();
    // The session stand-in: a song clock that plays while `playing_` is set.
    capture_->playingSongTime = [this]() -> std::optional<float> {
      if (!playing_) return std::nullopt;
      return songTime_;
    };
    Frames(1);
  }
  void TearDown() override {
    engine::Application::SetPersistentDataPath(previousDataPath_);
    EngineTest::TearDown();
    // The song table, song id and game mode set above are static too, so they must not outlive the
    // test.
    Global::ResetForTests();
  }
  // Presses and releases `key` at song time `at`.
  void Press(engine::KeyCode key, float at) {
    songTime_ = at;
    // Key down and key up go into separate frames, so the component sees a full press and the next
    // press of the same key is a new one.
    engine::Input::Inject(engine::InputEvent::KeyDown(key));
    Frames(1);
    engine::Input::Inject(engine::InputEvent::KeyUp(key));
    Frames(1);
  }
  fs::path File() const { return data_.path() / "process" / "NeonRunner_p"; }

  TempFolder data_;
  fs::path previousDataPath_;
  ProcessedSongData* capture_ = nullptr;
  bool playing_ = true;
  float songTime_ = 0.0f;
};

TEST_F(ProcessedSongDataTest, ThreeTapsAndASaveWriteThreeBeatsTheNextGameReads) {
  // 1.25, 2.5 and 3.75 are exact in binary, so the file text compared below has no rounding
  // digits.
  Press(engine::KeyCode::A, 1.25f);
  Press(engine::KeyCode::A, 2.5f);
  Press(engine::KeyCode::A, 3.75f);
  EXPECT_TRUE(log.Contains("Add node 1.25"));
  Press(engine::KeyCode::S, 4.0f);

  EXPECT_EQ(*engine::ReadFileBytes(File()),
            "[{\"time\":1.25,\"spectralFlux\":0.0,\"threshold\":0.0,\"prunedSpectralFlux\":0.0,\"isPeak\":true},"
            "{\"time\":2.5,\"spectralFlux\":0.0,\"threshold\":0.0,\"prunedSpectralFlux\":0.0,\"isPeak\":true},"
            "{\"time\":3.75,\"spectralFlux\":0.0,\"threshold\":0.0,\"prunedSpectralFlux\":0.0,\"isPeak\":true}]");
  auto next = SongDataManager::RederSongDateFile("NeonRunner_p");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(BeatRate::CountPeaks(*next), 3);
  // A save also empties the list, so the next one starts from nothing.
  EXPECT_TRUE(capture_->spectralFluxInfos.empty());
}

TEST_F(ProcessedSongDataTest, SavingWithoutTapsSaysSoAndLeavesTheFile) {
  ASSERT_TRUE(engine::WriteFileAtomic(File(), "[]"));
  Press(engine::KeyCode::S, 1.0f);
  // The message says that there are no taps and nothing is saved. A count of one also shows that a
  // single press triggers a single save attempt.
  EXPECT_EQ(log.Count("没有打点，不保存"), 1u);
  EXPECT_EQ(*engine::ReadFileBytes(File()), "[]");
}

TEST_F(ProcessedSongDataTest, EachSaveWritesOnlyTheTapsSinceThePreviousOne) {
  Press(engine::KeyCode::A, 1.0f);
  Press(engine::KeyCode::S, 1.5f);
  Press(engine::KeyCode::A, 2.0f);
  Press(engine::KeyCode::S, 2.5f);
  auto list = SongDataManager::ReadSongDataFile(File().string());
  ASSERT_TRUE(list.has_value());
  // If the list were kept or the file appended to, the tap at 1.0 would still be here and the size
  // would be 2.
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].time, 2.0f);
}

TEST_F(ProcessedSongDataTest, KeysDoNothingWhileNoGamePlays) {
  playing_ = false;
  Press(engine::KeyCode::A, 1.0f);
  Press(engine::KeyCode::S, 2.0f);
  EXPECT_TRUE(capture_->spectralFluxInfos.empty());
  // S with no taps normally logs this message, so its absence shows that the key was ignored and
  // not merely that nothing was saved.
  EXPECT_FALSE(log.Contains("没有打点"));
  EXPECT_FALSE(fs::exists(File()));
}

TEST_F(ProcessedSongDataTest, StartsAfreshWhenEnabledAgainAndIsTheOnlyInstance) {
  Press(engine::KeyCode::A, 1.0f);
  ASSERT_EQ(capture_->spectralFluxInfos.size(), 1u);
  capture_->SetEnabled(false);
  capture_->SetEnabled(true);
  EXPECT_TRUE(capture_->spectralFluxInfos.empty());

  // Held through an ObjectRef because the object is expected to be destroyed: the reference then
  // tests false, while a raw pointer would dangle.
  engine::ObjectRef<engine::GameObject> second = engine::GameObject::Create("Capture 2");
  second->AddComponent<ProcessedSongData>();
  Frames(1);
  EXPECT_EQ(ProcessedSongData::instance, capture_);
  EXPECT_FALSE(second) << "the second copy destroyed itself";
}

TEST_F(ProcessedSongDataTest, AnImportedSongWithoutABuiltInRowIsNotSaved) {
  // Only the row for id 3 was added in SetUp. The tap is still made, so the save fails for want of
  // a row and not for want of taps.
  Global::g_SongId = 99;
  Press(engine::KeyCode::A, 1.0f);
  Press(engine::KeyCode::S, 2.0f);
  EXPECT_TRUE(log.Contains("no built-in song with id 99"));
  EXPECT_FALSE(fs::exists(data_.path() / "process"));
}

}  // namespace
