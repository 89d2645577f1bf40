/*
 * Scrolls a row of entries with a small pool of reused cells. ScrollPositionController turns
 * drags, flings and timed scrolls into one position, measured in entries, and raises
 * OnUpdatePosition when it changes. CarouselViewBase listens to that, asks CarouselSlots which
 * entries are in view and where, and fills its cells to match. OnItemSelected is raised only when
 * a ScrollTo arrives, whether a caller or the snapping in Update began it.
 */
#include "engine/ui/Carousel.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/anim/Tween.h"
#include "engine/assets/Prefab.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/NamedEnum.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// These specialisations have to stand before RegisterCarouselTypes, which uses the two enum
// fields.
template <>
bool ReadValue<ScrollPositionController::Direction>(const nlohmann::json& j, ScrollPositionController::Direction& out,
                                                    LoadContext& ctx, const std::string& field) {
  return ReadNamedEnum(j, out, ctx, field, std::array<std::string_view, 2>{"Horizontal", "Vertical"});
}
template <>
bool ReadValue<ScrollPositionController::MovementType>(const nlohmann::json& j,
                                                       ScrollPositionController::MovementType& out, LoadContext& ctx,
                                                       const std::string& field) {
  return ReadNamedEnum(j, out, ctx, field, std::array<std::string_view, 3>{"Elastic", "Clamped", "Unrestricted"});
}

// ---------------------------------------------------------------- slot rule

std::vector<CarouselSlot> CarouselSlots(float scrollPosition, float cellInterval, float cellOffset) {
  std::vector<CarouselSlot> slots;
  // An interval of zero or less would fill the view with endless slots.
  if (!(cellInterval > 0.0f) || !std::isfinite(scrollPosition) || !std::isfinite(cellOffset)) return slots;
  // An entry sits at (entry - scrollPosition) * cellInterval + cellOffset, and m is the fractional
  // entry at position 0. With scroll 2.3, interval 0.25 and offset 0.5, m is 0.3, so the first
  // slot is entry 1 at 0.175, followed by entries 2, 3 and 4 at 0.425, 0.675 and 0.925. Entries
  // may be negative or past the data; the view decides what to do with them.
  const double m = static_cast<double>(scrollPosition) - static_cast<double>(cellOffset) / cellInterval;
  const double first = std::ceil(m);
  double pos = (first - m) * cellInterval;
  // The small tolerance keeps an entry that rounding pushed just past the far edge, and the min
  // puts it back at 1.
  for (int k = 0; pos <= 1.0 + 1e-6; ++k, pos += cellInterval)
    slots.push_back({static_cast<int>(first) + k, static_cast<float>(std::min(pos, 1.0))});
  return slots;
}

// The remainder of a negative number is negative in C++, so -1 with 5 entries becomes 4. The count
// must not be zero; callers see to that.
int CarouselLoopIndex(int index, int count) {
  const int r = index % count;
  return r < 0 ? r + count : r;
}

// ---------------------------------------------------------------- cells

void CarouselCellBase::SetVisible(bool visible) { gameObject()->SetActive(visible); }

bool CarouselCellBase::IsVisible() const { return gameObject()->activeSelf(); }

// An animator that is already set is kept; the lookup only fills an empty reference.
void CarouselCellAnimation::Bind(Behaviour& cell, ObjectRef<Animator>& animator) {
  if (!animator) animator = ObjectRef<Animator>(cell.GetComponent<Animator>());
}

void CarouselCellAnimation::FillParent(Behaviour& cell) {
  if (auto* rt = cell.GetComponent<RectTransform>()) rt->StretchOverParent();
}

void CarouselCellAnimation::Hold(const ObjectRef<Animator>& animator, float position) {
  static const int scrollState = Animator::StringToHash("scroll");
  if (!animator) return;
  animator->Play(scrollState, -1, position);
  // A step of zero lets the animator take up the position just set without moving time on.
  animator->Update(0.0f);
}

// ---------------------------------------------------------------- controller

