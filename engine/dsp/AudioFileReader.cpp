#include "engine/dsp/AudioFileReader.h"

#include <sndfile.h>

#include <cstring>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

namespace engine::dsp {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxChannels = 64;
constexpr int kMaxRate = 768000;

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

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

std::string FormatName(int format) {
  SF_FORMAT_INFO major{}, sub{};
  major.format = format & SF_FORMAT_TYPEMASK;
  sub.format = format & SF_FORMAT_SUBMASK;
  std::string name = sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name
                         ? major.name
                         : "audio";
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub) == 0 && sub.name) name += std::string(", ") + sub.name;
  return name;
}

}  // namespace

AudioFileReader::~AudioFileReader() {
  if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

std::unique_ptr<AudioFileReader> AudioFileReader::Open(const fs::path& path, std::string* error) {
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
    // libsndfile says "File does not exist..." for data it cannot recognise;
    // the file is known to exist here.
    std::string why = sf_strerror(nullptr) ? sf_strerror(nullptr) : "";
    if (why.empty() || why.find("does not exist") != std::string::npos) why = "unrecognised or damaged data";
    SetError(error, fmt::format("not a readable audio file ({})", why));
    return nullptr;
  }
  std::unique_ptr<AudioFileReader> reader(new AudioFileReader());
  reader->file_ = file;
  reader->name_ = path.filename().string();
  if (sfinfo.channels <= 0 || sfinfo.channels > kMaxChannels) {
    SetError(error, fmt::format("the file declares {} channels", sfinfo.channels));
    return nullptr;
  }
  if (sfinfo.samplerate <= 0 || sfinfo.samplerate > kMaxRate) {
    SetError(error, fmt::format("the file declares a sample rate of {} Hz", sfinfo.samplerate));
    return nullptr;
  }
  Info& info = reader->info_;
  info.channels = sfinfo.channels;
  info.sampleRate = sfinfo.samplerate;
  info.frames = (sfinfo.frames > 0 && sfinfo.frames != SF_COUNT_MAX) ? sfinfo.frames : -1;
  const int major = sfinfo.format & SF_FORMAT_TYPEMASK;
  const int sub = sfinfo.format & SF_FORMAT_SUBMASK;
  info.exactSeek = sfinfo.seekable && info.frames > 0 &&
                   ((IsPcmContainer(major) && IsPlainSampleType(sub)) || major == SF_FORMAT_FLAC);
  info.format = FormatName(sfinfo.format);
  return reader;
}

int64_t AudioFileReader::Read(float* out, int64_t frames) {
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
  return total;
}

void AudioFileReader::Seek(int64_t frame) {
  if (!info_.exactSeek) throw std::logic_error("this audio format is read front to back only");
  if (sf_seek(static_cast<SNDFILE*>(file_), frame, SEEK_SET) != frame) {
    throw std::runtime_error(fmt::format("cannot seek in {} to frame {}: {}", name_, frame,
                                         sf_strerror(static_cast<SNDFILE*>(file_))));
  }
}

}  // namespace engine::dsp
