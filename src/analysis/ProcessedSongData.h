// ProcessedSongData: hand-tapped beat capture for built-in songs. While a
// game plays, key A records a beat at the song's playback time and key S
// saves the beats recorded since the last save as the song's analysis file
// (a peaks-only list), replacing the prepared one. Its flag `isEditor`
// switches the game scene into capture mode (fixed speed, no figures); the
// taps are recorded whether or not it is set.
//
// One shared instance (`instance`) lives across scene changes; a second copy
// destroys itself in Awake. The list starts empty each time the component
// becomes enabled.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "analysis/SpectralFluxInfo.h"
#include "engine/core/Behaviour.h"

class ProcessedSongData : public engine::Behaviour {
public:
  static inline ProcessedSongData* instance = nullptr;

  bool isEditor = false;                            // capture mode, set by the scene
  std::vector<SpectralFluxInfo> spectralFluxInfos;  // taps since the last save

  // The playback time of the running game's song while the game plays, or
  // nothing. New instances take songTimeSource, which the game hands in when
  // it registers its components (the session driver's clock); a test may put
  // its own here.
  std::function<std::optional<float>()> playingSongTime;
  static inline std::function<std::optional<float>()> songTimeSource;

  ProcessedSongData();
  ProcessedSongData(const ProcessedSongData& other);

  // Makes "ProcessedSongData" known to scene documents, with field "isEditor".
  static void RegisterType();

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDestroy() override;

  // Writes the recorded taps as the analysis file of the built-in song
  // Global::g_SongId (its processFilePath, in the folder of the current game
  // mode). Without taps it logs "没有打点，不保存" and writes nothing.
  void SaveData();
};
