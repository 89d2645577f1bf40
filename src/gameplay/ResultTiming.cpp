/*
 * Turns the judged hits of a finished game into the result screen's timing panel and offers to
 * correct the audio offset. Start takes the summary from GameOver and hands it to Build, which
 * creates the labels, the bars and, when OfferFor returns a value, the button. OfferFor and
 * Histogram work on their arguments alone, without a scene. Build keeps the offered value in a
 * member; AcceptOffer later adds it to the offset in the settings and disables the button.
 */
#include "gameplay/ResultTiming.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/l10n/Localization.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "gameplay/GameOver.h"
#include "gameplay/HitJudge.h"
#include "state/GameSettings.h"

using engine::Color;
using engine::GameObject;
using engine::Localization;
using engine::Vector2;

namespace {

// The texts' {0}, {1}, ... filled in order.
std::string Fill(std::string text, const std::vector<std::string>& values) {
  // Each pass replaces one mark wherever it occurs and resumes the search behind the inserted
  // value, so a value that contains its own mark cannot loop forever. Marks without a value stay
  // in the text as they are.
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string mark = "{" + std::to_string(i) + "}";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + values[i].size()))
      text.replace(at, mark.size(), values[i]);
  }
  return text;
}

GameObject* Child(engine::Transform* parent, const char* name, Vector2 size, Vector2 at) {
  GameObject* go = GameObject::Create(name);
  go->transform()->SetParent(parent, false);
  auto* rect = go->AddComponent<engine::RectTransform>();
  rect->sizeDelta = size;
  rect->SetAnchoredPosition(at);
  return go;
}

engine::Text* Label(engine::Transform* parent, const char* name, Vector2 size, Vector2 at, int fontSize,
                    const std::string& text, Color colour) {
  auto* t = Child(parent, name, size, at)->AddComponent<engine::Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->alignment = engine::TextAnchor::MiddleCenter;
  t->color = colour;
  t->raycastTarget = false;
  return t;
}

engine::Image* Box(engine::Transform* parent, const char* name, Vector2 size, Vector2 at, Color colour) {
  auto* image = Child(parent, name, size, at)->AddComponent<engine::Image>();
  image->color = colour;
  // Only the button's own image is left with its default for pointer hits; bars, lines and labels
  // opt out.
  image->raycastTarget = false;
  return image;
}

// The sign is chosen after rounding, so 12.6 gives "+13" and -12.6 gives "-13", while 0.4 gives a
// plain "0" instead of "+0".
std::string SignedMs(double ms) {
  const long v = std::lround(ms);
  return (v > 0 ? "+" : "") + std::to_string(v);
}

}  // namespace

// The hit count is tested first, so the mean and spread are only asked for with at least 16
// errors. Both other limits are inclusive: a mean of exactly 20 ms either way, or a spread of
// exactly 45 ms, still gets an offer. Sixteen hits with a mean of 27.6 and a spread of 30 return
// 28; a mean of -27.6 returns -28.
std::optional<int> ResultTiming::OfferFor(const HitSummary& summary) {
  if (static_cast<int>(summary.errorsMs.size()) < kOfferMinHits) return std::nullopt;
  const double mean = summary.MeanMs();
  if (std::fabs(mean) < kOfferMinMeanMs || summary.SdMs() > kOfferMaxSdMs) return std::nullopt;
  // Hits landing late mean the sound reaches the player later than the
  // offset in use allows for: the offset grows by the same amount.
  return static_cast<int>(std::lround(mean));
}

std::vector<int> ResultTiming::Histogram(const std::vector<float>& errorsMs) {
  // Adding 0.5 before the cast rounds the window to whole ms, so a float product just under the
  // integer does not lose one. The bins cover twice that half-width, and there must be at least
  // one, since both the clamp below and the maximum taken in Build need it.
  const int half = static_cast<int>(TimingWindows::kGood * 1000.0f + 0.5f);
  const int count = 2 * half / kBinMs;
  std::vector<int> bins(static_cast<size_t>(count), 0);
  for (float e : errorsMs) {
    // Shifting by the half-width makes the earliest error zero. With a half-width of 100 ms there
    // would be 20 bins: -100 goes to bin 0, -3 to bin 9, 7 to bin 10, and +100 comes out as 20,
    // which the clamp brings back to 19.
    const int b = static_cast<int>(std::floor((e + static_cast<float>(half)) / static_cast<float>(kBinMs)));
    ++bins[static_cast<size_t>(std::clamp(b, 0, count - 1))];
  }
  return bins;
}

void ResultTiming::Awake() { instance = this; }

void ResultTiming::OnDestroy() {
  // Clears the pointer only if it still refers to this object, so a newer instance that has
  // already registered is kept.
  if (instance == this) instance = nullptr;
}

void ResultTiming::Start() {
  GameOver* over = GameOver::instance;
  // Without a result screen or a result, and in Guide mode, the whole panel is switched off before
  // anything is built. The offer then stays empty, and AcceptOffer does nothing.
  if (!over || !Global::resultParameter || Global::gameMode == GameMode::Guide) {
    gameObject()->SetActive(false);
    return;
  }
  Build(over->judgement);
}

