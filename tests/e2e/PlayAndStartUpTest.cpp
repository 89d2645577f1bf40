#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "E2eFiles.h"
#include "RunProcess.h"

namespace fs = std::filesystem;

namespace {

class PlayAndStartUp : public ::testing::Test {
protected:
  void SetUp() override { data = MakeTempDir("kuvo-e2e-"); }
  void TearDown() override { fs::remove_all(data); }
  std::string Run(const std::string& args, ProcessResult* out = nullptr) {
    ProcessResult r = RunProcess(kKuvo + " --data-dir " + ShellQuote(data) + " " + args);
    if (out) *out = r;
    return r.out;
  }
  std::string data;
};

std::string ResultLine(const std::string& out) {
  std::smatch m;
  static const std::regex line("result: [^\n]*");
  return std::regex_search(out, m, line) ? m.str() : std::string();
}

TEST_F(PlayAndStartUp, FirstRunInstallsTheDatabasesAndPreparedFilesAndTheSecondCopiesNothing) {
  ProcessResult first, second;
  Run("--headless --frames 10", &first);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(fs::exists(fs::path(data) / "Base"));
  EXPECT_TRUE(fs::exists(fs::path(data) / "User"));
  EXPECT_TRUE(fs::exists(fs::path(data) / "process" / "NeonRunner.json"));
  EXPECT_NE(first.err.find("Database written"), std::string::npos);
  Run("--headless --frames 10", &second);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.err.find("All File is copy"), std::string::npos);
  EXPECT_EQ(second.err.find("Database written"), std::string::npos) << second.err;
  EXPECT_EQ(second.err.find(" written"), std::string::npos) << second.err;
}

TEST_F(PlayAndStartUp, TheBotReachesSAndARecordedGameReplaysToTheSameResult) {
  const std::string rec = data + "/touches.json";
  ProcessResult bot;
  Run("--headless --song 3 --autoplay --record " + ShellQuote(rec), &bot);
  ASSERT_EQ(bot.status, 0) << bot.err;
  const std::string line = ResultLine(bot.out);
  EXPECT_NE(line.find("song=3 grade=S lives=7"), std::string::npos) << bot.out;
  ASSERT_TRUE(fs::exists(rec));
  ProcessResult replay;
  Run("--headless --song 3 --input " + ShellQuote(rec), &replay);
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(ResultLine(replay.out), line);
}

TEST_F(PlayAndStartUp, AnIdleGameIsLostAndAnUnknownSongDoesNotStart) {
  ProcessResult idle;
  Run("--headless --song 2", &idle);
  ASSERT_EQ(idle.status, 0) << idle.err;
  EXPECT_NE(ResultLine(idle.out).find("grade=E lives=0 hits=0/"), std::string::npos) << idle.out;
  ProcessResult unknown;
  Run("--headless --song 999", &unknown);
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(ResultLine(unknown.out), "");
}

TEST_F(PlayAndStartUp, TheTutorialEndsAndIsRemembered) {
  ProcessResult r;
  Run("--headless --tutorial", &r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("tutorial: finished GuidePlay=1"), std::string::npos) << r.out;
  // The tutorial is framed like any game, and says how.
  static const std::regex framing(
      R"(framing: dancer [\d.]+ %, next figure [\d.]+ %, both [\d.]+ % of \d+ frames of play, dancer size median [\d.]+ %, under 10 %: [\d.]+ % of frames, covered: [\d.]+ %)");
  EXPECT_TRUE(std::regex_search(r.out, framing)) << r.out;
}

// The camera shows the way: over whole bot games, the dancer and the next
// figure are on the screen nearly all the time, at the slowest built-in
// speed as at the fastest (song 8 runs at 12 units a second), and under
// every camera routine of the schedule, not only on average. Song 8's
// default schedule and the one drawn from seed 3 between them run every
// preset. "Opening" is the close-up before the first turn-around, not a
// routine: at the fastest speed the first figure lies beyond it.
TEST_F(PlayAndStartUp, TheCameraKeepsTheDancerAndTheNextFigureInFrameOverWholeGames) {
  struct Game {
    int song;
    const char* seed;
  };
  std::set<std::string> routinesSeen;
  for (const Game g : {Game{1, ""}, Game{6, ""}, Game{8, ""}, Game{8, " --seed 3"}}) {
    SCOPED_TRACE("song " + std::to_string(g.song) + g.seed);
    ProcessResult r;
    Run("--headless --song " + std::to_string(g.song) + " --autoplay" + g.seed, &r);
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    static const std::regex framing(R"(framing: dancer ([\d.]+) %, next figure ([\d.]+) %, both ([\d.]+) %)");
    ASSERT_TRUE(std::regex_search(r.out, m, framing)) << r.out;
    EXPECT_GE(std::stod(m[1]), 90.0) << r.out;
    EXPECT_GE(std::stod(m[3]), 90.0) << r.out;

    const size_t at = r.out.find("framing by camera routine:");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    static const std::regex routine(R"(([A-Za-z]+(?: -?\d+)?) ([\d.]+) % of (\d+))");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), routine); it != std::sregex_iterator(); ++it) {
      const std::string name = (*it)[1];
      routinesSeen.insert(name);
      // A routine cut short by the song's end is too brief to judge.
      if (name == "Opening" || std::stoi((*it)[3]) < 300) continue;
      EXPECT_GE(std::stod((*it)[2]), 90.0) << name << " in " << line;
    }
  }
  for (const char* name : {"Reset", "Round", "Zoom", "Angle 50", "Angle -34", "Angle -142", "Angle -208"})
    EXPECT_TRUE(routinesSeen.count(name)) << "no game ran the " << name << " routine";
}

// A song's difficulty mark tells how dense its figures are: the figures a
// whole bot game lays out per minute of song fall in the band of the mark
// the catalogue gives (the bands are written in the catalogue's comment).
TEST_F(PlayAndStartUp, EveryBuiltInSongsDifficultyMarkFollowsHowDenseItsFiguresAre) {
  std::ifstream file(std::string(KUVO_CONTENT_DIR) + "/songs.json");
  ASSERT_TRUE(file) << "no songs.json in " << KUVO_CONTENT_DIR;
  const nlohmann::json catalogue = nlohmann::json::parse(file);
  auto band = [](double perMinute) {
    return perMinute < 45 ? 1 : perMinute < 53 ? 2 : perMinute < 58 ? 3 : perMinute < 66 ? 4 : 5;
  };
  ASSERT_FALSE(catalogue.at("songs").empty());
  for (const auto& song : catalogue.at("songs")) {
    const int id = song.at("id");
    SCOPED_TRACE("song " + std::to_string(id));
    ProcessResult r;
    Run("--headless --song " + std::to_string(id) + " --autoplay", &r);
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch figures, length;
    static const std::regex hits(R"(hits=\d+/(\d+))"), lenght(R"(audioSource lenght :([\d.]+))");
    ASSERT_TRUE(std::regex_search(r.out, figures, hits)) << r.out;
    ASSERT_TRUE(std::regex_search(r.err, length, lenght)) << r.err;
    const double perMinute = std::stod(figures[1]) / (std::stod(length[1]) / 60.0);
    EXPECT_EQ(band(perMinute), song.at("difficulty").get<int>()) << perMinute << " figures a minute";
  }
}

}  // namespace
