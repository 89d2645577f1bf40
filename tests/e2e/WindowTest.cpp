// The game in its window, as a player gets it: the picture of a built-in
// song five seconds in, and the pause button pressed with the mouse through
// the X server. Runs on a private Xvfb when no display is set; audio goes to
// SDL's disk driver (thrown away).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "E2eFiles.h"
#include "RunProcess.h"
#include "XvfbDisplay.h"

namespace {

const std::string kAudio = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null ";

struct Rgb {
  float r, g, b;
  float Brightness() const { return (r + g + b) / 3; }
};

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  bool Load(const std::string& file) {
    int n = 0;
    // The last argument forces four channels whatever the file has, which is why the copy and At
    // can count on 4 bytes per pixel; n only receives the file's own channel count.
    stbi_uc* p = stbi_load(file.c_str(), &width, &height, &n, 4);
    if (!p) return false;
    rgba.assign(p, p + static_cast<size_t>(width) * height * 4);
    stbi_image_free(p);
    return true;
  }
  // (x, y) from the bottom-left corner, as the game's screen points are.
  Rgb At(int x, int y) const {
    // Points outside the picture read the nearest edge pixel. The picture must be loaded, as an
    // empty one has no valid range to clamp to.
    x = std::clamp(x, 0, width - 1);
    // PNG rows run from the top, so y is flipped: in a picture 720 high, y = 0 reads row 719.
    y = std::clamp(height - 1 - y, 0, height - 1);
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
  }
};

struct Probe {
  std::string what;
  int x, y;
};

// Collects the points the game logged for its screenshot, in log order. Coordinates may be
// negative, and the same name may come up many times, as "track" does.
std::vector<Probe> Probes(const std::string& log) {
  std::vector<Probe> out;
  std::regex line(R"(screenshot probe (\w+) (-?\d+) (-?\d+))");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    out.push_back({(*it)[1], std::stoi((*it)[2]), std::stoi((*it)[3])});
  return out;
}

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string why;
    // A skip here keeps the test body from running, but TearDown still runs.
    if (!XvfbDisplay::Ensure(&why)) GTEST_SKIP() << why;
    data_ = MakeTempDir("kuvo-window-");
  }
  void TearDown() override {
    std::error_code ec;
    // data_ is empty when SetUp skipped before making the directory. The error code overload keeps
    // a failed removal from throwing.
    if (!data_.empty()) std::filesystem::remove_all(data_, ec);
  }
  std::string data_;
};

// A windowed run says how fast it drew: its log's last line gives the
// number of frames and their median, 90th percentile and slowest times;
// --show-fps puts the rate in the top-left corner and --quality low is
// the level the renderer works at, in a window without multisampling.
TEST_F(WindowTest, AWindowedRunEndsItsLogWithItsFrameTimesAndShowsTheRateWhenAsked) {
  const std::string shot = data_ + "/fps.png";
  ProcessResult r = RunProcess(kAudio + kKuvo + " --data-dir " + ShellQuote(data_) +
                               " --song 1 --autoplay --windowed 1280x720 --show-fps --quality low --screenshot " +
                               ShellQuote(shot) + " --at 3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("graphics quality Low"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(", 0x multisampling"), std::string::npos) << "a Low window is not multisampled: " << r.err;
  std::string last;
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("[info]", 0) == 0) last = line;
  std::smatch m;
  static const std::regex frames(R"(frames: (\d+), median ([\d.]+) ms, p90 ([\d.]+) ms, slowest ([\d.]+) ms)");
  ASSERT_TRUE(std::regex_search(last, m, frames)) << "the last line is " << last;
  EXPECT_GT(std::stoi(m[1]), 5) << last;
  const double median = std::stod(m[2]), p90 = std::stod(m[3]), slowest = std::stod(m[4]);
  EXPECT_GT(median, 1.0) << last;
  EXPECT_LE(median, p90) << last;
  EXPECT_LE(p90, slowest) << last;

  // The counter's pale green figures in the corner, where the scene has none.
  Png png;
  ASSERT_TRUE(png.Load(shot));
  int green = 0;
  for (int y = 2; y < 40; ++y)
    for (int x = 2; x < 140; ++x) {
      const Rgb c = png.At(x, png.height - 1 - y);
      if (c.g > 0.8f && c.r > 0.5f && c.b < c.g - 0.15f) ++green;
    }
  EXPECT_GT(green, 20) << "no frame rate in the top-left corner";
}

