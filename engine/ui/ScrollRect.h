// ScrollRect: a scroll area. Its own rectangle is the view; dragging inside
// it moves `content` along the allowed axes, kept so that the content never
// leaves a gap at either end while it is larger than the view (and stays put
// while it fits). Controls inside still take taps; a drag goes to the area.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/ui/PointerEvents.h"

namespace engine {

class RectTransform;

class ScrollRect : public Behaviour, public PointerHandler {
public:
  ObjectRef<RectTransform> content;
  bool horizontal = false;
  bool vertical = true;

  // Moves the content by `delta` canvas units, within bounds.
  void ScrollBy(Vector2 delta);
  // 0 at the start (top, or left), 1 at the end, per axis.
  Vector2 normalizedPosition() const;

  bool HandlesPointerEvent(EventTriggerType type) const override;
  bool OnPointerEvent(EventTriggerType type, PointerEventData& data) override;
};

void RegisterScrollTypes();

}  // namespace engine
