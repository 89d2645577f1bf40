// Thumbnail: a picture from outside (a song's embedded cover) made small and
// safe to show: decoded from memory, refused when it claims absurd sizes,
// scaled down (area average) to fit a square of `maxSide` pixels and written
// as PNG. Pure work on bytes: safe on any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

// Pictures whose sides exceed this are refused before they are decoded.
inline constexpr int kMaxPictureSide = 8192;

// The PNG bytes of the thumbnail in `png`; false with the reason in `why`.
bool MakeThumbnailPng(const uint8_t* bytes, size_t size, int maxSide, std::string& png, std::string* why = nullptr);

// Whether `file` is there and decodes as a picture of sane size, asked
// without a word to the log: a screen that has a stand-in for a missing
// picture asks first instead of letting the texture loader warn.
bool IsReadablePicture(const std::string& file);

}  // namespace engine