// Auto watches the first seconds of play and takes Low exactly when they
// ran under 50 frames a second (which side a machine falls on is its own).
TEST_F(WindowTest, AutoQualityDecidesFromTheFirstSecondsOfPlay) {
  ProcessResult r = RunProcess(kAudio + kKuvo + " --data-dir " + ShellQuote(data_) +
                               " --song 1 --autoplay --windowed 1280x720 --quality auto --screenshot " +
                               ShellQuote(data_ + "/auto.png") + " --at 5");
  ASSERT_EQ(r.status, 0) << r.err;
  std::smatch m;
  static const std::regex decided(R"(graphics quality Auto (chose Low|kept High): ([\d.]+) fps over the first)");
  ASSERT_TRUE(std::regex_search(r.err, m, decided)) << r.err;
  const double fps = std::stod(m[2]);
  if (m[1] == "chose Low") {
    EXPECT_LE(fps, 50.0) << m.str();
    EXPECT_NE(r.err.find("graphics quality Low"), std::string::npos) << r.err;
  } else {
    EXPECT_GE(fps, 50.0) << m.str();
  }
}

TEST_F(WindowTest, FiveSecondsIntoASongTheTrackAndTheDancerAreWhereTheCameraShowsThem) {
  const std::string shot = data_ + "/five.png";
  ProcessResult r = RunProcess(kAudio + kKuvo + " --data-dir " + ShellQuote(data_) +
                               " --song 1 --autoplay --windowed 1280x720 --screenshot " + ShellQuote(shot) + " --at 5");
  ASSERT_EQ(r.status, 0) << r.err;
  Png png;
  ASSERT_TRUE(png.Load(shot)) << "no picture at " << shot;
  ASSERT_EQ(png.width, 1280);
  ASSERT_EQ(png.height, 720);

  // Not blank: many colours, and some of the picture is not the colour
  // found most often (the sky).
  std::map<int, int> colours;
  for (size_t i = 0; i < png.rgba.size(); i += 4 * 7)
    ++colours[(png.rgba[i] >> 3) << 10 | (png.rgba[i + 1] >> 3) << 5 | (png.rgba[i + 2] >> 3)];
  int common = 0;
  for (auto& [c, n] : colours) common = std::max(common, n);
  const int samples = static_cast<int>(png.rgba.size() / (4 * 7));
  EXPECT_GT(colours.size(), 40u) << "the picture has almost no colours";
  EXPECT_LT(common, samples * 0.98) << "the picture is nearly one colour";

  std::vector<Probe> probes = Probes(r.err);
  int dancers = 0, tracks = 0, trackHits = 0;
  const Rgb sky = png.At(5, png.height / 2);
  for (const Probe& p : probes) {
    const Rgb c = png.At(p.x, p.y);
    if (p.what == "dancer") {
      ++dancers;
      // The probe is one point of a moving body: a few pixels round it, so a
      // pose caught mid-move by a slow frame still shows the dancer there.
      float d = 0.0f;
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
          const int x = std::clamp(p.x + dx, 0, png.width - 1), y = std::clamp(p.y + dy, 0, png.height - 1);
          const Rgb n = png.At(x, y);
          d = std::max(d, std::fabs(n.r - sky.r) + std::fabs(n.g - sky.g) + std::fabs(n.b - sky.b));
        }
      EXPECT_GT(d, 0.25f) << "nothing of the dancer at " << p.x << "," << p.y;
    } else if (p.what == "track") {
      ++tracks;
      // The line glows cyan: bright, with blue and green above red.
      if (c.Brightness() > 0.5f && c.b > c.r + 0.1f && c.g > c.r) ++trackHits;
    }
  }
  EXPECT_EQ(dancers, 1) << "the dancer is off the screen\n" << r.err;
  ASSERT_GE(tracks, 4) << "the track is off the screen\n" << r.err;
  // Figures and the dancer may stand on a few of the points.
  EXPECT_GE(trackHits, tracks * 2 / 3) << trackHits << " of " << tracks << " track points show the line";
}

// ---- the pause button, pressed with the X server's pointer ----

// The X test extension, loaded at run time so the test builds without its headers.
struct XPointer {
  using OpenFn = void* (*)(const char*);
  using CloseFn = int (*)(void*);
  using FlushFn = int (*)(void*);
  using MotionFn = int (*)(void*, int, int, int, unsigned long);
  using ButtonFn = int (*)(void*, unsigned, int, unsigned long);
  void* x11 = nullptr;
  void* xtst = nullptr;
  void* display = nullptr;
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  FlushFn flush = nullptr;
  MotionFn motion = nullptr;
  ButtonFn button = nullptr;

