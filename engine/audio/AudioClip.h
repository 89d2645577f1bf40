// AudioClip: a decoded sound held in memory as interleaved 32-bit float PCM.
// Decoding (libsndfile: WAV, FLAC, OGG/Vorbis, Opus, MP3) happens once, when
// the clip is loaded; players and the analysis read the samples from here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

class AudioClip {
public:
  // Decodes a file. Missing, empty, undecodable files and files with 0
  // channels or 0 Hz give nullptr and one clear log line; never throws.
  static std::shared_ptr<AudioClip> Load(const std::filesystem::path& path);

  // A clip made from samples already in memory (interleaved, frames * channels values).
  static std::shared_ptr<AudioClip> Create(std::string name, int channels, int frequency,
                                           std::vector<float> interleaved);

  const std::string& name() const { return name_; }
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  // Number of sample frames (one frame = one value per channel).
  int samples() const { return samples_; }
  // Duration in seconds: samples / frequency, as a 32-bit float.
  float length() const { return length_; }

  // Copies interleaved values starting at frame `offsetSamples` into `out`
  // (out.size() values; frames past the end are left untouched).
  // Returns false when the offset is out of range.
  bool GetData(std::span<float> out, int offsetSamples) const;

  // The whole interleaved buffer, for readers that do not need a copy.
  std::span<const float> data() const { return data_; }

  // Load refuses files that would decode to more values (frames * channels)
  // than this, before allocating them: a header claiming billions of frames
  // or an endless stream must not exhaust memory. The default (2^28 values,
  // 1 GiB of floats) holds about 50 minutes of 44.1 kHz stereo.
  static constexpr size_t kDefaultMaxDecodedValues = size_t{1} << 28;
  static size_t maxDecodedValues();
  static void SetMaxDecodedValues(size_t values);

private:
  std::string name_;
  int channels_ = 0;
  int frequency_ = 0;
  int samples_ = 0;
  float length_ = 0.0f;
  std::vector<float> data_;
};

}  // namespace engine
