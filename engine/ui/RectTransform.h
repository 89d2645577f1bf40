// RectTransform: the rectangle of a user-interface object, anchored to the
// rectangle of its parent. It sits beside the object's Transform, which stays
// the hierarchy and holds the local position; anchoredPosition is that
// position seen from the anchors, so moving either moves the other:
//
//   anchor reference = parent rect min + parent rect size × (anchorMin + (anchorMax − anchorMin) × pivot)
//   localPosition.xy = anchor reference + anchoredPosition
//   own size         = parent rect size × (anchorMax − anchorMin) + sizeDelta
//
// A root canvas's rectangle is the canvas itself, centred on its object.
// When the parent's rectangle changes, anchoredPosition is kept (the object
// moves with its anchors), unless the Transform was moved meanwhile.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/render/Rect.h"

namespace engine {

class Canvas;

// A Behaviour only so that a document's anchored position is laid out as
// soon as the document's objects exist (Awake); it has no per-frame work.
class RectTransform : public Behaviour {
public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 sizeDelta{100.0f, 100.0f};

  Vector2 anchoredPosition() const;
  void SetAnchoredPosition(Vector2 value);
  // The rectangle in the object's own local space (origin at the pivot).
  Rect rect() const;
  // Sets sizeDelta so that the rectangle gets this size with the current anchors.
  void SetSize(Vector2 size);
  // Anchors at the parent's corners, no margins: fills the parent.
  void StretchOverParent();

  // The canvas whose space the object lives in (the top-most one above it).
  Canvas* rootCanvas() const;
  // Bounds of the rectangle in root-canvas space, after every scale and
  // rotation of the hierarchy (rotated rectangles give their bounds).
  Rect canvasRect() const;
  bool ContainsCanvasPoint(Vector2 point) const { return canvasRect().Contains(point); }
  bool ContainsScreenPoint(Vector2 screen) const;

  void Awake() override { Sync(); }

private:
  friend struct UI;
  Rect ParentRect() const;
  Vector2 AnchorReference() const;
  // Brings the anchored position and the Transform into agreement (see above).
  void Sync() const;
  void SyncChain() const;

  // NaN until a document or SetAnchoredPosition gives one: then the
  // Transform's position is taken as it stands.
  mutable Vector2 anchored_{kUnset, kUnset};
  mutable Vector2 syncedLocal_;
  mutable bool synced_ = false;
  static constexpr float kUnset = __builtin_nanf("");
};

}  // namespace engine
