/*
 * Plots the timing error of recent hits as fading ticks on a bar of nested tolerance bands, and
 * names the latest hit's tier in a label by the dancer's hit mark. Awake builds the pieces once,
 * AddHit reuses the ticks as a ring and restarts the label, and Update fades both. An age below
 * zero marks a tick or the label as idle, and the queries at the end go by that too.
 */
#include "gameplay/HitErrorBar.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/l10n/Localization.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "gameplay/HitFeedback.h"
#include "state/GameSettings.h"

using engine::Color;
using engine::GameObject;
using engine::Vector2;

namespace {

// The bands overlap at the centre, so they are translucent, with alpha rising from 70 to 120
// toward the tightest window.
const Color kGoodBand = Color::FromBytes(0xFF, 0xC8, 0x4D, 70);
const Color kGreatBand = Color::FromBytes(0x7E, 0xF0, 0x9A, 90);
const Color kPerfectBand = Color::FromBytes(0x7E, 0xF0, 0xFF, 120);
const Color kCentre = Color::FromBytes(0xFF, 0xFF, 0xFF, 220);

// Matches the band hues at full alpha, which Update then replaces with the fade. Wide has no band
// and comes out white.
Color TierColour(HitTier tier) {
  switch (tier) {
    case HitTier::Perfect:
      return Color::FromBytes(0x7E, 0xF0, 0xFF, 255);
    case HitTier::Great:
      return Color::FromBytes(0x7E, 0xF0, 0x9A, 255);
    case HitTier::Good:
      return Color::FromBytes(0xFF, 0xC8, 0x4D, 255);
    case HitTier::Wide:
      break;
  }
  return Color::FromBytes(0xFF, 0xFF, 0xFF, 255);
}

GameObject* Piece(engine::Transform* parent, const char* name, Vector2 size, Vector2 at, Color colour) {
  GameObject* go = GameObject::Create(name);
  go->transform()->SetParent(parent, false);
  auto* rect = go->AddComponent<engine::RectTransform>();
  rect->sizeDelta = size;
  rect->SetAnchoredPosition(at);
  auto* image = go->AddComponent<engine::Image>();
  image->color = colour;
  // The pieces are display only and must not catch pointer input.
  image->raycastTarget = false;
  return go;
}

}  // namespace

std::string HitTierText(HitTier tier) {
  switch (tier) {
    case HitTier::Perfect:
      return engine::Localization::Get("Judge/Perfect", "Perfect");
    case HitTier::Great:
      return engine::Localization::Get("Judge/Great", "Great");
    case HitTier::Good:
      return engine::Localization::Get("Judge/Good", "Good");
    case HitTier::Wide:
      break;
  }
  return engine::Localization::Get("Judge/Wide", "Off beat");
}

void HitErrorBar::Awake() {
  instance = this;
  engine::Transform* root = transform();
  // Bar units per millisecond, with the full width spanning the Good window on both sides of the
  // centre. If kGood were 0.1 s and width 400, this would be 400 / 200 = 2.
  const float perMs = width / (2.0f * TimingWindows::kGood * 1000.0f);
  Piece(root, "Good", {width, 12.0f}, {0.0f, 0.0f}, kGoodBand);
  Piece(root, "Great", {2.0f * TimingWindows::kGreat * 1000.0f * perMs, 12.0f}, {0.0f, 0.0f}, kGreatBand);
  Piece(root, "Perfect", {2.0f * TimingWindows::kPerfect * 1000.0f * perMs, 12.0f}, {0.0f, 0.0f}, kPerfectBand);
  Piece(root, "Centre", {3.0f, 30.0f}, {0.0f, 0.0f}, kCentre);
  // At least one slot exists even for a zero or negative maxTicks, which keeps the modulo in
  // AddHit valid.
  ticks_.resize(static_cast<size_t>(std::max(maxTicks, 1)));
  for (Tick& t : ticks_) {
    t.obj = Piece(root, "Tick", {4.0f, 26.0f}, {0.0f, 0.0f}, Color::white());
    t.obj->SetActive(false);
  }
  GameObject* label = GameObject::Create("TierLabel");
  // The label follows the dancer's hit mark, so it hangs from the canvas
  // rather than from the bar.
  engine::Transform* canvas = root->parent() ? root->parent() : root;
  label->transform()->SetParent(canvas, false);
  auto* rect = label->AddComponent<engine::RectTransform>();
  rect->sizeDelta = {320.0f, 60.0f};
  auto* text = label->AddComponent<engine::Text>();
  text->fontSize = 40;
  text->alignment = engine::TextAnchor::MiddleCenter;
  text->horizontalOverflow = engine::Text::HorizontalWrapMode::Overflow;
  text->raycastTarget = false;
  label_ = text;
  label->SetActive(false);
}