  bool Load() {
    // RTLD_GLOBAL makes the X11 symbols visible to libraries loaded after it, so it is opened
    // before libXtst.
    x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!x11 || !xtst) return false;
    open = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
    close = reinterpret_cast<CloseFn>(dlsym(x11, "XCloseDisplay"));
    flush = reinterpret_cast<FlushFn>(dlsym(x11, "XFlush"));
    motion = reinterpret_cast<MotionFn>(dlsym(xtst, "XTestFakeMotionEvent"));
    button = reinterpret_cast<ButtonFn>(dlsym(xtst, "XTestFakeButtonEvent"));
    if (!open || !close || !flush || !motion || !button) return false;
    // A null name means the display in the DISPLAY variable, so the fixture must have ensured one
    // before.
    display = open(nullptr);
    return display != nullptr;
  }
  // Takes root window coordinates, not window ones, and needs a successful Load. Xlib buffers
  // requests, so each event is flushed before the pause that follows; otherwise move, press and
  // release could arrive together.
  void Click(int x, int y) {
    // Screen -1 means the screen the pointer is on; the last argument is a delay of 0.
    motion(display, -1, x, y, 0);
    flush(display);
    // Gives the game time to notice the pointer over the button before the press arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    button(display, 1, 1, 0);
    flush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    button(display, 1, 0, 0);
    flush(display);
  }
  ~XPointer() {
    if (display) close(display);
  }
};

// A running kuvo whose log is collected as it comes.
class RunningGame {
public:
  // Forks, points the child's standard error at a pipe and replaces the child with the program in
  // args[0], which must be a path because execv does not search PATH. The parent keeps the read
  // end and fills log_ from a thread.
  explicit RunningGame(const std::vector<std::string>& args) {
    int fds[2];
    // Without a pipe nothing is started: pid_ stays -1 and Stop returns -1 at once.
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 2);
      // Descriptor 2 now holds the write end, so both original descriptors can go.
      close(fds[0]);
      close(fds[1]);
      setenv("SDL_AUDIODRIVER", "disk", 1);
      setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv failed. _exit leaves without running the exit handlers or flushing
      // the buffers copied from the test process.
      _exit(127);
    }
    // The parent must give up its write end, or read would never report the end of the pipe and
    // joining the thread in Stop would hang.
    close(fds[1]);
    // The descriptor is captured by value because fds is gone once the constructor returns.
    reader_ = std::thread([this, fd = fds[0]] {
      char buf[4096];
      ssize_t n;
      // Ends when the last write end is closed, normally as the game exits.
      while ((n = read(fd, buf, sizeof buf)) > 0) {
        std::lock_guard lock(mutex_);
        log_.append(buf, static_cast<size_t>(n));
      }
      close(fd);
    });
  }
  ~RunningGame() { Stop(); }

  // Waits (polling, with a limit) until the log holds `text`.
  bool WaitFor(const std::string& text, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look catches text that arrived during the final sleep.
    return log().find(text) != std::string::npos;
  }
  // Returns a copy made under the lock, since the reader thread may be appending at the same
  // moment.
  std::string log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // Asks the game to close its window (SDL turns the signal into a quit)
  // and returns its exit status.
  int Stop() {
    // A repeated call, such as the destructor's after an explicit Stop, returns the stored status
    // and sends no second signal.
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    int raw = 0;
    waitpid(pid_, &raw, 0);
    // A game ended by a signal instead of a normal exit gives -1, so a crash cannot pass for
    // status 0.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    pid_ = -1;
    // Joined after the process is gone, so the thread has read the rest of the pipe and log() is
    // complete from here on.
    if (reader_.joinable()) reader_.join();
    return status_;
  }

private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string log_;
};

// Centre of the game scene's pause button, in window pixels from the top
// left, read from the scene document (a 1280x720 window shows the canvas 1:1).
bool PauseButtonCentre(int& x, int& y) {
  std::ifstream in(std::string(KUVO_CONTENT_DIR) + "/Scenes/GameScene.scene.json");
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded()) return false;
  // Searches depth first and returns the first match. It is a std::function so that it can call
  // itself, and the pointers it returns point into doc.
  std::function<const nlohmann::json*(const nlohmann::json&)> find =
      [&](const nlohmann::json& o) -> const nlohmann::json* {
    if (o.value("name", "") == "ButtonPause") return &o;
    if (o.contains("children"))
      for (const auto& c : o.at("children"))
        if (auto* f = find(c)) return f;
    return nullptr;
  };
  for (const auto& root : doc["objects"]) {
    const nlohmann::json* button = find(root);
    if (!button) continue;
    for (const auto& c : button->at("components")) {
      if (c.value("type", "") != "RectTransform") continue;
      // Fields the document leaves out get the defaults given here: anchors and pivot in the
      // middle, 100x100, no offset.
      auto v2 = [&](const char* key, float dx, float dy) {
        auto a = c.value(key, nlohmann::json::array({dx, dy}));
        return std::pair<float, float>{a[0].get<float>(), a[1].get<float>()};
      };
      auto anchorMin = v2("anchorMin", 0.5f, 0.5f), anchorMax = v2("anchorMax", 0.5f, 0.5f);
      auto pivot = v2("pivot", 0.5f, 0.5f), size = v2("sizeDelta", 100, 100), pos = v2("anchoredPosition", 0, 0);
      // Point anchors: the pivot sits at the anchor plus the anchored position.
      const float ax = 1280 * anchorMin.first, ay = 720 * anchorMin.second;
      (void)anchorMax;
      // Moves from the pivot to the centre. With anchor 1, position -20, pivot 1 and width 100, x
      // is 1280 - 20 - 50 = 1210. The anchors are applied to the whole canvas, so the result holds
      // only while the button's parents fill it.
      const float cx = ax + pos.first + (0.5f - pivot.first) * size.first;
      const float cy = ay + pos.second + (0.5f - pivot.second) * size.second;
      x = static_cast<int>(std::lround(cx));
      // The canvas counts y upwards, the window downwards.
      y = static_cast<int>(std::lround(720 - cy));
      return true;
    }
  }
  return false;
}

