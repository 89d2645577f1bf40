// GuidePlaying: the tutorial's script. It reads the script rows and the beat
// list from the catalogue, starts the tutorial song, and while the tutorial
// plays handles one due script row per frame: hint texts, gesture hints
// (after which the dancer performs every figure by itself), state changes of
// the dancer, and the end, which records "GuidePlay" = 1 and returns to the
// title scene.
#pragma once
#include <vector>

#include "analysis/SpectralFluxInfo.h"
#include "data/DataRows.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

class GuideGesture;

class GuidePlaying : public engine::Behaviour {
public:
  static constexpr int kTutorialSongId = 10;

  float iTimePassed = 0.0f;
  std::vector<GuideData> guideDatas;
  std::vector<GuideSpectralFluxInfo> guideSpectralFluxInfo;
  int iGuideDataIndex = 0;
  engine::ObjectRef<GuideGesture> guideGesture;  // scene

  void Start() override;
  void Update() override;

  // Reads the rows and starts the tutorial song. Returns false (after an
  // error line) when the catalogue cannot be read or the song is missing.
  bool InitDatas();
  // One frame of the script (public for tests: Update calls it while the
  // tutorial plays).
  void StepScript(float frameTime);
  // A text row in the current language: the localized "Guide/<id>", else the row's own text;
  // for the device the player last pressed, "Guide/<id>/Keyboard" (Mouse, Gamepad) when there is one.
  static std::string GuideRowText(const GuideData& row);
};
