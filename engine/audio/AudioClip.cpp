// AudioClip decoding. Every way a file can be unusable ends in one log line
// naming the file and the reason, and a null clip; nothing here throws to the
// caller. Memory is bounded before it is taken: the frame count a header
// claims is checked against the decode limit, and streams whose length is
// unknown (some MP3s report none) are read in chunks that stop at the limit.
#include "engine/audio/AudioClip.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "engine/audio/FfmpegAudio.h"
#include "engine/core/Log.h"
#include "engine/dsp/AudioFileReader.h"
#include "engine/dsp/ParallelDecode.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

std::atomic<size_t> g_maxDecodedValues{AudioClip::kDefaultMaxDecodedValues};

constexpr int kMaxChannels = dsp::kMaxAudioChannels;
constexpr int kMaxFrequency = dsp::kMaxAudioSampleRate;
constexpr sf_count_t kChunkFrames = 16384;

struct SndfileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

void Refuse(const fs::path& path, std::string_view why) {
  Log::Error(fmt::format("AudioClip: cannot load \"{}\": {}", path.string(), why));
}

// A song starts sooner when its compressed file is decoded in parts side by
// side, one part per core, each at least this long (about 3 s).
constexpr int64_t kFramesPerDecoder = 131072;

// Decodes a compressed file whose format seeks exactly on several cores
// (the same values as one front-to-back decode); false when it is short,
// PCM (reading it is no work), one part only, or not exact after all.
bool DecodeOnEveryCore(const fs::path& path, const SF_INFO& info, std::vector<float>& data) {
  const int64_t parts = std::min<int64_t>(dsp::UsableCores(), info.frames / kFramesPerDecoder);
  if (parts < 2) return false;
  auto reader = dsp::AudioFileReader::Open(path);
  if (!reader || !reader->info().exactSeek || !reader->info().compressed || reader->info().frames != info.frames ||
      reader->info().channels != info.channels)
    return false;
  try {
    return dsp::DecodeSideBySide(std::move(reader), static_cast<int>(parts), data);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

// What libsndfile does not open (AAC and ALAC in MP4, WMA, ...) FFmpeg may.
// The formats libsndfile reads never come here, so their samples stay the
// ones they always were.
std::shared_ptr<AudioClip> AudioClip::LoadThroughFfmpeg(const fs::path& path) {
  FfmpegAudioInfo info;
  std::vector<float> data;
  std::string why;
  const size_t limit = std::min<size_t>(maxDecodedValues(), static_cast<size_t>(INT_MAX));
  try {
    if (!DecodeOtherFormat(path, limit, info, data, &why)) {
      Refuse(path, why == "not an audio file" ? dsp::UnreadableAudioReason() : why);
      return nullptr;
    }
  } catch (const std::bad_alloc&) {
    Refuse(path, "not enough memory to decode it");
    return nullptr;
  }
  auto clip = Shaped(path, info.channels, info.sampleRate, info.frames);
  clip->data_ = std::move(data);
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::Shaped(const std::filesystem::path& path, int channels, int sampleRate,
                                             int64_t frames) {
  auto clip = std::make_shared<AudioClip>();
  clip->name_ = path.stem().string();
  clip->channels_ = channels;
  clip->frequency_ = sampleRate;
  clip->samples_ = static_cast<int>(frames);
  clip->length_ = static_cast<float>(static_cast<double>(frames) / sampleRate);
  return clip;
}

size_t AudioClip::maxDecodedValues() { return g_maxDecodedValues.load(std::memory_order_relaxed); }

void AudioClip::SetMaxDecodedValues(size_t values) {
  g_maxDecodedValues.store(std::max<size_t>(values, 1), std::memory_order_relaxed);
}

std::shared_ptr<AudioClip> AudioClip::Load(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) {
    Refuse(path, "no such file");
    return nullptr;
  }
  if (fs::is_directory(status)) {
    Refuse(path, "it is a folder, not an audio file");
    return nullptr;
  }
  if (!fs::is_regular_file(status)) {
    Refuse(path, "it is not a regular file");
    return nullptr;
  }
  const std::uintmax_t fileSize = fs::file_size(path, ec);
  if (ec) {
    Refuse(path, fmt::format("cannot read its size ({})", ec.message()));
    return nullptr;
  }
  if (fileSize == 0) {
    Refuse(path, "the file is empty");
    return nullptr;
  }

  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SndfilePtr file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) return LoadThroughFfmpeg(path);
  if (std::string refused = dsp::RefusedAudioLayout(info.channels, info.samplerate); !refused.empty()) {
    Refuse(path, refused);
    return nullptr;
  }

  const size_t channels = static_cast<size_t>(info.channels);
  const size_t limitValues = maxDecodedValues();
  const sf_count_t maxFrames =
      static_cast<sf_count_t>(std::min<size_t>(limitValues / channels, static_cast<size_t>(INT_MAX)));
  if (maxFrames <= 0) {
    Refuse(path, fmt::format("{} channels exceed the decode limit of {} values", channels, limitValues));
    return nullptr;
  }
  // A reported count of 0, a negative one or SF_COUNT_MAX means "unknown".
  const bool lengthKnown = info.frames > 0 && info.frames != SF_COUNT_MAX;
  if (lengthKnown && info.frames > maxFrames) {
    Refuse(path, fmt::format("it claims {} frames of {} channels, more than the decode limit of {} values", info.frames,
                             channels, limitValues));
    return nullptr;
  }

  std::vector<float> data;
  sf_count_t frames = 0;
  if (lengthKnown && DecodeOnEveryCore(path, info, data)) {
    frames = info.frames;
  } else
    try {
      if (lengthKnown) {
        // Trust the header for the reservation only as far as the file could
        // plausibly expand; a lying header costs growth, not a giant allocation.
        const std::uintmax_t wantBytes = static_cast<std::uintmax_t>(info.frames) * channels * sizeof(float);
        if (wantBytes <= fileSize * 256 + (std::uintmax_t{1} << 20))
          data.reserve(static_cast<size_t>(info.frames) * channels);
      }
      for (;;) {
        const sf_count_t room = maxFrames - frames;
        if (room <= 0) {
          // Anything left beyond the limit means the stream is too long.
          float probe[kMaxChannels];
          if (sf_readf_float(file.get(), probe, 1) > 0) {
            Refuse(path, fmt::format("it decodes to more than {} frames of {} channels (decode limit {} values)",
                                     maxFrames, channels, limitValues));
            return nullptr;
          }
          break;
        }
        sf_count_t want = std::min(kChunkFrames, room);
        const size_t before = data.size();
        sf_count_t kept = 0;
        if (lengthKnown && frames >= info.frames) {
          // Past what the header promised (an estimated length): read into a
          // chunk of its own, so the reserved clip only grows if there really
          // is more, instead of doubling for a read that finds nothing.
          std::vector<float> more(static_cast<size_t>(want) * channels);
          kept = std::max<sf_count_t>(sf_readf_float(file.get(), more.data(), want), 0);
          data.insert(data.end(), more.begin(), more.begin() + static_cast<std::ptrdiff_t>(kept * info.channels));
        } else {
          if (lengthKnown) want = std::min<sf_count_t>(want, info.frames - frames);
          data.resize(before + static_cast<size_t>(want) * channels);
          kept = std::max<sf_count_t>(sf_readf_float(file.get(), data.data() + before, want), 0);
          data.resize(before + static_cast<size_t>(kept) * channels);
        }
        frames += kept;
        if (kept == 0) break;
      }
    } catch (const std::bad_alloc&) {
      Refuse(path, fmt::format("not enough memory to decode it ({} frames so far)", frames));
      return nullptr;
    }

  const int decodeError = sf_error(file.get());
  if (frames == 0) {
    if (decodeError != SF_ERR_NO_ERROR)
      Refuse(path, fmt::format("decoding failed ({})", sf_strerror(file.get())));
    else
      Refuse(path, "the file holds no audio frames");
    return nullptr;
  }
  // MPEG streams without a length header only have an estimate.
  const bool lengthEstimated = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
  if (lengthKnown && frames < info.frames && !lengthEstimated)
    Log::Warning(fmt::format("AudioClip: \"{}\" is shorter than its header says: decoded {} of {} frames",
                             path.string(), frames, info.frames));
  else if (decodeError != SF_ERR_NO_ERROR)
    Log::Warning(fmt::format("AudioClip: \"{}\": decoding stopped after {} frames ({})", path.string(), frames,
                             sf_strerror(file.get())));
  if (data.capacity() > data.size() + data.size() / 8) data.shrink_to_fit();

  auto clip = std::make_shared<AudioClip>();
  clip->name_ = path.stem().string();
  clip->channels_ = info.channels;
  clip->frequency_ = info.samplerate;
  clip->samples_ = static_cast<int>(frames);
  clip->length_ = static_cast<float>(static_cast<double>(frames) / info.samplerate);
  clip->data_ = std::move(data);
  return clip;
}

struct AudioClip::Pending {
  std::filesystem::path path;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool background = false;           // a worker thread decodes; others wait for it
  std::atomic<bool> dropped{false};  // the clip is going away: the worker may stop
  std::thread worker;
};

AudioClip::~AudioClip() {
  if (pending_ && pending_->worker.joinable()) {
    pending_->dropped.store(true, std::memory_order_relaxed);
    pending_->worker.join();
  }
}

std::shared_ptr<AudioClip> AudioClip::LoadDeferred(const fs::path& path, Decode when) {
  std::string why;
  auto reader = dsp::AudioFileReader::Open(path, &why);
  const bool exactLength =
      reader && reader->info().exactSeek && reader->info().frames > 0 &&
      static_cast<size_t>(reader->info().frames) * static_cast<size_t>(reader->info().channels) <= maxDecodedValues() &&
      reader->info().frames <= INT_MAX && reader->info().channels <= kMaxChannels;
  if (!exactLength) return Load(path);  // Load says why it cannot, or decodes it now
  const dsp::AudioFileReader::Info& info = reader->info();
  auto clip = Shaped(path, info.channels, info.sampleRate, info.frames);
  clip->pending_ = std::make_unique<Pending>();
  clip->pending_->path = path;
  clip->ready_.store(false, std::memory_order_release);
  if (when == Decode::InBackground) {
    AudioClip* self = clip.get();
    clip->pending_->background = true;
    try {
      clip->pending_->worker = std::thread([self] { self->DecodeInOrder(); });
    } catch (const std::system_error&) {
      clip->pending_->background = false;  // no thread to spare: the first use decodes it
    }
  }
  return clip;
}

void AudioClip::FinishDecode() const {
  Pending& p = *pending_;
  if (p.background) {
    std::unique_lock lock(p.mutex);
    p.finished.wait(lock, [&] { return p.done; });
    return;
  }
  DecodeNow();
}

void AudioClip::DecodeNow() const {
  Pending& p = *pending_;
  std::unique_lock lock(p.mutex);
  if (p.done) return;
  auto whole = Load(p.path);
  const size_t values = static_cast<size_t>(samples_) * static_cast<size_t>(channels_);
  if (whole && whole->channels_ == channels_ && whole->frequency_ == frequency_) {
    data_ = std::move(whole->data_);
  }
  if (data_.size() != values) {
    Log::Warning(fmt::format("AudioClip: \"{}\" decoded to {} of the {} frames its header gives; the rest is silence",
                             p.path.string(), data_.size() / static_cast<size_t>(channels_), samples_));
    data_.resize(values, 0.0f);
  }
  p.done = true;
  ready_.store(true, std::memory_order_release);
  p.finished.notify_all();
}

// Front to back through libsndfile, as Load decodes a file it cannot split:
// the same samples, published chunk by chunk to the voices playing it.
void AudioClip::DecodeInOrder() const {
  Pending& p = *pending_;
  const size_t channels = static_cast<size_t>(channels_);
  int64_t done = 0;
  std::string failure;
  try {
    // Sized here, not by the caller: zeroing a long song's buffer takes a
    // while, and nothing reads it before the first chunk is published.
    data_.resize(static_cast<size_t>(samples_) * channels);
    std::string why;
    auto reader = dsp::AudioFileReader::Open(p.path, &why, dsp::AudioFileReader::Mode::Straight);
    if (!reader) {
      failure = why;
    } else if (reader->info().channels != channels_ || reader->info().sampleRate != frequency_) {
      failure = "it changed since its header was read";
    } else {
      while (done < samples_ && !p.dropped.load(std::memory_order_relaxed)) {
        const int64_t want = std::min<int64_t>(kChunkFrames, samples_ - done);
        const int64_t got = reader->Read(data_.data() + static_cast<size_t>(done) * channels, want);
        done += got;
        decodedFrames_.store(done, std::memory_order_release);
        if (got < want) break;
      }
      float probe[kMaxChannels];
      if (done == samples_ && reader->Read(probe, 1) > 0)
        Log::Warning(
            fmt::format("AudioClip: \"{}\" holds more than the {} frames its header gives; the rest is left out",
                        p.path.string(), samples_));
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (done < samples_ && !p.dropped.load(std::memory_order_relaxed)) {
    Log::Warning(fmt::format("AudioClip: \"{}\" decoded to {} of the {} frames its header gives; the rest is silence{}",
                             p.path.string(), done, samples_, failure.empty() ? "" : " (" + failure + ")"));
  }
  {
    std::lock_guard lock(p.mutex);
    p.done = true;
  }
  ready_.store(true, std::memory_order_release);
  p.finished.notify_all();
}

std::span<const float> AudioClip::decodedSoFar() const {
  if (decoded()) return data_;
  if (!pending_->background) {
    FinishDecode();
    return data_;
  }
  const int64_t frames = decodedFrames_.load(std::memory_order_acquire);
  if (frames <= 0) return {};
  return {data_.data(), static_cast<size_t>(frames) * static_cast<size_t>(channels_)};
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int channels, int frequency,
                                             std::vector<float> interleaved) {
  if (channels <= 0 || channels > kMaxChannels) {
    Log::Error(fmt::format("AudioClip::Create(\"{}\"): {} channels is not a valid channel count", name, channels));
    return nullptr;
  }
  if (frequency <= 0 || frequency > kMaxFrequency) {
    Log::Error(fmt::format("AudioClip::Create(\"{}\"): {} Hz is not a valid frequency", name, frequency));
    return nullptr;
  }
  if (interleaved.size() % static_cast<size_t>(channels) != 0) {
    Log::Error(fmt::format("AudioClip::Create(\"{}\"): {} values do not make whole frames of {} channels", name,
                           interleaved.size(), channels));
    return nullptr;
  }
  const size_t frames = interleaved.size() / static_cast<size_t>(channels);
  if (frames > static_cast<size_t>(INT_MAX)) {
    Log::Error(fmt::format("AudioClip::Create(\"{}\"): {} frames is too many", name, frames));
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->name_ = std::move(name);
  clip->channels_ = channels;
  clip->frequency_ = frequency;
  clip->samples_ = static_cast<int>(frames);
  clip->length_ = static_cast<float>(static_cast<double>(frames) / frequency);
  clip->data_ = std::move(interleaved);
  return clip;
}

bool AudioClip::GetData(std::span<float> out, int offsetSamples) const {
  if (!decoded()) FinishDecode();
  if (offsetSamples < 0 || offsetSamples >= samples_) return false;
  const size_t start = static_cast<size_t>(offsetSamples) * static_cast<size_t>(channels_);
  if (start >= data_.size()) return false;  // a background decode that found no memory
  const size_t count = std::min(out.size(), data_.size() - start);
  std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(start), count, out.begin());
  return true;
}

}  // namespace engine
