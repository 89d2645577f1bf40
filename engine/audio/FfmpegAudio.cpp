/*
 * Decodes a local sound file to interleaved float through FFmpeg. A Session holds everything for
 * one file: Open must succeed first, then Decode reads packets, runs them through the decoder and
 * the converter, and passes each block of samples to a callback that can end the run.
 * FfmpegProbeAudio stops at the first block, while FfmpegDecodeAudio collects all of them up to a
 * limit. InstallFfmpegAudio registers these two functions as the decoder for other formats.
 * Failures travel outward as a reason string.
 */
#include "engine/audio/FfmpegAudio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <functional>
#include <mutex>

#include "engine/dsp/AudioFileReader.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// FFmpeg's log level is global to the process, so this also silences any other use of the library
// in the program.
void QuietFfmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// A decode gives up after this many packets the decoder refused in a row:
// a damaged stretch is stepped over, a file of garbage is not read to its end.
constexpr int kMaxBadPacketsInARow = 64;

// One open file: container, decoder and converter to interleaved float.
struct Session {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  FfmpegAudioInfo info;
  // The converter's input, to notice a change of format mid-stream.
  int swrFormat = -1;
  int swrRate = 0;

  // The Session owns all five pointers. Each free call accepts a pointer that is still null, so
  // Open can return at any step without its own cleanup.
  ~Session() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  bool Open(const fs::path& path, std::string& why) {
    QuietFfmpeg();
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      why = fs::exists(path, ec) ? "it is not a regular file" : "no such file";
      return false;
    }
    // "file:" and a whitelist of that protocol alone: a name such as
    // "concat:..." or "http:..." must stay a file name.
    const std::string url = "file:" + fs::absolute(path, ec).string();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed
    // whether or not the open succeeded.
    av_dict_free(&options);
    if (opened < 0) {
      format = nullptr;
      why = "not an audio file";
      return false;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) {
      why = "not an audio file";
      return false;
    }
    const AVCodec* decoder = nullptr;
    // With -1 for both the wanted and the related stream, FFmpeg picks the audio stream it ranks
    // best when there are several.
    stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) {
      why = stream == AVERROR_DECODER_NOT_FOUND ? "its audio is in a format this system cannot decode"
                                                : "not an audio file";
      return false;
    }
    AVStream* st = format->streams[stream];
    codec = avcodec_alloc_context3(decoder);
    if (!codec || avcodec_parameters_to_context(codec, st->codecpar) < 0) {
      why = "its audio cannot be decoded";
      return false;
    }
    // One decoder thread: frame-threaded decoders may split work differently
    // from machine to machine, and the analysis must see the same samples.
    codec->thread_count = 1;
    if (avcodec_open2(codec, decoder, nullptr) < 0) {
      why = "its audio cannot be decoded";
      return false;
    }
    // Tested before info is filled, because Decode sizes its sample buffer from info.channels.
    const std::string refused = dsp::RefusedAudioLayout(codec->ch_layout.nb_channels, codec->sample_rate);
    if (!refused.empty()) {
      why = refused;
      return false;
    }
    info.channels = codec->ch_layout.nb_channels;
    info.sampleRate = codec->sample_rate;
    info.codec = decoder->name ? decoder->name : "";
    // Both branches convert a duration to sample frames: 2500 ticks of 1/1000 s at 48000 Hz give
    // 120000. The fallback counts in AV_TIME_BASE units (microseconds), so 2,500,000 gives the
    // same. With neither known, frames stays -1.
    if (st->duration > 0 && st->time_base.den > 0)
      info.frames = av_rescale_q(st->duration, st->time_base, AVRational{1, info.sampleRate});
    else if (format->duration > 0)
      info.frames = av_rescale(format->duration, info.sampleRate, AV_TIME_BASE);
    // Only the audio stream is read; pictures and other streams are skipped
    // by the demuxer instead of being handed over.
    for (unsigned i = 0; i < format->nb_streams; ++i)
      if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!packet || !frame) {
      why = "out of memory";
      return false;
    }
    return true;
  }

  // Builds the converter on the first frame and again when the sample format changes. Input and
  // output rate are the same, so it only changes sample type and interleaving: n frames in give n
  // frames out, and Decode has no resampler tail to flush.
  bool Converter(std::string& why) {
    if (swr && swrFormat == frame->format && swrRate == frame->sample_rate) return true;
    if (frame->ch_layout.nb_channels != info.channels || frame->sample_rate != info.sampleRate) {
      why = "its channels or rate change in the middle";
      return false;
    }
    swr_free(&swr);
    if (swr_alloc_set_opts2(&swr, &frame->ch_layout, AV_SAMPLE_FMT_FLT, frame->sample_rate, &frame->ch_layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
      why = "its samples cannot be converted";
      return false;
    }
    swrFormat = frame->format;
    swrRate = frame->sample_rate;
    return true;
  }

  // Calls `take(values, frames)` with each decoded frame's interleaved
  // samples; `take` returns false to stop. False with `why` on failure.
  bool Decode(const std::function<bool(const float*, int)>& take, std::string& why) {
    // `why` must be empty on entry, since a non-empty `why` is how the loop below recognises a
    // fatal error; a successful Open leaves it untouched. The buffer is reused for each frame, so
    // `take` must copy what it wants to keep.
    std::vector<float> buffer;
    int badInARow = 0;
    bool stopped = false;
    auto drain = [&]() -> int {
      for (;;) {
        const int got = avcodec_receive_frame(codec, frame);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return 0;
        if (got < 0) return got;
        if (!Converter(why)) return AVERROR_INVALIDDATA;
        const int n = frame->nb_samples;
        // swr_convert counts frames per channel, the buffer counts values: 1024 stereo frames need
        // 2048 floats.
        buffer.resize(static_cast<size_t>(n) * static_cast<size_t>(info.channels));
        uint8_t* out = reinterpret_cast<uint8_t*>(buffer.data());
        const int converted = swr_convert(swr, &out, n, const_cast<const uint8_t**>(frame->extended_data), n);
        av_frame_unref(frame);
        if (converted < 0) {
          why = "its samples cannot be converted";
          return converted;
        }
        if (converted > 0 && !take(buffer.data(), converted)) {
          stopped = true;
          return 0;
        }
      }
    };
    for (;;) {
      const int read = av_read_frame(format, packet);
      if (read < 0) break;  // the end, or a container damaged past this point
      if (packet->stream_index == stream) {
        const int sent = avcodec_send_packet(codec, packet);
        // One accepted packet resets the count. 64 refusals in a row are stepped over; the 65th
        // ends the decode.
        badInARow = sent < 0 && sent != AVERROR(EAGAIN) ? badInARow + 1 : 0;
        if (badInARow > kMaxBadPacketsInARow) {
          av_packet_unref(packet);
          why = "its audio is damaged";
          return false;
        }
      }
      av_packet_unref(packet);
      const int drained = drain();
      // A conversion failure has set `why` and is final; a decoder error leaves it empty and
      // reading goes on with the next packet.
      if (!why.empty()) return false;
      if (drained < 0 && drained != AVERROR_INVALIDDATA) badInARow++;
      if (stopped) return true;
    }
    // A null packet tells the decoder that the input has ended, so it releases frames it was still
    // holding; without it the end of the sound could be lost.
    avcodec_send_packet(codec, nullptr);
    drain();
    return why.empty();
  }
};

}  // namespace

