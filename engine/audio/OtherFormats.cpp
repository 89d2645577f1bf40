// The hook between the engine's decoders and FFmpeg (see FfmpegAudio.h):
// this file refers to no FFmpeg symbol, so linking it loads nothing.
#include <atomic>

#include "engine/audio/FfmpegAudio.h"

namespace engine {

namespace {

using Probe = bool (*)(const std::filesystem::path&, FfmpegAudioInfo*, std::string*);
using Decode = bool (*)(const std::filesystem::path&, size_t, FfmpegAudioInfo&, std::vector<float>&, std::string*);

std::atomic<Probe> g_probe{nullptr};
std::atomic<Decode> g_decode{nullptr};

bool NotInstalled(std::string* why) {
  if (why) *why = "not an audio file";
  return false;
}

}  // namespace

void SetOtherFormatDecoder(Probe probe, Decode decode) {
  g_probe.store(probe);
  g_decode.store(decode);
}

bool OtherFormatsInstalled() { return g_probe.load() != nullptr; }

bool ProbeOtherFormat(const std::filesystem::path& path, FfmpegAudioInfo* info, std::string* why) {
  const Probe probe = g_probe.load();
  return probe ? probe(path, info, why) : NotInstalled(why);
}

bool DecodeOtherFormat(const std::filesystem::path& path, size_t maxValues, FfmpegAudioInfo& info,
                       std::vector<float>& interleaved, std::string* why) {
  const Decode decode = g_decode.load();
  return decode ? decode(path, maxValues, info, interleaved, why) : NotInstalled(why);
}

}  // namespace engine
