/*
 * Turns per-frame times into three results: a summary line, a one-time choice of graphics quality,
 * and a live rate on screen. The summary and the quality choice share one percentile helper, while
 * the counter averages over its own short window. Times come in as seconds, one call per frame;
 * only the summary's list is kept in milliseconds. The counter creates its objects on the first
 * visible frame and reuses them across scenes.
 */
#include "FrameRate.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/l10n/Localization.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace {
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  // Nearest rank, rounded half up: four values at p 0.5 give floor(1.5 + 0.5) = 2, the upper
  // middle one. nth_element reorders its range, which is why `v` is a copy.
  const size_t at =
      std::min(v.size() - 1, static_cast<size_t>(std::floor(p * static_cast<double>(v.size() - 1) + 0.5)));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
  return v[at];
}
// Over every other canvas, dialogs and ads included.
constexpr int kSortingOrder = 30000;
// How often the counter's figure changes, so it can be read.
constexpr double kCounterPeriod = 0.5;
}  // namespace

std::string FrameTimes::Summary() const {
  const double slowest = ms_.empty() ? 0.0 : *std::max_element(ms_.begin(), ms_.end());
  return fmt::format("frames: {}, median {:.1f} ms, p90 {:.1f} ms, slowest {:.1f} ms", ms_.size(), Percentile(ms_, 0.5),
                     Percentile(ms_, 0.9), slowest);
}

void AutoQuality::Frame(double seconds, bool playing) {
  if (!on_ || decided_ || !playing) return;
  frames_.push_back(seconds);
  watched_ += seconds;
  // Only playing frames add up, so the watched time may span several stretches of play.
  if (watched_ < kWatchSeconds) return;
  decided_ = true;
  // The median keeps a few long hitches from deciding: 0.025 s (40 fps) drops to Low, exactly 0.02
  // s stays.
  const double median = Percentile(frames_, 0.5);
  const double fps = median > 0.0 ? 1.0 / median : 0.0;
  if (median > kSlowestFast) {
    engine::Log::Info(
        fmt::format("graphics quality Auto chose Low: {:.1f} fps over the first {:.0f} s of play", fps, kWatchSeconds));
    GameSettings::ApplyGraphicsQuality(GameSettings::Quality::Low);
  } else {
    engine::Log::Info(
        fmt::format("graphics quality Auto kept High: {:.1f} fps over the first {:.0f} s of play", fps, kWatchSeconds));
  }
}

FpsCounter::~FpsCounter() {
  if (root_) engine::Object::Destroy(root_.get());
}

void FpsCounter::Build() {
  engine::GameObject* root = engine::GameObject::Create("FpsCounter");
  engine::Object::DontDestroyOnLoad(root);
  root->AddComponent<engine::RectTransform>();
  root->AddComponent<engine::Canvas>()->sortingOrder = kSortingOrder;
  engine::GameObject* label = engine::GameObject::Create("Text");
  label->transform()->SetParent(root->transform(), false);
  auto* rect = label->AddComponent<engine::RectTransform>();
  rect->anchorMin = rect->anchorMax = {0.0f, 1.0f};
  rect->pivot = {0.0f, 1.0f};
  rect->sizeDelta = {220.0f, 36.0f};
  rect->SetAnchoredPosition({12.0f, -8.0f});
  auto* text = label->AddComponent<engine::Text>();
  text->fontSize = 24;
  text->alignment = engine::TextAnchor::UpperLeft;
  text->color = engine::Color::FromBytes(180, 255, 160, 230);
  text->raycastTarget = false;
  root_ = engine::ObjectRef<engine::GameObject>(root);
  text_ = engine::ObjectRef<engine::Text>(text);
}

void FpsCounter::Frame(double seconds, bool visible) {
  if (!visible) {
    // Hidden frames are not summed; a half-filled window waits and continues when the counter is
    // shown again.
    if (root_ && root_->activeSelf()) root_->SetActive(false);
    return;
  }
  if (!root_) Build();
  if (!root_->activeSelf()) root_->SetActive(true);
  sum_ += seconds;
  ++frames_;
  // Empty text lets the first visible frame show a figure at once; later, 30 frames summing to 0.5
  // s show 60.
  if (sum_ < kCounterPeriod && text_ && !text_->text.empty()) return;
  const double fps = sum_ > 0.0 ? frames_ / sum_ : 0.0;
  std::string shown = engine::Localization::Get("FpsCounter", "{0} fps");
  if (const size_t at = shown.find("{0}"); at != std::string::npos) shown.replace(at, 3, fmt::format("{:.0f}", fps));
  if (text_) text_->text = shown;
  sum_ = 0.0;
  frames_ = 0;
}
