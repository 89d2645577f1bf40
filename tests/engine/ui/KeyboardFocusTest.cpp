// Sliders and toggles show their value through linked children, and every
// kind of control works from the keyboard.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/input/Input.h"
#include "engine/input/InputEvent.h"
#include "engine/ui/KeyboardFocus.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UI.h"

using namespace engine;

namespace {

// A settings-like page: a slider, a switch and two buttons, one of them the
// page's way back; an overlay (hidden) can cover it all.
const char* kPage = R"({
  "name": "Canvas",
  "components": [ { "type": "Canvas", "keyboardNavigation": true }, { "type": "RectTransform" } ],
  "children": [
    { "name": "Volume",
      "components": [ { "type": "RectTransform", "anchoredPosition": [0, 200], "sizeDelta": [400, 40] },
                      { "type": "Image" },
                      { "type": "Slider", "value": 0.5,
                        "fillRect": { "ref": "Canvas/Volume/Fill" }, "handleRect": { "ref": "Canvas/Volume/Handle" } } ],
      "children": [
        { "name": "Fill", "components": [ { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                            "sizeDelta": [0, -20] },
                                          { "type": "Image", "raycastTarget": false } ] },
        { "name": "Handle", "components": [ { "type": "RectTransform", "sizeDelta": [30, 30] },
                                            { "type": "Image", "raycastTarget": false } ] } ] },
    { "name": "Switch",
      "components": [ { "type": "RectTransform", "anchoredPosition": [0, 100], "sizeDelta": [90, 40] },
                      { "type": "Image" }, { "type": "Toggle", "graphic": { "ref": "Canvas/Switch/On" } } ],
      "children": [ { "name": "On", "components": [ { "type": "RectTransform" },
                                                    { "type": "Image", "raycastTarget": false } ] } ] },
    { "name": "More",
      "components": [ { "type": "RectTransform", "anchoredPosition": [0, 0], "sizeDelta": [60, 60] },
                      { "type": "Image" }, { "type": "Button" } ] },
    { "name": "Back",
      "components": [ { "type": "RectTransform", "anchoredPosition": [0, -100], "sizeDelta": [200, 60] },
                      { "type": "Image" }, { "type": "Button", "cancel": true } ] },
    { "name": "Overlay", "active": false,
      "components": [ { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
                      { "type": "Image" } ] }
  ] })";

class KeyboardFocusTest : public UiTest {
protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_NE(Build(kPage), nullptr);
    ASSERT_EQ(log.Entries().size(), 0u) << log.Lines().front();
    volume = At<Slider>("Canvas/Volume");
    sound = At<Toggle>("Canvas/Switch");
    more = At<Button>("Canvas/More");
    back = At<Button>("Canvas/Back");
    ASSERT_TRUE(volume && sound && more && back);
    Frames(1);
  }
  static void Key(KeyCode key) {
    Input::Inject(InputEvent::KeyDown(key));
    World::Get().StepFrames(1, 1.0 / 60.0);
    Input::Inject(InputEvent::KeyUp(key));
    World::Get().StepFrames(1, 1.0 / 60.0);
  }
  static Selectable* Focused() { return KeyboardFocus::focusedControl(); }
  static GameObject* Overlay() { return GameObject::Find("Canvas")->transform()->Find("Overlay")->gameObject(); }

  Slider* volume = nullptr;
  Toggle* sound = nullptr;
  Button* more = nullptr;
  Button* back = nullptr;
};