void ScrollPositionController::SetDataCount(int count) {
  dataCount_ = std::max(0, count);
  // When the data shrinks, a resting carousel is pulled back to the last entry: position 7 with 4
  // entries left becomes 3. A drag or timed scroll in progress is left alone.
  if (movementType != MovementType::Unrestricted && !dragging_ && !autoScrolling_) {
    const float clamped = Clamp(position_);
    if (clamped != position_) Move(clamped);
  }
}

float ScrollPositionController::Clamp(float p) const {
  if (movementType == MovementType::Unrestricted || dataCount_ <= 0) return p;
  return std::clamp(p, 0.0f, static_cast<float>(dataCount_ - 1));
}

float ScrollPositionController::Overshoot(float p) const { return p - Clamp(p); }

// Changes of position go through here so that listeners hear each one once. The new value is
// stored before the event is raised, so a listener that reads it back sees it.
void ScrollPositionController::Move(float p) {
  if (p == position_) return;
  position_ = p;
  OnUpdatePosition.Invoke(p);
}

void ScrollPositionController::SetPosition(float p) {
  // The timed scroll and the fling are stopped first, or the next Update would carry the carousel
  // away again. No selection is announced.
  autoScrolling_ = false;
  velocity_ = 0.0f;
  Move(Clamp(p));
}

void ScrollPositionController::ScrollTo(int index, float duration) {
  float target = static_cast<float>(index);
  if (movementType == MovementType::Unrestricted && dataCount_ > 0) {
    // The copy of the entry nearest to where the carousel stands.
    const float n = static_cast<float>(dataCount_);
    const float base = static_cast<float>(CarouselLoopIndex(index, dataCount_));
    // With 5 entries at position 11.2, index 0 goes to 10 and index 4 to 9, so the carousel takes
    // the short way round instead of winding back.
    target = base + n * std::round((position_ - base) / n);
  } else {
    target = Clamp(target);
  }
  velocity_ = 0.0f;
  // Listeners get the index within the data, not the unwrapped target. The max keeps the divisor
  // from being zero when there are no entries.
  autoTarget_ = CarouselLoopIndex(static_cast<int>(std::lround(target)), std::max(1, dataCount_));
  if (duration <= 0.0f) {
    autoScrolling_ = false;
    Move(target);
    OnItemSelected.Invoke(autoTarget_);
    return;
  }
  // Update does the moving from here. Another ScrollTo before arrival replaces this target, and
  // the replaced one is never announced.
  autoScrolling_ = true;
  autoFrom_ = position_;
  autoTo_ = target;
  autoElapsed_ = 0.0f;
  autoDuration_ = duration;
}

bool ScrollPositionController::isMoving() const {
  if (dragging_ || autoScrolling_ || velocity_ != 0.0f) return true;
  if (dataCount_ <= 0) return false;
  if (movementType == MovementType::Elastic && Overshoot(position_) != 0.0f) return true;
  // Uses the same tolerance as the settling step in Update, so a carousel about to snap already
  // counts as moving.
  return snapEnable && std::fabs(position_ - std::round(position_)) > 1e-4f;
}

float ScrollPositionController::DragLength() const {
  auto* rt = GetComponent<RectTransform>();
  const float length =
      rt ? (direction == Direction::Horizontal ? rt->canvasRect().width : rt->canvasRect().height) : 0.0f;
  return length > 1.0f ? length : 1280.0f;
}

bool ScrollPositionController::HandlesPointerEvent(EventTriggerType type) const {
  return type == EventTriggerType::InitializePotentialDrag || type == EventTriggerType::BeginDrag ||
         type == EventTriggerType::Drag || type == EventTriggerType::EndDrag;
}

