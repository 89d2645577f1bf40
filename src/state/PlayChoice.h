// PlayChoice: what the player picks besides the song - the chart's
// difficulty and the rule set the game is judged by - and the judged timing
// of a finished game, which travels with its result to the result screen.
//
// The pick of the game being played lives in Global (g_Difficulty,
// g_Rules) beside the song and mode, so anything that starts the same game
// again reads it from there; the player's standing preference is a setting
// the song pages read when they open.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Classic: a gesture made anywhere in the figure's window counts, a wrong
// one costs nothing, the grade comes from lives and hits. Precise: only the
// timing windows hit, a wrong gesture or a press with nothing in reach is a
// miss, the grade comes from accuracy and misses. Values are stored.
enum class RuleSet : int32_t { Classic = 0, Precise = 1 };

// Which of a song's onsets become figures. Normal is the chart the game has
// always made; values are stored.
enum class Difficulty : int32_t { Easy = 0, Normal = 1, Hard = 2 };

// "classic" / "precise", "easy" / "normal" / "hard": command-line and
// result-line spelling.
std::string RuleSetName(RuleSet rules);
std::string DifficultyName(Difficulty difficulty);
std::optional<RuleSet> ParseRuleSet(const std::string& name);
std::optional<Difficulty> ParseDifficulty(const std::string& name);

namespace PlayChoice {
inline constexpr const char* kRulesSetting = "Rules";            // int, RuleSet
inline constexpr const char* kDifficultySetting = "Difficulty";  // int, Difficulty
// The player's standing choice (a hand-edited value out of range reads as the default).
RuleSet PreferredRules();
Difficulty PreferredDifficulty();
void SetPreferredRules(RuleSet rules);
void SetPreferredDifficulty(Difficulty difficulty);
}  // namespace PlayChoice

// How the presses of one game landed. Errors are signed milliseconds of the
// press against its figure's beat on the song clock (positive: late).
struct HitSummary {
  RuleSet rules = RuleSet::Classic;
  Difficulty difficulty = Difficulty::Normal;
  int32_t perfect = 0;
  int32_t great = 0;
  int32_t good = 0;
  int32_t wide = 0;             // Classic only: hits whose press fell outside every tier window
  int32_t miss = 0;             // figures missed
  int32_t stray = 0;            // Precise only: presses with no figure in reach
  std::vector<float> errorsMs;  // of the hits inside the tier windows, in the order played

  int32_t hits() const { return perfect + great + good + wide; }
  // Tier points over every judged figure and stray press, in per cent
  // (100 when nothing was judged).
  double AccuracyPercent() const;
  double MeanMs() const;  // 0 without timed hits
  double SdMs() const;    // population spread; 0 with fewer than two
  // " accuracy=97.3% perfect=80 great=10 good=3 wide=0 miss=2 stray=0
  // mean=+12ms sd=21ms rules=classic difficulty=normal"
  std::string LineFields() const;
};
