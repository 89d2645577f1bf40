// ScrollArea: the pieces of a hand-made scrolling list. ScrollRect moves its
// `content` with the dragging pointer, without limits or inertia (a list
// that snaps does its own settling); RectMask2D clips the drawing and the
// hits of its children to its rectangle; the layout groups place the
// children of their object:
//
//   VerticalLayoutGroup: child 0 centred on the object's pivot, each next
//     child below the previous one, `spacing` between their edges; with equal
//     heights h, child i sits at y = −(h + spacing) × i.
//   GridLayoutGroup: cells of `cellSize` in `constraintCount` columns, rows
//     `spacing.y` apart, the first row's top on the object's top edge, the
//     columns centred; cell (row r, column k) is centred at
//     y = top − cellSize.y × 0.5 − (cellSize.y + spacing.y) × r.
//
// Inactive children take no place. Layouts apply in LateUpdate, or at once
// through SetLayout.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/PointerEvents.h"

namespace engine {

class RectTransform;

class ScrollRect : public Behaviour, public PointerHandler {
public:
  ObjectRef<RectTransform> content;
  bool horizontal = false;
  bool vertical = true;

  bool dragging() const { return dragging_; }

  bool HandlesPointerEvent(EventTriggerType type) const override;
  bool OnPointerEvent(EventTriggerType type, PointerEventData& data) override;

private:
  bool dragging_ = false;
};

class RectMask2D : public Behaviour {};

class LayoutGroup : public Behaviour {
public:
  // Places the children now.
  virtual void SetLayout() = 0;
  void LateUpdate() override { SetLayout(); }
};

class VerticalLayoutGroup : public LayoutGroup {
public:
  float spacing = 0.0f;
  void SetLayout() override;
};

class GridLayoutGroup : public LayoutGroup {
public:
  Vector2 cellSize{100.0f, 100.0f};
  Vector2 spacing{0.0f, 0.0f};
  int constraintCount = 1;  // columns
  void SetLayout() override;
};

// Registers the types above for documents (UI::Install does).
void RegisterScrollAreaTypes();

}  // namespace engine
