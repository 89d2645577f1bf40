// Helpers of the audio tests: a private temporary folder and sound files
// written with libsndfile at test time, so no media is checked in.
#pragma once
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace audiotest {

class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kuvo-audio-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

// Interleaved stereo: a 440 Hz sine at 0.5 on the left, the same at 0.25 on the right.
inline std::vector<float> StereoSine(int rate, int frames) {
  std::vector<float> v(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const float s = static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / rate));
    v[static_cast<size_t>(i) * 2] = 0.5f * s;
    v[static_cast<size_t>(i) * 2 + 1] = 0.25f * s;
  }
  return v;
}

inline bool CanWrite(int format, int channels, int rate) {
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = rate;
  return sf_format_check(&info) == SF_TRUE;
}

// False when libsndfile cannot write this format here.
// `bitrateMode` (SF_BITRATE_MODE_*) applies to lossy formats; -1 keeps the default.
inline bool WriteSound(const std::filesystem::path& path, int format, int channels, int rate,
                       const std::vector<float>& interleaved, int bitrateMode = -1) {
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = rate;
  if (!sf_format_check(&info)) return false;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  // The command's result is not a reliable success flag across codecs; the
  // file written tells.
  if (bitrateMode >= 0) sf_command(f, SFC_SET_BITRATE_MODE, &bitrateMode, sizeof bitrateMode);
  const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
  const sf_count_t written = sf_writef_float(f, interleaved.data(), frames);
  sf_close(f);
  return written == frames;
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace audiotest