TEST_F(KeyboardFocusTest, TheSlidersFillAndHandleFollowItsValueInEveryDirection) {
  auto* fill = At<RectTransform>("Canvas/Volume/Fill");
  auto* handle = At<RectTransform>("Canvas/Volume/Handle");
  // The document's value shows from the start: half the 400-wide track.
  EXPECT_FLOAT_EQ(fill->rect().width, 200.0f);
  EXPECT_FLOAT_EQ(fill->rect().height, 20.0f) << "the fill keeps its own margins";
  struct Case {
    Slider::Direction direction;
    float value;
    Vector2 fillMin, fillMax, handleAt;
  };
  const Case cases[] = {
      {Slider::Direction::LeftToRight, 0.25f, {0, 0}, {0.25f, 1}, {0.25f, 0.5f}},
      {Slider::Direction::RightToLeft, 0.25f, {0.75f, 0}, {1, 1}, {0.75f, 0.5f}},
      {Slider::Direction::BottomToTop, 0.8f, {0, 0}, {1, 0.8f}, {0.5f, 0.8f}},
      {Slider::Direction::TopToBottom, 0.8f, {0, 0.2f}, {1, 1}, {0.5f, 0.2f}},
      {Slider::Direction::LeftToRight, 7.0f, {0, 0}, {1, 1}, {1, 0.5f}},  // clamped to the maximum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.direction));
    fill->anchorMin = {0, 0};
    fill->anchorMax = {1, 1};
    handle->anchorMin = handle->anchorMax = {0.5f, 0.5f};
    volume->direction = c.direction;
    volume->SetValueWithoutNotify(c.value);
    EXPECT_NEAR(fill->anchorMin.x, c.fillMin.x, 1e-5f);
    EXPECT_NEAR(fill->anchorMin.y, c.fillMin.y, 1e-5f);
    EXPECT_NEAR(fill->anchorMax.x, c.fillMax.x, 1e-5f);
    EXPECT_NEAR(fill->anchorMax.y, c.fillMax.y, 1e-5f);
    EXPECT_NEAR(handle->anchorMin.x, c.handleAt.x, 1e-5f);
    EXPECT_NEAR(handle->anchorMin.y, c.handleAt.y, 1e-5f);
    EXPECT_EQ(handle->anchorMin, handle->anchorMax);
  }
  // The handle's centre is on the value, wherever the slider is.
  volume->direction = Slider::Direction::LeftToRight;
  volume->SetValue(0.75f);
  EXPECT_NEAR(handle->canvasRect().center().x, volume->GetComponent<RectTransform>()->canvasRect().x + 300.0f, 1e-3f);
}

TEST_F(KeyboardFocusTest, ASwitchShowsItsOnLookOnlyWhileOn) {
  Transform* found = sound->transform()->Find("On");
  ASSERT_NE(found, nullptr);
  GameObject* on = found->gameObject();
  EXPECT_FALSE(on->activeSelf()) << "off in the document";
  EXPECT_TRUE(UI::Click("Canvas/Switch"));
  EXPECT_TRUE(on->activeSelf());
  sound->SetIsOnWithoutNotify(false);
  EXPECT_FALSE(on->activeSelf()) << "a value set from code shows too";
}

