/*
 * Turns encoded picture bytes into a small PNG, and tests whether a file decodes as a picture.
 * Both paths read the header first and check the sides against kMaxPictureSide, so pixels are
 * decoded only when the header's size is within that bound. The thumbnail path then decodes to
 * four channels, averages blocks of source pixels into an output buffer and has the PNG writer
 * hand its bytes to Append, which collects them in the caller's string.
 */
#include "engine/render/Thumbnail.h"

// Private copies of the decoders: the renderer keeps its own static too.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

namespace engine {

namespace {

void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

bool MakeThumbnailPng(const uint8_t* bytes, size_t size, int maxSide, std::string& png, std::string* why) {
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  png.clear();
  if (!bytes || size == 0 || size > static_cast<size_t>(INT_MAX)) return fail("no picture");
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &n)) return fail("not a picture");
  if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) return fail("the picture is too large");
  stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &n, 4);
  if (!pixels) return fail("the picture cannot be decoded");
  maxSide = std::max(1, maxSide);
  // Capping at 1.0 keeps small pictures at their own size. With maxSide 256, a 1000x500 picture
  // gets scale 0.256 and becomes 256x128.
  const double scale = std::min(1.0, static_cast<double>(maxSide) / std::max(w, h));
  const int tw = std::max(1, static_cast<int>(w * scale + 0.5));
  const int th = std::max(1, static_cast<int>(h * scale + 0.5));
  std::vector<uint8_t> out(static_cast<size_t>(tw) * th * 4);
  for (int y = 0; y < th; ++y) {
    // Integer bounds split the source rows without gaps: 5 rows into 2 give 0-1 and 2-4. The max
    // keeps every block at least one row high, so `count` is never zero.
    const int y0 = y * h / th, y1 = std::max(y0 + 1, (y + 1) * h / th);
    for (int x = 0; x < tw; ++x) {
      const int x0 = x * w / tw, x1 = std::max(x0 + 1, (x + 1) * w / tw);
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c) sum[c] += pixels[(static_cast<size_t>(sy) * w + sx) * 4 + c];
      const uint64_t count = static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(x1 - x0);
      for (int c = 0; c < 4; ++c) out[(static_cast<size_t>(y) * tw + x) * 4 + c] = static_cast<uint8_t>(sum[c] / count);
    }
  }
  stbi_image_free(pixels);
  if (!stbi_write_png_to_func(Append, &png, tw, th, 4, out.data(), tw * 4) || png.empty())
    return fail("the thumbnail cannot be written");
  return true;
}

bool IsReadablePicture(const std::string& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  int w = 0, h = 0, n = 0;
  bool ok = stbi_info_from_file(f, &w, &h, &n) && w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide;
  if (ok) {
    // The header alone passes a cut-off file; only decoding it all tells.
    std::fseek(f, 0, SEEK_SET);
    stbi_uc* pixels = stbi_load_from_file(f, &w, &h, &n, 4);
    ok = pixels != nullptr;
    stbi_image_free(pixels);
  }
  std::fclose(f);
  return ok;
}

}  // namespace engine
