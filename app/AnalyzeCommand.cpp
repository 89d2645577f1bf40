/*
 * Runs one analysis from the command line to the exit status. Options are parsed first, then the
 * output paths are checked before the slow decoding starts, so a bad path fails early. The song is
 * analysed with stderr silenced, the analysis file is written from the samples, and the peak count
 * is turned into a rate and a track speed. The picture, if asked for, comes after that file, and
 * the report is printed last. Refused input and failed steps leave through Fail with status 2, a
 * caught exception with status 1.
 */
#include "AnalyzeCommand.h"

#include "AnalyzePlot.h"
#include "Options.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/BeatRate.h"
#include "analysis/SongDataManager.h"
#include "analysis/SongFileAnalysis.h"
#include "engine/core/Log.h"
#include "engine/files/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

// Whether a file can be created at `path`: its folder exists, is a folder
// and may be written, and `path` itself is not a folder.
bool CheckOutputPath(const fs::path& path, const char* what, std::string& error) {
  // A bare name such as "song.json" has an empty parent path, which would fail the folder test, so
  // the current folder stands in for it.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    error = fmt::format("cannot write the {} {}: the folder {} does not exist", what, path.string(), folder.string());
    return false;
  }
  // Creating a file needs write permission on the folder and also search permission to reach
  // entries inside it, hence both bits.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    error = fmt::format("cannot write the {} {}: the folder {} is not writable", what, path.string(), folder.string());
    return false;
  }
  if (fs::is_directory(path, ec)) {
    error = fmt::format("cannot write the {} {}: it is a folder", what, path.string());
    return false;
  }
  return true;
}

// The MP3 decoder under libsndfile prints its own notes on stderr ("Illegal
// Audio-MPEG-Header", "Trying to resync") and has no switch to stop it. While
// the file is decoded the process's stderr goes to /dev/null; our own log
// lines are collected meanwhile and shown afterwards.
class QuietStderr {
public:
  // Flushes first so that text already buffered still reaches the real stderr, then keeps a
  // duplicate of the descriptor for Restore.
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    // After dup2 descriptor 2 holds its own reference to /dev/null, so the extra one can be
    // closed.
    if (null >= 0) ::close(null);
    engine::Log::SetStderrEnabled(false);
  }
  ~QuietStderr() { Restore(); }
  void Restore() {
    if (saved_ < 0) return;
    // Flushed while descriptor 2 still points at /dev/null, so leftover decoder text is dropped
    // instead of appearing after the switch back.
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    // Marks the work as done: a later call, such as the destructor's after an explicit Restore,
    // returns at once and prints no entry twice.
    saved_ = -1;
    engine::Log::SetStderrEnabled(true);
    for (const engine::LogEntry& e : capture_.Entries())
      if (e.level != engine::LogLevel::Info) std::fprintf(stderr, "kuvo analyze: %s\n", e.text.c_str());
  }

private:
  int saved_ = -1;
  // Being a member, it exists before the constructor body runs and outlives the destructor body,
  // so Restore can still read its entries.
  engine::LogCapture capture_;
};

int Fail(const std::string& message, int status = 2) {
  std::fprintf(stderr, "kuvo analyze: %s\n", message.c_str());
  return status;
}

}  // namespace

