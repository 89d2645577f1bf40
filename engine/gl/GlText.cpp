/*
 * Turns strings into textures of white glyphs and keeps both the opened fonts and the finished
 * textures for reuse. Render looks in the texture cache first; on a miss it gets a font from Font,
 * lets SDL_ttf draw the line and uploads the pixels. Measure and LineHeight need only the font. An
 * empty fontPath_ is the shared sign that text is unavailable, and these methods check it before
 * they touch SDL_ttf. EndFrame advances the counter that stamps cache entries, so without it no
 * string is dropped.
 */
#include "engine/gl/GlText.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/FontFile.h"
#include "engine/prefs/PlayerPrefs.h"

namespace engine::gl {

namespace {
// Counted in EndFrame calls, so about five seconds at 60 frames per second.
constexpr uint64_t kForgetAfterFrames = 300;
constexpr int kMinSize = 4, kMaxSize = 400;
}  // namespace

std::string GlText::FindFontFile() {
  // The player's setting first, then the environment, then the system's fonts.
  const std::string setting = PlayerPrefs::GetString(kFontSetting);
  if (!setting.empty()) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(setting, ec)) return setting;
    Log::Warning(
        fmt::format("text: the setting {} names {}, which is not a file; looking further", kFontSetting, setting));
  }
  return FindSystemFontFile();
}

GlText::GlText() {
  fontPath_ = FindFontFile();
  if (fontPath_.empty()) {
    Log::Warning("text: no font found (install fonts-wqy-microhei or set KUVO_FONT); texts are not drawn");
    return;
  }
  if (TTF_WasInit() == 0 && TTF_Init() != 0) {
    Log::Warning(fmt::format("text: SDL_ttf does not start ({}); texts are not drawn", TTF_GetError()));
    // Clearing the path turns off all later text calls, which would otherwise use a library that
    // did not start.
    fontPath_.clear();
    return;
  }
  ttfStarted_ = true;
}

GlText::~GlText() {
  cache_.clear();
  // Fonts have to be closed before TTF_Quit. Null entries are sizes that failed to open.
  for (auto& [key, font] : fonts_)
    if (font) TTF_CloseFont(font);
  fonts_.clear();
  if (ttfStarted_) TTF_Quit();
}

TTF_Font* GlText::Font(int size, bool bold, bool italic) {
  // Measure and LineHeight pass their size unchecked, so it is limited here as well as in Render.
  size = std::clamp(size, kMinSize, kMaxSize);
  const int style = (bold ? TTF_STYLE_BOLD : 0) | (italic ? TTF_STYLE_ITALIC : 0);
  auto key = std::make_tuple(size, style);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  TTF_Font* font = TTF_OpenFont(fontPath_.c_str(), size);
  if (!font) {
    Log::Warning(fmt::format("text: font {} does not open at {} px ({})", fontPath_, size, TTF_GetError()));
  } else {
    TTF_SetFontStyle(font, style);
    TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
  }
  // A failure is stored as null too, so the file is not reopened, and the warning not repeated,
  // for the same size and style.
  fonts_[key] = font;
  return font;
}

GlText::Line GlText::Render(const std::string& text, int pixelSize, bool bold, bool italic) {
  if (text.empty() || fontPath_.empty()) return {};
  // Limiting before the key is built lets sizes 2 and 4 share one entry.
  pixelSize = std::clamp(pixelSize, kMinSize, kMaxSize);
  const int style = (bold ? 1 : 0) | (italic ? 2 : 0);
  auto key = std::make_tuple(text, pixelSize, style);
  auto it = cache_.find(key);
  if (it != cache_.end()) {
    it->second.lastFrame = frame_;
    return {it->second.texture.get(), it->second.width, it->second.height};
  }
  Entry entry;
  entry.lastFrame = frame_;
  if (TTF_Font* font = Font(pixelSize, bold, italic)) {
    SDL_Color white{255, 255, 255, 255};
    // Invalid UTF-8 renders as replacement glyphs rather than failing.
    if (SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), white)) {
      // On a little-endian machine this format lies in memory as R, G, B, A bytes, the order the
      // texture upload reads.
      SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
      SDL_FreeSurface(surface);
      if (rgba) {
        std::vector<uint8_t> pixels(static_cast<size_t>(rgba->w) * rgba->h * 4);
        // Rows are copied one at a time because the surface's pitch may be larger than its width
        // times 4.
        for (int y = 0; y < rgba->h; ++y)
          std::copy_n(static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                      static_cast<size_t>(rgba->w) * 4, pixels.data() + static_cast<size_t>(y) * rgba->w * 4);
        entry.texture = GlTexture::FromPixels(rgba->w, rgba->h, pixels.data(), false);
        entry.width = rgba->w;
        entry.height = rgba->h;
        SDL_FreeSurface(rgba);
      }
    }
  }
  // An entry without a texture is kept as well, so a failed string is not retried while it is in
  // use. The returned pointer belongs to the cache and ends with its entry.
  auto [pos, inserted] = cache_.emplace(std::move(key), std::move(entry));
  return {pos->second.texture.get(), pos->second.width, pos->second.height};
}

int GlText::Measure(const std::string& text, int pixelSize, bool bold, bool italic) {
  if (text.empty() || fontPath_.empty()) return 0;
  TTF_Font* font = Font(pixelSize, bold, italic);
  int w = 0, h = 0;
  if (!font || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
  return w;
}

int GlText::LineHeight(int pixelSize) {
  if (fontPath_.empty()) return pixelSize;
  TTF_Font* font = Font(pixelSize, false, false);
  return font ? TTF_FontLineSkip(font) : pixelSize;
}

void GlText::EndFrame() {
  ++frame_;
  // A string last used at frame 10 goes when the counter reaches 311.
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (frame_ - it->second.lastFrame > kForgetAfterFrames)
      it = cache_.erase(it);
    else
      ++it;
  }
}

}  // namespace engine::gl
