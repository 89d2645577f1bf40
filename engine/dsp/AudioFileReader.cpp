#include "engine/dsp/AudioFileReader.h"

#include "engine/dsp/MpegStream.h"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace engine::dsp {
namespace fs = std::filesystem;

// Channels are checked before the rate, so a header with both wrong reports only the channels.
// Both limits are inclusive: 64 channels at 768000 Hz gives the empty string that means accepted.
std::string RefusedAudioLayout(int channels, int sampleRate) {
  if (channels <= 0) return "the file declares 0 channels";
  if (channels > kMaxAudioChannels)
    return fmt::format("the file declares {} channels (at most {} are supported)", channels, kMaxAudioChannels);
  if (sampleRate <= 0) return "the file declares a sample rate of 0 Hz";
  if (sampleRate > kMaxAudioSampleRate)
    return fmt::format("the file declares a sample rate of {} Hz (at most {} Hz is supported)", sampleRate,
                       kMaxAudioSampleRate);
  return {};
}

// With a null handle sf_strerror reports on the last failed open, so this must run right after
// sf_open fails, before another libsndfile call can replace the message.
std::string UnreadableAudioReason() {
  const char* said = sf_strerror(nullptr);
  std::string why = said ? said : "";
  if (why.empty() || why.find("does not exist") != std::string::npos) why = "unrecognised or damaged data";
  return fmt::format("not a readable audio file ({})", why);
}

namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// The container alone does not settle it: a WAV may also hold ADPCM, for example. Open therefore
// asks IsPlainSampleType as well and treats a file as PCM only when both agree.
bool IsPcmContainer(int major) {
  switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_W64:
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_AU:
    case SF_FORMAT_CAF:
      return true;
    default:
      return false;
  }
}

bool IsPlainSampleType(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
      return true;
    default:
      return false;
  }
}

// Container and sample type are looked up separately and joined by a comma. A failed lookup is no
// error: an unknown container becomes "audio" and an unknown sample type is left out.
std::string FormatName(int format) {
  SF_FORMAT_INFO major{}, sub{};
  major.format = format & SF_FORMAT_TYPEMASK;
  sub.format = format & SF_FORMAT_SUBMASK;
  std::string name =
      sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name ? major.name : "audio";
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub) == 0 && sub.name) name += std::string(", ") + sub.name;
  return name;
}

// Each byte is widened to unsigned before the shift, so a first byte of 0x80 or more cannot run
// into a sign bit, and the result does not depend on the host's byte order.
uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Whether an MPEG audio file starts (after any ID3v2 tag) with an MPEG-1
// layer III frame holding a Xing/Info header with a frame count: then the
// decoder knows the exact length and every frame's position from the start.
bool HasMpeg1FrameCount(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char buffer[4096];
  long start = 0;
  bool found = false;
  if (std::fread(buffer, 1, 10, f) == 10 && std::memcmp(buffer, "ID3", 3) == 0) {
    // ID3v2 stores its size in four bytes of 7 bits each. Bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257,
    // so the audio starts at 10 + 257 = 267, or at 277 when flag 0x10 announces a 10-byte footer.
    const long size = (long{buffer[6] & 0x7f} << 21) | (long{buffer[7] & 0x7f} << 14) | (long{buffer[8] & 0x7f} << 7) |
                      long{buffer[9] & 0x7f};
    start = 10 + size + ((buffer[5] & 0x10) ? 10 : 0);
  }
  // Without a tag this rereads from offset 0. A failed seek counts as nothing read, so the loop is
  // skipped and the answer is false.
  const size_t got = std::fseek(f, start, SEEK_SET) == 0 ? std::fread(buffer, 1, sizeof buffer, f) : 0;
  std::fclose(f);
  for (size_t at = 0; at + 4 <= got && !found; ++at) {
    // A frame header starts with eleven set bits: 0xff and the top three bits of the next byte.
    if (buffer[at] != 0xff || (buffer[at + 1] & 0xe0) != 0xe0) {
      if (buffer[at] != 0) return false;  // only padding may come before the first frame
      continue;
    }
    const unsigned char b1 = buffer[at + 1], b2 = buffer[at + 2], b3 = buffer[at + 3];
    const bool mpeg1 = ((b1 >> 3) & 3) == 3;
    const bool layer3 = ((b1 >> 1) & 3) == 1;
    // Bit rate index 15 and sample rate index 3 are not valid in a frame header, so such bytes are
    // not taken for a frame even when the sync bits match.
    if (!mpeg1 || !layer3 || (b2 >> 4) == 15 || ((b2 >> 2) & 3) == 3) return false;
    const size_t side = (b3 >> 6) == 3 ? 17 : 32;
    // The tag sits behind the 4-byte header, an optional 2-byte checksum (present when the low bit
    // of b1 is 0) and the side information, 17 bytes for mono and 32 otherwise. A stereo frame at
    // 0 without checksum has it at 4 + 0 + 32 = 36.
    const size_t tag = at + 4 + ((b1 & 1) ? 0 : 2) + side;
    if (tag + 12 > got) return false;
    const bool named = std::memcmp(buffer + tag, "Xing", 4) == 0 || std::memcmp(buffer + tag, "Info", 4) == 0;
    // Bit 0 of the flags says that a frame count follows them. A count of 0 is as useless as none,
    // so it is refused too.
    found = named && (BigEndian32(buffer + tag + 4) & 1) != 0 && BigEndian32(buffer + tag + 8) > 0;
    break;
  }
  return found;
}

