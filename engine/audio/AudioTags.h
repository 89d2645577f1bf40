// AudioTags: what a music file says about itself (title, artist, album,
// length, an embedded cover picture), read through TagLib.
//
// The tags come from the player's files, so they are treated as hostile:
// every text is cut to a bounded length on a character boundary, invalid
// UTF-8 and control characters are dropped, and a cover larger than the
// limit is left out (its size is still known). Never throws; a file TagLib
// cannot parse gives empty tags (readable() false).
//
// Pure file work: safe on any thread, touches no engine state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct AudioTags {
  bool readable = false;  // TagLib recognised the file
  std::string title;
  std::string artist;
  std::string album;
  int32_t durationMs = 0;        // 0 when unknown
  std::vector<uint8_t> cover;    // the picture's bytes, as stored (JPEG or PNG)
  std::string coverType;         // "jpg" or "png" (empty without a cover)
  size_t coverBytesRefused = 0;  // a cover left out for its size: how large it was
};

struct AudioTagLimits {
  size_t maxTextBytes = 256;               // per text field, after cleaning
  size_t maxCoverBytes = size_t{8} << 20;  // larger pictures are left out
};

// Reads the tags of `path`.
AudioTags ReadAudioTags(const std::filesystem::path& path, const AudioTagLimits& limits = {});

// `text` with invalid UTF-8 and control characters removed, blanks at both
// ends trimmed, and cut to at most `maxBytes` bytes without splitting a
// character.
std::string CleanTagText(std::string_view text, size_t maxBytes);

}  // namespace engine
