// AudioClip: a decoded sound held in memory as interleaved 32-bit float PCM.
// Decoding (libsndfile: WAV, FLAC, OGG/Vorbis, Opus, MP3; FFmpeg for what
// libsndfile does not read, such as AAC and ALAC in M4A) happens once, when
// the clip is loaded; players and the analysis read the samples from here.
#pragma once
#include <atomic>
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

  // When a clip's samples are decoded if they are put off (LoadDeferred).
  enum class Decode {
    OnFirstUse,    // by the first data() or GetData() (a headless run that never mixes never decodes)
    InBackground,  // at once, front to back on a thread of its own, while the caller goes on
  };

  // A clip whose header is read now and whose samples are decoded later, as
  // `when` says; data() and GetData() wait for them. samples() and length()
  // come from the header, so only formats whose header gives the exact length
  // are put off (others, and files Load refuses, load as Load does). Should
  // the decode come out shorter or longer than the header (a damaged file),
  // the samples are cut or padded with silence to the header's length and a
  // warning says so.
  static std::shared_ptr<AudioClip> LoadDeferred(const std::filesystem::path& path, Decode when);

  AudioClip() = default;
  ~AudioClip();
  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

  // Whether the samples are in memory (always, but for a deferred clip
  // whose decode has not finished).
  bool decoded() const { return ready_.load(std::memory_order_acquire); }

  // The samples decoded so far, from the start, without waiting for the
  // rest: what a voice may play. A clip decoding in the background fills in
  // front to back hundreds of times faster than it plays, so a voice started
  // with it finds its frames there; frames not there yet play as silence.
  // For a clip put off to its first use, this is its first use (it decodes
  // the whole clip now, as data() does).
  std::span<const float> decodedSoFar() const;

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
  std::span<const float> data() const {
    if (!decoded()) FinishDecode();
    return data_;
  }

  // Load refuses files that would decode to more values (frames * channels)
  // than this, before allocating them: a header claiming billions of frames
  // or an endless stream must not exhaust memory. The default (2^28 values,
  // 1 GiB of floats) holds about 50 minutes of 44.1 kHz stereo.
  static constexpr size_t kDefaultMaxDecodedValues = size_t{1} << 28;
  static size_t maxDecodedValues();
  static void SetMaxDecodedValues(size_t values);

private:
  static std::shared_ptr<AudioClip> LoadThroughFfmpeg(const std::filesystem::path& path);
  // A clip named after `path` with the shape a decoder reported; its samples come later.
  static std::shared_ptr<AudioClip> Shaped(const std::filesystem::path& path, int channels, int sampleRate,
                                           int64_t frames);
  struct Pending;
  void FinishDecode() const;
  void DecodeNow() const;
  void DecodeInOrder() const;

  std::string name_;
  int channels_ = 0;
  int frequency_ = 0;
  int samples_ = 0;
  float length_ = 0.0f;
  mutable std::vector<float> data_;
  mutable std::atomic<bool> ready_{true};
  mutable std::atomic<int64_t> decodedFrames_{0};  // of a clip decoding in the background
  std::unique_ptr<Pending> pending_;               // a deferred clip's decode
};

}  // namespace engine
