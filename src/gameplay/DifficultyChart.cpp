#include "gameplay/DifficultyChart.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>

#include "gameplay/SessionRules.h"

namespace {

// Strongest first; equal strength keeps the earlier onset first.
void SortByStrength(std::vector<int>& indices, const std::vector<SpectralFluxInfo>& samples) {
  std::stable_sort(indices.begin(), indices.end(), [&](int a, int b) {
    return samples[static_cast<size_t>(a)].prunedSpectralFlux > samples[static_cast<size_t>(b)].prunedSpectralFlux;
  });
}

}  // namespace

std::vector<float> DifficultyChart::Intensity(const std::vector<SpectralFluxInfo>& samples) {
  const size_t n = samples.size();
  std::vector<float> mean(n, 0.0f);
  // Two cursors over the time-ordered samples: the window [t - span, t + span].
  double sum = 0.0;
  size_t lo = 0, hi = 0;
  for (size_t i = 0; i < n; ++i) {
    const float t = samples[i].time;
    while (hi < n && samples[hi].time <= t + kIntensitySpan) sum += samples[hi++].spectralFlux;
    while (lo < hi && samples[lo].time < t - kIntensitySpan) sum -= samples[lo++].spectralFlux;
    mean[i] = hi > lo ? static_cast<float>(sum / static_cast<double>(hi - lo)) : 0.0f;
  }
  // Ranked, so the spread is the song's own: equal means share a rank.
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return mean[a] < mean[b]; });
  std::vector<float> rank(n, 0.0f);
  for (size_t k = 0; k < n;) {
    size_t end = k;
    while (end < n && mean[order[end]] == mean[order[k]]) ++end;
    const float r = n > 1 ? static_cast<float>(k + end - 1) * 0.5f / static_cast<float>(n - 1) : 0.5f;
    for (size_t j = k; j < end; ++j) rank[order[j]] = r;
    k = end;
  }
  return rank;
}

float DifficultyChart::MinimumGap(Difficulty difficulty, float intensity) {
  const float r = std::clamp(intensity, 0.0f, 1.0f);
  // Easy: at most 30 figures a minute in the quietest passage, 60 in the
  // loudest (wider still when that would outnumber Normal). Hard adds to
  // Normal's figures only where an onset is this far from every figure:
  // 1 s in the quietest passage (little is added), 0.5 s in the loudest
  // (up to 120 a minute). That tightest gap still leaves each figure's hit
  // trigger behind the dancer before the next figure's window opens, at
  // every track speed.
  if (difficulty == Difficulty::Easy) return 2.0f - 1.0f * r;
  return 1.0f - 0.5f * r;
}

std::vector<int> DifficultyChart::Choose(const std::vector<SpectralFluxInfo>& samples, Difficulty difficulty,
                                         float nodePassTime) {
  std::vector<int> normal;
  {
    const FigureWindow window{std::numeric_limits<float>::infinity(), nodePassTime};
    int cursor = 0;
    float previous = 0.0f;
    while (auto p = window.Next(samples, cursor, 0.0f, previous, TurnHolds{})) {
      normal.push_back(*p);
      previous = samples[static_cast<size_t>(*p)].time;
    }
  }
  if (difficulty == Difficulty::Normal) return normal;

  const std::vector<float> intensity = Intensity(samples);
  std::vector<int> candidates;
  if (difficulty == Difficulty::Hard) {
    // Normal's figures are the backbone; the onsets it dropped fill in.
    std::vector<char> inNormal(samples.size(), 0);
    for (int i : normal) inNormal[static_cast<size_t>(i)] = 1;
    std::vector<int> rest;
    for (int i = 0; i < static_cast<int>(samples.size()); ++i)
      if (samples[static_cast<size_t>(i)].isPeak && !inNormal[static_cast<size_t>(i)]) rest.push_back(i);
    SortByStrength(normal, samples);
    SortByStrength(rest, samples);
    candidates = normal;
    candidates.insert(candidates.end(), rest.begin(), rest.end());
  } else {
    for (int i = 0; i < static_cast<int>(samples.size()); ++i)
      if (samples[static_cast<size_t>(i)].isPeak) candidates.push_back(i);
    SortByStrength(candidates, samples);
  }
  // Hard keeps every figure of Normal, so it is nowhere easier.
  const size_t kept = difficulty == Difficulty::Hard ? normal.size() : 0;
  std::vector<int> picks = Spaced(samples, candidates, kept, intensity, difficulty, 1.0f);
  // Easy is never busier than Normal: its gaps widen until it has at most
  // this share of Normal's figures.
  constexpr float kEasyShare = 0.7f;
  float widen = 1.0f;
  for (int round = 0; difficulty == Difficulty::Easy && round < 60; ++round) {
    if (static_cast<float>(picks.size()) <= kEasyShare * static_cast<float>(normal.size())) break;
    widen *= 1.1f;
    picks = Spaced(samples, candidates, 0, intensity, difficulty, widen);
  }
  return picks;
}

std::vector<int> DifficultyChart::Spaced(const std::vector<SpectralFluxInfo>& samples,
                                         const std::vector<int>& candidates, size_t kept,
                                         const std::vector<float>& intensity, Difficulty difficulty, float widen) {
  // Accepted figures by time; a candidate must keep the larger of its own
  // gap and its neighbour's to the neighbours on both sides.
  std::map<float, int> chosen;
  auto gapAt = [&](int i) { return widen * MinimumGap(difficulty, intensity[static_cast<size_t>(i)]); };
  for (size_t c = 0; c < candidates.size(); ++c) {
    const int i = candidates[c];
    const float t = samples[static_cast<size_t>(i)].time;
    if (c < kept) {
      chosen.emplace(t, i);
      continue;
    }
    const float gap = gapAt(i);
    auto after = chosen.lower_bound(t);
    if (after != chosen.end() && after->first - t < std::max(gap, gapAt(after->second))) continue;
    if (after != chosen.begin()) {
      auto before = std::prev(after);
      if (t - before->first < std::max(gap, gapAt(before->second))) continue;
    }
    chosen.emplace(t, i);
  }
  std::vector<int> picks;
  picks.reserve(chosen.size());
  for (const auto& [t, i] : chosen) picks.push_back(i);
  return picks;
}

std::optional<int> DifficultyChart::NextPick(const std::vector<SpectralFluxInfo>& samples,
                                             const std::vector<int>& picks, int& cursor, float now, float advanceTime,
                                             const TurnHolds& holds) {
  while (cursor >= 0 && cursor < static_cast<int>(picks.size())) {
    const int p = picks[static_cast<size_t>(cursor)];
    if (p < 0 || static_cast<size_t>(p) >= samples.size()) {
      ++cursor;
      continue;
    }
    if (!(samples[static_cast<size_t>(p)].time < now + advanceTime)) break;
    ++cursor;
    if (!holds.Holds(samples[static_cast<size_t>(p)].time)) return p;
  }
  return std::nullopt;
}
