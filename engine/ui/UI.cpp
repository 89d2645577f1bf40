/*
 * Registers the user-interface components for documents and turns pointer input into handler
 * calls. In the Input phase RouteInput feeds PointerDown, PointerMove and PointerUp, which share
 * one PointerState per pointer id, opened by a press and erased by its release. Raycast finds the
 * top object, HandlerFor climbs from it to the nearest object with a taker, and Execute delivers
 * to the takers there. UI::Click uses the same delivery without a hit test or stored state.
 * Handlers may destroy objects or press again, so targets are kept as ObjectRef and fetched again
 * between deliveries.
 */
#include "engine/ui/UI.h"
#include "engine/ui/KeyboardFocus.h"

#include <map>
#include <string>
#include <vector>

#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/render/NamedEnum.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Carousel.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollArea.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/SkeletonGraphic.h"
#include "engine/ui/Text.h"

namespace engine {

template <>
bool ReadValue<Canvas::RenderMode>(const nlohmann::json& j, Canvas::RenderMode& out, LoadContext& ctx,
                                   const std::string& field) {
  return ReadNamedEnum(j, out, ctx, field,
                       std::array<std::string_view, 3>{"ScreenSpaceOverlay", "ScreenSpaceCamera", "WorldSpace"});
}
template <>
bool ReadValue<Image::Type>(const nlohmann::json& j, Image::Type& out, LoadContext& ctx, const std::string& field) {
  return ReadNamedEnum(j, out, ctx, field, std::array<std::string_view, 4>{"Simple", "Sliced", "Tiled", "Filled"});
}
template <>
bool ReadValue<Image::FillMethod>(const nlohmann::json& j, Image::FillMethod& out, LoadContext& ctx,
                                  const std::string& field) {
  return ReadNamedEnum(j, out, ctx, field,
                       std::array<std::string_view, 5>{"Horizontal", "Vertical", "Radial90", "Radial180", "Radial360"});
}
template <>
bool ReadValue<TextAnchor>(const nlohmann::json& j, TextAnchor& out, LoadContext& ctx, const std::string& field) {
  // A name's position in the list equals its enumerator's value, for example "MiddleCenter" at
  // index 4 for MiddleCenter = 4, so keep both in the same order.
  return ReadNamedEnum(
      j, out, ctx, field,
      std::array<std::string_view, 9>{"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                      "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"});
}
template <>
bool ReadValue<Text::HorizontalWrapMode>(const nlohmann::json& j, Text::HorizontalWrapMode& out, LoadContext& ctx,
                                         const std::string& field) {
  return ReadNamedEnum(j, out, ctx, field, std::array<std::string_view, 2>{"Wrap", "Overflow"});
}
template <>
bool ReadValue<Slider::Direction>(const nlohmann::json& j, Slider::Direction& out, LoadContext& ctx,
                                  const std::string& field) {
  return ReadNamedEnum(j, out, ctx, field,
                       std::array<std::string_view, 4>{"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"});
}

namespace {

// Null counts as not live, and so does an object that is still alive but already queued for
// destruction.
bool Live(const GameObject* go) { return go && go->alive() && !go->destroyPending() && go->activeInHierarchy(); }

// Takers of `type` on this object, enabled and active.
std::vector<ObjectRef<Component>> TakersOn(GameObject* go, EventTriggerType type) {
  // References rather than raw pointers, because a taker called early in Execute's loop may
  // destroy one later in the list.
  std::vector<ObjectRef<Component>> out;
  if (!Live(go)) return out;
  for (const auto& c : go->components()) {
    auto* handler = dynamic_cast<PointerHandler*>(c.get());
    auto* behaviour = dynamic_cast<Behaviour*>(c.get());
    if (!handler || !behaviour || c->destroyPending() || !behaviour->isActiveAndEnabled()) continue;
    if (handler->HandlesPointerEvent(type)) out.emplace_back(c.get());
  }
  return out;
}

// The first object at or above `go` with a taker of `type`.
GameObject* HandlerFor(GameObject* go, EventTriggerType type) {
  // The climb starts at `go` itself and passes over objects without an enabled taker, so a
  // disabled control lets its parent answer. A null `go` gives null.
  for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
    if (!TakersOn(t->gameObject(), type).empty()) return t->gameObject();
  return nullptr;
}

// Delivers to every taker on `go`; returns whether one acted.
bool Execute(GameObject* go, EventTriggerType type, PointerEventData& data) {
  bool acted = false;
  for (auto& ref : TakersOn(go, type)) {
    // The list was built before any taker ran, so each one is checked again: an earlier taker may
    // have destroyed or disabled it.
    Component* c = ref.get();
    if (!c) continue;
    auto* behaviour = dynamic_cast<Behaviour*>(c);
    if (!behaviour || !behaviour->isActiveAndEnabled()) continue;
    // The call stands left of `||` so that later takers still get the event after one has acted.
    acted = dynamic_cast<PointerHandler*>(c)->OnPointerEvent(type, data) || acted;
  }
  return acted;
}

// Only the nearest object with a taker gets the event; nothing bubbles further up. That object is
// returned even if none of its takers acted, because PointerDown and Click use it as the press
// target.
GameObject* ExecuteHierarchy(GameObject* go, EventTriggerType type, PointerEventData& data) {
  GameObject* target = HandlerFor(go, type);
  if (target) Execute(target, type, data);
  return target;
}

// Depth-first walk in which each hit overwrites `top`, so the last match in tree order wins: if a
// parent and its children A and B all contain the point, `top` becomes the parent, then A, then B.
void CollectHits(GameObject* go, Vector2 canvasPoint, GameObject*& top) {
  // Returning here drops the whole subtree. The object's own flag is enough, since the walk has
  // already passed its parents.
  if (!go->activeSelf() || go->destroyPending()) return;
  // Outside a mask nothing of it or under it is hit.
  if (auto* mask = go->GetComponent<RectMask2D>(); mask && mask->isActiveAndEnabled())
    if (auto* rt = go->GetComponent<RectTransform>(); rt && !rt->ContainsCanvasPoint(canvasPoint)) return;
  for (const auto& c : go->components()) {
    auto* g = dynamic_cast<Graphic*>(c.get());
    if (!g || !g->raycastTarget || !g->isActiveAndEnabled() || c->destroyPending()) continue;
    auto* rt = go->GetComponent<RectTransform>();
    if (rt && rt->ContainsCanvasPoint(canvasPoint)) top = go;
    break;  // one graphic per object
  }
  // Children are tested even when the point misses this object, because without a mask they may
  // reach beyond its rectangle.
  const std::vector<Transform*> children = go->transform()->children();
  for (Transform* child : children) CollectHits(child->gameObject(), canvasPoint, top);
}

struct PointerState {
  bool down = false;
  int frame = 0;  // the frame of the press; a world reset since then drops it
  PointerEventData data;
  ObjectRef<GameObject> press;
  ObjectRef<GameObject> drag;
  // Cleared when a drag goes to an object other than the press; the release then sends no click.
  bool eligibleForClick = false;
};

// A std::map keeps references to one entry valid while other ids come and go, so PointerDown can
// hold its entry across handler calls.
std::map<int, PointerState>& Pointers() {
  static std::map<int, PointerState> pointers;
  return pointers;
}

// Null unless the pointer is down. A press from frame 900 seen at frame 5 predates a restart of
// the frame count, so it is erased and its release is ignored.
PointerState* Pressed(int pointerId) {
  auto& map = Pointers();
  auto it = map.find(pointerId);
  if (it == map.end() || !it->second.down) return nullptr;
  if (it->second.frame > Time::frameCount) {
    map.erase(it);
    return nullptr;
  }
  return &it->second;
}

// Routes pointer 0 only. The frame of the press sends no move, but the release is tested
// separately, so a press and release within one frame are both delivered, in that order.
void RouteInput() {
  const Vector3 m = Input::mousePosition();
  const Vector2 p{m.x, m.y};
  if (Input::GetMouseButtonDown(0)) {
    UI::PointerDown(p);
  } else if (Input::GetMouseButton(0)) {
    UI::PointerMove(p);
  }
  if (Input::GetMouseButtonUp(0)) UI::PointerUp(p);
}

}  // namespace

RaycastResult UI::Raycast(Vector2 screenPoint) {
  GameObject* top = nullptr;
  // `top` carries over from canvas to canvas, so a hit in a later root canvas replaces one from an
  // earlier canvas. The list order therefore decides which canvas is in front.
  for (Canvas* canvas : Canvas::rootCanvases()) {
    GameObject* go = canvas->gameObject();
    if (!Live(go)) continue;
    CollectHits(go, canvas->ScreenToCanvasPoint(screenPoint), top);
  }
  RaycastResult r;
  r.gameObject = top;
  // The nearest click or press taker becomes the handler. A drag taker alone does not count, and a
  // hit without a handler leaves the result false although `gameObject` is set.
  for (Transform* t = top ? top->transform() : nullptr; t; t = t->parent()) {
    GameObject* go = t->gameObject();
    if (TakersOn(go, EventTriggerType::PointerClick).empty() && TakersOn(go, EventTriggerType::PointerDown).empty())
      continue;
    r.handler = go;
    r.selectable = go->GetComponent<Selectable>();
    r.trigger = go->GetComponent<EventTrigger>();
    break;
  }
  return r;
}

void UI::PointerDown(Vector2 screenPoint, int pointerId) {
  if (Pressed(pointerId)) PointerUp(screenPoint, pointerId);  // a lost release
  PointerState& s = Pointers()[pointerId];
  s = PointerState{};
  s.down = true;
  s.frame = Time::frameCount;
  s.eligibleForClick = true;
  s.data.pointerId = pointerId;
  s.data.position = s.data.pressPosition = screenPoint;
  GameObject* hit = Raycast(screenPoint).gameObject;
  GameObject* press = ExecuteHierarchy(hit, EventTriggerType::PointerDown, s.data);
  // An object that takes clicks but not presses still becomes the press target, otherwise the
  // release could never click it.
  if (!press) press = HandlerFor(hit, EventTriggerType::PointerClick);
  s.press = ObjectRef<GameObject>(press);
  s.data.pointerPress = press;
  // The drag target is chosen now, independently of the press, so a button inside a draggable
  // parent can be pressed while the parent waits for the drag.
  GameObject* drag = HandlerFor(hit, EventTriggerType::Drag);
  s.drag = ObjectRef<GameObject>(drag);
  if (drag) Execute(drag, EventTriggerType::InitializePotentialDrag, s.data);
}

void UI::PointerMove(Vector2 screenPoint, int pointerId) {
  PointerState* s = Pressed(pointerId);
  if (!s) return;
  // The delta runs from the last position but the threshold from the press position. Moving 4 px
  // per call gives distances of 4, 8 and 12, so the third call sends BeginDrag and then Drag, with
  // a delta of 4.
  s->data.delta = screenPoint - s->data.position;
  s->data.position = screenPoint;
  if (s->data.delta == Vector2{}) return;
  GameObject* drag = s->drag.get();
  if (!drag) return;
  if (!s->data.dragging && (screenPoint - s->data.pressPosition).magnitude() >= kDragThreshold) {
    s->data.dragging = true;
    Execute(drag, EventTriggerType::BeginDrag, s->data);
    // Dragging something other than what was pressed releases the press.
    if (GameObject* press = s->press.get(); press && press != drag) {
      Execute(press, EventTriggerType::PointerUp, s->data);
      s->eligibleForClick = false;
      // Forgetting the press also keeps the release from sending it a second PointerUp.
      s->press.reset();
      s->data.pointerPress = nullptr;
    }
  }
  // The handlers above may have released this pointer, which erases its entry, so it is looked up
  // again before Drag.
  s = Pressed(pointerId);
  if (s && s->data.dragging)
    if (GameObject* d = s->drag.get()) Execute(d, EventTriggerType::Drag, s->data);
}

void UI::PointerUp(Vector2 screenPoint, int pointerId) {
  PointerState* found = Pressed(pointerId);
  if (!found) return;
  PointerState s = *found;  // handlers may press again
  Pointers().erase(pointerId);
  s.data.delta = screenPoint - s.data.position;
  s.data.position = screenPoint;
  GameObject* press = s.press.get();
  if (press) Execute(press, EventTriggerType::PointerUp, s.data);
  // The hit test follows PointerUp so that it sees any change that handler made, and the press is
  // fetched again in case it was destroyed.
  GameObject* over = Raycast(screenPoint).gameObject;
  press = s.press.get();
  // A click needs the release to lead to the same click taker as the press. Dragging the pressed
  // object itself does not cancel it.
  if (press && s.eligibleForClick && HandlerFor(over, EventTriggerType::PointerClick) == press) {
    s.data.clickCount = 1;
    Execute(press, EventTriggerType::PointerClick, s.data);
  }
  // Drop goes to whatever lies under the pointer, before EndDrag tells the dragged object that the
  // drag is over.
  if (s.data.dragging) {
    if (over) ExecuteHierarchy(over, EventTriggerType::Drop, s.data);
    if (GameObject* drag = s.drag.get()) Execute(drag, EventTriggerType::EndDrag, s.data);
  }
}

bool UI::Click(GameObject* target) {
  if (!Live(target)) return false;
  PointerEventData data;
  // Handlers that read the position see the centre of the target. Without a rectangle or a root
  // canvas it keeps its default.
  if (auto* rt = target->GetComponent<RectTransform>())
    if (Canvas* canvas = rt->rootCanvas()) data.position = canvas->CanvasToScreenPoint(rt->canvasRect().center());
  data.pressPosition = data.position;
  ObjectRef<GameObject> self(target);
  GameObject* press = ExecuteHierarchy(target, EventTriggerType::PointerDown, data);
  if (!press) press = HandlerFor(target, EventTriggerType::PointerClick);
  ObjectRef<GameObject> pressRef(press);
  data.pointerPress = press;
  if (press) Execute(press, EventTriggerType::PointerUp, data);
  // Stops if a handler destroyed the target or the press, or if there was no taker to begin with.
  if (!self || !pressRef) return false;
  // The same rule as in PointerUp: if a child takes only the press and its parent the click, the
  // two differ and no click is sent.
  if (HandlerFor(target, EventTriggerType::PointerClick) != pressRef.get()) return false;
  data.clickCount = 1;
  return Execute(pressRef.get(), EventTriggerType::PointerClick, data);
}

// Only a failed lookup is logged; a target that ignores the click returns false silently.
bool UI::Click(std::string_view path) {
  GameObject* go = GameObject::Find(path);
  if (!go) {
    Log::Error("UI.Click: no active object at \"" + std::string(path) + "\"");
    return false;
  }
  return Click(go);
}

// Later calls return at once, so the types and the input system are registered a single time.
void UI::Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ComponentRegistry::Register<Canvas>("Canvas")
      .Field("renderMode", &Canvas::renderMode)
      .Field("referenceResolution", &Canvas::referenceResolution)
      .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("keyboardNavigation", &Canvas::keyboardNavigation)
      .Field("leftRightAdjust", &Canvas::leftRightAdjust);
  ComponentRegistry::Register<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .Field("anchoredPosition", &RectTransform::anchored_);
  ComponentRegistry::Register<Image>("Image")
      .Field("color", &Graphic::color)
      .Field("raycastTarget", &Graphic::raycastTarget)
      .Field("sprite", &Image::sprite)
      .Field("type", &Image::type)
      .Field("imageType", &Image::type)  // "type" names the component in documents
      .Field("fillMethod", &Image::fillMethod)
      .Field("fillAmount", &Image::fillAmount)
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("fillClockwise", &Image::fillClockwise)
      .Field("preserveAspect", &Image::preserveAspect);
  ComponentRegistry::Register<Text>("Text")
      .Field("color", &Graphic::color)
      .Field("raycastTarget", &Graphic::raycastTarget)
      .Field("text", &Text::text)
      .Field("font", &Text::font)
      .Field("fontSize", &Text::fontSize)
      .Field("lineSpacing", &Text::lineSpacing)
      .Field("alignment", &Text::alignment)
      .Field("richText", &Text::richText)
      .Field("horizontalOverflow", &Text::horizontalOverflow);
  ComponentRegistry::Register<Button>("Button")
      .Field("interactable", &Selectable::interactable)
      .Field("cancel", &Button::cancel);
  ComponentRegistry::Register<Toggle>("Toggle")
      .Field("interactable", &Selectable::interactable)
      .Field("isOn", &Toggle::isOn_)
      .Field("graphic", &Toggle::graphic);
  ComponentRegistry::Register<Slider>("Slider")
      .Field("interactable", &Selectable::interactable)
      .Field("minValue", &Slider::minValue)
      .Field("maxValue", &Slider::maxValue)
      .Field("wholeNumbers", &Slider::wholeNumbers)
      .Field("direction", &Slider::direction)
      .Field("stepSize", &Slider::stepSize)
      .Field("fillRect", &Slider::fillRect)
      .Field("handleRect", &Slider::handleRect)
      .Field("value", &Slider::value_);
  ComponentRegistry::Register<EventTrigger>("EventTrigger");
  RegisterCarouselTypes();
  RegisterScrollAreaTypes();
  RegisterDropdownTypes();
  // This plugs in the skeleton update behind the animators, so Animation::Install must run before
  // UI::Install.
  RegisterSkeletonGraphicTypes();
  World::Get().AddSystem(FramePhase::Input, [] { RouteInput(); });
  KeyboardFocus::Install();  // after the pointer: a click and a key in one frame keep that order
}

}  // namespace engine
