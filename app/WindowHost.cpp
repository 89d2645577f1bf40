#include "WindowHost.h"

#include "FrameRate.h"
#include "Host.h"
#include "PlayCommand.h"
#include "StepsCommand.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/SdlAudioDevice.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/gl/GlRenderer.h"
#include "engine/gl/GlWindow.h"
#include "engine/input/Input.h"
#include "engine/input/SdlInputSource.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screen.h"
#include "engine/steps/StepRunner.h"
#include "engine/ui/KeyboardFocus.h"
#include "engine/ui/Selectable.h"
#include "gameplay/GameManager.h"
#include "gameplay/HeadlessPlay.h"
#include "gameplay/NodeActionTrigger.h"
#include "state/GameSettings.h"

namespace {

// The song the player hears, when a game is playing one; negative otherwise.
double PlayingSongTime() { return GameManager::PlayingSongTime().value_or(-1.0f); }

// Call EndFrame once per frame, after the swap, so that the time a blocking swap takes is part of
// what is measured.
struct FramePacer {
  // Vsync that does not block (virtual displays, some drivers) would let the
  // loop spin; after a few frames the pacer notices and sleeps instead.
  explicit FramePacer(bool vsync) : vsync_(vsync) {}
  void EndFrame() {
    using namespace std::chrono;
    const auto now = steady_clock::now();
    if (frames_ < 30) {
      if (frames_ == 0) first_ = now;
      ++frames_;
      if (frames_ == 30 && vsync_) {
        // Thirty time stamps span 29 intervals. A 60 Hz screen that blocks averages about 16.7 ms
        // and is left alone; an average under 12 ms, more than about 83 frames a second, turns the
        // sleeping on for the rest of the run.
        const double avg = duration<double>(now - first_).count() / 29.0;
        limit_ = avg < 0.012;
      }
    }
    if (!vsync_ || limit_) {
      // The deadline advances by a fixed step instead of starting from now, so a late wake-up
      // shortens the next wait and the rate holds near 60.
      next_ += microseconds(16667);
      if (next_ < now - milliseconds(50)) next_ = now;  // after a stall, do not race to catch up
      std::this_thread::sleep_until(next_);
    } else {
      // Kept current while vsync does the pacing, so that sleeping, once turned on, starts from
      // the latest frame and not from the start of the run.
      next_ = now;
    }
  }

private:
  bool vsync_;
  bool limit_ = false;
  int frames_ = 0;
  std::chrono::steady_clock::time_point first_;
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
};

// Where the main camera shows the player (the middle of its model) and the
// track around it, in screen pixels from the bottom-left corner: written
// beside a screenshot so that tests and people can check the picture.
void LogScreenshotProbes() {
  engine::Camera* cam = engine::Camera::main();
  engine::GameObject* player = engine::GameObject::FindWithTag("Player");
  if (!cam || !player) return;
  engine::Vector3 sum;
  int parts = 0;
  for (engine::MeshRenderer* r : player->GetComponentsInChildren<engine::MeshRenderer>()) {
    // Hidden parts are left out so that the centre matches what the picture shows.
    if (!r->isVisible()) continue;
    sum += r->transform()->position();
    ++parts;
  }
  // The mean of the parts' transform positions, not of their bounds. With no visible part the
  // player's own position stands in, which also avoids a division by zero.
  const engine::Vector3 centre = parts > 0 ? sum / static_cast<float>(parts) : player->transform()->position();
  auto log = [&](const char* what, engine::Vector3 world) {
    engine::Vector3 s = cam->WorldToScreenPoint(world);
    // A point behind the camera or outside the screen gets no log line, so a missing probe means
    // that the point is not in the picture.
    if (s.z <= 0 || s.x < 0 || s.y < 0 || s.x >= engine::Screen::width || s.y >= engine::Screen::height) return;
    engine::Log::Info(fmt::format("screenshot probe {} {:.0f} {:.0f}", what, s.x, s.y));
  };
  log("dancer", centre);
  // Which prompt is up, and how far its ring has shrunk, so a picture can be
  // matched to the gesture it asks for.
  if (const auto prompt = NodeActionTrigger::CurrentPrompt())
    engine::Log::Info(fmt::format("screenshot prompt {} at {:.2f}", prompt->state, prompt->normalizedTime));
  // Points of the track line near the player that a line segment covers.
  const float x0 = player->transform()->position().x;
  // Half steps are exact in binary, so the loop reaches 4.0 and tries 13 points.
  for (float dx = -2.0f; dx <= 4.0f; dx += 0.5f) {
    const float x = x0 + dx;
    for (engine::GameObject* go : engine::World::Get().AllGameObjects()) {
      auto* line = go->GetComponent<engine::LineRenderer>();
      // Only world-space lines qualify, because their positions are compared with a world x below.
      if (!line || !line->isVisible() || line->positionCount() < 2 || !line->useWorldSpace) continue;
      const auto& p = line->positions();
      bool covered = false;
      // A segment covers x when x lies between its ends, whichever way it runs, and both ends are
      // within 0.001 of height 0. From x 3 to 1 it covers 2. Depth is not looked at.
      for (size_t i = 0; i + 1 < p.size() && !covered; ++i)
        covered = std::min(p[i].x, p[i + 1].x) <= x && x <= std::max(p[i].x, p[i + 1].x) && std::fabs(p[i].y) < 1e-3f &&
                  std::fabs(p[i + 1].y) < 1e-3f;
      if (covered) {
        log("track", engine::Vector3{x, 0.0f, 0.0f});
        // One covering line is enough; going on would log the same point again for an overlapping
        // line.
        break;
      }
    }
  }
}

}  // namespace

