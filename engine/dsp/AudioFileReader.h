// AudioFileReader: a sound file read in blocks of interleaved float frames,
// for analyses that stream a song instead of holding it decoded (the game's
// clips are decoded whole by engine/audio; both decode through libsndfile
// with its default float conversion, so they see the same samples).
//
// Formats whose frames can be reached by seeking without changing a value
// report exactSeek: several readers of one file may then each decode their
// own part, and the parts are bit-identical to one front-to-back read. These
// are integer and float PCM in WAV-like containers and FLAC; Ogg Vorbis,
// decoded through libvorbisfile, whose page search lands on the exact frame
// and rebuilds the overlap of the packet before (the same decoder libsndfile
// runs, so the samples are the same); and MPEG-1 layer III with a frame count
// in its first frame that a scan of the frames confirms, decoded through
// libmpg123 directly as libsndfile sets it up (MpegStream): every reader of
// the file shares one frame index, and a seek decodes a pre-roll of frames
// first so the bit reservoir and the filter bank hold what a front-to-back
// decode would; and Opus, whose decoder reaches the front-to-back values
// only some way after a seek: a seek there decodes from two points before
// its target and goes on only when both give the same values up to it
// (NotExact otherwise). MP3s without that count only have an estimated
// length and MPEG-2 layer III is not covered by the tests of exactness:
// those are read front to back.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace engine::dsp {

// What the engine accepts from a sound file, whichever way it comes in (a
// clip decoded whole, or the analysis reading blocks): libsndfile itself takes
// up to 1024 channels, but no music has more than a surround layout, and a
// larger count or an absurd rate in a header is corruption.
inline constexpr int kMaxAudioChannels = 64;
inline constexpr int kMaxAudioSampleRate = 768000;

// Why a declared layout is refused, or empty when it is accepted.
std::string RefusedAudioLayout(int channels, int sampleRate);

// libsndfile's reason for not opening a file that exists. It says "does not
// exist" for data it cannot recognise, which would mislead the player.
std::string UnreadableAudioReason();

class MpegStream;

class AudioFileReader {
public:
  struct Info {
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = -1;  // as the header says; -1 when unknown
    bool exactSeek = false;
    bool compressed = false;  // decoding costs more than reading: seek rarely
    // Roughly what decoding and analysing a frame costs, a PCM frame's cost
    // being 1 (measured on one core with 10-minute songs: MP3 2, FLAC 3,
    // Vorbis 4, Opus 10), so work can be shared out by what it costs.
    int decodeCost = 1;
    std::string format;  // e.g. "WAV 16-bit PCM", "MPEG layer III"
  };

  // How the file is to be read. Straight: front to back through libsndfile
  // only, as the game's clips are decoded (the reference the parallel read
  // must equal, and the fallback when it could not).
  enum class Mode { Parallel, Straight };

  // Thrown by Read or Seek when the file turns out not to be what its header
  // promised for parallel reading (more or fewer frames than it declares, a
  // seek that did not land): the part read so far is right, but parts read
  // by other readers may not be; read the file front to back instead.
  class NotExact : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
  };

  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  // Opens `path`. nullptr, with the reason in `error` ("no such file", "the
  // file is empty", "not an audio file", ...), when it cannot be read as
  // audio or declares no channels or no rate.
  static std::unique_ptr<AudioFileReader> Open(const std::filesystem::path& path, std::string* error = nullptr,
                                               Mode mode = Mode::Parallel);

  const Info& info() const { return info_; }

  // Opens another reader of the same file, as Open with this reader's mode
  // would, sharing what this one learned of it (an MP3's descriptor and
  // frame index: the first call scans the frames, once for every reader).
  // The callable may be kept and called from any thread, after this reader
  // is gone too. nullptr with the reason in `error` when the file cannot be
  // opened again; throws NotExact when the scan finds another length than
  // the header gives.
  using Opener = std::function<std::unique_ptr<AudioFileReader>(std::string* error)>;
  Opener OpenerOfAnother() const;

  // Reads up to `frames` frames into `out` (frames · channels values).
  // Returns the number read; fewer than asked only at the end of the
  // stream. Throws std::runtime_error when decoding fails midway.
  int64_t Read(float* out, int64_t frames);

  // Moves to frame `frame` (exactSeek readers only). Throws NotExact when
  // the seek does not land there, std::runtime_error on other failures.
  void Seek(int64_t frame);

  // The frame the next Read starts at.
  int64_t position() const { return position_; }

private:
  AudioFileReader() = default;
  int64_t ReadVorbis(float* out, int64_t frames);
  void UseFrameIndex();
  void SeekConverged(int64_t frame);
  void* file_ = nullptr;              // SNDFILE*, when libsndfile decodes
  void* vorbis_ = nullptr;            // OggVorbis_File*, when libvorbisfile decodes
  std::unique_ptr<MpegStream> mpeg_;  // when libmpg123 decodes
  bool indexed_ = false;              // mpeg_ seeks with the file's frame index
  bool convergeOnSeek_ = false;       // a seek checks that the decode settled (Opus)
  std::filesystem::path path_;
  Mode mode_ = Mode::Parallel;
  int64_t position_ = 0;
  Info info_;
  std::string name_;
};

}  // namespace engine::dsp
