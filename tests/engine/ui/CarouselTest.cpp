/*
 * Checks the carousel from its slot arithmetic up to dragging with the pointer. The table test
 * calls CarouselSlots directly; the fixture tests build a viewport whose view and scroll
 * controller sit on one object, then fill it with numbers. A fill or a scroll moves the view's
 * position, the view hands content, position, visibility and selection to its pooled cells, and
 * the cells write what they were told to a shared call log. Tests read either that log, for order,
 * or the cells' last state, for the result. The log must be attached before the fill, or its calls
 * are lost.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "UiFixture.h"
#include "engine/assets/Prefab.h"
#include "engine/core/ComponentFields.h"
#include "engine/ui/Carousel.h"
#include "engine/ui/UI.h"

using namespace engine;

namespace {

// One context belongs to the view and reaches the cells by pointer, so a test can change it after
// the build. With calls null nothing is logged; with controller null or selectScrollsTo negative a
// selection does not jump.
struct Context {
  std::vector<std::string>* calls = nullptr;
  int selectScrollsTo = -1;  // a selected cell jumps the view there (once)
  ScrollPositionController* controller = nullptr;
};

class NumberCell : public CarouselCell<int, Context> {
public:
  Context* context = nullptr;
  int shown = -1;
  float position = -1.0f;
  bool selected = false;

  void SetContext(Context* c) override { context = c; }
  void UpdateContent(const int& value) override {
    shown = value;
    Note(fmt::format("content {}", value));
  }
  // The log line names the content shown, not the position, so content has to arrive first: a
  // fresh cell positioned too early would log "position -1".
  void UpdatePosition(float p) override {
    position = p;
    Note(fmt::format("position {}", shown));
  }
  // Shown asks IsVisible, which this class leaves to the base, so the call is passed on as well as
  // logged. Hiding leaves no log entry.
  void SetVisible(bool visible) override {
    CarouselCellBase::SetVisible(visible);
    if (visible) Note(fmt::format("visible {}", shown));
  }
  void SetIsFristItem(bool isFrist) override {
    selected = isFrist;
    if (isFrist) Note(fmt::format("selected {}", shown));
    if (isFrist && context && context->controller && context->selectScrollsTo >= 0) {
      const int to = context->selectScrollsTo;
      // Cleared before the jump, because the jump leads to another selection and so back into this
      // method; a value still set would ask for the same jump again.
      context->selectScrollsTo = -1;
      context->controller->JumpTo(to);
    }
  }

private:
  void Note(const std::string& s) {
    if (context && context->calls) context->calls->push_back(s);
  }
};

// Adds nothing to the template; it gives this instantiation a type of its own to register under
// the name used in the JSON.
class NumberView : public CarouselView<int, Context> {};

const char* kCarousel = R"({
  "name": "Canvas",
  "components": [ { "type": "Canvas" }, { "type": "RectTransform" } ],
  "children": [
    { "name": "Viewport",
      "components": [ { "type": "RectTransform", "sizeDelta": [1200, 400] }, { "type": "Image" },
                      { "type": "ScrollPositionController", "scrollSensitivity": 3, "snapDuration": 0.2 },
                      { "type": "NumberView", "cellInterval": 0.3, "cellOffset": 0.5,
                        "scrollPositionController": { "ref": "Canvas/Viewport" } } ] }
  ] })";

class CarouselTest : public UiTest {
protected:
  void SetUp() override {
    UiTest::SetUp();
    // SetUp runs for each test but the registration lasts for the whole process, hence the static
    // flag. It has to precede Build, whose JSON names NumberView.
    static bool registered = false;
    if (!registered) {
      registered = true;
      ComponentRegistry::Register<NumberCell>("NumberCell");
      auto b = ComponentRegistry::Register<NumberView>("NumberView");
      CarouselViewBase::RegisterFields(b);
    }
    ASSERT_NE(Build(kCarousel), nullptr);
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // an empty log.
    ASSERT_EQ(log.Entries().size(), 0u) << log.Lines().front();
    view = At<NumberView>("Canvas/Viewport");
    controller = At<ScrollPositionController>("Canvas/Viewport");
    ASSERT_TRUE(view && controller);
    view->cellBase = Prefab::FromJson("Test/NumberCell", nlohmann::json::parse(R"({ "name": "Cell",
      "components": [ { "type": "RectTransform", "sizeDelta": [200, 300] }, { "type": "Image" },
                      { "type": "NumberCell" } ] })"));
    view->context.calls = &calls;
  }

  void Fill(int count) {
    std::vector<int> entries;
    for (int i = 0; i < count; ++i) entries.push_back(i * 10);  // entry i shows i × 10
    view->UpdateContents(entries);
  }
  // Looks at the flag alone, not at visibility, so a hidden cell that was never deselected would
  // be found too. The cast relies on the cells being made from the NumberCell prefab.
  NumberCell* Selected() const {
    for (CarouselCellBase* c : view->cells())
      if (auto* n = static_cast<NumberCell*>(c); n->selected) return n;
    return nullptr;
  }
  // Sorts by position so that the result reads along the carousel, whatever order the pool has.
  // Hidden cells are skipped, as they may still hold old content.
  std::vector<int> Shown() const {
    std::vector<std::pair<float, int>> seen;
    for (CarouselCellBase* c : view->cells())
      if (c->IsVisible()) seen.push_back({static_cast<NumberCell*>(c)->position, static_cast<NumberCell*>(c)->shown});
    std::sort(seen.begin(), seen.end());
    std::vector<int> out;
    for (auto& s : seen) out.push_back(s.second);
    return out;
  }

  NumberView* view = nullptr;
  ScrollPositionController* controller = nullptr;
  std::vector<std::string> calls;
};

TEST(CarouselSlots, FollowTheSlotRule) {
  struct Case {
    float p, interval, offset;
    std::vector<CarouselSlot> slots;
  } cases[] = {
      // m = −1.667: slot 0 shows entry −1 at 0.2, the entry at the position sits at the offset.
      {0.0f, 0.3f, 0.5f, {{-1, 0.2f}, {0, 0.5f}, {1, 0.8f}}},
      // Between entries one more slot fits.
      {2.5f, 0.3f, 0.5f, {{1, 0.05f}, {2, 0.35f}, {3, 0.65f}, {4, 0.95f}}},
      // A position of exactly 1 is still on the view.
      {0.0f, 0.25f, 0.5f, {{-2, 0.0f}, {-1, 0.25f}, {0, 0.5f}, {1, 0.75f}, {2, 1.0f}}},
      {-0.5f, 0.5f, 0.0f, {{0, 0.25f}, {1, 0.75f}}},
      // No interval, no slots (rather than endless ones).
      {1.0f, 0.0f, 0.5f, {}},
      {NAN, 0.3f, 0.5f, {}},
  };
  for (const Case& c : cases) {
    const std::vector<CarouselSlot> got = CarouselSlots(c.p, c.interval, c.offset);
    ASSERT_EQ(got.size(), c.slots.size()) << "p=" << c.p << " i=" << c.interval << " o=" << c.offset;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].entry, c.slots[k].entry) << "slot " << k << " at p=" << c.p;
      EXPECT_NEAR(got[k].position, c.slots[k].position, 1e-5f) << "slot " << k << " at p=" << c.p;
    }
  }
  // The remainder of -1 by 5 is -1 in C++, so a negative index needs the count added to land on 4.
  EXPECT_EQ(CarouselLoopIndex(-1, 5), 4);
  EXPECT_EQ(CarouselLoopIndex(12, 5), 2);
}

TEST_F(CarouselTest, CellsShowTheSlotsEntriesAndTheCentreSlotIsSelectedLast) {
  Fill(5);
  // At 0 the slot before the first entry is empty: two cells show, entry 0 in the centre.
  EXPECT_EQ(Shown(), (std::vector<int>{0, 10}));
  ASSERT_NE(Selected(), nullptr);
  EXPECT_EQ(Selected()->shown, 0);
  EXPECT_NEAR(Selected()->position, 0.5f, 1e-5f);
  // Content, position and visibility of every cell come before the selection.
  const auto sel = std::find(calls.begin(), calls.end(), "selected 0");
  ASSERT_NE(sel, calls.end());
  // A call that was not logged makes find return end(), which is not before sel, so a missing call
  // fails here as well as a late one.
  for (const char* before : {"content 0", "position 0", "visible 0", "content 10", "position 10", "visible 10"})
    EXPECT_LT(std::find(calls.begin(), calls.end(), before), sel) << before;

  calls.clear();
  view->UpdatePosition(2.0f);
  EXPECT_EQ(Shown(), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(Selected()->shown, 20);
  // The new centre is told its content again after it learnt it is selected.
  EXPECT_EQ(calls.back(), "content 20");

  view->UpdatePosition(4.0f);  // the last entry: the slot after it is empty
  EXPECT_EQ(Shown(), (std::vector<int>{30, 40}));
  EXPECT_EQ(Selected()->shown, 40);
  // The positions visited here have three slots each, but one between entries, such as 2.5, has
  // four.
  EXPECT_EQ(view->cells().size(), 4u) << "the pool holds as many cells as the most slots a position needs";
}

TEST_F(CarouselTest, ALoopingCarouselWrapsItsEntries) {
  view->loop = true;
  Fill(4);
  // The slots at position 0 are entries -1, 0 and 1; with four entries, -1 wraps to entry 3, which
  // shows 30.
  EXPECT_EQ(Shown(), (std::vector<int>{30, 0, 10}));
  view->UpdatePosition(-1.0f);
  EXPECT_EQ(Shown(), (std::vector<int>{20, 30, 0}));
  EXPECT_EQ(Selected()->shown, 30);
}

TEST_F(CarouselTest, AnEmptyListShowsNoCellAndSelectsNothing) {
  // Filled first so that there are visible cells and a selection for the empty list to clear.
  Fill(3);
  view->UpdateContents({});
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(Selected(), nullptr);
}

TEST_F(CarouselTest, ScrollToEasesThereInItsDurationAndReportsTheEntry) {
  Fill(6);
  std::vector<int> settled;
  controller->OnItemSelected.AddListener([&](int i) { settled.push_back(i); });
  controller->ScrollTo(3, 0.4f);
  Frames(12);  // 0.2 s
  EXPECT_GT(view->currentPosition, 1.5f) << "an ease-out covers most of the way in half the time";
  EXPECT_LT(view->currentPosition, 3.0f);
  EXPECT_TRUE(settled.empty());
  // 26 frames in all, about 0.43 s, just past the 0.4 s duration.
  Frames(14);
  EXPECT_FLOAT_EQ(view->currentPosition, 3.0f);
  EXPECT_EQ(settled, std::vector<int>{3});
  EXPECT_EQ(Selected()->shown, 30);
  controller->ScrollTo(99, 0.0f);  // beyond the end: the last entry, at once
  EXPECT_FLOAT_EQ(view->currentPosition, 5.0f);
}

TEST_F(CarouselTest, ALoopingCarouselScrollsTheShortWayRound) {
  view->loop = true;
  // Lets the position rest outside 0 to 4, which the short way to entry 4 needs.
  controller->movementType = ScrollPositionController::MovementType::Unrestricted;
  Fill(5);
  controller->ScrollTo(4, 0.0f);
  EXPECT_FLOAT_EQ(controller->position(), -1.0f) << "entry 4 is one step back from entry 0";
  EXPECT_EQ(Selected()->shown, 40);
}

TEST_F(CarouselTest, DraggingScrollsByTheSensitivityAndSnapsToAnEntry) {
  Fill(6);
  // The viewport is 1200 wide and a full drag is 3 entries: 400 px is one entry.
  UI::PointerDown({900, 360});
  UI::PointerMove({800, 360});
  Frames(1);
  UI::PointerMove({700, 360});
  Frames(1);
  UI::PointerMove({450, 360});
  // The finger moved 450 px to the left, so the position is 1.125; moving left scrolls forward.
  EXPECT_NEAR(controller->position(), 450.0f / 400.0f, 1e-3f);
  Frames(1);
  UI::PointerUp({450, 360});
  StepUntil([&] { return !controller->isMoving(); }, 240, "the carousel comes to rest on an entry");
  EXPECT_FLOAT_EQ(controller->position(), std::round(controller->position()));
  EXPECT_GE(controller->position(), 1.0f) << "the fling carries on in the drag's direction";
  EXPECT_EQ(view->currentPosition, controller->position());
}

TEST_F(CarouselTest, DraggingPastTheFirstEntryStretchesAndComesBack) {
  Fill(3);
  UI::PointerDown({300, 360});
  UI::PointerMove({700, 360});  // one entry before the first
  UI::PointerMove({1100, 360});
  const float stretched = controller->position();
  EXPECT_LT(stretched, 0.0f);
  // 800 px to the right would be two whole entries back, -2, without the band.
  EXPECT_GT(stretched, -2.0f) << "the rubber band gives less than the finger moved";
  UI::PointerUp({1100, 360});
  StepUntil([&] { return !controller->isMoving(); }, 240, "the carousel springs back");
  EXPECT_FLOAT_EQ(controller->position(), 0.0f);
  EXPECT_EQ(Selected()->shown, 0);
}

TEST_F(CarouselTest, ACellThatScrollsTheViewWhileSelectedIsRedrawnAfterTheCurrentPass) {
  // The selected cell jumps the carousel to entry 2 from inside its
  // selection callback: the pass finishes, then the view redraws there.
  view->context.controller = controller;
  // Set before Fill, since the fill itself makes the first selection, entry 0, and so sets off the
  // jump.
  view->context.selectScrollsTo = 2;
  Fill(6);
  EXPECT_FLOAT_EQ(view->currentPosition, 2.0f);
  EXPECT_EQ(Selected()->shown, 20);
  EXPECT_EQ(Shown(), (std::vector<int>{10, 20, 30}));
}

}  // namespace
