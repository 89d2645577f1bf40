// AudioFileReader: a sound file read in blocks of interleaved float frames,
// for analyses that stream a song instead of holding it decoded (the game's
// clips are decoded whole by engine/audio; both decode through libsndfile
// with its default float conversion, so they see the same samples).
//
// Formats whose frames can be reached by seeking without changing a value
// (integer and float PCM in WAV-like containers, FLAC) report exactSeek:
// several readers of one file may then each decode their own part, and the
// parts are bit-identical to one front-to-back read. Lossy formats (MP3,
// Ogg Vorbis, Opus) must be read front to back.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace engine::dsp {

class AudioFileReader {
public:
  struct Info {
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = -1;  // as the header says; -1 when unknown
    bool exactSeek = false;
    std::string format;   // e.g. "WAV 16-bit PCM", "MPEG layer III"
  };

  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  // Opens `path`. nullptr, with the reason in `error` ("no such file", "the
  // file is empty", "not an audio file", ...), when it cannot be read as
  // audio or declares no channels or no rate.
  static std::unique_ptr<AudioFileReader> Open(const std::filesystem::path& path, std::string* error = nullptr);

  const Info& info() const { return info_; }

  // Reads up to `frames` frames into `out` (frames · channels values).
  // Returns the number read; fewer than asked only at the end of the
  // stream. Throws std::runtime_error when decoding fails midway.
  int64_t Read(float* out, int64_t frames);

  // Moves to frame `frame` (exactSeek readers only). Throws on failure.
  void Seek(int64_t frame);

private:
  AudioFileReader() = default;
  void* file_ = nullptr;  // SNDFILE*
  Info info_;
  std::string name_;
};

}  // namespace engine::dsp