bool ScrollPositionController::OnPointerEvent(EventTriggerType type, PointerEventData& data) {
  // EndDrag is let through even when the data has gone, or dragging_ would stay set and Update
  // would never leave its drag branch.
  if (dataCount_ <= 0 && type != EventTriggerType::EndDrag) return false;
  switch (type) {
    case EventTriggerType::InitializePotentialDrag:
      // A finger on a moving carousel holds it where it is.
      velocity_ = 0.0f;
      return true;
    case EventTriggerType::BeginDrag:
      autoScrolling_ = false;
      velocity_ = 0.0f;
      dragging_ = true;
      // Measured from the press, so the distance covered before the drag was recognised is part of
      // the first move.
      dragStartPointer_ = data.pressPosition;
      dragStartPosition_ = position_;
      prevPosition_ = position_;
      return true;
    case EventTriggerType::Drag: {
      if (!dragging_) return false;
      const Vector2 moved = data.position - dragStartPointer_;
      // Screen y points up, so the minus makes an upward drag advance the entries just as a
      // leftward one does. The position is worked out from the start of the drag each time, so
      // errors do not add up. On a view 1280 units wide at scale 1.5 and sensitivity 1, a drag of
      // 960 pixels to the left advances half an entry.
      const float along = direction == Direction::Horizontal ? moved.x : -moved.y;
      // Pointer positions are screen pixels; the drag length is canvas units.
      float scale = 1.0f;
      if (auto* rt = GetComponent<RectTransform>())
        if (auto* canvas = rt->rootCanvas()) scale = canvas->scaleFactor();
      // Dragging the entries to the left brings the next ones in.
      float p = dragStartPosition_ - along / (DragLength() * scale) * scrollSensitivity;
      if (movementType == MovementType::Clamped) {
        p = Clamp(p);
      } else if (movementType == MovementType::Elastic) {
        const float over = Overshoot(p);
        // Half an entry past the end shows as a quarter, and the visible overshoot nears half an
        // entry however far the finger goes.
        if (over != 0.0f) p = Clamp(p) + over / (1.0f + std::fabs(over) * 2.0f);  // rubber band
      }
      Move(p);
      return true;
    }
    case EventTriggerType::EndDrag:
      dragging_ = false;
      // With inertia the velocity is left as it is, and Update turns it into the fling.
      if (!inertia) velocity_ = 0.0f;
      if (!inertia && snapEnable && dataCount_ > 0) ScrollTo(static_cast<int>(std::lround(position_)), snapDuration);
      return true;
    default:
      return false;
  }
}

void ScrollPositionController::Update() {
  const float dt = Time::unscaledDeltaTime;
  // A frame without time is skipped because the drag branch divides by dt.
  if (dt <= 0.0f) return;
  if (dragging_) {
    // Velocity of the finger, smoothed over a few frames, for the fling.
    const float v = (position_ - prevPosition_) / dt;
    // The old velocity halves each frame, so a finger that rests before letting go leaves little
    // or no fling.
    velocity_ = velocity_ * 0.5f + v * 0.5f;
    prevPosition_ = position_;
    return;
  }
  if (autoScrolling_) {
    autoElapsed_ += dt;
    // The duration is above zero here, since ScrollTo finishes shorter requests on the spot.
    const float t = std::min(1.0f, autoElapsed_ / autoDuration_);
    Move(autoFrom_ + (autoTo_ - autoFrom_) * Evaluate(Ease::OutCubic, t));
    if (t >= 1.0f) {
      // Cleared before the event, so a listener can start the next ScrollTo without having it
      // cancelled.
      autoScrolling_ = false;
      OnItemSelected.Invoke(autoTarget_);
    }
    return;
  }
  if (dataCount_ <= 0) return;
  const float over = Overshoot(position_);
  if (movementType == MovementType::Elastic && over != 0.0f) {
    // Back inside, then snap to the end entry.
    velocity_ = 0.0f;
    // The floor gives the return at least 0.1 seconds; a duration of zero would make it jump.
    ScrollTo(static_cast<int>(std::lround(Clamp(position_))), std::max(elasticity, 0.05f) * 2.0f);
    return;
  }
  if (velocity_ != 0.0f) {
    // decelerationRate is the share of speed left after one second, and the power makes that
    // independent of the frame rate. A rate of 0.25 leaves half the speed after half a second, in
    // one step or in thirty.
    velocity_ *= std::pow(decelerationRate, dt);
    float p = position_ + velocity_ * dt;
    if (movementType == MovementType::Clamped && Clamp(p) != p) {
      p = Clamp(p);
      velocity_ = 0.0f;
    }
    Move(p);
    // A slow fling ends here and snaps to the nearest entry. A clamped carousel that hit its end
    // has a velocity of zero and snaps by the same path when the threshold is positive.
    if (std::fabs(velocity_) < snapVelocityThreshold) {
      velocity_ = 0.0f;
      if (snapEnable) {
        ScrollTo(static_cast<int>(std::lround(Clamp(position_))), snapDuration);
      }
    }
    return;
  }
  // At rest between entries (a drag let go without a fling): settle.
  if (snapEnable && std::fabs(position_ - std::round(position_)) > 1e-4f)
    ScrollTo(static_cast<int>(std::lround(Clamp(position_))), snapDuration);
}

