// GameSceneFixture: the real "GameScene" on the headless engine, with a
// catalogue of made-up songs: silent clips whose analysis files hold the
// beats a test asks for, and a camera schedule that stays out of the way.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "analysis/SpectralFluxInfo.h"
#include "engine/core/Math.h"

class GameSceneTest : public EngineTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Built-in song `id`: `length` seconds of silence, an analysis file with a
  // peak at every time in `beats` (plus `fillers` non-peak samples between
  // them when asked), and the quiet camera schedule unless `cameraPath` names
  // another. Makes it the song of the next game, as the song menu would.
  void MakeSong(int id, float length, const std::vector<float>& beats, int bpmCorrection = 0,
                const std::string& cameraPath = "Camera/Quiet");
  // A song whose analysis has samples but no peak: it plays without figures.
  void MakeQuietSong(int id, float length);
  // Writes `samples` as the analysis file of song `id`.
  void WriteAnalysis(int id, const std::vector<SpectralFluxInfo>& samples);
  // Removes the analysis file of song `id`.
  void RemoveAnalysis(int id);
  void LoadGame();
  // A silent WAV file of `length` seconds in the test resources; returns its
  // resource path ("Music/...").
  static std::string WriteSilentSong(float length);
  // The figures laid out so far (the session driver's schedule).
  static int ScheduledFigures();
  // Only one kind of figure (its table index), so tests know the gesture
  // every figure wants; OnlySlides: taps.
  static void OnlyFigure(int index);
  static void OnlySlides() { OnlyFigure(0); }

  // Steps until the song clock reaches `t` (fails after a limit).
  bool PlayUntil(float t, const std::string& what = "the song time");
  float SongTime() const;
  // A tap of the first finger now (down this frame, up the next).
  static void Tap(engine::Vector2 at = {640, 360});
  static void Swipe(engine::Vector2 delta, engine::Vector2 at = {640, 360});

  std::filesystem::path dataDir;
  static std::filesystem::path ResourcesDir();
};
