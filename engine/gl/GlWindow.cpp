/*
 * Opens an SDL window with an OpenGL 3.3 core context, reports its sizes, switches full screen and
 * presents frames. GlWindow::Open starts SDL video, turns away drivers without a display, fits the
 * size to the screen, then tries the wanted multisampling before settling for none.
 * WindowSystemReachable and ParseWindowSize need no window and can run earlier.
 */
#include "engine/gl/GlWindow.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "engine/core/Log.h"

namespace engine::gl {

namespace {
void SetContextAttributes(int samples) {
  // The reset drops values left by an earlier attempt. SDL uses these attributes when it creates
  // the window, so they must be set before SDL_CreateWindow.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
}

bool VideoDriverUsable(std::string* why) {
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string name = driver ? driver : "";
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  // These two drivers show nothing on a screen, so they count only when SDL_VIDEODRIVER names
  // exactly the one in use. With the variable unset and SDL on offscreen, this returns false and
  // fills why.
  if ((name == "offscreen" || name == "dummy") && !(asked && name == asked)) {
    if (why) *why = "no display server is reachable";
    return false;
  }
  return true;
}

// A window asked larger than the screen's usable area is scaled down, keeping
// its shape, so its title bar and edges stay on the screen.
void FitToScreen(int& width, int& height) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  if (width <= usable.w && height <= usable.h) return;
  // The tighter side decides: 2000x1000 on a usable 1000x800 gives min(0.5, 0.8) = 0.5, so
  // 1000x500. Neither side goes below 64, even where that bends the shape.
  const double scale = std::min(static_cast<double>(usable.w) / width, static_cast<double>(usable.h) / height);
  const int w = std::max(64, static_cast<int>(width * scale));
  const int h = std::max(64, static_cast<int>(height * scale));
  Log::Info(fmt::format("window: {}x{} does not fit the screen ({}x{} usable), opening {}x{}", width, height, usable.w,
                        usable.h, w, h));
  width = w;
  height = h;
}
}  // namespace

bool WindowSystemReachable(std::string* why) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (why) *why = fmt::format("the window system is not available ({})", SDL_GetError());
    return false;
  }
  const bool ok = VideoDriverUsable(why);
  // SDL counts subsystem starts, so this undoes only the probe's own start and leaves the video of
  // an already open window running.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return ok;
}

bool ParseWindowSize(const std::string& text, int& width, int& height) {
  auto x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  int w = 0, h = 0;
  const char* b = text.data();
  auto r1 = std::from_chars(b, b + x, w);
  auto r2 = std::from_chars(b + x + 1, b + text.size(), h);
  // Each number must use up its whole part, so "1280x720" passes while "1280x", "1280 x720" and a
  // number too large for int fail. width and height stay untouched on failure.
  if (r1.ec != std::errc() || r1.ptr != b + x || r2.ec != std::errc() || r2.ptr != b + text.size()) return false;
  if (w < 64 || h < 64 || w > 16384 || h > 16384) return false;
  width = w;
  height = h;
  return true;
}

std::unique_ptr<GlWindow> GlWindow::Open(const WindowSettings& s, std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<GlWindow> {
    if (error) *error = why;
    return nullptr;
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return fail(fmt::format("the window system is not available ({})", SDL_GetError()));
  if (std::string why; !VideoDriverUsable(&why)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return fail(why);
  }
  int width = s.width, height = s.height;
  if (!s.fullscreen && !s.hidden) FitToScreen(width, height);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (s.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (s.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  flags |= s.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;

  std::unique_ptr<GlWindow> w(new GlWindow);
  // Each try makes a new window, because the pixel format is chosen with it. With msaaSamples = 4,
  // a failed context leads to a second try with 0; a negative count is skipped.
  for (int samples : {s.msaaSamples, 0}) {
    if (samples < 0) continue;
    SetContextAttributes(samples);
    w->window_ =
        SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!w->window_) continue;
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (w->context_) {
      w->samples_ = samples;
      break;
    }
    SDL_DestroyWindow(w->window_);
    w->window_ = nullptr;
    if (samples == 0) break;
  }
  if (!w->window_ || !w->context_) {
    std::string why = fmt::format("no OpenGL 3.3 core context ({})", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return fail(why);
  }
  SDL_GL_MakeCurrent(w->window_, w->context_);
  // epoxy reads the version from the current context as major * 10 + minor, so 3.3 is 33. The
  // message is built before w.reset(), which destroys that context.
  if (epoxy_gl_version() < 33) {
    std::string why =
        fmt::format("OpenGL {}.{} is too old; 3.3 is needed", epoxy_gl_version() / 10, epoxy_gl_version() % 10);
    w.reset();
    return fail(why);
  }
  w->fullscreen_ = s.fullscreen;
  if (s.vsync) {
    // -1 asks for adaptive sync, which shows a late frame at once; where that is refused, 1 asks
    // for plain sync.
    w->vsync_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
  } else {
    SDL_GL_SetSwapInterval(0);
  }
  auto str = [](GLenum e) {
    const GLubyte* v = glGetString(e);
    return v ? std::string(reinterpret_cast<const char*>(v)) : std::string("?");
  };
  w->renderer_ = str(GL_RENDERER);
  w->version_ = str(GL_VERSION);
  if (w->samples_ > 0) glEnable(GL_MULTISAMPLE);
  Log::Info(fmt::format("window {}x{} on {} (OpenGL {}), vsync {}, {}x multisampling", w->drawableWidth(),
                        w->drawableHeight(), w->renderer_, w->version_, w->vsync_ ? "on" : "off", w->samples_));
  return w;
}

GlWindow::~GlWindow() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

unsigned GlWindow::windowId() const { return SDL_GetWindowID(window_); }

// Counts pixels to render into; on a high-density screen they can outnumber the units windowWidth
// returns, such as 1600 against 800.
int GlWindow::drawableWidth() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return w;
}
int GlWindow::drawableHeight() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return h;
}
int GlWindow::windowWidth() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return w;
}
int GlWindow::windowHeight() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return h;
}

void GlWindow::SetFullscreen(bool fullscreen) {
  if (fullscreen == fullscreen_) return;
  if (fullscreen) {
    // Taken before the switch, because afterwards SDL could report the full-screen place and size
    // instead.
    SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
    SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
  }
  if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    Log::Warning(fmt::format("window: full screen could not be switched ({})", SDL_GetError()));
    return;
  }
  // Reached only once SDL has accepted the switch, so after a failure the old value stays and the
  // same call can be tried again.
  fullscreen_ = fullscreen;
  // Without a window manager (or with some) the window keeps the screen's
  // size after full screen; it is given its own size and place back.
  if (!fullscreen && windowedW_ > 0 && windowedH_ > 0) {
    SDL_SetWindowSize(window_, windowedW_, windowedH_);
    SDL_SetWindowPosition(window_, windowedX_, windowedY_);
  }
}

void GlWindow::Swap() { SDL_GL_SwapWindow(window_); }

}  // namespace engine::gl