// ---------------------------------------------------------------- view

void CarouselViewBase::Awake() { EnsureBound(); }

void CarouselViewBase::EnsureBound() {
  if (bound_) return;
  // Set before OnBind, so a call back into the view from there does not bind twice or add a second
  // listener.
  bound_ = true;
  OnBind();
  if (scrollPositionController) {
    // The listener holds a reference that can be tested instead of a bare this, because the
    // controller may outlive the view.
    ObjectRef<CarouselViewBase> self(this);
    scrollPositionController->OnUpdatePosition.AddListener([self](float p) {
      if (self) self->UpdatePosition(p);
    });
  }
}

std::vector<CarouselCellBase*> CarouselViewBase::cells() const {
  std::vector<CarouselCellBase*> out;
  for (const auto& c : pool_)
    if (c) out.push_back(c.get());
  return out;
}

void CarouselViewBase::ClearCells() {
  for (auto& c : pool_)
    if (c) Object::Destroy(c->gameObject());
  pool_.clear();
  // Forgetting the centre makes the next layout treat its centre cell as new and refresh it.
  center_.reset();
  centerEntry_ = -1;
}

bool CarouselViewBase::EnsureCells(size_t count) {
  // Dead cells go first, so the size compared below counts only cells that can be shown.
  std::erase_if(pool_, [](const ObjectRef<CarouselCellBase>& c) { return !c || c->destroyPending(); });
  while (pool_.size() < count) {
    if (!cellBase) {
      Log::Error("carousel \"" + gameObject()->name + "\" has no cell template");
      return false;
    }
    Transform* parent = cellContainer ? cellContainer.get() : transform();
    GameObject* go = Instantiate(cellBase, parent);
    CarouselCellBase* cell = go ? go->GetComponent<CarouselCellBase>() : nullptr;
    if (!cell) {
      Log::Error("carousel \"" + gameObject()->name + "\": the cell template has no carousel cell");
      // The useless copy is removed, or each further layout would leave another one in the scene.
      if (go) Object::Destroy(go);
      return false;
    }
    pool_.emplace_back(cell);
    OnCellCreated(*cell);
  }
  return true;
}

size_t CarouselViewBase::MaxSlots() const {
  if (!(cellInterval > 0.0f)) return 0;
  // The most slots that fit at once: an interval of 0.25 gives 5, with entries on both edges, and
  // 0.3 gives 4. The small addition guards against a quotient that rounds to just under a whole
  // number.
  return static_cast<size_t>(std::floor(1.0f / cellInterval + 1e-6f)) + 1;
}

void CarouselViewBase::UpdatePosition(float position) {
  EnsureBound();
  // A call made from inside a layout only leaves its position behind, the latest one winning, so
  // cells are never rearranged halfway through the loop over them.
  if (updating_) {
    pending_ = true;
    pendingPosition_ = position;
    return;
  }
  updating_ = true;
  Layout(position);
  // A cell may have scrolled the view while it was refreshed; a few rounds
  // settle it (each redraw is at the latest position asked for).
  for (int round = 0; pending_ && round < 8; ++round) {
    pending_ = false;
    Layout(pendingPosition_);
  }
  // A request still waiting after eight rounds is dropped, so cells that keep scrolling the view
  // cannot hang the frame.
  pending_ = false;
  updating_ = false;
}