int RunAnalyzeCommand(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  const AnalyzeOptions args = ParseAnalyzeOptions(std::vector<std::string>(argv + 1, argv + argc));
  // Tested before the parse error, so a request for help is answered even if an error was recorded
  // too.
  if (args.help) {
    std::fputs(AnalyzeUsageText().c_str(), stdout);
    return 0;
  }
  if (!args.error.empty()) return Fail(args.error + " (see kuvo analyze --help)");
  // The analyzer's progress lines belong in the game's log, not here.
  engine::Log::SetStderrLevel(engine::LogLevel::Warning);

  try {
    const fs::path audio = args.audio;
    // The default drops the audio's folder: "music/song.mp3" gives "song.json" in the current
    // folder, not beside the song.
    const fs::path output = args.output.empty() ? fs::path(audio.stem().string() + ".json") : fs::path(args.output);
    std::string error;
    if (!CheckOutputPath(output, "analysis file", error)) return Fail(error);
    if (!args.plot.empty() && !CheckOutputPath(args.plot, "picture", error)) return Fail(error);
    // Never write over the song itself, nor the picture over the analysis.
    std::error_code ec;
    // Compares the files themselves, so a link or another spelling of the same path is caught. An
    // output that does not exist yet yields false through `ec` instead of throwing.
    if (fs::equivalent(output, audio, ec)) {
      return Fail(fmt::format("cannot write the analysis file {}: it is the audio file", output.string()));
    }
    // The analysis file may not exist yet, so it is compared with the picture by path, not by file
    // identity.
    if (!args.plot.empty() && (fs::equivalent(args.plot, audio, ec) || fs::path(args.plot) == output)) {
      return Fail(fmt::format("cannot write the picture {}: it is the audio or the analysis file", args.plot));
    }

    SongFileAnalysisOptions options;
    options.threads = args.threads;
    // The waveform panel is what uses the levels, so they are requested only together with a
    // picture.
    options.levels = !args.plot.empty();
    SongFileAnalysis result;
    bool analysed = false;
    {
      // The scope ends before the result is tested, so stderr is restored by the time Fail prints.
      QuietStderr quiet;
      analysed = AnalyzeSongFile(audio, options, result, &error);
    }
    if (!analysed) return Fail(fmt::format("cannot analyse {}: {}", audio.string(), error));
    if (result.frames == 0) return Fail(fmt::format("cannot analyse {}: it holds no audio frames", audio.string()));

    // Written before the picture: if drawing fails later, the command reports failure but this
    // file stays.
    if (!SongDataManager::WriteSongDateFile(result.samples, output.string(), &error)) {
      return Fail(fmt::format("cannot write the analysis file {}: {}", output.string(), error));
    }
    const int32_t peaks = BeatRate::CountPeaks(result.samples);
    const int32_t measured = BeatRate::MeasuredBpm(peaks, result.length);
    // The clamped rate sets the speed; the measured value is kept just for the report.
    const BeatRate rate = BeatRate::Clamp(measured);
    const float speed = BeatRate::TrackSpeed(rate.bpm);
    if (!args.plot.empty() && !DrawAnalysisPlot(audio.filename().string(), result, rate, args.plot, error)) {
      return Fail(fmt::format("cannot write the picture {}: {}", args.plot, error));
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (args.json) {
      // The ordered variant prints the keys in the order they are added here.
      nlohmann::ordered_json j;
      j["audio"] = audio.string();
      j["format"] = result.info.format;
      j["channels"] = result.info.channels;
      j["sampleRate"] = result.info.sampleRate;
      j["frames"] = result.frames;
      j["length"] = result.length;
      j["windows"] = result.samples.size();
      j["peaks"] = peaks;
      j["measuredBpm"] = measured;
      j["bpm"] = rate.bpm;
      j["runWeight"] = rate.runWeight;
      j["trackSpeed"] = speed;
      j["output"] = output.string();
      if (!args.plot.empty()) j["plot"] = args.plot;
      j["seconds"] = elapsed;
      std::printf("%s\n", j.dump(2).c_str());
    } else {
      std::printf("audio        %s (%s, %d channel%s, %d Hz, %.2f s)\n", audio.string().c_str(),
                  result.info.format.c_str(), result.info.channels, result.info.channels == 1 ? "" : "s",
                  result.info.sampleRate, static_cast<double>(result.length));
      std::printf("windows      %zu\n", result.samples.size());
      std::printf("peaks        %d\n", peaks);
      std::printf("peak rate    %d peaks per minute (measured %d; sets the track speed)\n", rate.bpm, measured);
      std::printf("track speed  %.2f units/s\n", static_cast<double>(speed));
      std::printf("wrote        %s\n", output.string().c_str());
      if (!args.plot.empty()) std::printf("picture      %s\n", args.plot.c_str());
      std::printf("time         %.3f s\n", elapsed);
    }
    return 0;
  } catch (const std::exception& e) {
    return Fail(e.what(), 1);
  }
}
