// bench_render: the cost of one frame of the game scene in a 1280x720
// window, five seconds into a built-in song played by the bot (figures,
// prompts, particles and the UI on screen).
//
//   Frame/Cpu        the main thread's share: game logic (World::Step) and
//                    the renderer issuing its GL calls. This is the figure
//                    that must stay under 4 ms with a GPU driver.
//   Frame/Finished   the same plus waiting for the driver to finish drawing
//                    (with Mesa's software renderer: the rasterisation too).
//   RenderOnly/Cpu   the renderer alone, without the game's frame step.
//   Quality/L/W/H    a whole finished frame (as Frame/Finished) at graphics
//                    quality L (0 Low, 1 Medium, 2 High) drawn W by H in a
//                    window of that size, opened as the game opens it for
//                    that level (multisampled only at High).
//
// Needs an X server: a private Xvfb is started when DISPLAY is not set.
// Compare figures only between runs on the same driver (it is printed).
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <epoxy/gl.h>

#include <filesystem>
#include <memory>

#include "../tests/support/XvfbDisplay.h"
#include "ComponentRegistration.h"
#include "analysis/ProcessedSongSpectral.h"
#include "data/CatalogueLoader.h"
#include "engine/Modules.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/gl/GlRenderer.h"
#include "engine/gl/GlWindow.h"
#include "engine/prefs/PlayerPrefs.h"
#include "gameplay/HeadlessPlay.h"
#include "state/GameSettings.h"

namespace fs = std::filesystem;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kWidth = 1280, kHeight = 720;
// The window is large enough for every size measured; smaller pictures
// take its lower-left part.
constexpr int kWindowWidth = 1920, kWindowHeight = 1080;

struct Stage {
  std::unique_ptr<engine::gl::GlWindow> window;
  std::unique_ptr<engine::gl::GlRenderer> renderer;
  std::unique_ptr<HeadlessPlay> session;
  std::string error;
  bool multisampled = true;
};

// A window as the game opens it: multisampled or not, as the quality level
// it starts at asks (the camera's picture is multisampled either way).
bool OpenWindow(Stage& stage, bool multisampled) {
  stage.renderer.reset();
  stage.window.reset();
  engine::gl::WindowSettings ws;
  ws.width = kWindowWidth;
  ws.height = kWindowHeight;
  ws.vsync = false;  // measure the work, not the display's pace
  const int cameraSamples = ws.msaaSamples;
  if (!multisampled) ws.msaaSamples = 0;
  stage.window = engine::gl::GlWindow::Open(ws, &stage.error);
  if (!stage.window) return false;
  stage.multisampled = multisampled;
  stage.renderer = std::make_unique<engine::gl::GlRenderer>();
  stage.renderer->Init();
  stage.renderer->SetMultisampling(multisampled ? stage.window->msaaSamples() : cameraSamples);
  return true;
}

// The stage is set up once for all benchmarks; `error` says why it is not there.
Stage& Prepare() {
  static Stage* stage = nullptr;
  if (stage) return *stage;
  stage = new Stage;
  if (!XvfbDisplay::Ensure(&stage->error)) return *stage;
  engine::Log::SetStderrLevel(engine::LogLevel::Error);
  const fs::path data = fs::temp_directory_path() / "kuvo-bench-render";
  fs::remove_all(data);
  fs::create_directories(data);
  engine::Application::SetPersistentDataPath(data);
  engine::PlayerPrefs::Open(data);
  engine::InstallEngineModules();
  RegisterFlowComponents();
  RegisterGameplayComponents();
  ProcessedSongSpectral::RegisterType();
  if (!CatalogueLoader::StartUp()) {
    stage->error = "the catalogue does not load";
    return *stage;
  }
  if (!OpenWindow(*stage, true)) return *stage;
  PlayOptions play;
  play.songId = 1;
  play.autoplay = true;
  stage->session = std::make_unique<HeadlessPlay>(play);
  if (!stage->session->Begin()) {
    stage->error = "the game does not start";
    stage->renderer.reset();
    return *stage;
  }
  // Five seconds in: the first figures, prompts and effects are on screen.
  for (int i = 0; i < 300; ++i) {
    stage->session->BeforeFrame();
    engine::World::Get().Step(kFrame);
  }
  return *stage;
}

void Frame(benchmark::State& state, bool finish, bool withGame, int width = kWidth, int height = kHeight) {
  Stage* s = &Prepare();
  if (!s->renderer) {
    state.SkipWithError(("no game to draw: " + s->error).c_str());
    return;
  }
  for (auto _ : state) {
    if (withGame) {
      s->session->BeforeFrame();
      engine::World::Get().Step(kFrame);
    }
    s->renderer->RenderFrame(width, height);
    if (finish) glFinish();
    s->window->Swap();
  }
  state.SetLabel(s->window->glRenderer());
  state.counters["meshes"] = s->renderer->stats().meshes;
  state.counters["particles"] = s->renderer->stats().particles;
  state.counters["ui"] = s->renderer->stats().uiElements;
}

}  // namespace

static void BM_FrameCpu(benchmark::State& state) { Frame(state, false, true); }
static void BM_FrameFinished(benchmark::State& state) { Frame(state, true, true); }
static void BM_RenderOnlyCpu(benchmark::State& state) { Frame(state, false, false); }

BENCHMARK(BM_FrameCpu)->Name("Frame/Cpu")->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_FrameFinished)->Name("Frame/Finished")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_RenderOnlyCpu)->Name("RenderOnly/Cpu")->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The window takes the size of the picture measured, as a game window of
// that size would: a larger window would add the cost of showing pixels no
// level draws.
void WindowSize(int width, int height) {
  if (const Stage& stage = Prepare(); stage.window) {
    SDL_SetWindowSize(stage.window->sdlWindow(), width, height);
    SDL_PumpEvents();
  }
}

static void BM_Quality(benchmark::State& state) {
  const auto quality = static_cast<GameSettings::Quality>(state.range(0));
  if (Stage& stage = Prepare(); stage.window && stage.multisampled != GameSettings::MultisampledWindow(quality))
    OpenWindow(stage, GameSettings::MultisampledWindow(quality));
  GameSettings::ApplyGraphicsQuality(quality);
  WindowSize(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  Frame(state, true, true, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  WindowSize(kWindowWidth, kWindowHeight);
  GameSettings::ApplyGraphicsQuality(GameSettings::Quality::High);
  if (const Stage& stage = Prepare(); stage.window)
    state.SetLabel(std::string(GameSettings::QualityName(quality)) + " " + stage.window->glRenderer());
}
BENCHMARK(BM_Quality)
    ->Name("Quality")
    ->ArgsProduct({{0, 1, 2}, {1280}, {720}})
    ->Args({0, 1920, 1080})
    ->Args({1, 1920, 1080})
    ->Args({2, 1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

BENCHMARK_MAIN();
