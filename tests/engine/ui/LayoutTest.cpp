/*
 * Checks where a RectTransform lands in canvas space, how it follows its parent and the screen
 * size, and how wide a Text measures. The fixture hangs an item in a 400×200 frame on a 1280×720
 * canvas, so the frame's centre is (640, 360). The layout tests change anchors, size, scale or
 * screen and then read the item's rectangle or hit result back. Nothing asks for a layout pass in
 * between, so those reads must reflect the latest values.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"

using namespace engine;

namespace {

class LayoutTest : public UiTest {
protected:
  // A 400×200 frame at the centre of the canvas, and a child inside it.
  void SetUp() override {
    UiTest::SetUp();
    canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    frame = Child(canvas, "Frame");
    frame->sizeDelta = Vector2{400, 200};
    item = Child(frame->gameObject(), "Item");
  }
  static RectTransform* Child(GameObject* parent, const std::string& name) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    return go->AddComponent<RectTransform>();
  }
  GameObject* canvas = nullptr;
  RectTransform* frame = nullptr;
  RectTransform* item = nullptr;
};

struct AnchorCase {
  const char* what;
  Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
  // y grows upwards, so the top edge of the frame is 460 and a negative anchored y moves the item
  // down.
  Rect expected;  // in canvas space; the frame spans 440..840 × 260..460
};

TEST_F(LayoutTest, AnchorsPivotAndSizePlaceTheRectangleInItsParent) {
  const AnchorCase cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}, {590, 335, 100, 50}},
      {"top-left corner, pivot top-left", {0, 1}, {0, 1}, {0, 1}, {100, 50}, {10, -10}, {450, 400, 100, 50}},
      {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -40}, {0, 0}, {450, 280, 380, 160}},
      {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 30}, {0, 5}, {440, 265, 400, 30}},
  };
  // In the stretched case sizeDelta is added to the span between the anchors: 400 − 20 = 380 wide
  // and 200 − 40 = 160 high, which leaves margins of 10 and 20.
  for (const AnchorCase& c : cases) {
    SCOPED_TRACE(c.what);
    item->anchorMin = c.anchorMin;
    item->anchorMax = c.anchorMax;
    item->pivot = c.pivot;
    item->sizeDelta = c.sizeDelta;
    item->SetAnchoredPosition(c.anchoredPosition);
    const Rect r = item->canvasRect();
    EXPECT_NEAR(r.x, c.expected.x, 1e-3f);
    EXPECT_NEAR(r.y, c.expected.y, 1e-3f);
    EXPECT_NEAR(r.width, c.expected.width, 1e-3f);
    EXPECT_NEAR(r.height, c.expected.height, 1e-3f);
  }
}

TEST_F(LayoutTest, MovingTheTransformMovesTheAnchoredPositionAndBack) {
  item->anchorMin = item->anchorMax = Vector2{0, 0};  // anchored at the frame's lower-left corner
  item->SetAnchoredPosition(Vector2{30, 40});
  // The lower-left corner is (−200, −100) from the frame's centre, so (30, 40) from it gives
  // (−170, −60).
  EXPECT_FLOAT_EQ(item->transform()->localPosition.x, -170.0f);
  EXPECT_FLOAT_EQ(item->transform()->localPosition.y, -60.0f);
  item->transform()->localPosition.x = 0.0f;  // as a tween of local x would
  EXPECT_FLOAT_EQ(item->anchoredPosition().x, 200.0f);
  EXPECT_FLOAT_EQ(item->canvasRect().center().x, 640.0f);
}

TEST_F(LayoutTest, AnAnchoredChildFollowsItsParentsNewSize) {
  item->anchorMin = item->anchorMax = Vector2{1, 1};
  item->SetAnchoredPosition(Vector2{-10, -10});
  frame->sizeDelta = Vector2{600, 200};
  EXPECT_EQ(item->anchoredPosition(), (Vector2{-10, -10}));
  // The offset from the anchor is kept, not the local position: the right edge moves from 840 to
  // 940, and the centre follows to 930.
  EXPECT_NEAR(item->canvasRect().center().x, 640.0f + 300.0f - 10.0f, 1e-3f);
}

TEST_F(LayoutTest, ScaleOfTheHierarchyScalesTheHitArea) {
  item->sizeDelta = Vector2{100, 100};
  frame->transform()->localScale = Vector3{2, 2, 1};
  const Rect r = item->canvasRect();
  EXPECT_NEAR(r.width, 200.0f, 1e-3f);
  // Scaling is about the frame's centre: half of 200 to the left of 640.
  EXPECT_NEAR(r.x, 540.0f, 1e-3f);
}

TEST_F(LayoutTest, TheCanvasKeepsItsDesignSizeOnLargerScreens) {
  Screen::width = 1920;
  Screen::height = 1080;
  auto* c = canvas->GetComponent<Canvas>();
  EXPECT_FLOAT_EQ(c->scaleFactor(), 1.5f);
  EXPECT_EQ(c->size(), (Vector2{1280, 720}));
  item->sizeDelta = Vector2{100, 100};
  EXPECT_TRUE(item->ContainsScreenPoint({960, 540}));
  // 100 units cover 150 pixels here, 75 to each side of the centre, so 80 pixels is just outside.
  EXPECT_FALSE(item->ContainsScreenPoint({960 + 80, 540}));
}

TEST_F(LayoutTest, TextWidthCountsWideCharactersAsAFullEm) {
  auto* text = item->gameObject()->AddComponent<Text>();
  text->fontSize = 20;
  text->text = "abcd";
  // Four narrow letters at size 20 take 11 each, or 0.55 of the font size.
  EXPECT_FLOAT_EQ(text->preferredWidth(), 44.0f);
  text->text = "歌曲结束";
  // Four characters of 20 each; the string is longer in UTF-8 bytes, so the width must count
  // characters.
  EXPECT_FLOAT_EQ(text->preferredWidth(), 80.0f);
}

}  // namespace
