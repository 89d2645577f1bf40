/*
 * Scrolls a content rectangle inside a view and stops it at both ends. A drag arrives in screen
 * pixels, is divided by the root canvas's scale factor and passed to ScrollBy, which clamps the
 * content's anchored position to the overhang. normalizedPosition turns the same range into
 * fractions. Both read an anchored position of 0 as the start of the content.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {
// How far the content may travel on one axis: from 0 to the overhang.
float Overhang(float contentSize, float viewSize) { return std::max(0.0f, contentSize - viewSize); }
}  // namespace

// An axis that is switched off keeps its position unclamped; without a view rectangle or content
// nothing happens.
void ScrollRect::ScrollBy(Vector2 delta) {
  RectTransform* view = GetComponent<RectTransform>();
  RectTransform* c = content.get();
  if (!view || !c) return;
  const Vector2 viewSize = view->rect().size();
  const Vector2 size = c->rect().size();
  Vector2 p = c->anchoredPosition();
  // The content hangs from the view's top-left: moving up (y grows) shows
  // what lies below, moving left shows what lies to the right.
  if (horizontal) p.x = std::clamp(p.x + delta.x, -Overhang(size.x, viewSize.x), 0.0f);
  // Content 500 high in a view of 300 lets y run from 0 to 200. Content that fits has no overhang,
  // so both bounds are 0 and it is held at the start.
  if (vertical) p.y = std::clamp(p.y + delta.y, 0.0f, Overhang(size.y, viewSize.y));
  c->SetAnchoredPosition(p);
}

Vector2 ScrollRect::normalizedPosition() const {
  RectTransform* view = GetComponent<RectTransform>();
  RectTransform* c = content.get();
  if (!view || !c) return {};
  const Vector2 viewSize = view->rect().size();
  const Vector2 size = c->rect().size();
  const Vector2 p = c->anchoredPosition();
  const float ox = Overhang(size.x, viewSize.x), oy = Overhang(size.y, viewSize.y);
  // x runs from 0 down to −ox, hence the sign change; y = 50 of an overhang of 200 gives 0.25. An
  // axis without overhang reports 0, which avoids a division by zero.
  return {ox > 0 ? -p.x / ox : 0.0f, oy > 0 ? p.y / oy : 0.0f};
}

bool ScrollRect::HandlesPointerEvent(EventTriggerType type) const {
  return type == EventTriggerType::BeginDrag || type == EventTriggerType::Drag || type == EventTriggerType::EndDrag;
}

bool ScrollRect::OnPointerEvent(EventTriggerType type, PointerEventData& data) {
  // Begin and end of a drag need no work but are reported as acted on; a Drag is refused while the
  // area is disabled or inactive.
  if (type != EventTriggerType::Drag || !isActiveAndEnabled()) return type != EventTriggerType::Drag;
  RectTransform* view = GetComponent<RectTransform>();
  Canvas* canvas = view ? view->rootCanvas() : nullptr;
  const float scale = canvas ? canvas->scaleFactor() : 1.0f;
  ScrollBy(data.delta / scale);
  return true;
}

void RegisterScrollTypes() {
  ComponentRegistry::Register<ScrollRect>("ScrollRect")
      .Field("content", &ScrollRect::content)
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical);
  // `template` is a reserved word in C++, so the document key and the member's name differ.
  ComponentRegistry::Register<Dropdown>("Dropdown")
      .Field("interactable", &Selectable::interactable)
      .Field("captionText", &Dropdown::captionText)
      .Field("template", &Dropdown::templateObject)
      .Field("options", &Dropdown::options);
}

}  // namespace engine
