// Mp3Bytes: the frame count in the Xing/Info header of an MP3 as libsndfile
// writes it (MPEG-1 layer III, no CRC), for tests of files whose header lies.
#pragma once
#include <cstdint>
#include <string>

// Where the frame count's four big-endian bytes start; npos when there is none.
inline size_t Mp3FrameCountOffset(const std::string& bytes) {
  const size_t at = bytes.find("\xff\xfb");
  if (at == std::string::npos) return std::string::npos;
  for (const char* name : {"Info", "Xing"}) {
    const size_t tag = bytes.find(name, at);
    if (tag != std::string::npos && tag < at + 64 && tag + 12 <= bytes.size()) return tag + 8;
  }
  return std::string::npos;
}

inline uint32_t Mp3FrameCount(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  for (size_t b = 0; b < 4; ++b) v = (v << 8) | static_cast<unsigned char>(bytes[offset + b]);
  return v;
}

// `bytes` with the frame count set to `frames`.
inline std::string WithMp3FrameCount(std::string bytes, size_t offset, uint32_t frames) {
  for (size_t b = 0; b < 4; ++b) bytes[offset + b] = static_cast<char>(frames >> (24 - 8 * b));
  return bytes;
}