void HitErrorBar::OnDestroy() {
  if (instance == this) instance = nullptr;
}

// A hit without a measured error changes the label only and adds no tick.
void HitErrorBar::AddHit(HitTier tier, std::optional<float> errorMs) {
  labelTier_ = tier;
  labelAge_ = 0.0f;
  if (label_) {
    label_->text = HitTierText(tier);
    label_->gameObject()->SetActive(true);
  }
  if (errorMs && !ticks_.empty()) {
    const float limit = TimingWindows::kGood * 1000.0f;
    // Errors beyond the Good window are pinned to the bar's ends. With a limit of 100 ms and a
    // width of 400, an error of 50 lands at x = 100 and one of 250 at x = 200.
    const float x = std::clamp(*errorMs, -limit, limit) * width / (2.0f * limit);
    Tick& t = ticks_[static_cast<size_t>(next_)];
    // Taken before next_ advances. Once the ring has wrapped, the slot reused is the oldest, even
    // if its tick is still fading.
    newest_ = next_;
    next_ = (next_ + 1) % static_cast<int>(ticks_.size());
    t.age = 0.0f;
    if (t.obj) {
      t.obj->SetActive(true);
      if (auto* rect = t.obj->GetComponent<engine::RectTransform>()) rect->SetAnchoredPosition({x, 0.0f});
      if (auto* image = t.obj->GetComponent<engine::Image>()) image->color = TierColour(tier);
    }
  }
  // Applies the new label's colour, fade and position at once instead of leaving the previous
  // hit's until the next frame. It also ages the other live ticks by one frame step.
  Update();
}

void HitErrorBar::Update() {
  const float dt = engine::Time::deltaTime;
  // Reduced flashing lowers the peak opacity to 60 percent; lifetimes stay the same.
  const float dim = GameSettings::ReducedFlashing() ? 0.6f : 1.0f;
  for (Tick& t : ticks_) {
    if (t.age < 0.0f || !t.obj) continue;
    // Expiry is tested before the fade, so alpha cannot go negative and a zero lifetime never
    // reaches the division. With a lifetime of 2 s, an age of 0.5 gives alpha 0.75, or 0.45 when
    // dimmed.
    if (t.age >= tickLife) {
      t.obj->SetActive(false);
      t.age = -1.0f;
      continue;
    }
    if (auto* image = t.obj->GetComponent<engine::Image>()) image->color.a = (1.0f - t.age / tickLife) * dim;
    t.age += dt;
  }
  if (labelAge_ >= 0.0f && label_) {
    if (labelAge_ >= labelLife) {
      label_->gameObject()->SetActive(false);
      labelAge_ = -1.0f;
    } else {
      Color c = TierColour(labelTier_);
      c.a = (1.0f - labelAge_ / labelLife) * dim;
      label_->color = c;
      // Repeated on each visible frame so the label keeps up with a moving mark.
      PlaceLabel();
      labelAge_ += dt;
    }
  }
}

void HitErrorBar::PlaceLabel() {
  // Just above the ring that bursts at the dancer's head on a hit.
  HitFeedback* feedback = HitFeedback::instance;
  // With no mark to follow, the label stays where it was.
  if (!feedback || !feedback->hitMark || !label_) return;
  auto* mark = feedback->hitMark->GetComponent<engine::RectTransform>();
  auto* rect = label_->GetComponent<engine::RectTransform>();
  if (mark && rect) rect->SetAnchoredPosition(mark->anchoredPosition() + Vector2{0.0f, 95.0f});
}

int HitErrorBar::visibleTicks() const {
  int n = 0;
  for (const Tick& t : ticks_)
    if (t.age >= 0.0f) ++n;
  return n;
}

std::string HitErrorBar::shownLabel() const {
  if (labelAge_ < 0.0f || !label_) return {};
  return label_->text;
}

// Keeps reporting the last plotted position after that tick has faded. Zero can mean either that
// nothing was plotted or that the hit was dead centre.
float HitErrorBar::newestTickX() const {
  if (newest_ < 0 || !ticks_[static_cast<size_t>(newest_)].obj) return 0.0f;
  auto* rect = ticks_[static_cast<size_t>(newest_)].obj->GetComponent<engine::RectTransform>();
  return rect ? rect->anchoredPosition().x : 0.0f;
}