// Opens `path` with libvorbisfile when it is one seekable Vorbis stream that
// agrees with what libsndfile read from its headers; nullptr otherwise.
OggVorbis_File* OpenVorbis(const fs::path& path, const SF_INFO& sfinfo) {
  auto* vf = new OggVorbis_File;
  // A failed ov_fopen leaves nothing to clear, so only the struct is deleted; after a successful
  // one ov_clear must come first, since it also closes the file.
  if (ov_fopen(path.c_str(), vf) != 0) {
    delete vf;
    return nullptr;
  }
  const vorbis_info* vi = ov_info(vf, -1);
  // The null test on vi has to precede its use. Equal frame totals matter because Open has already
  // published libsndfile's count in the Info.
  const bool agrees = ov_seekable(vf) && ov_streams(vf) == 1 && vi && vi->channels == sfinfo.channels &&
                      vi->rate == sfinfo.samplerate && ov_pcm_total(vf, -1) == sfinfo.frames;
  if (!agrees) {
    ov_clear(vf);
    delete vf;
    return nullptr;
  }
  return vf;
}

}  // namespace

AudioFileReader::~AudioFileReader() {
  if (file_) sf_close(static_cast<SNDFILE*>(file_));
  if (vorbis_) {
    ov_clear(static_cast<OggVorbis_File*>(vorbis_));
    delete static_cast<OggVorbis_File*>(vorbis_);
  }
}

std::unique_ptr<AudioFileReader> AudioFileReader::Open(const fs::path& path, std::string* error, Mode mode) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) {
    SetError(error, "no such file");
    return nullptr;
  }
  if (fs::is_directory(status)) {
    SetError(error, "it is a folder, not an audio file");
    return nullptr;
  }
  if (!fs::is_regular_file(status)) {
    SetError(error, "it is not a regular file");
    return nullptr;
  }
  if (fs::file_size(path, ec) == 0 && !ec) {
    SetError(error, "the file is empty");
    return nullptr;
  }
  SF_INFO sfinfo;
  std::memset(&sfinfo, 0, sizeof sfinfo);
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sfinfo);
  if (!file) {
    SetError(error, UnreadableAudioReason());
    return nullptr;
  }
  std::unique_ptr<AudioFileReader> reader(new AudioFileReader());
  reader->file_ = file;
  reader->name_ = path.filename().string();
  reader->path_ = path;
  reader->mode_ = mode;
  if (std::string refused = RefusedAudioLayout(sfinfo.channels, sfinfo.samplerate); !refused.empty()) {
    SetError(error, std::move(refused));
    return nullptr;
  }
  Info& info = reader->info_;
  info.channels = sfinfo.channels;
  info.sampleRate = sfinfo.samplerate;
  info.frames = (sfinfo.frames > 0 && sfinfo.frames != SF_COUNT_MAX) ? sfinfo.frames : -1;
  const int major = sfinfo.format & SF_FORMAT_TYPEMASK;
  const int sub = sfinfo.format & SF_FORMAT_SUBMASK;
  const bool pcm = IsPcmContainer(major) && IsPlainSampleType(sub);
  info.compressed = !pcm;
  info.decodeCost = pcm                       ? 1
                    : major == SF_FORMAT_MPEG ? 2
                    : major == SF_FORMAT_FLAC ? 3
                    : sub == SF_FORMAT_OPUS   ? 10
                                              : 4;
  info.format = FormatName(sfinfo.format);
  if (mode == Mode::Straight || !sfinfo.seekable || info.frames <= 0) return reader;
  if (pcm || major == SF_FORMAT_FLAC) {
    info.exactSeek = true;
  } else if (major == SF_FORMAT_OGG && sub == SF_FORMAT_VORBIS) {
    if (OggVorbis_File* vf = OpenVorbis(path, sfinfo)) {
      sf_close(file);
      reader->file_ = nullptr;
      reader->vorbis_ = vf;
      info.exactSeek = true;
    }
  } else if (major == SF_FORMAT_OGG && sub == SF_FORMAT_OPUS) {
    // Exact only where a seek is seen to converge (see SeekConverged).
    info.exactSeek = true;
    reader->convergeOnSeek_ = true;
  } else if (major == SF_FORMAT_MPEG && sub == SF_FORMAT_MPEG_LAYER_III && HasMpeg1FrameCount(path)) {
    // libmpg123 directly, where it agrees with what libsndfile read; the
    // frames are scanned only when a second reader or a seek needs them.
    std::shared_ptr<MpegFile> mpegFile = MpegFile::Open(path);
    std::unique_ptr<MpegStream> stream = mpegFile ? MpegStream::Open(mpegFile, nullptr) : nullptr;
    if (stream && stream->channels() == info.channels && stream->sampleRate() == info.sampleRate &&
        stream->declaredLength() == info.frames) {
      sf_close(file);
      reader->file_ = nullptr;
      reader->mpeg_ = std::move(stream);
      info.exactSeek = true;
    }
  }
  return reader;
}