// A variable that is set but empty counts as unset. With neither display variable the answer is no
// without asking the engine to reach a window system.
bool WindowSystemAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  if (!((x && *x) || (w && *w))) return false;
  return engine::gl::WindowSystemReachable();
}

int RunWindowed(const Options& options, const std::function<bool()>& enterGame, StepsRun* steps) {
  engine::gl::WindowSettings ws;
  // The player's choice stays from one run to the next; --windowed wins.
  ws.fullscreen = options.fullscreen || GameSettings::Fullscreen();
  if (!options.windowed.empty() && !engine::gl::ParseWindowSize(options.windowed, ws.width, ws.height)) {
    std::fprintf(stderr, "kuvo: --windowed needs WxH such as 1280x720, not \"%s\"\n", options.windowed.c_str());
    return 2;
  }
  if (!options.windowed.empty()) ws.fullscreen = false;
  // --quality wins over the player's setting for this run.
  GameSettings::Quality quality = GameSettings::GraphicsQuality();
  if (!options.quality.empty()) GameSettings::ParseQuality(options.quality, quality);
  const int cameraSamples = ws.msaaSamples;
  if (!GameSettings::MultisampledWindow(quality)) ws.msaaSamples = 0;
  std::string error;
  auto window = engine::gl::GlWindow::Open(ws, &error);
  if (!window) {
    std::fprintf(stderr, "kuvo: cannot open the game window: %s\n", error.c_str());
    return 2;
  }
  {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window->sdlWindow(), &wx, &wy);
    engine::Log::Info(
        fmt::format("window placed at {} {} ({}x{} points)", wx, wy, window->windowWidth(), window->windowHeight()));
  }
  auto renderer = std::make_unique<engine::gl::GlRenderer>();
  renderer->Init();
  renderer->SetMultisampling(ws.msaaSamples > 0 ? window->msaaSamples() : cameraSamples);
  GameSettings::ApplyGraphicsQuality(quality == GameSettings::Quality::Auto ? GameSettings::Quality::High : quality);
  AutoQuality autoQuality(quality == GameSettings::Quality::Auto);
  FrameTimes frameTimes;
  FpsCounter fpsCounter;
  engine::Screen::width = window->drawableWidth();
  engine::Screen::height = window->drawableHeight();
  engine::Screen::fullScreen = window->fullscreen();
  engine::Screen::fullScreenHost = [&window](bool on) {
    window->SetFullscreen(on);
    return window->fullscreen();
  };

  engine::AudioSystem::SetDevice(std::make_unique<engine::SdlAudioDevice>());
  auto* input =
      static_cast<engine::SdlInputSource*>(engine::Input::AddSource(std::make_unique<engine::SdlInputSource>()));
  input->SetWindowSize(window->windowWidth(), window->windowHeight(), window->drawableWidth(),
                       window->drawableHeight());

  engine::World& world = engine::World::Get();
  int width = window->drawableWidth(), height = window->drawableHeight();
  const int renderSystem = world.AddSystem(engine::FramePhase::Render, [&] { renderer->RenderFrame(width, height); });

  bool started = false;
  // --song / --tutorial go straight into a game; with --autoplay the bot
  // plays it (and answers the revive offer and tips) as in headless runs.
  std::unique_ptr<HeadlessPlay> session;
  if (enterGame) {
    started = enterGame();
  } else if (options.songId || options.tutorial) {
    session = std::make_unique<HeadlessPlay>(MakePlayOptions(options));
    started = session->Begin();
    if (!started) std::fprintf(stderr, "kuvo: the game could not start (see the log above)\n");
  } else {
    const std::string scene = FirstScene(options);
    started = engine::SceneManager::LoadSceneNow(scene);
    if (!started) std::fprintf(stderr, "kuvo: cannot load scene %s\n", scene.c_str());
  }
  int status = started ? 0 : 2;

  std::unique_ptr<engine::StepRunner> runner;
  StepsAutoplay stepsAutoplay;
  if (steps) {
    auto shoot = [&](const std::string& file) {
      auto pixels = renderer->ReadPixels(width, height);
      if (!engine::gl::WritePng(file, width, height, pixels)) return false;
      engine::Log::Info(fmt::format("screenshot {} ({}x{})", file, width, height));
      return true;
    };
    runner = std::make_unique<engine::StepRunner>(steps->script.steps, shoot, std::move(steps->log));
  }

  const bool wantShot = !options.screenshot.empty();
  const double shotAt = options.screenshotAt.value_or(0.5);
  using Clock = std::chrono::steady_clock;
  const auto startTime = Clock::now();
  auto last = startTime;
  FramePacer pacer(window->vsync());
  int shownScene = 0;
  bool quit = !started;
  while (!quit && !engine::Application::quitRequested()) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) quit = true;
      if (e.type == SDL_WINDOWEVENT) {
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED)
          engine::Application::NotifyPause(true);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_RESTORED)
          engine::Application::NotifyPause(false);
      }
      if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
        engine::Screen::SetFullScreen(!window->fullscreen());
        GameSettings::SetFullscreen(engine::Screen::fullScreen);
      }
      if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT) && !e.key.repeat) {
        engine::Screen::SetFullScreen(!window->fullscreen());
        GameSettings::SetFullscreen(engine::Screen::fullScreen);
        continue;
      }
      input->HandleEvent(e);
    }
    width = window->drawableWidth();
    height = window->drawableHeight();
    input->SetWindowSize(window->windowWidth(), window->windowHeight(), width, height);
    engine::Screen::width = width;
    engine::Screen::height = height;

    const auto now = Clock::now();
    const double frameSeconds = std::chrono::duration<double>(now - last).count();
    const double dt = std::clamp(frameSeconds, 0.0, 0.25);
    // The first frame's time is the start-up, not a frame.
    if (now != startTime) frameTimes.Add(frameSeconds);
    last = now;
    fpsCounter.Frame(frameSeconds, options.showFps || GameSettings::ShowFps());
    autoQuality.Frame(frameSeconds, GameManager::IsPlaying());
    if (session && options.autoplay) session->BeforeFrame();
    if (runner && !session && options.autoplay) stepsAutoplay.BeforeFrame();
    if (runner) runner->BeforeFrame();
    // A scene activates at the end of a frame: this frame draws the one active now.
    const engine::Scene drawnScene = engine::SceneManager::GetActiveScene();
    world.Step(dt);
    if (runner) {
      runner->AfterFrame();
      if (runner->finished()) {
        status = runner->exitCode();
        if (status != 0) ReportStepFailure(options.stepsFile, runner->failure());
        quit = true;
      }
    }

    if (wantShot) {
      double song = PlayingSongTime();
      double clock = song >= 0 ? song : std::chrono::duration<double>(Clock::now() - startTime).count();
      if (clock >= shotAt) {
        auto pixels = renderer->ReadPixels(width, height);
        if (engine::gl::WritePng(options.screenshot, width, height, pixels)) {
          engine::Log::Info(fmt::format("screenshot {} ({}x{}) at {} time {:.3f} s", options.screenshot, width, height,
                                        song >= 0 ? "song" : "run", clock));
          LogScreenshotProbes();
        } else {
          status = 3;
        }
        quit = true;
      }
    }
    window->Swap();
    // The moment a scene's first picture is out, for whoever times a start.
    if (drawnScene.handle != shownScene) {
      shownScene = drawnScene.handle;
      engine::Log::Info(fmt::format("window: the first frame of {} is drawn", drawnScene.name));
    }
    pacer.EndFrame();
  }
  // The frame a run ends on is one Auto has not seen yet. When the first
  // frames of play took seconds (a loaded machine), that frame is the whole
  // evidence: without it a run that ends early would never decide.
  autoQuality.Frame(std::chrono::duration<double>(Clock::now() - last).count(), GameManager::IsPlaying());

  if (runner && !runner->finished() && started) {
    runner->Abandon("the window was closed before this step was done");
    status = runner->exitCode();
    ReportStepFailure(options.stepsFile, runner->failure());
  }
  runner.reset();
  session.reset();
  engine::Screen::fullScreenHost = nullptr;
  world.RemoveSystem(renderSystem);
  engine::AudioSystem::SetDevice(nullptr);
  engine::Input::RemoveSource(input);
  renderer.reset();
  window.reset();
  engine::Log::Info(frameTimes.Summary());
  return status;
}
