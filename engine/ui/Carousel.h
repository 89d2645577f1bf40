// Carousel: a list of entries shown by a small pool of cells laid out by a
// float scroll position (in entries), with a controller that scrolls it by
// dragging, flings and snaps to whole entries.
//
// Slot rule. With scroll position p, cell interval i and cell offset o,
// let m = p − o / i. Slot 0 shows entry ⌈m⌉ at cell position (⌈m⌉ − m) × i,
// each further slot shows the next entry one interval further on, while the
// cell position does not exceed 1. So entry k sits at (k − p) × i + o: the
// entry at the scroll position is at o, and cell positions run 0 … 1 across
// the view (each cell's own animation turns a position into a place).
// Without looping, slots whose entry is outside the list are hidden; with
// it, entries repeat. Cells that no slot uses are hidden.
//
// Each update refreshes the cells in the cell order SetContext (once, when
// made), UpdateContent, UpdatePosition, SetVisible, then calls
// SetIsFristItem(true) on the cell in slot `CenterIndex` and false on every
// other cell. A cell that has just become the selected one is refreshed once
// more so it can act on being selected. An update asked for while one runs
// (a cell that scrolls the view from a callback) runs right after it.
//
// Lifecycle: the view makes its cells from `cellBase` under `cellContainer`
// as slots need them, and listens to its controller from Awake.
#pragma once
#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Object.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Animator;
class Prefab;
class Transform;

struct CarouselSlot {
  int entry = 0;          // before looping: may lie outside the list
  float position = 0.0f;  // cell position, 0 … 1
};
// The slots at scroll position p (the slot rule above).
std::vector<CarouselSlot> CarouselSlots(float scrollPosition, float cellInterval, float cellOffset);
// `index` brought into 0 … count − 1 (count > 0).
int CarouselLoopIndex(int index, int count);

class CarouselCellBase : public Behaviour {
public:
  int DataIndex = -1;

  virtual void UpdatePosition(float position) = 0;
  virtual void SetVisible(bool visible);
  virtual void SetIsFristItem(bool /*isFrist*/) {}
  bool IsVisible() const;
};

template <class TData, class TContext>
class CarouselCell : public CarouselCellBase {
public:
  virtual void SetContext(TContext* /*context*/) {}
  virtual void UpdateContent(const TData& itemData) = 0;
};

// What AnimatedCarouselCell does with its Animator, kept out of the template.
class CarouselCellAnimation {
public:
  // The Animator of the cell's own object, when none is set.
  static void Bind(Behaviour& cell, ObjectRef<Animator>& animator);
  static void FillParent(Behaviour& cell);
  // Holds the "scroll" state at `position` and applies it at once.
  static void Hold(const ObjectRef<Animator>& animator, float position);
};

// A cell that its own animation places: the Animator's "scroll" state is
// held at the cell's position (0 … 1 across the view), so the animation
// turns a position into a place, a size and a fade. The cell fills its
// parent. A derived cell that overrides Awake, Start or OnEnable calls the
// ones here first.
template <class TData, class TContext>
class AnimatedCarouselCell : public CarouselCell<TData, TContext> {
public:
  ObjectRef<Animator> animator;
  float currentPosition = 0.0f;

  void Awake() override { CarouselCellAnimation::Bind(*this, animator); }
  void Start() override {
    CarouselCellAnimation::FillParent(*this);
    // A cell laid out before its first frame keeps that place.
    UpdatePosition(currentPosition);
  }
  void OnEnable() override {
    if (this->hasStarted()) UpdatePosition(currentPosition);
  }
  void UpdatePosition(float position) override {
    currentPosition = position;
    CarouselCellAnimation::Hold(animator, position);
  }
};

// Scrolls a carousel: drag (with a rubber band at the ends unless looping),
// fling with deceleration, snap to the nearest entry, and scrolls from code.
// Put it on the object that spans the carousel's area; it takes the drags
// of everything under it.
class ScrollPositionController : public Behaviour, public PointerHandler {
public:
  enum class Direction { Horizontal = 0, Vertical = 1 };
  enum class MovementType { Elastic = 0, Clamped = 1, Unrestricted = 2 };

  Direction direction = Direction::Horizontal;
  MovementType movementType = MovementType::Elastic;  // Unrestricted for looping carousels
  // Entries scrolled by dragging across the whole area.
  float scrollSensitivity = 3.0f;
  float elasticity = 0.1f;  // seconds to come back from beyond an end
  bool inertia = true;
  float decelerationRate = 0.03f;  // velocity kept after one second of fling
  bool snapEnable = true;
  float snapVelocityThreshold = 0.5f;  // entries per second below which a fling snaps
  float snapDuration = 0.3f;

  // Called with the new position whenever it changes.
  UIEvent<float> OnUpdatePosition;
  // Called with the entry index when a scroll comes to rest on it.
  UIEvent<int> OnItemSelected;