void ResultTiming::Build(const HitSummary& s) {
  engine::Transform* root = transform();
  const Color white = Color::FromBytes(0xFF, 0xFF, 0xFF, 255);
  const Color soft = Color::FromBytes(0xAF, 0xC3, 0xE0, 255);
  Label(root, "TextAccuracy", {360, 56}, {0, 170}, 40,
        Fill(Localization::Get("Result/Accuracy", "Accuracy {0}%"), {fmt::format("{:.1f}", s.AccuracyPercent())}),
        Color::FromBytes(0xFD, 0xE7, 0x4C, 255));
  // Strays have no number of their own here: they are added to the misses.
  Label(root, "TextTiers", {400, 34}, {0, 125}, 19,
        Fill(Localization::Get("Result/Tiers", "Perfect {0}  Great {1}  Good {2}  Miss {3}"),
             {std::to_string(s.perfect), std::to_string(s.great), std::to_string(s.good),
              std::to_string(s.miss + s.stray)}),
        white);
  Label(root, "TextTiming", {400, 34}, {0, 95}, 19,
        Fill(Localization::Get("Result/Timing", "Average {0} ms, spread {1} ms"),
             {SignedMs(s.MeanMs()), std::to_string(std::lround(s.SdMs()))}),
        soft);

  // The histogram: a bar per bin on a dark band, the windows as lines.
  const float width = 340.0f, height = 110.0f, baseY = -60.0f;
  Box(root, "Histogram", {width, height}, {0, baseY + height * 0.5f}, Color::FromBytes(0x10, 0x1C, 0x36, 160));
  bins_ = Histogram(s.errorsMs);
  // The fullest bin sets the scale: it gets 92% of the band, 101.2 of 110 units, and a bin with
  // half as many hits gets 50.6. The floor of 1 keeps the divisor valid when there are no timed
  // hits.
  const int most = std::max(1, *std::max_element(bins_.begin(), bins_.end()));
  const float binWidth = width / static_cast<float>(bins_.size());
  for (size_t i = 0; i < bins_.size(); ++i) {
    if (bins_[i] == 0) continue;
    const float h = height * 0.92f * static_cast<float>(bins_[i]) / static_cast<float>(most);
    // Centre of bin i, counted from the band's left edge. With 20 bins each is 17 units wide, so
    // bin 0 sits at -170 + 8.5 = -161.5. The bar is 2 units narrower than its bin to leave a gap,
    // and is raised by half its height so that its foot rests on the base line.
    const float x = -width * 0.5f + binWidth * (static_cast<float>(i) + 0.5f);
    Box(root, "Bin", {binWidth - 2.0f, h}, {x, baseY + h * 0.5f}, Color::FromBytes(0x7E, 0xF0, 0xFF, 230));
  }
  // Units per ms, with the band spanning the Good window on both sides of the beat. For a 100 ms
  // window that is 340 / 200 = 1.7, which would put a 40 ms limit at 68 units left and right. The
  // Good limits need no lines because they are the band's edges.
  const float perMs = width / (2.0f * TimingWindows::kGood * 1000.0f);
  Box(root, "Beat", {2, height}, {0, baseY + height * 0.5f}, white);
  for (float w : {TimingWindows::kPerfect, TimingWindows::kGreat}) {
    for (float side : {-1.0f, 1.0f})
      Box(root, "Window", {1, height}, {side * w * 1000.0f * perMs, baseY + height * 0.5f},
          Color::FromBytes(0xFF, 0xC8, 0x4D, 200));
  }
  Label(root, "TextEarly", {120, 26}, {-width * 0.5f + 60.0f, baseY - 16.0f}, 18,
        Localization::Get("Result/Early", "early"), soft);
  Label(root, "TextLate", {120, 26}, {width * 0.5f - 60.0f, baseY - 16.0f}, 18,
        Localization::Get("Result/Late", "late"), soft);

  offerMs_ = OfferFor(s);
  if (!offerMs_) return;
  // The number is shown without its sign and the word carries the direction: -28 reads as 28 ms
  // early. Zero cannot occur here, as OfferFor demands a mean of at least 20 ms either way.
  offerText_ = Fill(Localization::Get("Result/OffsetOffer", "Your hits land {0} ms {1} — adjust the offset?"),
                    {std::to_string(std::abs(*offerMs_)), *offerMs_ > 0 ? Localization::Get("Result/Late", "late")
                                                                        : Localization::Get("Result/Early", "early")});
  GameObject* button = Child(root, "ButtonOffset", {360, 72}, {0, -140});
  auto* image = button->AddComponent<engine::Image>();
  image->color = Color::FromBytes(0x3B, 0x6F, 0xD8, 255);
  offerButton = button->AddComponent<engine::Button>();
  offerLabel_ = Label(button->transform(), "Text", {350, 68}, {0, 0}, 20, offerText_, white);
  // The listener captures a bare this, so the button must not outlive this component; it is built
  // as a child of the same object.
  offerButton->onClick.AddListener([this] { AcceptOffer(); });
}

// Adds the offer to the offset in force at the time of the press. Disabling the button makes this
// a one-time step: from 40 with an offer of 28 the offset becomes 68, and a second call returns at
// the guard instead of adding 28 again. The log and the label read the setting back, so they show
// what is stored and not the computed sum.
void ResultTiming::AcceptOffer() {
  if (!offerMs_ || !offerButton || !offerButton->interactable) return;
  const int offset = GameSettings::AudioOffsetMs() + *offerMs_;
  GameSettings::SetAudioOffsetMs(offset);
  engine::Log::Info(fmt::format("result: audio offset set to {} ms", GameSettings::AudioOffsetMs()));
  offerButton->interactable = false;
  if (offerLabel_)
    offerLabel_->text = Fill(Localization::Get("Result/OffsetApplied", "Offset set to {0} ms"),
                             {std::to_string(GameSettings::AudioOffsetMs())});
}