void CarouselViewBase::Layout(float position) {
  currentPosition = position;
  const int count = DataCount();
  const std::vector<CarouselSlot> slots = CarouselSlots(position, cellInterval, cellOffset);
  // The pool is sized for the fullest view, not the present one. Its size is the divisor that
  // assigns cells, and a change would hand entries to other cells in mid-scroll.
  if (!EnsureCells(std::max(slots.size(), MaxSlots()))) return;
  const int poolSize = static_cast<int>(pool_.size());
  std::vector<bool> used(static_cast<size_t>(poolSize), false);
  std::vector<CarouselCellBase*> bySlot(slots.size(), nullptr);
  for (size_t s = 0; s < slots.size(); ++s) {
    // A cell keeps the entry it shows while the carousel moves.
    const int cellIndex = CarouselLoopIndex(slots[s].entry, poolSize);
    CarouselCellBase* cell = pool_[static_cast<size_t>(cellIndex)].get();
    if (!cell) continue;
    used[static_cast<size_t>(cellIndex)] = true;
    int entry = slots[s].entry;
    if (count > 0 && loop) entry = CarouselLoopIndex(entry, count);
    // Without looping, slots beyond either end of the data stay empty. With no data every slot
    // does.
    if (entry < 0 || entry >= count) {
      cell->SetVisible(false);
      continue;
    }
    cell->DataIndex = entry;
    UpdateCellContent(*cell, entry);
    cell->UpdatePosition(slots[s].position);
    // Shown last, so a reused cell does not appear with its former entry or place.
    cell->SetVisible(true);
    bySlot[s] = cell;
  }
  for (int c = 0; c < poolSize; ++c)
    if (!used[static_cast<size_t>(c)] && pool_[static_cast<size_t>(c)])
      pool_[static_cast<size_t>(c)]->SetVisible(false);

  // CenterIndex counts slots from the start of the view, not cells or data entries. An empty slot
  // there means there is no centre.
  CarouselCellBase* center = CenterIndex >= 0 && static_cast<size_t>(CenterIndex) < bySlot.size()
                                 ? bySlot[static_cast<size_t>(CenterIndex)]
                                 : nullptr;
  for (auto& ref : pool_)
    if (CarouselCellBase* cell = ref.get(); cell && cell != center) cell->SetIsFristItem(false);
  // Marked after the others are cleared, so two cells do not hold the mark at once.
  if (center) center->SetIsFristItem(true);
  const int centerEntry = center ? center->DataIndex : -1;
  // Both are compared, because the same cell can come to show another entry and another cell can
  // come to show the same one.
  const bool changed = center != center_.get() || centerEntry != centerEntry_;
  center_ = ObjectRef<CarouselCellBase>(center);
  centerEntry_ = centerEntry;
  // The new centre heard its content before it knew it was selected.
  if (changed && center && center->DataIndex >= 0 && center->DataIndex < count)
    UpdateCellContent(*center, center->DataIndex);
}

// Only settings are registered. The number of entries comes from SetDataCount while the game runs.
void RegisterCarouselTypes() {
  ComponentRegistry::Register<ScrollPositionController>("ScrollPositionController")
      .Field("direction", &ScrollPositionController::direction)
      .Field("movementType", &ScrollPositionController::movementType)
      .Field("scrollSensitivity", &ScrollPositionController::scrollSensitivity)
      .Field("elasticity", &ScrollPositionController::elasticity)
      .Field("inertia", &ScrollPositionController::inertia)
      .Field("decelerationRate", &ScrollPositionController::decelerationRate)
      .Field("snapEnable", &ScrollPositionController::snapEnable)
      .Field("snapVelocityThreshold", &ScrollPositionController::snapVelocityThreshold)
      .Field("snapDuration", &ScrollPositionController::snapDuration);
}

}  // namespace engine