  float position() const { return position_; }
  int dataCount() const { return dataCount_; }
  void SetDataCount(int count);
  // Dragged, flung, scrolling from code, or not yet settled on an entry.
  bool isMoving() const;

  // Scrolls to `index` over `duration` seconds (at once for 0); looping
  // carousels take the shorter way round.
  void ScrollTo(int index, float duration);
  void JumpTo(int index) { ScrollTo(index, 0.0f); }
  // Moves to `position` without easing, stopping any scroll.
  void SetPosition(float position);

  bool HandlesPointerEvent(EventTriggerType type) const override;
  bool OnPointerEvent(EventTriggerType type, PointerEventData& data) override;
  void Update() override;

private:
  float DragLength() const;
  float Clamp(float p) const;
  float Overshoot(float p) const;
  void Move(float p);

  float position_ = 0.0f;
  int dataCount_ = 0;
  bool dragging_ = false;
  float dragStartPosition_ = 0.0f;
  Vector2 dragStartPointer_;
  float velocity_ = 0.0f;  // entries per second
  float prevPosition_ = 0.0f;
  bool autoScrolling_ = false;
  float autoFrom_ = 0.0f, autoTo_ = 0.0f, autoElapsed_ = 0.0f, autoDuration_ = 0.0f;
  int autoTarget_ = 0;
};

class CarouselViewBase : public Behaviour {
public:
  float cellInterval = 0.3f;
  float cellOffset = 0.5f;
  bool loop = false;
  int CenterIndex = 1;
  std::shared_ptr<Prefab> cellBase;
  ObjectRef<Transform> cellContainer;
  ObjectRef<ScrollPositionController> scrollPositionController;

  float currentPosition = 0.0f;

  // Lays the cells out at `position` (the slot rule).
  void UpdatePosition(float position);
  // Redraws at currentPosition.
  void Refresh() { UpdatePosition(currentPosition); }
  virtual int DataCount() const = 0;
  // The pool, in the order the cells were made.
  std::vector<CarouselCellBase*> cells() const;
  // The cell now in slot CenterIndex, or none.
  CarouselCellBase* centerCell() const { return center_.get(); }
  // Destroys every cell of the pool.
  void ClearCells();

  void Awake() override;

  // Reads cellInterval, cellOffset, loop, CenterIndex, cellBase,
  // cellContainer and scrollPositionController for a derived type.
  template <class T>
  static ComponentRegistry::Builder<T>& RegisterFields(ComponentRegistry::Builder<T>& builder) {
    return builder.Field("cellInterval", &CarouselViewBase::cellInterval)
        .Field("cellOffset", &CarouselViewBase::cellOffset)
        .Field("loop", &CarouselViewBase::loop)
        .Field("CenterIndex", &CarouselViewBase::CenterIndex)
        .Field("cellBase", &CarouselViewBase::cellBase)
        .Field("cellContainer", &CarouselViewBase::cellContainer)
        .Field("scrollPositionController", &CarouselViewBase::scrollPositionController);
  }

protected:
  virtual void UpdateCellContent(CarouselCellBase& cell, int dataIndex) = 0;
  virtual void OnCellCreated(CarouselCellBase& /*cell*/) {}
  // Wiring that must be in place before the first layout; runs once, from
  // Awake or from the first update, whichever comes first (a parent that
  // fills the carousel from its own OnEnable comes before the carousel's Awake).
  virtual void OnBind() {}
  void EnsureBound();

private:
  void Layout(float position);
  bool EnsureCells(size_t count);
  // The most slots any position needs: the pool never has to grow (and
  // reshuffle its cells) while the carousel moves.
  size_t MaxSlots() const;

  std::vector<ObjectRef<CarouselCellBase>> pool_;
  bool bound_ = false;
  ObjectRef<CarouselCellBase> center_;
  int centerEntry_ = -1;
  bool updating_ = false;
  bool pending_ = false;
  float pendingPosition_ = 0.0f;
};

template <class TData, class TContext>
class CarouselView : public CarouselViewBase {
public:
  using Cell = CarouselCell<TData, TContext>;

  std::vector<TData> cellData;
  TContext context;

  int DataCount() const override { return static_cast<int>(cellData.size()); }
  // Takes the entries, tells the controller how many there are, and redraws.
  void UpdateContents(std::vector<TData> data) {
    EnsureBound();
    cellData = std::move(data);
    if (scrollPositionController) scrollPositionController->SetDataCount(DataCount());
    Refresh();
  }

protected:
  void UpdateCellContent(CarouselCellBase& cell, int dataIndex) override {
    if (auto* typed = dynamic_cast<Cell*>(&cell)) typed->UpdateContent(cellData[static_cast<size_t>(dataIndex)]);
  }
  void OnCellCreated(CarouselCellBase& cell) override {
    if (auto* typed = dynamic_cast<Cell*>(&cell)) typed->SetContext(&context);
  }
};

void RegisterCarouselTypes();

}  // namespace engine
