// FfmpegAudio: sound files libsndfile does not read (AAC and ALAC in MP4 /
// M4A, WMA, Matroska and WebM audio, AC-3, APE, WavPack, ...) decoded
// through the system's FFmpeg libraries.
//
// The first audio stream of the file is decoded whole to interleaved 32-bit
// float at its own rate and channel layout (no resampling, no remix), on one
// thread of the decoder, so the same file gives the same samples on every run
// and machine. Only the local file is opened: the path never reaches
// FFmpeg's protocol handling. FFmpeg's own log stays silent; failures come
// back as a reason for the player.
//
// Pure file work: safe on any thread, touches no engine state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {

struct FfmpegAudioInfo {
  int channels = 0;
  int sampleRate = 0;
  int64_t frames = -1;  // as the container estimates it; -1 when unknown
  std::string codec;    // the decoder's short name, e.g. "aac", "alac"
};

// The decoder is reached through a hook that InstallFfmpegAudio sets
// (InstallEngineModules does): a program that never installs it, such as
// the analysis command, does not load the FFmpeg libraries at all. Without
// it, ProbeOtherFormat and DecodeOtherFormat refuse every file.
void InstallFfmpegAudio();
bool OtherFormatsInstalled();
bool ProbeOtherFormat(const std::filesystem::path& path, FfmpegAudioInfo* info = nullptr, std::string* why = nullptr);
bool DecodeOtherFormat(const std::filesystem::path& path, size_t maxValues, FfmpegAudioInfo& info,
                       std::vector<float>& interleaved, std::string* why = nullptr);

// Whether the file holds an audio stream whose first frames decode.
bool FfmpegProbeAudio(const std::filesystem::path& path, FfmpegAudioInfo* info = nullptr, std::string* why = nullptr);

// Decodes the whole first audio stream. Refuses (false, with `why`) a file
// without audio, an unusable layout, damage the decoder cannot step over,
// and a stream that would decode to more than `maxValues` values.
bool FfmpegDecodeAudio(const std::filesystem::path& path, size_t maxValues, FfmpegAudioInfo& info,
                       std::vector<float>& interleaved, std::string* why = nullptr);

}  // namespace engine
