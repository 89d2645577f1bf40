// bench_grades: what the rule sets and the charts make of the built-in songs.
//
//   1. Grades: every built-in song played headless by the three bots under
//      both rule sets (`kuvo --headless --autoplay --bot B --rules R`):
//      exact (lands on every beat), jittered (normal error, sd 40 ms) and
//      spam (tap, up, right every 0.15 s, eyes closed). Printed as one
//      grade per bot with the accuracy.
//   2. Charts: figures per minute of each difficulty in the quietest and
//      the loudest minute of the three songs the game analyses itself (the
//      other built-in songs ship authored beat lists without a flux curve),
//      the minute whose mean intensity is lowest / highest, sliding by a second.
//
// Runs the games as child processes, several at once. Not a timing
// benchmark: it prints a table and fails (status 1) when a grade misses
// its goal (spam no better than D under Precise; exact S; jittered A or
// better).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "RunProcess.h"
#include "analysis/SongDataManager.h"
#include "gameplay/DifficultyChart.h"

namespace fs = std::filesystem;

namespace {

struct Game {
  int song = 0;
  std::string rules, bot, difficulty = "normal";
  std::string grade = "?";
  std::string accuracy = "?";
};

Game Play(Game g, const std::string& dataDir) {
  const std::string cmd = ShellQuote(std::string(KUVO_BINARY_DIR) + "/kuvo") + " --headless --data-dir " +
                          ShellQuote(dataDir) + " --song " + std::to_string(g.song) + " --autoplay --bot " + g.bot +
                          " --rules " + g.rules + " --difficulty " + g.difficulty;
  const ProcessResult r = RunProcess(cmd);
  std::smatch m;
  static const std::regex line(R"(result: song=\d+ grade=(\w+) .* accuracy=([0-9.]+%))");
  if (std::regex_search(r.out, m, line)) {
    g.grade = m[1];
    g.accuracy = m[2];
  }
  return g;
}

int Rank(const std::string& grade) {
  static const std::string order = "SABCDE";
  const auto p = grade.size() == 1 ? order.find(grade[0]) : std::string::npos;
  return p == std::string::npos ? 99 : static_cast<int>(p);
}

}  // namespace

int main() {
  const std::string root = MakeTempDir("kuvo-bench-grades");
  const std::vector<std::string> bots = {"exact", "jittered", "spam"};
  std::vector<Game> games;
  for (int song = 1; song <= 10; ++song)
    for (const char* rules : {"classic", "precise"})
      for (const std::string& bot : bots) games.push_back({song, rules, bot});

  const unsigned workers = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
  std::vector<Game> done(games.size());
  for (size_t start = 0; start < games.size(); start += workers) {
    std::vector<std::future<Game>> batch;
    for (size_t i = start; i < std::min(games.size(), start + workers); ++i) {
      const std::string dir = root + "/g" + std::to_string(i);
      batch.push_back(std::async(std::launch::async, Play, games[i], dir));
    }
    for (size_t i = 0; i < batch.size(); ++i) done[start + i] = batch[i].get();
  }

  bool ok = true;
  std::printf("grades per built-in song and rule set (grade accuracy)\n");
  std::printf("%-5s %-8s %-16s %-16s %-16s\n", "song", "rules", "exact", "jittered sd40", "spam 0.15s");
  for (size_t i = 0; i < done.size(); i += bots.size()) {
    std::printf("%-5d %-8s", done[i].song, done[i].rules.c_str());
    for (size_t b = 0; b < bots.size(); ++b) {
      const Game& g = done[i + b];
      std::printf(" %-2s %-13s", g.grade.c_str(), g.accuracy.c_str());
      if (g.rules == "precise") {
        if (g.bot == "exact" && g.grade != "S") ok = false;
        if (g.bot == "jittered" && Rank(g.grade) > Rank("A")) ok = false;
        if (g.bot == "spam" && Rank(g.grade) < Rank("D")) ok = false;
      }
    }
    std::printf("\n");
  }

  // Charts, from the analysis files the games above wrote or installed.
  std::printf("\nfigures per minute, quietest / loudest minute\n");
  std::printf("%-16s %6s %-13s %-13s %-13s\n", "song", "length", "easy", "normal", "hard");
  const std::vector<std::pair<int, std::string>> longest = {
      {9, "MidnightRush.json"}, {8, "DesertWind.json"}, {7, "StarlightDash.json"}};
  for (const auto& [song, file] : longest) {
    std::string path;
    for (size_t i = 0; i < done.size(); ++i)
      if (done[i].song == song && fs::exists(root + "/g" + std::to_string(i) + "/process/" + file))
        path = root + "/g" + std::to_string(i) + "/process/" + file;
    const auto samples = path.empty() ? std::nullopt : SongDataManager::ReadSongDataFile(path);
    if (!samples || samples->empty()) {
      std::printf("%-16s (no analysis file)\n", file.c_str());
      ok = false;
      continue;
    }
    const std::vector<float> intensity = DifficultyChart::Intensity(*samples);
    const float length = samples->back().time;
    // The minute of lowest and highest mean intensity.
    float quietStart = 0.0f, loudStart = 0.0f, quietMean = 2.0f, loudMean = -1.0f;
    for (float start = 0.0f; start + 60.0f <= length; start += 1.0f) {
      double sum = 0.0;
      int n = 0;
      for (size_t i = 0; i < samples->size(); ++i)
        if ((*samples)[i].time >= start && (*samples)[i].time < start + 60.0f) sum += intensity[i], ++n;
      const float mean = n ? static_cast<float>(sum / n) : 0.0f;
      if (mean < quietMean) quietMean = mean, quietStart = start;
      if (mean > loudMean) loudMean = mean, loudStart = start;
    }
    std::printf("%-16s %5.0fs", file.substr(0, file.size() - 5).c_str(), length);
    for (Difficulty d : {Difficulty::Easy, Difficulty::Normal, Difficulty::Hard}) {
      const std::vector<int> picks = DifficultyChart::Choose(*samples, d);
      auto count = [&](float from) {
        return std::count_if(picks.begin(), picks.end(), [&](int p) {
          const float t = (*samples)[static_cast<size_t>(p)].time;
          return t >= from && t < from + 60.0f;
        });
      };
      std::printf(" %4ld / %-6ld", static_cast<long>(count(quietStart)), static_cast<long>(count(loudStart)));
    }
    std::printf("   (quiet from %.0fs, loud from %.0fs)\n", quietStart, loudStart);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  std::printf("\n%s\n", ok ? "all goals met" : "a goal was missed");
  return ok ? 0 : 1;
}
