/*
 * Works out a UI rectangle from its parent's rectangle, its anchors and its size delta, and keeps
 * the anchored position in step with the Transform's local position. Sizes are computed afresh on
 * each call: rect and ParentRect call each other up the hierarchy until a root canvas, or a parent
 * with neither component, ends the climb. Only the position is remembered, and Sync uses that
 * memory to tell which side moved last. canvasRect first runs SyncChain, then maps the corners
 * through the Transforms into root-canvas space.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

namespace {

Vector2 Mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

// The root canvas on this very object, if it is one.
Canvas* RootCanvasOn(const GameObject* go) {
  if (!go) return nullptr;
  Canvas* c = go->GetComponent<Canvas>();
  return (c && c->isRootCanvas()) ? c : nullptr;
}

Rect CenteredRect(Vector2 size) { return Rect(size * -0.5f, size); }

}  // namespace

Canvas* RectTransform::rootCanvas() const {
  Canvas* found = nullptr;
  // The walk does not stop at the first canvas, so with nested canvases the outermost one wins.
  for (const Transform* t = transform(); t; t = t->parent())
    if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) found = c;
  return found;
}

Rect RectTransform::ParentRect() const {
  const Transform* t = transform();
  const Transform* p = t ? t->parent() : nullptr;
  // Without a parent that has a rectangle the result is empty, so the anchors add nothing and the
  // object's size is sizeDelta alone.
  if (!p) return {};
  if (const auto* prt = p->gameObject()->GetComponent<RectTransform>()) return prt->rect();
  if (Canvas* c = RootCanvasOn(p->gameObject())) return CenteredRect(c->size());
  return {};
}

Rect RectTransform::rect() const {
  if (Canvas* c = RootCanvasOn(gameObject())) return CenteredRect(c->size());
  const Rect parent = ParentRect();
  // With a parent 800 wide, anchors from 0.25 to 0.75 and sizeDelta.x of 20, the width is 800 ×
  // 0.5 + 20 = 420; a pivot of 0.5 then puts the left edge at −210.
  const Vector2 size = Mul(parent.size(), anchorMax - anchorMin) + sizeDelta;
  return Rect(Mul(pivot, size) * -1.0f, size);
}

Vector2 RectTransform::AnchorReference() const {
  const Rect parent = ParentRect();
  const Vector2 a = anchorMin + Mul(anchorMax - anchorMin, pivot);
  return parent.min() + Mul(parent.size(), a);
}

void RectTransform::Sync() const {
  Transform* t = transform();
  if (!t || RootCanvasOn(gameObject())) return;
  const Vector2 local{t->localPosition.x, t->localPosition.y};
  const Vector2 ref = AnchorReference();
  // On the first pass a NaN means no anchored position was given, so it is derived from the
  // Transform; otherwise the given one moves the Transform.
  if (!synced_) {
    if (std::isnan(anchored_.x) || std::isnan(anchored_.y)) {
      anchored_ = local - ref;
    } else {
      t->localPosition.x = ref.x + anchored_.x;
      t->localPosition.y = ref.y + anchored_.y;
    }
    synced_ = true;
  } else if (local != syncedLocal_) {
    anchored_ = local - ref;  // the Transform was moved: it wins
  } else {
    t->localPosition.x = ref.x + anchored_.x;  // the anchors may have moved
    t->localPosition.y = ref.y + anchored_.y;
  }
  // Remembers exactly what the Transform holds now, so that the next call can take any difference
  // as a move made from outside.
  syncedLocal_ = Vector2{t->localPosition.x, t->localPosition.y};
}

void RectTransform::SyncChain() const {
  std::vector<const RectTransform*> chain;
  for (const Transform* t = transform(); t; t = t->parent())
    if (const auto* rt = t->gameObject()->GetComponent<RectTransform>()) chain.push_back(rt);
  // Every ancestor is settled too, because canvasRect maps points through all the Transforms above
  // this one.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Sync();
}

Vector2 RectTransform::anchoredPosition() const {
  if (RootCanvasOn(gameObject())) return {};
  Sync();
  return anchored_;
}

void RectTransform::SetAnchoredPosition(Vector2 value) {
  anchored_ = value;
  Transform* t = transform();
  if (!t || RootCanvasOn(gameObject())) return;
  const Vector2 ref = AnchorReference();
  t->localPosition.x = ref.x + value.x;
  t->localPosition.y = ref.y + value.y;
  syncedLocal_ = Vector2{t->localPosition.x, t->localPosition.y};
  // Marks both sides as agreed, so the next Sync does not mistake this write for an outside move.
  synced_ = true;
}

void RectTransform::SetSize(Vector2 size) {
  const Rect parent = ParentRect();
  // The inverse of the size formula in rect(), so a later change of anchors or parent size changes
  // the resulting size again.
  sizeDelta = size - Mul(parent.size(), anchorMax - anchorMin);
}

void RectTransform::StretchOverParent() {
  anchorMin = Vector2{0, 0};
  anchorMax = Vector2{1, 1};
  sizeDelta = Vector2{0, 0};
  SetAnchoredPosition(Vector2{0, 0});
}

Rect RectTransform::canvasRect() const {
  SyncChain();
  Canvas* canvas = rootCanvas();
  const Transform* t = transform();
  if (!canvas || !t) return {};
  const Transform* root = canvas->transform();
  const Vector2 half = canvas->size() * 0.5f;
  const Rect r = rect();
  const Vector2 corners[4] = {r.min(), {r.x + r.width, r.y}, r.max(), {r.x, r.y + r.height}};
  Vector2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
  // All four corners are needed, since under rotation any of them can be the outermost one.
  for (const Vector2& c : corners) {
    const Vector3 inRoot = root->InverseTransformPoint(t->TransformPoint(Vector3{c.x, c.y, 0.0f}));
    lo = Vector2{std::min(lo.x, inRoot.x), std::min(lo.y, inRoot.y)};
    hi = Vector2{std::max(hi.x, inRoot.x), std::max(hi.y, inRoot.y)};
  }
  // Moves the origin from the canvas centre to its lower-left corner: on an 800 × 600 canvas, a
  // low corner at (−50, −50) becomes (350, 250).
  return Rect(lo + half, hi - lo);
}

bool RectTransform::ContainsScreenPoint(Vector2 screen) const {
  Canvas* canvas = rootCanvas();
  return canvas && canvasRect().Contains(canvas->ScreenToCanvasPoint(screen));
}

}  // namespace engine
