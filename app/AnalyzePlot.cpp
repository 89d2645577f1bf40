/*
 * Paints a song's analysis into an RGB buffer in memory, encodes it as a PNG string and hands that
 * to an atomic write. Canvas holds the pixels, and its shapes and built-in text all end in Blend,
 * which does the clipping and colour mixing; TrueTypeFont draws the title through the same Blend.
 * DrawAnalysisPlot lays out two panels over one time axis and paints back to front: grid, curves,
 * peaks, legend. Later strokes cover earlier ones, so the order of the drawing calls matters.
 */
#include "AnalyzePlot.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/files/AtomicFile.h"
#include "engine/platform/FontFile.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_easy_font.h>
#include <stb/stb_image_write.h>
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace fs = std::filesystem;

namespace {

struct Rgb {
  unsigned char r, g, b;
};

// Pixels are stored row by row, three bytes each with no padding between rows, which is the layout
// the PNG encoder is told to expect.
class Canvas {
public:
  Canvas(int w, int h, Rgb background) : w_(w), h_(h), pixels_(static_cast<size_t>(w) * h * 3) {
    FillRect(0, 0, w, h, background);
  }
  int width() const { return w_; }
  int height() const { return h_; }

  // Points outside the canvas are ignored, so callers may pass coordinates that run over the edge.
  // Otherwise each channel moves toward `c` by `alpha`: 250 blended with 90 at 0.5 becomes 170.
  void Blend(int x, int y, Rgb c, float alpha = 1.0f) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    unsigned char* p = &pixels_[(static_cast<size_t>(y) * w_ + x) * 3];
    if (alpha >= 1.0f) {
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
      return;
    }
    p[0] = static_cast<unsigned char>(p[0] + (c.r - p[0]) * alpha);
    p[1] = static_cast<unsigned char>(p[1] + (c.g - p[1]) * alpha);
    p[2] = static_cast<unsigned char>(p[2] + (c.b - p[2]) * alpha);
  }
  // The right and bottom edges are exclusive, and a width or height of zero or less draws nothing.
  // The loops are clipped up front so a large rectangle costs no more than its visible part.
  void FillRect(int x0, int y0, int w, int h, Rgb c, float alpha = 1.0f) {
    for (int y = std::max(0, y0); y < std::min(h_, y0 + h); ++y)
      for (int x = std::max(0, x0); x < std::min(w_, x0 + w); ++x) Blend(x, y, c, alpha);
  }
  // Both ends are included and may come in either order, so equal ends still paint one pixel.
  void VLine(int x, int ya, int yb, Rgb c, float alpha = 1.0f) {
    if (ya > yb) std::swap(ya, yb);
    for (int y = ya; y <= yb; ++y) Blend(x, y, c, alpha);
  }
  void HLine(int xa, int xb, int y, Rgb c, float alpha = 1.0f) {
    if (xa > xb) std::swap(xa, xb);
    for (int x = xa; x <= xb; ++x) Blend(x, y, c, alpha);
  }
  // A line from column to column, thick by `t` pixels.
  void Segment(int x0, int y0, int x1, int y1, Rgb c, int t = 1) {
    // One step per pixel of the longer axis leaves no gaps. From (0,0) to (4,2) there are 4 steps,
    // and y goes 0, 1, 1, 2, 2 after rounding.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
      // When both ends coincide there are no steps; the test avoids dividing by zero and a single
      // square is drawn.
      const float f = steps ? static_cast<float>(i) / steps : 0.0f;
      const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * f));
      const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * f));
      FillRect(x - t / 2, y - t / 2, t, t, c);
    }
  }
  void Dot(int cx, int cy, int radius, Rgb c) {
    for (int y = -radius; y <= radius; ++y)
      for (int x = -radius; x <= radius; ++x)
        if (x * x + y * y <= radius * radius) Blend(cx + x, cy + y, c);
  }
  // Text in the built-in segment font, `scale` pixels per font unit. The
  // font knows printable ASCII only; any other byte would index outside its
  // tables, so it is drawn as '?'.
  void Text(int x, int y, const std::string& text, int scale, Rgb c) {
    std::vector<char> buffer(text.size() * 300 + 64);
    // The font library takes a non-const char pointer, so it gets a private copy.
    std::string copy = AsciiOnly(text);
    const int quads = stb_easy_font_print(0, 0, copy.data(), nullptr, buffer.data(), static_cast<int>(buffer.size()));
    for (int q = 0; q < quads; ++q) {
      // Each quad is four vertices of 16 bytes: three floats and a colour. Floats 0 and 1 are the
      // first corner, and floats 8 and 9 belong to the third vertex, the opposite corner, so these
      // two give the whole rectangle.
      const float* v = reinterpret_cast<const float*>(buffer.data() + q * 4 * 16);
      const int qx0 = static_cast<int>(v[0] * scale), qy0 = static_cast<int>(v[1] * scale);
      const int qx1 = static_cast<int>(v[8] * scale), qy1 = static_cast<int>(v[9] * scale);
      FillRect(x + qx0, y + qy0, qx1 - qx0, qy1 - qy0, c);
    }
  }
  static std::string AsciiOnly(std::string text) {
    for (char& ch : text)
      if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 126) ch = '?';
    return text;
  }
  // Measures the same substituted text that Text draws; otherwise centred labels would be off.
  static int TextWidth(const std::string& text, int scale) {
    std::string copy = AsciiOnly(text);
    return stb_easy_font_width(copy.data()) * scale;
  }
  const std::vector<unsigned char>& pixels() const { return pixels_; }

