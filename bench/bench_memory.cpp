// bench_memory: peak resident memory of the game itself on a long song.
//
//   PeakMemory/game/wav25min   a whole headless game (decode, the game's own
//                              analysis of a song played for the first time,
//                              play) of a 25-minute 44.1 kHz stereo imported
//                              song, against the clip's float PCM; the goal is
//                              about 1.2 at most
//
// The song (clicks over silence, written in a second or two) and a data
// folder are kept in $KUVO_BENCH_AUDIO_DIR (default /tmp/kuvo-bench-audio).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;

fs::path AudioDir() {
  const char* chosen = std::getenv("KUVO_BENCH_AUDIO_DIR");
  return chosen && *chosen ? fs::path(chosen) : fs::path("/tmp/kuvo-bench-audio");
}

// bench binaries live in <build>/bench, the game in <build>.
fs::path GameBinary() { return fs::canonical("/proc/self/exe").parent_path().parent_path() / "kuvo-game"; }

struct Child {
  int status = -1;
  long maxRssKiB = 0;
};

// Runs argv with its output thrown away; its exit status and peak memory.
Child Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  Child child;
  if (pid < 0) return child;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) child.status = WEXITSTATUS(status);
  child.maxRssKiB = usage.ru_maxrss;
  return child;
}

// A click every half second over silence, stereo 16-bit.
bool WriteClickTrack(const fs::path& path, int seconds) {
  SF_INFO info{};
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  info.channels = 2;
  info.samplerate = kRate;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  std::vector<short> second(static_cast<size_t>(kRate) * 2, 0);
  for (int i = 0; i < 400; ++i) {
    const auto v = static_cast<short>(20000.0 * std::sin(i * 0.9) * (1.0 - i / 400.0));
    for (int half : {0, kRate / 2}) {
      second[static_cast<size_t>(half + i) * 2] = v;
      second[static_cast<size_t>(half + i) * 2 + 1] = v;
    }
  }
  bool ok = true;
  for (int s = 0; s < seconds && ok; ++s) ok = sf_writef_short(file, second.data(), kRate) == kRate;
  sf_close(file);
  return ok;
}

void InGameMemory(benchmark::State& state) {
  constexpr int kSeconds = 25 * 60;
  constexpr int kSongId = 41;
  fs::create_directories(AudioDir());
  const fs::path song = AudioDir() / "clicks25min.wav";
  if (!fs::exists(song) && !WriteClickTrack(song, kSeconds)) {
    state.SkipWithError("cannot write the 25-minute song");
    return;
  }
  const std::string game = GameBinary().string();
  const fs::path data = AudioDir() / "game-data";
  fs::remove_all(data);
  if (Run({game, "--headless", "--frames", "2", "--data-dir", data.string()}).status != 0) {
    state.SkipWithError("the game did not start");
    return;
  }
  {
    SQLite::Database user((data / "User").string(), SQLite::OPEN_READWRITE);
    SQLite::Statement add(user, "INSERT INTO MySong (id, songName, songLoadPath, processFilePath) VALUES (?,?,?,?)");
    add.bind(1, kSongId);
    add.bind(2, "Clicks");
    add.bind(3, song.string());
    add.bind(4, "clicks.json");
    add.exec();
  }
  long rss = 0;
  for (auto _ : state) {
    fs::remove(data / "myprocess" / "clicks.json");  // a first play: the game analyses the song
    const Child r = Run({game, "--headless", "--mode", "my", "--song", std::to_string(kSongId), "--autoplay",
                         "--data-dir", data.string()});
    if (r.status != 0) {
      state.SkipWithError("the game of the long song did not finish");
      return;
    }
    rss = r.maxRssKiB;
  }
  const double pcmBytes = static_cast<double>(kSeconds) * kRate * 2 * sizeof(float);
  state.counters["peak_MiB"] = rss / 1024.0;
  state.counters["pcm_MiB"] = pcmBytes / (1024.0 * 1024.0);
  state.counters["peak_per_pcm"] = rss * 1024.0 / pcmBytes;
}

}  // namespace

BENCHMARK(InGameMemory)->Name("PeakMemory/game/wav25min")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