namespace {

AudioFileReader::NotExact ScanDisagrees(const std::string& name, int64_t scanned, int64_t declared) {
  return AudioFileReader::NotExact(
      scanned < 0 ? fmt::format("the frames of {} cannot be scanned", name)
                  : fmt::format("{} holds {} frames, its header says {}", name, scanned, declared));
}

}  // namespace

void AudioFileReader::UseFrameIndex() {
  if (indexed_) return;
  const MpegFile::Index& index = mpeg_->file()->FrameIndex();
  if (index.scannedLength != info_.frames) throw ScanDisagrees(name_, index.scannedLength, info_.frames);
  if (!mpeg_->UseIndex(index)) throw NotExact(fmt::format("the frame index of {} cannot be used", name_));
  indexed_ = true;
}

AudioFileReader::Opener AudioFileReader::OpenerOfAnother() const {
  if (!mpeg_) return [path = path_, mode = mode_](std::string* error) { return Open(path, error, mode); };
  return [file = mpeg_->file(), info = info_, name = name_,
          path = path_](std::string* error) -> std::unique_ptr<AudioFileReader> {
    const MpegFile::Index& index = file->FrameIndex();
    if (index.scannedLength != info.frames) throw ScanDisagrees(name, index.scannedLength, info.frames);
    std::unique_ptr<MpegStream> stream = MpegStream::Open(file, &index, error);
    if (!stream) return nullptr;
    if (stream->channels() != info.channels || stream->sampleRate() != info.sampleRate ||
        stream->declaredLength() != info.frames) {
      throw NotExact(fmt::format("{} changed while it was read", name));
    }
    std::unique_ptr<AudioFileReader> reader(new AudioFileReader());
    reader->mpeg_ = std::move(stream);
    reader->indexed_ = true;
    reader->info_ = info;
    reader->name_ = name;
    reader->path_ = path;
    return reader;
  };
}

int64_t AudioFileReader::ReadVorbis(float* out, int64_t frames) {
  auto* vf = static_cast<OggVorbis_File*>(vorbis_);
  const int channels = info_.channels;
  int64_t total = 0;
  while (total < frames) {
    float** pcm = nullptr;
    int stream = 0;
    // The call may deliver fewer frames than asked, so the loop goes on until the request is met
    // or 0 marks the end. The buffers belong to the decoder and are laid out per channel, hence
    // the interleaving below.
    const long got = ov_read_float(vf, &pcm, static_cast<int>(std::min<int64_t>(frames - total, 4096)), &stream);
    if (got == 0) break;
    if (got < 0 || stream != 0) {
      // A hole or damaged packet: libsndfile may step over it differently.
      throw NotExact(fmt::format("decoding {} hit damaged data at frame {}", name_, position_ + total));
    }
    float* to = out + total * channels;
    for (long i = 0; i < got; ++i)
      for (int c = 0; c < channels; ++c) *to++ = pcm[c][i];
    total += got;
  }
  return total;
}