TEST_F(WindowTest, ClickingThePauseButtonWithTheMousePausesTheGame) {
  XPointer pointer;
  if (!pointer.Load()) GTEST_SKIP() << "the X test extension (libXtst) is not available";
  int bx = 0, by = 0;
  ASSERT_TRUE(PauseButtonCentre(bx, by)) << "the game scene has no pause button";

  RunningGame game({kKuvo, "--data-dir", data_, "--song", "1", "--windowed", "1280x720"});
  ASSERT_TRUE(game.WaitFor("start play music!!", 60)) << "the song never started\n" << game.log();
  std::smatch m;
  // Kept in a variable because the match results point into this string.
  std::string log = game.log();
  ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(window placed at (-?\d+) (-?\d+))"))) << log;
  const int wx = std::stoi(m[1]), wy = std::stoi(m[2]);
  // Makes sure that the line waited for below can only come from the click.
  EXPECT_EQ(log.find(" --- PausePlay ---"), std::string::npos) << "paused before the click";

  // The button's place is relative to the window, so the window's logged position is added to get
  // screen coordinates.
  pointer.Click(wx + bx, wy + by);
  EXPECT_TRUE(game.WaitFor(" --- PausePlay ---", 10)) << "the click did not pause the game\n" << game.log();
  EXPECT_EQ(game.Stop(), 0) << game.log();
}

TEST_F(WindowTest, AWindowAskedLargerThanTheScreenOpensFittedOnIt) {
  const std::string shot = data_ + "/fitted.png";
  ProcessResult r = RunProcess(kAudio + kKuvo + " --data-dir " + ShellQuote(data_) +
                               " --windowed 16000x9000 --screenshot " + ShellQuote(shot) + " --at 0.3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("does not fit the screen"), std::string::npos) << r.err;
  Png png;
  ASSERT_TRUE(png.Load(shot)) << "no picture at " << shot;
  EXPECT_LT(png.width, 16000);
  EXPECT_LT(png.height, 9000);
  // The requested 16000x9000 is 16:9, so fitting has to shrink both sides by the same factor.
  EXPECT_NEAR(static_cast<double>(png.width) / png.height, 16.0 / 9.0, 0.02) << "the window kept its shape";
}

}  // namespace

namespace {

// The settings' full-screen switch changes the real window, and switching it
// off gives the window its own size back.
TEST_F(WindowTest, TheSettingsFullScreenSwitchChangesTheWindowAndBack) {
  const std::string steps = data_ + "/fullscreen.steps";
  std::ofstream(steps) << "wait-for Canvas/LogoButtons/ButtonSettings 30\n"
                          "click ButtonSettings\n"
                          "wait 0.3\n"
                          "screenshot "
                       << data_
                       << "/a.png\n"
                          "click Canvas/PanelSettings/RowFullscreen/Toggle\n"
                          "wait 1\n"
                          "screenshot "
                       << data_
                       << "/b.png\n"
                          "click Canvas/PanelSettings/RowFullscreen/Toggle\n"
                          "wait 1\n"
                          "screenshot "
                       << data_ << "/c.png\n";
  ProcessResult r = RunProcess(kAudio + kKuvo + " --data-dir " + ShellQuote(data_ + "/d") +
                               " --windowed 640x360 --steps " + ShellQuote(steps));
  ASSERT_EQ(r.status, 0) << r.err;
  Png a, b, c;
  ASSERT_TRUE(a.Load(data_ + "/a.png") && b.Load(data_ + "/b.png") && c.Load(data_ + "/c.png")) << r.err;
  EXPECT_EQ(a.width, 640);
  EXPECT_GT(b.width, a.width) << "full screen covers the screen";
  EXPECT_GT(b.height, a.height);
  EXPECT_EQ(c.width, 640) << "and the window is as it was after";
  EXPECT_EQ(c.height, 360);
}

}  // namespace