private:
  int w_, h_;
  std::vector<unsigned char> pixels_;
};

// The song's name may be in any script: the title is drawn with the game's
// own font file when there is one.
class TrueTypeFont {
public:
  // Must have returned true before Draw is called. An unreadable file or one without a usable font
  // gives false, and the caller falls back to Canvas::Text.
  bool Load(const std::string& path) {
    auto bytes = engine::ReadFileBytes(path, nullptr, size_t{64} << 20);
    if (!bytes) return false;
    // The font info keeps pointing into these bytes and does not copy them, so `data_` must stay
    // unchanged for as long as `info_` is used.
    data_.assign(bytes->begin(), bytes->end());
    const int offset = stbtt_GetFontOffsetForIndex(data_.data(), 0);
    return offset >= 0 && stbtt_InitFont(&info_, data_.data(), offset) != 0;
  }

  // One line of UTF-8 text, its top at `y`, `pixels` high.
  void Draw(Canvas& c, int x, int y, const std::string& text, float pixels, Rgb color) const {
    const float scale = stbtt_ScaleForPixelHeight(&info_, pixels);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info_, &ascent, &descent, &gap);
    // Glyphs are placed relative to the baseline, so the top given by the caller is moved down by
    // the scaled ascent.
    const int baseline = y + static_cast<int>(std::lround(ascent * scale));
    // The pen stays fractional and is rounded per glyph, so rounding errors do not add up along
    // the line.
    float pen = static_cast<float>(x);
    int previous = 0;
    for (char32_t code : Decode(text)) {
      int glyph = stbtt_FindGlyphIndex(&info_, static_cast<int>(code));
      // Glyph 0 means the font lacks the character, and a question mark takes its place.
      if (glyph == 0) glyph = stbtt_FindGlyphIndex(&info_, '?');
      if (previous) pen += scale * stbtt_GetGlyphKernAdvance(&info_, previous, glyph);
      int advance = 0, bearing = 0;
      stbtt_GetGlyphHMetrics(&info_, glyph, &advance, &bearing);
      int w = 0, h = 0, xoff = 0, yoff = 0;
      // An empty glyph such as a space comes back with zero size, so the loops below do nothing
      // and only the pen moves.
      unsigned char* bitmap = stbtt_GetGlyphBitmap(&info_, scale, scale, glyph, &w, &h, &xoff, &yoff);
      const int left = static_cast<int>(std::lround(pen));
      for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
          if (const unsigned char a = bitmap[row * w + col])
            c.Blend(left + xoff + col, baseline + yoff + row, color, a / 255.0f);
      stbtt_FreeBitmap(bitmap, nullptr);
      pen += advance * scale;
      previous = glyph;
    }
  }

private:
  // Code points of UTF-8 text; a broken sequence reads as U+FFFD.
  static std::vector<char32_t> Decode(const std::string& text) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      // The lead byte's high bits tell how many continuation bytes follow, -1 marking an invalid
      // lead. For C3 A9 the lead gives one extra byte and the value 3, and the next byte makes it
      // (3 << 6) | 0x29 = 0xE9.
      const int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
      char32_t code = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
      // A sequence cut off by the end of the text is rejected here, before any byte beyond it is
      // read.
      bool ok = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
      for (int k = 1; ok && k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        ok = (next & 0xC0) == 0x80;
        code = (code << 6) | (next & 0x3F);
      }
      out.push_back(ok ? code : U'\uFFFD');
      // A broken sequence advances by one byte, so decoding picks up at the next: C3 41 gives
      // U+FFFD and then "A".
      i += ok ? static_cast<size_t>(extra) + 1 : 1;
    }
    return out;
  }

  std::vector<unsigned char> data_;
  stbtt_fontinfo info_{};
};

