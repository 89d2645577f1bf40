/*
 * Draws the ad layer from a snapshot of the network's state. Sync builds the object tree when it
 * first sees a showing ad, refreshes the countdown, note, bar and close button on that and each
 * later call, and destroys the tree once nothing shows. Build and Sync share one View, which holds
 * references to the parts that change. Taps go the other way, from the two buttons' listeners
 * straight to AdNetwork, so the effect of a tap appears here only through a later snapshot.
 */
#include "engine/services/AdOverlayView.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/services/AdNetwork.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {

// Above every canvas a game makes.
constexpr int kSortingOrder = 30000;

const Color kBackdrop = Color::FromBytes(10, 8, 28, 242);
const Color kPanel = Color::FromBytes(36, 30, 72, 255);
const Color kAccent = Color::FromBytes(126, 224, 255, 255);
const Color kText = Color::white();
const Color kDim = Color::FromBytes(190, 190, 220, 255);
const Color kButton = Color::FromBytes(43, 47, 69, 255);

struct View {
  ObjectRef<GameObject> root;
  ObjectRef<Text> title;
  ObjectRef<Text> countdown;
  ObjectRef<Text> note;
  ObjectRef<RectTransform> bar;
  ObjectRef<GameObject> close;
  float length = 0.0f;  // seconds of the countdown when it began
};

View& TheView() {
  static View v;
  return v;
}

// Anchors are fractions of the parent's rectangle. Equal corners pin a child of fixed size to one
// point; {0, 0} to {1, 1} with a zero size stretches it over the whole parent, as the backdrop
// does.
GameObject* Child(GameObject* parent, const char* name, Vector2 anchorMin, Vector2 anchorMax, Vector2 size,
                  Vector2 position) {
  GameObject* go = GameObject::Create(name);
  go->transform()->SetParent(parent->transform(), false);
  auto* rect = go->AddComponent<RectTransform>();
  rect->anchorMin = anchorMin;
  rect->anchorMax = anchorMax;
  rect->sizeDelta = size;
  rect->SetAnchoredPosition(position);
  return go;
}

// Raycasts are off so that a tap on the words reaches the image behind them, which for the close
// button's caption is the button itself.
Text* Label(GameObject* parent, const char* name, Vector2 position, int size, Color colour) {
  GameObject* go = Child(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {900.0f, size * 1.6f}, position);
  auto* text = go->AddComponent<Text>();
  text->fontSize = size;
  text->alignment = TextAnchor::MiddleCenter;
  text->color = colour;
  text->raycastTarget = false;
  return text;
}

void Build(const AdOverlay& o) {
  View& v = TheView();
  GameObject* root = GameObject::Create(AdOverlayView::kRootName);
  Object::DontDestroyOnLoad(root);
  root->AddComponent<RectTransform>();
  auto* canvas = root->AddComponent<Canvas>();
  canvas->sortingOrder = kSortingOrder;
  canvas->keyboardNavigation = true;

  // The whole screen: it takes every tap, so nothing under the ad is pressed.
  GameObject* backdrop = Child(root, "Backdrop", {0, 0}, {1, 1}, {0, 0}, {0, 0});
  backdrop->AddComponent<Image>()->color = kBackdrop;
  backdrop->AddComponent<Button>()->onClick.AddListener([] { AdNetwork::Click(); });

  GameObject* panel = Child(root, "Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {720, 360}, {0, 10});
  auto* panelImage = panel->AddComponent<Image>();
  panelImage->color = kPanel;
  // The panel, track and bar images let taps through to the backdrop, so a tap on them still
  // counts as a tap on the ad.
  panelImage->raycastTarget = false;

  const bool rewarded = o.format == AdFormat::RewardedVideo;
  v.title = ObjectRef<Text>(Label(panel, "Title", {0, 110}, 40, kAccent));
  v.title->text = rewarded ? "Rewarded video" : "Advertisement";
  v.countdown = ObjectRef<Text>(Label(panel, "Countdown", {0, 10}, 84, kText));
  v.note = ObjectRef<Text>(Label(panel, "Note", {0, -80}, 26, kDim));

  GameObject* track = Child(panel, "BarTrack", {0.5f, 0.5f}, {0.5f, 0.5f}, {560, 12}, {0, -135});
  auto* trackImage = track->AddComponent<Image>();
  trackImage->color = Color::FromBytes(255, 255, 255, 40);
  trackImage->raycastTarget = false;
  // Both anchors start at the track's left edge, so the bar has no width until Sync moves the
  // right anchor.
  GameObject* bar = Child(track, "Bar", {0, 0}, {0, 1}, {0, 0}, {0, 0});
  bar->GetComponent<RectTransform>()->pivot = {0.0f, 0.5f};
  auto* barImage = bar->AddComponent<Image>();
  barImage->color = kAccent;
  barImage->raycastTarget = false;
  v.bar = ObjectRef<RectTransform>(bar->GetComponent<RectTransform>());

  GameObject* close = Child(root, "Close", {1, 1}, {1, 1}, {150, 64}, {-100, -56});
  close->AddComponent<Image>()->color = kButton;
  close->AddComponent<Button>()->onClick.AddListener([] { AdNetwork::Close(); });
  Text* closeText = Label(close, "Text", {0, 0}, 28, kText);
  // Label makes its box 900 wide; this cuts it down to the button's own size.
  closeText->GetComponent<RectTransform>()->sizeDelta = {150, 64};
  closeText->text = "Close";
  v.close = ObjectRef<GameObject>(close);

  v.root = ObjectRef<GameObject>(root);
  // Sync divides by this length, so the floor keeps an ad that starts with no time left from
  // dividing by zero.
  v.length = std::max(o.secondsLeft, 0.01f);
}

}  // namespace

void AdOverlayView::Sync() {
  const AdOverlay o = AdNetwork::overlay();
  View& v = TheView();
  if (!o.isShowing) {
    if (v.root) Object::Destroy(v.root.get());
    v = View{};
    return;
  }
  if (!v.root) Build(o);
  const bool rewarded = o.format == AdFormat::RewardedVideo;
  // Rounded up, so 4.2 seconds left reads 5 and 0.3 still reads 1; 0 appears only when the time
  // has run out.
  const int seconds = static_cast<int>(std::ceil(std::max(o.secondsLeft, 0.0f)));
  if (v.countdown) v.countdown->text = o.finished ? (rewarded ? "Reward earned" : "") : std::to_string(seconds);
  if (v.note) {
    if (rewarded)
      v.note->text = o.finished ? "Close the video to collect it" : fmt::format("Your reward in {} s", seconds);
    else
      v.note->text = o.finished ? "" : fmt::format("Closes by itself in {} s", seconds);
  }
  if (v.bar) {
    // The share of the countdown already played: with a length of 5 and 2 seconds left it is 1 -
    // 2/5 = 0.6, which makes the bar 336 of the track's 560 units wide. A finished ad shows a full
    // bar whatever time is reported.
    const float done = o.finished ? 1.0f : std::clamp(1.0f - o.secondsLeft / v.length, 0.0f, 1.0f);
    v.bar->anchorMax = {done, 1.0f};
    v.bar->sizeDelta = {0.0f, 0.0f};
  }
  // A rewarded video can only be left once it has earned its reward.
  if (v.close) v.close->SetActive(!rewarded || o.finished);
}

}  // namespace engine
