/*
 * Moves a list's content with the drag and lays out the children of layout groups. ScrollRect
 * converts the pointer's pixel delta to canvas units and adds it to the content's anchored
 * position. The layout groups collect their children through LaidOutChildren and set each one's
 * centre with PlaceCentre, which writes the Transform directly; RectTransform adopts that position
 * at its next Sync.
 */
#include "engine/ui/ScrollArea.h"

#include <algorithm>

#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

bool ScrollRect::HandlesPointerEvent(EventTriggerType type) const {
  return type == EventTriggerType::BeginDrag || type == EventTriggerType::Drag || type == EventTriggerType::EndDrag ||
         type == EventTriggerType::InitializePotentialDrag;
}

bool ScrollRect::OnPointerEvent(EventTriggerType type, PointerEventData& data) {
  if (!isActiveAndEnabled()) return false;
  switch (type) {
    case EventTriggerType::BeginDrag:
      dragging_ = true;
      return true;
    case EventTriggerType::EndDrag:
      dragging_ = false;
      return true;
    case EventTriggerType::Drag: {
      if (!content) return false;
      auto* rt = GetComponent<RectTransform>();
      const Canvas* canvas = rt ? rt->rootCanvas() : nullptr;
      const float scale = canvas ? canvas->scaleFactor() : 1.0f;
      // Pixels become canvas units: at a scale of 2, a move of 10 pixels shifts the content by 5.
      // A scale of zero or less counts as 1, which avoids dividing by zero.
      const Vector2 delta = data.delta / (scale > 0.0f ? scale : 1.0f);
      Vector2 p = content->anchoredPosition();
      if (horizontal) p.x += delta.x;
      if (vertical) p.y += delta.y;
      content->SetAnchoredPosition(p);
      return true;
    }
    default:
      return true;
  }
}

namespace {
std::vector<RectTransform*> LaidOutChildren(const GameObject* go) {
  std::vector<RectTransform*> out;
  for (Transform* child : go->transform()->children()) {
    GameObject* c = child->gameObject();
    // Looks at the child's own flag and not the hierarchy's, so SetLayout also works while the
    // group itself is hidden.
    if (!c->activeSelf() || c->destroyPending()) continue;
    if (auto* rt = c->GetComponent<RectTransform>()) out.push_back(rt);
  }
  return out;
}

// Places a child's centre at `centre` in the parent's local space.
void PlaceCentre(RectTransform* child, Vector2 centre) {
  const Rect r = child->rect();
  // The local position is where the pivot sits, so the offset to the centre is taken off. With
  // pivot (0, 0) and width 100 the offset is 50, and the pivot lands 50 left of the wanted centre.
  // The child's scale and rotation are not considered.
  const Vector2 pivotToCentre{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
  Vector3 p = child->transform()->localPosition;
  p.x = centre.x - pivotToCentre.x;
  p.y = centre.y - pivotToCentre.y;
  child->transform()->localPosition = p;
}
}  // namespace

void VerticalLayoutGroup::SetLayout() {
  float y = 0.0f;
  float previousHalf = 0.0f;
  bool first = true;
  for (RectTransform* child : LaidOutChildren(gameObject())) {
    const float half = child->rect().height * 0.5f;
    // Steps from centre to centre: heights 40 and 60 with spacing 10 put the second child at −(20
    // + 10 + 30) = −60.
    if (!first) y -= previousHalf + spacing + half;
    first = false;
    PlaceCentre(child, Vector2{0.0f, y});
    previousHalf = half;
  }
}

void GridLayoutGroup::SetLayout() {
  auto* own = GetComponent<RectTransform>();
  const float top = own ? own->rect().y + own->rect().height : 0.0f;
  // At least one column, since the count is a divisor below.
  const int columns = std::max(1, constraintCount);
  // Three columns 100 wide with spacing 10 make a row of 320, with centres at −110, 0 and 110.
  const float rowWidth = cellSize.x * columns + spacing.x * (columns - 1);
  int i = 0;
  for (RectTransform* child : LaidOutChildren(gameObject())) {
    const int row = i / columns, column = i % columns;
    // The size has to be set first, because PlaceCentre reads the child's rectangle.
    child->SetSize(cellSize);
    const float x = -rowWidth * 0.5f + cellSize.x * 0.5f + (cellSize.x + spacing.x) * column;
    const float y = top - cellSize.y * 0.5f - (cellSize.y + spacing.y) * row;
    PlaceCentre(child, Vector2{x, y});
    ++i;
  }
}

void RegisterScrollAreaTypes() {
  ComponentRegistry::Register<ScrollRect>("ScrollRect")
      .Field("content", &ScrollRect::content)
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical);
  ComponentRegistry::Register<RectMask2D>("RectMask2D");
  ComponentRegistry::Register<VerticalLayoutGroup>("VerticalLayoutGroup")
      .Field("spacing", &VerticalLayoutGroup::spacing);
  ComponentRegistry::Register<GridLayoutGroup>("GridLayoutGroup")
      .Field("cellSize", &GridLayoutGroup::cellSize)
      .Field("spacing", &GridLayoutGroup::spacing)
      .Field("constraintCount", &GridLayoutGroup::constraintCount);
}

}  // namespace engine