// The player's way through the page: Tab reaches the slider, the arrows set
// it, Down goes on to the switch, Return flips it and keeps the focus, a
// step button pressed with Return keeps the focus for the next press,
// Escape goes back. Nothing covered takes a key.
TEST_F(KeyboardFocusTest, SlidersSwitchesAndButtonsWorkFromTheKeyboard) {
  std::vector<float> values;
  volume->onValueChanged.AddListener([&](float v) { values.push_back(v); });
  int mores = 0, backs = 0;
  more->onClick.AddListener([&] { ++mores; });
  back->onClick.AddListener([&] { ++backs; });

  Key(KeyCode::Tab);
  ASSERT_EQ(Focused(), volume) << "the first control in reading order";
  EXPECT_EQ(KeyboardFocus::focused(), nullptr) << "a slider is not a button";
  EXPECT_FLOAT_EQ(volume->transform()->localScale.x, KeyboardFocus::kFocusScale);
  Key(KeyCode::RightArrow);
  Key(KeyCode::RightArrow);
  Key(KeyCode::LeftArrow);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_NEAR(values[0], 0.55f, 1e-5f) << "a twentieth of the range a step";
  EXPECT_NEAR(values[2], 0.55f, 1e-5f);
  EXPECT_EQ(Focused(), volume) << "the arrows along the slider do not move the focus";
  for (int i = 0; i < 12; ++i) Key(KeyCode::RightArrow);
  EXPECT_FLOAT_EQ(volume->value(), 1.0f) << "steps stop at the end";

  Key(KeyCode::DownArrow);
  ASSERT_EQ(Focused(), sound);
  EXPECT_FLOAT_EQ(volume->transform()->localScale.x, 1.0f);
  Key(KeyCode::Return);
  EXPECT_TRUE(sound->isOn());
  EXPECT_EQ(Focused(), sound) << "the switch keeps the focus";
  Key(KeyCode::Return);
  EXPECT_FALSE(sound->isOn());

  Key(KeyCode::RightArrow);  // off a switch, the arrows move on
  ASSERT_EQ(Focused(), more);
  Key(KeyCode::Return);
  Key(KeyCode::Return);
  EXPECT_EQ(mores, 2) << "a step button pressed twice";
  EXPECT_EQ(Focused(), more);
  EXPECT_FLOAT_EQ(more->transform()->localScale.x, KeyboardFocus::kFocusScale) << "scaled once, not twice";

  // An overlay over the page: its controls are out of reach.
  Overlay()->SetActive(true);
  Frames(1);
  EXPECT_EQ(Focused(), nullptr) << "covered controls lose the focus";
  Key(KeyCode::Tab);
  Key(KeyCode::Escape);
  EXPECT_EQ(backs, 0);
  Overlay()->SetActive(false);
  Key(KeyCode::Escape);
  EXPECT_EQ(backs, 1) << "Escape presses the way back";

  // A slider covered while it has the focus leaves the arrows alone.
  Key(KeyCode::Tab);
  ASSERT_EQ(Focused(), volume);
  Overlay()->SetActive(true);
  const float before = volume->value();
  Key(KeyCode::LeftArrow);
  EXPECT_FLOAT_EQ(volume->value(), before);
  EXPECT_EQ(Focused(), nullptr);
}

TEST_F(KeyboardFocusTest, StepsOfWholeNumberAndReversedSliders) {
  struct Case {
    float min, max, step;
    bool whole;
    float from;
    int steps;
    float expected;
  };
  const Case cases[] = {
      {0, 1, 0, false, 0.5f, 1, 0.55f},     // a twentieth of the range
      {-300, 300, 1, true, 0, -3, -3},      // one by one
      {0, 10, 0, true, 5, 1, 6},            // a twentieth is rounded up to one
      {0, 100, 0, true, 50, 2, 60},         // a twentieth of 100 is 5
      {1, 0, 0, false, 0.5f, 1, 0.45f},     // a reversed range steps towards its maxValue
      {0, 1, 0.25f, false, 0.9f, 1, 1.0f},  // clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " from " << c.from);
    volume->minValue = c.min;
    volume->maxValue = c.max;
    volume->stepSize = c.step;
    volume->wholeNumbers = c.whole;
    volume->SetValueWithoutNotify(c.from);
    volume->Step(c.steps);
    EXPECT_NEAR(volume->value(), c.expected, 1e-4f);
  }
}

}  // namespace

namespace {

// A page that nudges a value with Left and Right keeps those keys: they move
// no focus there, while Tab and Down still do. A page's default button can
// be given the focus, so Return presses it at once.
TEST_F(KeyboardFocusTest, APageThatAdjustsWithLeftAndRightKeepsThoseKeysFromTheFocus) {
  GameObject::Find("Canvas")->GetComponent<Canvas>()->leftRightAdjust = true;
  int presses = 0;
  more->onClick.AddListener([&] { ++presses; });
  KeyboardFocus::Focus(more);
  EXPECT_EQ(Focused(), more);
  for (KeyCode key : {KeyCode::RightArrow, KeyCode::LeftArrow}) {
    Key(key);
    EXPECT_EQ(Focused(), more) << "Left and Right are the page's";
  }
  Key(KeyCode::Return);
  EXPECT_EQ(presses, 1);
  Key(KeyCode::DownArrow);
  EXPECT_EQ(Focused(), back) << "Down still moves the focus";
}

}  // namespace
