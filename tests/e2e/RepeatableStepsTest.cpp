// Scripted runs repeat: the same step file on the same folders plays the same
// way every time, however long the machine takes for the folder scan and
// the song analysis that the steps wait for in game time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "E2eFiles.h"
#include "RunProcess.h"

namespace fs = std::filesystem;

namespace {

// The log without what depends on the wall clock (the device's boot clock,
// loader stopwatches, load timings) and without the run's own folder.
std::string Repeatable(const std::string& log, const std::string& data) {
  static const std::regex wallClock(R"(ElapsedTime|nowTime|耗时|time:|\d+(\.\d+)? ?ms\b)");
  std::istringstream lines(log);
  std::string out;
  for (std::string l; std::getline(lines, l);) {
    if (std::regex_search(l, wallClock)) continue;
    for (size_t at; (at = l.find(data)) != std::string::npos;) l.replace(at, data.size(), "DATA");
    out += l + "\n";
  }
  return out;
}

TEST(RepeatableSteps, AnImportAndPlayStepFileRunTwentyTimesPassesEveryTimeAndPlaysTheSame) {
  const fs::path root = MakeTempDir("kuvo-e2e-repeat-");
  const fs::path music = root / "Music";
  fs::create_directories(music);
  for (const char* song : {"FirstSteps.ogg", "CityLights.ogg"}) fs::copy_file(kSongs / song, music / song);
  const fs::path steps = root / "import-and-play.steps";
  std::ofstream(steps) << R"(wait-for-scene MainScene 20
wait 1
key RightArrow
key Return
wait 0.5
click Canvas/PanelMyMusic/ButtonUpMusic
wait-for ButtonFinish 20
expect-text 2 songs found
click ButtonFinish
wait 1
key Return
wait-for-scene GameScene 30
wait 20
expect-scene GameScene
quit
)";
  std::string first;
  for (int run = 1; run <= 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const fs::path data = root / ("data" + std::to_string(run));
    const ProcessResult r = RunProcess(kKuvo + " --headless --grant-music --autoplay --data-dir " +
                                       ShellQuote(data.string()) + " --music-dir " + ShellQuote(music.string()) +
                                       " --scene MainScene --steps " + ShellQuote(steps.string()));
    ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
    const std::string log = Repeatable(r.err, data.string());
    if (run == 1) {
      first = log;
      EXPECT_NE(first.find("steps: line 15: quit"), std::string::npos) << first;
    } else if (log != first) {
      std::istringstream a(first), b(log);
      std::string la, lb;
      int line = 0;
      while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++line;
      ADD_FAILURE() << "the run went otherwise than the first from log line " << line + 1 << ":\n  first: " << la
                    << "\n  this:  " << lb;
    }
  }
  fs::remove_all(root);
}

}  // namespace
