// GlWindow: the game's SDL window with an OpenGL 3.3 core context, the
// surface the GL renderer draws into. One per process.
//
// Design notes: the context asks for 4x multisampling and quietly retries
// without it (software rasterisers and some drivers refuse it); vsync is
// requested as adaptive first, then plain. A window that cannot be made is
// reported through `error` and never throws, so the host can fall back to
// the headless run.
#pragma once
#include <memory>
#include <string>

struct SDL_Window;

namespace engine::gl {

struct WindowSettings {
  std::string title = "Kuvo";
  int width = 1280;
  int height = 720;
  bool fullscreen = false;  // desktop-sized borderless full screen
  bool resizable = true;
  bool vsync = true;
  bool hidden = false;  // off-screen use (benchmarks)
  int msaaSamples = 4;
};

// True when SDL reaches a real window system (X11 or Wayland). A DISPLAY
// that names no running server makes SDL fall back to its invisible
// off-screen driver, which is no use to a player; that counts as no display
// unless SDL_VIDEODRIVER asks for it by name.
bool WindowSystemReachable(std::string* why = nullptr);

class GlWindow {
public:
  // nullptr (with `error` set) when SDL video, the window or a 3.3 core
  // context is not available.
  static std::unique_ptr<GlWindow> Open(const WindowSettings& settings, std::string* error = nullptr);
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  SDL_Window* sdlWindow() const { return window_; }
  unsigned windowId() const;
  // Size of the GL drawable in pixels (differs from the window size on
  // high-density screens).
  int drawableWidth() const;
  int drawableHeight() const;
  // Window size in the units mouse and touch events use.
  int windowWidth() const;
  int windowHeight() const;
  bool vsync() const { return vsync_; }
  int msaaSamples() const { return samples_; }
  const std::string& glRenderer() const { return renderer_; }
  const std::string& glVersion() const { return version_; }

  void SetFullscreen(bool fullscreen);
  bool fullscreen() const { return fullscreen_; }
  void Swap();

private:
  GlWindow() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool vsync_ = false;
  bool fullscreen_ = false;
  // The window's place and size before it went full screen, given back after.
  int windowedX_ = 0, windowedY_ = 0, windowedW_ = 0, windowedH_ = 0;
  int samples_ = 0;
  std::string renderer_;
  std::string version_;
};

// Parses "WxH" (e.g. "1280x720"); false for anything else or sizes outside
// 64..16384.
bool ParseWindowSize(const std::string& text, int& width, int& height);

}  // namespace engine::gl
