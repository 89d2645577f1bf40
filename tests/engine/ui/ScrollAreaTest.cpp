/*
 * Lays out three buttons in a scrolled, masked view and checks their positions, the drag and the
 * hit test. Each test builds the same document and calls SetLayout itself before it reads
 * positions, so no result depends on a layout done during a frame. The pointer tests send events
 * and raycasts straight to UI in canvas coordinates, which equal screen pixels at the fixture's
 * 1280×720.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/ScrollArea.h"
#include "engine/ui/UI.h"

using namespace engine;

namespace {

// A 400×300 view in the middle of the canvas with a content of three
// 300×100 children, clipped by a mask, scrolled by a ScrollRect.
constexpr const char* kList = R"({
  "name": "Canvas",
  "components": [ { "type": "RectTransform" }, { "type": "Canvas" } ],
  "children": [
    { "name": "View",
      "components": [
        { "type": "RectTransform", "sizeDelta": [400, 300] },
        { "type": "Image", "color": [0, 0, 0, 0] },
        { "type": "ScrollRect", "content": { "ref": "Canvas/View/Content" } },
        { "type": "RectMask2D" } ],
      "children": [
        { "name": "Content",
          "components": [ { "type": "RectTransform", "sizeDelta": [400, 100] }, { "type": "VerticalLayoutGroup", "spacing": 10 } ],
          "children": [
            { "name": "A", "components": [ { "type": "RectTransform", "sizeDelta": [300, 100] }, { "type": "Image" }, { "type": "Button" } ] },
            { "name": "B", "components": [ { "type": "RectTransform", "sizeDelta": [300, 100] }, { "type": "Image" }, { "type": "Button" } ] },
            { "name": "C", "components": [ { "type": "RectTransform", "sizeDelta": [300, 100] }, { "type": "Image" }, { "type": "Button" } ] } ] } ] } ]
})";

class ScrollAreaTest : public UiTest {};

TEST_F(ScrollAreaTest, AVerticalListCentresItsFirstChildAndStacksTheRestBelow) {
  Build(kList);
  At<VerticalLayoutGroup>("Canvas/View/Content")->SetLayout();
  // Offsets of the centres from the content's centre at y 360: a height of 100 plus a spacing of
  // 10 makes each step 110.
  const float expected[] = {0.0f, -110.0f, -220.0f};
  const char* names[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const Rect r = At<RectTransform>(std::string("Canvas/View/Content/") + names[i])->canvasRect();
    EXPECT_FLOAT_EQ(r.y + r.height * 0.5f, 360.0f + expected[i]);
    EXPECT_FLOAT_EQ(r.x + r.width * 0.5f, 640.0f);
  }
}

TEST_F(ScrollAreaTest, AGridPutsItsFirstRowUnderTheTopEdgeAndTheCellsInColumns) {
  GameObject* canvas = Build(kList);
  (void)canvas;
  GameObject* content = GameObject::Find("Canvas/View/Content");
  Object::Destroy(content->GetComponent<VerticalLayoutGroup>());
  // A frame runs before the grid is added, so the vertical group is destroyed by then and the grid
  // alone places the children.
  Frames(1);
  auto* grid = content->AddComponent<GridLayoutGroup>();
  grid->cellSize = {100, 80};
  grid->spacing = {20, 10};
  grid->constraintCount = 2;
  grid->SetLayout();
  const Rect content_ = content->GetComponent<RectTransform>()->canvasRect();
  // The content is 100 high around y 360, so its top edge is 410 and the first row spans 330 to
  // 410.
  const float top = content_.y + content_.height;
  const Rect a = At<RectTransform>("Canvas/View/Content/A")->canvasRect();
  const Rect b = At<RectTransform>("Canvas/View/Content/B")->canvasRect();
  const Rect c = At<RectTransform>("Canvas/View/Content/C")->canvasRect();
  EXPECT_FLOAT_EQ(a.height, 80.0f) << "cells take the cell size";
  EXPECT_FLOAT_EQ(a.y + a.height, top);
  EXPECT_FLOAT_EQ(b.y, a.y) << "the second cell is beside the first";
  EXPECT_FLOAT_EQ(b.x - (a.x + a.width), 20.0f);
  // Two cells of 100 and a gap of 20 make 220, from 530 to 750; the middle of the gap is the
  // content's centre.
  EXPECT_FLOAT_EQ(a.x + a.width + 10.0f, 640.0f) << "the two columns are centred";
  EXPECT_FLOAT_EQ(a.y - (c.y + c.height), 10.0f) << "the third starts the next row";
}

TEST_F(ScrollAreaTest, DraggingMovesTheContentFreelyAndTheMaskStopsHitsOutsideIt) {
  Build(kList);
  At<VerticalLayoutGroup>("Canvas/View/Content")->SetLayout();
  auto* content = At<RectTransform>("Canvas/View/Content");
  // The press lands on button A, yet the drag has to reach the ScrollRect on the view above it.
  UI::PointerDown({640, 360});
  UI::PointerMove({640, 380});
  UI::PointerMove({640, 960});  // far past any end: no limit
  UI::PointerUp({640, 960});
  // The full distance from the press counts, 960 − 360, including the first short move of 20.
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, 600.0f);

  content->SetAnchoredPosition({0, 0});
  At<VerticalLayoutGroup>("Canvas/View/Content")->SetLayout();
  // C sits at 360 − 220 = 140, below the view's bottom edge (210): hidden.
  EXPECT_EQ(UI::Raycast({640, 140}).gameObject, nullptr) << "a clipped child is not hit";
  // B spans 200 to 300, so the mask cuts off its lowest 10 and this point at its centre is still
  // visible.
  EXPECT_EQ(UI::Raycast({640, 250}).gameObject, GameObject::Find("Canvas/View/Content/B"));
}

}  // namespace
