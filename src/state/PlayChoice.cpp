/*
 * Converts the rule set and difficulty to and from text and stored numbers, and works out the
 * timing statistics of a finished game. Parsing text reports an unknown word as nullopt, while
 * reading a stored preference falls back to the default. LineFields joins both halves: it prints
 * the computed figures next to the names of the rules and chart they belong to.
 */
#include "state/PlayChoice.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/prefs/PlayerPrefs.h"

std::string RuleSetName(RuleSet rules) { return rules == RuleSet::Precise ? "precise" : "classic"; }

std::string DifficultyName(Difficulty difficulty) {
  switch (difficulty) {
    case Difficulty::Easy:
      return "easy";
    case Difficulty::Hard:
      return "hard";
    // Leaves the switch to share the final return, so a value outside the enum is also called
    // "normal".
    case Difficulty::Normal:
      break;
  }
  return "normal";
}

std::optional<RuleSet> ParseRuleSet(const std::string& name) {
  if (name == "classic") return RuleSet::Classic;
  if (name == "precise") return RuleSet::Precise;
  return std::nullopt;
}

std::optional<Difficulty> ParseDifficulty(const std::string& name) {
  if (name == "easy") return Difficulty::Easy;
  if (name == "normal") return Difficulty::Normal;
  if (name == "hard") return Difficulty::Hard;
  return std::nullopt;
}

namespace PlayChoice {

RuleSet PreferredRules() {
  return engine::PlayerPrefs::GetInt(kRulesSetting, 0) == 1 ? RuleSet::Precise : RuleSet::Classic;
}

Difficulty PreferredDifficulty() {
  const int v = engine::PlayerPrefs::GetInt(kDifficultySetting, 1);
  // Only 0 and 2 are tested; 1 and any out-of-range number, such as 7, become Normal.
  return v == 0 ? Difficulty::Easy : v == 2 ? Difficulty::Hard : Difficulty::Normal;
}

void SetPreferredRules(RuleSet rules) { engine::PlayerPrefs::SetInt(kRulesSetting, static_cast<int>(rules)); }
void SetPreferredDifficulty(Difficulty difficulty) {
  engine::PlayerPrefs::SetInt(kDifficultySetting, static_cast<int>(difficulty));
}

}  // namespace PlayChoice

double HitSummary::AccuracyPercent() const {
  // A Great is worth most of a Perfect, a Good well under half; a wide hit,
  // a miss and a stray press are worth nothing.
  const double judged = static_cast<double>(hits() + miss + stray);
  // Avoids dividing by zero when nothing was judged.
  if (judged <= 0.0) return 100.0;
  // Wide hits add no points but are part of hits(), so they lower the result. With 80 perfect, 10
  // great, 3 good and 2 missed, the points are 80 + 7 + 1.2 = 88.2 out of 95, or 92.8 per cent.
  const double points = perfect + 0.7 * great + 0.4 * good;
  return 100.0 * points / judged;
}

double HitSummary::MeanMs() const {
  if (errorsMs.empty()) return 0.0;
  double sum = 0.0;
  for (float e : errorsMs) sum += e;
  return sum / static_cast<double>(errorsMs.size());
}

double HitSummary::SdMs() const {
  if (errorsMs.size() < 2) return 0.0;
  const double mean = MeanMs();
  double sq = 0.0;
  for (float e : errorsMs) sq += (e - mean) * (e - mean);
  // Divides by the full count, not by one less: errors of -10 and 30 have mean 10 and spread 20.
  return std::sqrt(sq / static_cast<double>(errorsMs.size()));
}

std::string HitSummary::LineFields() const {
  // Rounded before the sign is chosen, so a mean of -0.4 prints as "+0ms" and never as a negative
  // zero.
  const long mean = std::lround(MeanMs());
  return fmt::format(
      " accuracy={:.1f}% perfect={} great={} good={} wide={} miss={} stray={} mean={}{}ms sd={}ms "
      "rules={} difficulty={}",
      AccuracyPercent(), perfect, great, good, wide, miss, stray, mean >= 0 ? "+" : "", mean, std::lround(SdMs()),
      RuleSetName(rules), DifficultyName(difficulty));
}
