// bench_song_start: from pressing Start on the my-music page to the game, in
// the window, for a 10-minute MP3 whose analysis is saved (so nothing needs
// the whole song before the game shows).
//
// The song is imported into a fresh data folder (`kuvo --headless
// --grant-music --import`) and analysed (`kuvo analyze` into myprocess/);
// then the game runs in its window (on a private Xvfb when no display is
// set, audio to SDL's disk driver) with a steps file that opens the
// my-music page and presses Start. The times come from the game's log lines
// as they arrive: the step pressing Start, the step after
// `wait-for-scene GameScene` (logged as the game scene's first frame
// begins), the window's line saying that frame is drawn, and "start play
// music!!". Medians and spreads of --rounds=N runs (default 7).
//   $KUVO_BENCH_KUVO  another kuvo binary than <build>/kuvo
//   $KUVO_BENCH_VS    a second kuvo binary, run in turn with the first in
//                     every round (which goes first alternates); the table
//                     then has both and the median of the rounds' ratios
#include <fcntl.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "XvfbDisplay.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

fs::path Kuvo() {
  if (const char* chosen = std::getenv("KUVO_BENCH_KUVO"); chosen && *chosen) return chosen;
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "kuvo";
}

// Ten minutes of a beat (a decaying low tone every half second over a quiet
// chord), as a VBR MP3, written once.
fs::path TenMinuteSong(const fs::path& folder) {
  const fs::path path = folder / "Long Song.mp3";
  if (fs::exists(path)) return path;
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return {};
  std::vector<float> piece(static_cast<size_t>(44100) * 2);
  for (int second = 0; second < 600; ++second) {
    for (int j = 0; j < 44100; ++j) {
      const double t = second + j / 44100.0;
      const double inBeat = std::fmod(t, 0.5);
      const double v = 0.6 * std::exp(-inBeat * 14) * std::sin(2 * M_PI * 60 * inBeat) +
                       0.05 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.2 * t));
      piece[static_cast<size_t>(j) * 2] = static_cast<float>(v);
      piece[static_cast<size_t>(j) * 2 + 1] = static_cast<float>(0.9 * v);
    }
    sf_writef_float(f, piece.data(), 44100);
  }
  sf_close(f);
  return path;
}

int Run(const std::string& commandLine) { return std::system(commandLine.c_str()); }

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Times {
  std::optional<double> scene, drawn, music;  // seconds after Start
};