// Returning false from the callback stops Decode after one block, and Decode still reports
// success. `any` therefore separates a file that gave sound from one that was read to its end
// without any. info is written only on success, and its frames value remains the container's
// estimate.
bool FfmpegProbeAudio(const fs::path& path, FfmpegAudioInfo* info, std::string* why) {
  Session s;
  std::string reason;
  bool any = false;
  const bool ok = s.Open(path, reason) && s.Decode(
                                              [&](const float*, int) {
                                                any = true;
                                                return false;
                                              },
                                              reason);
  if (ok && !any) reason = "holds no sound the decoder can read";
  if (!ok || !any) {
    if (why) *why = reason;
    return false;
  }
  if (info) *info = s.info;
  return true;
}

// maxValues counts floats, not frames: ten seconds of stereo at 48000 Hz are 960000 values. On
// failure interleaved is left empty and info unchanged.
bool FfmpegDecodeAudio(const fs::path& path, size_t maxValues, FfmpegAudioInfo& info, std::vector<float>& interleaved,
                       std::string* why) {
  Session s;
  std::string reason;
  interleaved.clear();
  auto fail = [&](std::string r) {
    if (why) *why = std::move(r);
    interleaved.clear();
    return false;
  };
  if (!s.Open(path, reason)) return fail(reason);
  const size_t channels = static_cast<size_t>(s.info.channels);
  // The estimate only saves reallocations. One above the limit is ignored, and the callback
  // enforces the limit on what is really decoded.
  if (s.info.frames > 0 && static_cast<size_t>(s.info.frames) * channels <= maxValues)
    interleaved.reserve(static_cast<size_t>(s.info.frames) * channels);
  bool tooLong = false;
  const bool ok = s.Decode(
      [&](const float* values, int frames) {
        const size_t n = static_cast<size_t>(frames) * channels;
        if (interleaved.size() + n > maxValues) {
          tooLong = true;
          return false;
        }
        interleaved.insert(interleaved.end(), values, values + n);
        return true;
      },
      reason);
  // Checked before ok, because Decode returns true when the callback stops it.
  if (tooLong) return fail("the sound is too long");
  if (!ok) return fail(reason);
  if (interleaved.empty()) return fail("holds no sound the decoder can read");
  info = s.info;
  // The exact count replaces the estimate: 960000 stereo values are 480000 frames.
  info.frames = static_cast<int64_t>(interleaved.size() / channels);
  interleaved.shrink_to_fit();
  return true;
}

// Defined in OtherFormats.cpp and declared in no header, so the parameter types here must match
// that definition exactly or the program will not link.
void SetOtherFormatDecoder(bool (*)(const fs::path&, FfmpegAudioInfo*, std::string*),
                           bool (*)(const fs::path&, size_t, FfmpegAudioInfo&, std::vector<float>&, std::string*));

void InstallFfmpegAudio() { SetOtherFormatDecoder(&FfmpegProbeAudio, &FfmpegDecodeAudio); }

}  // namespace engine