int64_t AudioFileReader::Read(float* out, int64_t frames) {
  if (mpeg_) {
    const int64_t got = mpeg_->Read(out, frames);
    position_ += got;
    return got;
  }
  if (vorbis_) {
    const int64_t got = ReadVorbis(out, frames);
    position_ += got;
    return got;
  }
  SNDFILE* file = static_cast<SNDFILE*>(file_);
  int64_t total = 0;
  while (total < frames) {
    const sf_count_t got = sf_readf_float(file, out + total * info_.channels, frames - total);
    if (got <= 0) break;
    total += got;
  }
  if (total < frames && sf_error(file) != SF_ERR_NO_ERROR) {
    throw std::runtime_error(fmt::format("decoding {} failed: {}", name_, sf_strerror(file)));
  }
  position_ += total;
  return total;
}

void AudioFileReader::Seek(int64_t frame) {
  if (!info_.exactSeek) throw std::logic_error("this audio format is read front to back only");
  if (frame == position_) return;
  if (vorbis_) {
    auto* vf = static_cast<OggVorbis_File*>(vorbis_);
    if (ov_pcm_seek(vf, frame) != 0 || ov_pcm_tell(vf) != frame) {
      throw NotExact(fmt::format("cannot seek in {} to frame {}", name_, frame));
    }
    position_ = frame;
    return;
  }
  if (convergeOnSeek_) {
    SeekConverged(frame);
    return;
  }
  if (mpeg_) {
    UseFrameIndex();
    if (!mpeg_->Seek(frame)) throw NotExact(fmt::format("cannot seek in {} to frame {}", name_, frame));
  } else if (SNDFILE* file = static_cast<SNDFILE*>(file_); sf_seek(file, frame, SEEK_SET) != frame) {
    throw NotExact(fmt::format("cannot seek in {} to frame {}: {}", name_, frame, sf_strerror(file)));
  }
  position_ = frame;
}

namespace {

// How far before a seek's target the decodes that must agree start: the
// nearest has the decoder's own 80 ms of pre-roll and 100 ms more before the
// stretch compared (the last five 20 ms packets before the target); when two
// starts disagree, the next one farther back is tried against the farther
// of them. A front-to-back decode is a start at 0.
constexpr int64_t kPreRolls[] = {9600, 24000, 96000, 480000};
constexpr int64_t kComparedFrames = 4800;

}  // namespace

// An Opus decoder that starts anywhere but the beginning reaches the values a
// front-to-back decode gives only some way after its start, and libsndfile's
// own pre-roll is usually, not always, enough. Two decodes started at
// different points before the target that give the same values over the
// stretch just before it have both converged: the reader goes on from there.
// Where no two starts agree the parts cannot be trusted to line up.
void AudioFileReader::SeekConverged(int64_t frame) {
  SNDFILE* file = static_cast<SNDFILE*>(file_);
  const size_t channels = static_cast<size_t>(info_.channels);
  std::vector<float> piece(8192 * channels);
  // Decodes from `at` up to the target; `tail` gets the last compared frames.
  auto decodeFrom = [&](int64_t at, std::vector<float>& tail) {
    if (sf_seek(file, at, SEEK_SET) != at)
      throw NotExact(fmt::format("cannot seek in {} to frame {}: {}", name_, at, sf_strerror(file)));
    position_ = at;
    const int64_t tailFrom = frame - kComparedFrames;
    tail.assign(static_cast<size_t>(kComparedFrames) * channels, 0.0f);
    while (position_ < frame) {
      const int64_t from = position_;
      const int64_t want = std::min<int64_t>(8192, frame - from);
      if (Read(piece.data(), want) != want) throw NotExact(fmt::format("{} ends before frame {}", name_, frame));
      for (int64_t f = std::max(from, tailFrom); f < from + want; ++f)
        std::copy_n(piece.data() + static_cast<size_t>(f - from) * channels, channels,
                    tail.data() + static_cast<size_t>(f - tailFrom) * channels);
    }
  };
  std::vector<float> nearer, farther;
  for (size_t k = 0; k < std::size(kPreRolls); ++k) {
    const int64_t start = std::max<int64_t>(0, frame - kPreRolls[k]);
    decodeFrom(start, farther);
    if (start == 0) return;  // from the beginning: the front-to-back decode itself
    if (k > 0 && std::memcmp(nearer.data(), farther.data(), farther.size() * sizeof(float)) == 0) return;
    std::swap(nearer, farther);
  }
  throw NotExact(fmt::format("decoding {} from before frame {} does not settle on one set of values", name_, frame));
}

}  // namespace engine::dsp
