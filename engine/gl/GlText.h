// GlText: text drawn through SDL2_ttf into cached textures. One font file
// serves every script the game writes (Latin and CJK): the path comes from
// the setting "FontPath", else the KUVO_FONT environment variable, else the
// first of the usual system fonts that exists (WenQuanYi Micro Hei first).
//
// A string is rasterised once per (text, pixel size, style) and kept while
// it is drawn; entries unused for a few seconds of frames are dropped, so
// changing numbers (combo, per cent) do not pile up.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

#include "engine/gl/GlTexture.h"

typedef struct _TTF_Font TTF_Font;

namespace engine::gl {

class GlText {
public:
  static constexpr const char* kFontSetting = "FontPath";

  GlText();
  ~GlText();
  GlText(const GlText&) = delete;
  GlText& operator=(const GlText&) = delete;

  bool available() const { return !fontPath_.empty(); }
  const std::string& fontPath() const { return fontPath_; }

  struct Line {
    const GlTexture* texture = nullptr;  // white glyphs; colour comes from the draw
    int width = 0, height = 0;           // pixels
  };
  // One line of UTF-8 text at `pixelSize`; texture null for empty text or no font.
  Line Render(const std::string& text, int pixelSize, bool bold, bool italic);
  // Width in pixels without rasterising (for wrapping).
  int Measure(const std::string& text, int pixelSize, bool bold, bool italic);
  int LineHeight(int pixelSize);

  // Called once per frame: forgets strings not drawn for a while.
  void EndFrame();

  static std::string FindFontFile();

private:
  TTF_Font* Font(int pixelSize, bool bold, bool italic);

  std::string fontPath_;
  bool ttfStarted_ = false;
  std::map<std::tuple<int, int>, TTF_Font*> fonts_;
  struct Entry {
    std::unique_ptr<GlTexture> texture;
    int width = 0, height = 0;
    uint64_t lastFrame = 0;
  };
  std::map<std::tuple<std::string, int, int>, Entry> cache_;
  uint64_t frame_ = 0;
};

}  // namespace engine::gl