// One windowed game; the times of its log lines, read as they come.
Times OneRun(const fs::path& kuvoBinary, const fs::path& data, const fs::path& music, const fs::path& steps) {
  int pipeFds[2];
  Times t;
  if (pipe(pipeFds) != 0) return t;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(pipeFds[0]);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    const std::string kuvo = kuvoBinary.string();
    execl(kuvo.c_str(), kuvo.c_str(), "--data-dir", data.c_str(), "--music-dir", music.c_str(), "--windowed",
          "1280x720", "--scene", "MainScene", "--steps", steps.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  FILE* in = fdopen(pipeFds[0], "r");
  char line[4096];
  std::optional<Clock::time_point> start;
  int returns = 0;
  while (in && std::fgets(line, sizeof line, in)) {
    const auto now = Clock::now();
    const std::string text = line;
    if (text.find("steps: line") != std::string::npos && text.find("key Return") != std::string::npos && ++returns == 2)
      start = now;
    if (!start) continue;
    const double since = std::chrono::duration<double>(now - *start).count();
    if (!t.scene && text.find("steps: line") != std::string::npos && text.find("wait 0.3") != std::string::npos)
      t.scene = since;
    if (!t.drawn && text.find("the first frame of GameScene is drawn") != std::string::npos) t.drawn = since;
    if (!t.music && text.find("start play music!!") != std::string::npos) t.music = since;
  }
  if (in) fclose(in);
  int status = 0;
  waitpid(pid, &status, 0);
  return t;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void Report(const char* what, std::vector<double> v) {
  if (v.empty()) {
    std::printf("  %-36s no run got there\n", what);
    return;
  }
  const double median = Median(v);
  std::sort(v.begin(), v.end());
  std::printf("  %-36s %7.0f ms (%.0f-%.0f, %zu runs)\n", what, median * 1e3, v.front() * 1e3, v.back() * 1e3,
              v.size());
}

struct Series {
  std::vector<double> scene, drawn, playing;
};

void Add(Series& s, const Times& t) {
  if (t.scene) s.scene.push_back(*t.scene);
  if (t.drawn) s.drawn.push_back(*t.drawn);
  if (t.music) s.playing.push_back(*t.music);
}

void ReportSeries(const std::string& title, const Series& s) {
  std::printf("%s\n", title.c_str());
  Report("Start -> the game scene's first frame", s.scene);
  Report("Start -> that frame drawn", s.drawn);
  Report("Start -> the song playing", s.playing);
}

// The median of the rounds' ratios first / second, of the rounds where both got there.
void ReportRatio(const char* what, const std::vector<std::optional<double>>& first,
                 const std::vector<std::optional<double>>& second) {
  std::vector<double> ratios;
  for (size_t i = 0; i < first.size() && i < second.size(); ++i)
    if (first[i] && second[i] && *second[i] > 0) ratios.push_back(*first[i] / *second[i]);
  if (ratios.empty()) {
    std::printf("  %-36s no round where both got there\n", what);
    return;
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("  %-36s %6.2fx (%.2f-%.2f, %zu rounds)\n", what, Median(ratios), ratios.front(), ratios.back(),
              ratios.size());
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--rounds=", 0) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
  std::string why;
  if (!XvfbDisplay::Ensure(&why)) {
    std::printf("no display for the window: %s\n", why.c_str());
    return 1;
  }
  const fs::path base = fs::temp_directory_path() / ("kuvo-bench-start-" + std::to_string(getpid()));
  const fs::path music = base / "music", data = base / "data";
  fs::create_directories(music);
  fs::create_directories(data);
  std::fprintf(stderr, "writing the 10-minute song ...\n");
  const fs::path song = TenMinuteSong(music);
  const std::string kuvo = Quote(Kuvo().string());
  if (song.empty() || Run(kuvo + " --headless --grant-music --import --music-dir " + Quote(music.string()) +
                          " --data-dir " + Quote(data.string()) + " >/dev/null 2>&1") != 0) {
    std::printf("the song could not be written or imported\n");
    return 1;
  }
  // The first imported song's analysis file is named after its id.
  fs::create_directories(data / "myprocess");
  if (Run(kuvo + " analyze " + Quote(song.string()) + " -o " + Quote((data / "myprocess" / "1_p").string()) +
          " >/dev/null") != 0) {
    std::printf("the song could not be analysed\n");
    return 1;
  }
  const fs::path steps = base / "start.steps";
  std::ofstream(steps) << "wait-for-scene MainScene 20\nwait 1\nkey RightArrow\nkey Return\nwait 1.5\n"
                          "key Return\nwait-for-scene GameScene 10\nwait 0.3\nquit\n";
  const char* vsEnv = std::getenv("KUVO_BENCH_VS");
  const std::optional<fs::path> vs = vsEnv && *vsEnv ? std::optional<fs::path>(vsEnv) : std::nullopt;
  Series mine, theirs;
  std::vector<Times> mineRounds, theirRounds;
  for (int r = 0; r < rounds; ++r) {
    if (vs && r % 2 == 1) theirRounds.push_back(OneRun(*vs, data, music, steps));
    mineRounds.push_back(OneRun(Kuvo(), data, music, steps));
    if (vs && r % 2 == 0) theirRounds.push_back(OneRun(*vs, data, music, steps));
  }
  for (const Times& t : mineRounds) Add(mine, t);
  for (const Times& t : theirRounds) Add(theirs, t);
  std::printf("Start on the my-music page, 10-minute MP3 with its analysis saved, in the window:\n");
  ReportSeries(vs ? Kuvo().string() + ":" : std::string(), mine);
  if (vs) {
    ReportSeries(vs->string() + ":", theirs);
    std::printf("Ratios of the rounds' runs, %s / %s:\n", Kuvo().string().c_str(), vs->string().c_str());
    auto pick = [](const std::vector<Times>& runs, std::optional<double> Times::*field) {
      std::vector<std::optional<double>> out;
      for (const Times& t : runs) out.push_back(t.*field);
      return out;
    };
    ReportRatio("Start -> the game scene's first frame", pick(mineRounds, &Times::scene),
                pick(theirRounds, &Times::scene));
    ReportRatio("Start -> that frame drawn", pick(mineRounds, &Times::drawn), pick(theirRounds, &Times::drawn));
    ReportRatio("Start -> the song playing", pick(mineRounds, &Times::music), pick(theirRounds, &Times::music));
  }
  std::printf("  (goal: the first game frame drawn within 150 ms of Start)\n");
  fs::remove_all(base);
  return 0;
}
