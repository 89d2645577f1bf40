/*
 * Records beats tapped by hand while a song plays and saves them as that song's data. Update reads
 * the song time and the keys: A appends a peak at the current time, S hands the list to SaveData
 * and starts a new one. SaveData takes the file path from the built-in row of the current song id.
 */
#include "analysis/ProcessedSongData.h"

#include <fmt/format.h>

#include "analysis/SongDataManager.h"
#include "data/DataRows.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SurvivingInstance.h"
#include "engine/input/Input.h"
#include "state/Global.h"

ProcessedSongData::ProcessedSongData() : playingSongTime(songTimeSource) {}

// The recorded taps are left out, so a copy starts with none.
ProcessedSongData::ProcessedSongData(const ProcessedSongData& other)
    : engine::Behaviour(other), isEditor(other.isEditor), playingSongTime(other.playingSongTime) {}

void ProcessedSongData::RegisterType() {
  engine::ComponentRegistry::Register<ProcessedSongData>("ProcessedSongData")
      .Field("isEditor", &ProcessedSongData::isEditor);
}

void ProcessedSongData::Awake() { engine::ClaimSurvivingInstance(instance, this, gameObject()); }

void ProcessedSongData::OnEnable() { spectralFluxInfos = {}; }

void ProcessedSongData::OnDestroy() {
  // A duplicate being destroyed must not clear the pointer to the instance in use.
  if (instance == this) instance = nullptr;
}

void ProcessedSongData::Update() {
  if (instance != this || !playingSongTime) return;
  const std::optional<float> now = playingSongTime();
  // Without a current song time both keys are ignored, saving included.
  if (!now) return;
  if (engine::Input::GetKeyDown(engine::KeyCode::A)) {
    SpectralFluxInfo tap;
    tap.time = *now;
    tap.isPeak = true;
    spectralFluxInfos.push_back(tap);
    engine::Log::Info(fmt::format("Add node {}", *now));
  }
  // Tested after A, so a tap in the same frame is still saved.
  if (engine::Input::GetKeyDown(engine::KeyCode::S)) {
    SaveData();
    spectralFluxInfos = {};
  }
}

void ProcessedSongData::SaveData() {
  // An empty list never reaches the writer.
  if (spectralFluxInfos.empty()) {
    engine::Log::Info("没有打点，不保存");
    return;
  }
  auto song = Global::g_DictSongs.find(Global::g_SongId);
  if (song == Global::g_DictSongs.end()) {
    // An imported song has no built-in row to name the file after.
    engine::Log::Warning(fmt::format("Beat capture: no built-in song with id {}, the {} taps are not saved",
                                     Global::g_SongId, spectralFluxInfos.size()));
    return;
  }
  std::string error;
  if (!SongDataManager::WriteSongDateFile(song->second.processFilePath, spectralFluxInfos, &error)) {
    engine::Log::Error(fmt::format("Beat capture: cannot save {}: {}", song->second.processFilePath, error));
  }
}