// With a step of 15, 45 seconds reads "45s" and 90 reads "1:30". With a step of a minute or more
// even zero is written as "0:00", so the axis keeps one style.
std::string TimeLabel(double seconds, double step) {
  const int s = static_cast<int>(std::lround(seconds));
  if (step >= 60.0 || seconds >= 60.0) return fmt::format("{}:{:02}", s / 60, s % 60);
  return fmt::format("{}s", s);
}

}  // namespace

bool DrawAnalysisPlot(const std::string& title, const SongFileAnalysis& a, const BeatRate& rate, const fs::path& path,
                      std::string& error) {
  constexpr int W = 1600, H = 900;
  constexpr Rgb kBackground{250, 250, 247}, kInk{40, 40, 45}, kGrid{215, 215, 210};
  constexpr Rgb kWave{70, 110, 180}, kFlux{90, 90, 100}, kThreshold{235, 140, 30}, kPeak{210, 40, 40};
  Canvas c(W, H, kBackground);
  const int left = 90, right = W - 30;
  const int plotW = right - left;
  const int waveTop = 130, waveH = 220;
  // The heights add up to the canvas: the flux panel starts at 420 and is 410 high, which leaves
  // 70 pixels below it for the time labels and the axis title.
  const int fluxTop = waveTop + waveH + 70, fluxH = H - fluxTop - 70;
  // The length is a divisor in the time mappings below, so it is kept above zero.
  const double seconds = std::max(1e-3, static_cast<double>(a.length));
  const size_t n = a.samples.size();

  TrueTypeFont font;
  const std::string fontFile = engine::FindSystemFontFile();
  if (!fontFile.empty() && font.Load(fontFile)) {
    font.Draw(c, left, 14, title, 36.0f, kInk);
  } else {
    c.Text(left, 20, title, 3, kInk);
  }
  c.Text(left, 60,
         fmt::format("{} windows, {} peaks, {} bpm, track speed {:.2f}", n, BeatRate::CountPeaks(a.samples), rate.bpm,
                     BeatRate::TrackSpeed(rate.bpm)),
         2, kInk);

  // Time grid shared by both panels.
  double step = 1.0;
  // Takes the first step that divides the song into at most 12 parts. For 200 s, 15 gives 13.3 and
  // is too fine, so 30 is used. If none fits, the largest remains.
  for (double s : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1800.0}) {
    step = s;
    if (seconds / s <= 12.0) break;
  }
  auto xOfTime = [&](double t) { return left + static_cast<int>(std::lround(t / seconds * plotW)); };
  for (double t = 0.0; t <= seconds + 1e-9; t += step) {
    const int x = xOfTime(t);
    c.VLine(x, waveTop, waveTop + waveH, kGrid);
    c.VLine(x, fluxTop, fluxTop + fluxH, kGrid);
    const std::string label = TimeLabel(t, step);
    c.Text(x - Canvas::TextWidth(label, 2) / 2, fluxTop + fluxH + 12, label, 2, kInk);
  }
  c.Text(left + plotW / 2 - Canvas::TextWidth("song time", 2) / 2, fluxTop + fluxH + 38, "song time", 2, kInk);

  // Waveform: the lowest and highest mono sample under each column.
  c.Text(left, waveTop - 24, "waveform (mono)", 2, kInk);
  c.HLine(left, right, waveTop + waveH / 2, kGrid);
  c.HLine(left, right, waveTop, kInk);
  c.HLine(left, right, waveTop + waveH, kInk);
  if (!a.levels.empty()) {
    float peakLevel = 1e-6f;
    // Scales to the loudest sample of this song, so a quiet one fills the panel too. The small
    // starting value keeps silence from dividing by zero.
    for (const WindowLevel& l : a.levels) peakLevel = std::max({peakLevel, std::fabs(l.low), std::fabs(l.high)});
    const float yScale = (waveH / 2 - 4) / peakLevel;
    // Each level is taken to cover 1024 frames. Ten seconds at 44100 Hz make about 430.7 windows
    // of 0.0232 s.
    const double windowSeconds = seconds / std::max<double>(1.0, static_cast<double>(a.frames) / 1024.0);
    for (int x = 0; x < plotW; ++x) {
      const size_t w0 = static_cast<size_t>(static_cast<double>(x) / plotW * seconds / windowSeconds);
      size_t w1 = static_cast<size_t>(static_cast<double>(x + 1) / plotW * seconds / windowSeconds);
      // Every column shows at least one window. In a 10 s song a column spans about 0.29 windows,
      // so neighbours repeat the same one; in long songs a column merges several.
      w1 = std::min(std::max(w1, w0 + 1), a.levels.size());
      if (w0 >= a.levels.size()) break;
      float lo = a.levels[w0].low, hi = a.levels[w0].high;
      for (size_t w = w0; w < w1; ++w) {
        lo = std::min(lo, a.levels[w].low);
        hi = std::max(hi, a.levels[w].high);
      }
      const int mid = waveTop + waveH / 2;
      // Picture rows grow downward, so positive samples are subtracted from the middle line.
      c.VLine(left + x, mid - static_cast<int>(hi * yScale), mid - static_cast<int>(lo * yScale), kWave);
    }
  }

  // Flux, threshold and peaks. The scale leaves the top 2 % of flux values
  // clipped so one huge onset does not flatten the rest.
  c.Text(left, fluxTop - 24, "spectral flux, adaptive threshold and peaks", 2, kInk);
  c.HLine(left, right, fluxTop, kInk);
  c.HLine(left, right, fluxTop + fluxH, kInk);
  if (n > 0) {
    std::vector<float> sorted;
    sorted.reserve(n);
    for (const auto& s : a.samples) sorted.push_back(std::max(s.spectralFlux, s.threshold));
    std::sort(sorted.begin(), sorted.end());
    // With 1000 windows this is the value at index 980 plus 15 % headroom. The lower bound keeps
    // an all-zero song from dividing by zero in `yOf`.
    const float top = std::max(1e-6f, sorted[std::min(n - 1, static_cast<size_t>(n * 0.98))] * 1.15f);
    // Zero lands on the bottom line, and values at or above `top` stop two pixels below the upper
    // one.
    auto yOf = [&](float v) { return fluxTop + fluxH - static_cast<int>(std::min(v / top, 1.0f) * (fluxH - 2)); };
    const int columns = plotW;
    // -1 marks a column that no window falls into, which differs from a window whose flux is zero.
    std::vector<float> fluxMax(columns, -1.0f), threshMax(columns, -1.0f);
    for (size_t i = 0; i < n; ++i) {
      // A window timed exactly at the end would land one column too far, so it is held in the
      // last. Keeping the maximum per column saves short onsets when many windows share it.
      const int x = std::min(columns - 1, static_cast<int>(a.samples[i].time / seconds * columns));
      fluxMax[x] = std::max(fluxMax[x], a.samples[i].spectralFlux);
      threshMax[x] = std::max(threshMax[x], a.samples[i].threshold);
    }
    for (int x = 0; x < columns; ++x)
      if (fluxMax[x] >= 0.0f) c.VLine(left + x, yOf(0.0f), yOf(fluxMax[x]), kFlux, 0.55f);
    int prevX = -1, prevY = 0;
    for (int x = 0; x < columns; ++x) {
      if (threshMax[x] <= 0.0f) {
        prevX = -1;
        continue;
      }
      const int y = yOf(threshMax[x]);
      if (prevX >= 0) c.Segment(left + prevX, prevY, left + x, y, kThreshold, 2);
      prevX = x;
      prevY = y;
    }
    // Peaks are drawn window by window after the curves, so they lie on top. The tick along the
    // upper edge marks the time, and the dot sits at the window's own flux or at the clipped
    // height.
    for (const auto& s : a.samples) {
      if (!s.isPeak) continue;
      const int x = left + std::min(columns - 1, static_cast<int>(s.time / seconds * columns));
      c.VLine(x, fluxTop + 1, fluxTop + 10, kPeak);
      c.Dot(x, yOf(s.spectralFlux), 3, kPeak);
    }
    c.Text(8, fluxTop - 4, fmt::format("{:.3g}", top), 2, kInk);
    c.Text(40, fluxTop + fluxH - 14, "0", 2, kInk);
  }

  // Legend.
  int lx = right - 560;
  const int ly = fluxTop - 26;
  for (auto [color, label] :
       {std::pair{kFlux, "spectral flux"}, std::pair{kThreshold, "threshold"}, std::pair{kPeak, "peak"}}) {
    c.FillRect(lx, ly + 2, 18, 12, color);
    c.Text(lx + 24, ly, label, 2, kInk);
    // Moves past the swatch, its gap and the measured label, so a changed label text shifts the
    // following entries by itself.
    lx += 30 + Canvas::TextWidth(label, 2) + 24;
  }

  // A flat picture compresses well even at a low level, and fast.
  stbi_write_png_compression_level = 2;
  std::string png;
  // The encoder passes the string back through `context`; appending keeps the result right however
  // many pieces it delivers.
  auto sink = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  };
  if (!stbi_write_png_to_func(sink, &png, W, H, 3, c.pixels().data(), W * 3)) {
    error = "cannot encode the picture";
    return false;
  }
  // The destination is first touched here, with the encoding already complete, so a failed
  // encoding leaves an existing picture as it was.
  return engine::WriteFileAtomic(path, png, &error);
}
