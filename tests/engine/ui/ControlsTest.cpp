/*
 * Checks how clicks, raw pointer moves and injected mouse events reach buttons, event hooks,
 * toggles and sliders. The fixture builds one menu and looks up its three controls; tests attach
 * listeners that count or record, act on a control, and compare what was heard. Input enters at
 * several levels: straight on the component, by object path, at a screen point that the raycast
 * resolves to a control, or through the frame's input, which needs a frame to pass before it
 * counts. Some tests add a second canvas over the menu.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/input/Input.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"

using namespace engine;

namespace {

// A 1280×720 canvas; the panel fills it; two buttons overlap at the centre.
const char* kMenu = R"({
  "name": "Canvas",
  "components": [ { "type": "Canvas" }, { "type": "RectTransform" } ],
  "children": [
    { "name": "Panel",
      "components": [ { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
                      { "type": "Image", "raycastTarget": false } ],
      "children": [
        { "name": "ButtonStart",
          "components": [ { "type": "RectTransform", "sizeDelta": [200, 80] },
                          { "type": "Image", "color": "#FFCC00" }, { "type": "Button" } ],
          "children": [ { "name": "Label",
                          "components": [ { "type": "RectTransform", "sizeDelta": [180, 60] },
                                          { "type": "Text", "text": "Start", "fontSize": 32,
                                            "alignment": "MiddleCenter" } ] } ] },
        { "name": "ButtonBack",
          "components": [ { "type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1],
                            "pivot": [0, 1], "anchoredPosition": [20, -20], "sizeDelta": [120, 60] },
                          { "type": "Image" }, { "type": "Button", "interactable": false } ] },
        { "name": "Hook",
          "components": [ { "type": "RectTransform", "anchoredPosition": [400, 0], "sizeDelta": [100, 100] },
                          { "type": "Image" }, { "type": "EventTrigger" } ] }
      ] }
  ] })";

class ControlsTest : public UiTest {
protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_NE(Build(kMenu), nullptr);
    ASSERT_EQ(log.Entries().size(), 0u) << log.Lines().front();
    start = At<Button>("Canvas/Panel/ButtonStart");
    back = At<Button>("Canvas/Panel/ButtonBack");
    hook = At<EventTrigger>("Canvas/Panel/Hook");
    // A control missing from the menu stops the test here, before a null pointer is used.
    ASSERT_TRUE(start && back && hook);
  }
  Button* start = nullptr;
  Button* back = nullptr;
  EventTrigger* hook = nullptr;
};

TEST_F(ControlsTest, ClickingAButtonByPathCallsItsListenersInOrder) {
  start->onClick.AddListener([&] { heard.push_back("first"); });
  start->onClick.AddListener([&] { heard.push_back("second"); });
  EXPECT_TRUE(UI::Click("Canvas/Panel/ButtonStart"));
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));

  start->onClick.RemoveAllListeners();
  // The click counts as taken even with no listeners left; heard stays at the two entries from
  // before.
  EXPECT_TRUE(start->Click());
  EXPECT_EQ(heard.size(), 2u);
}

TEST_F(ControlsTest, AButtonThatIsNotInteractableDisabledOrInactiveIgnoresClicks) {
  int clicks = 0;
  // Both buttons feed one counter, so a single check of zero covers every refused click below.
  for (Button* b : {start, back}) b->onClick.AddListener([&] { ++clicks; });
  EXPECT_FALSE(UI::Click("Canvas/Panel/ButtonBack"));  // not interactable
  EXPECT_FALSE(back->Click());

  start->SetEnabled(false);
  EXPECT_FALSE(start->Click());
  // Enabled again before the object is deactivated, so that the next refusal can come only from
  // the inactive object.
  start->SetEnabled(true);
  start->gameObject()->SetActive(false);
  EXPECT_FALSE(start->Click());
  EXPECT_FALSE(UI::Click("Canvas/Panel/ButtonStart"));
  // A click by path on an inactive object is refused and also logged, with the path in the
  // message.
  EXPECT_TRUE(log.Contains("UI.Click: no active object at \"Canvas/Panel/ButtonStart\""));
  EXPECT_EQ(clicks, 0);

  // With the obstacles gone each button clicks once, which shows that the listeners outlived the
  // disabled and inactive states.
  start->gameObject()->SetActive(true);
  back->interactable = true;
  EXPECT_TRUE(start->Click());
  EXPECT_TRUE(back->Click());
  EXPECT_EQ(clicks, 2);
}

TEST_F(ControlsTest, AListenerMayRemoveListenersWhileTheClickIsDelivered) {
  int later = 0;
  start->onClick.AddListener([&] { start->onClick.RemoveAllListeners(); });
  start->onClick.AddListener([&] { ++later; });
  start->Click();
  start->Click();
  // The first click still reaches the second listener, although the first one has just removed
  // both, so later becomes 1. The second click finds no listeners and leaves it there.
  EXPECT_EQ(later, 1);
}

TEST_F(ControlsTest, TheHookCallsTheEntriesOfTheEventThatArrivedOnly) {
  hook->AddListener(EventTriggerType::PointerDown, [&](PointerEventData&) { heard.push_back("down"); });
  hook->AddListener(EventTriggerType::PointerClick, [&](PointerEventData&) { heard.push_back("click A"); });
  hook->AddListener(EventTriggerType::PointerClick, [&](PointerEventData&) { heard.push_back("click B"); });
  EXPECT_TRUE(hook->Trigger(EventTriggerType::PointerClick));
  // No entry was added for EndDrag, so Trigger returns false and nothing is called.
  EXPECT_FALSE(hook->Trigger(EventTriggerType::EndDrag));
  EXPECT_EQ(heard, (std::vector<std::string>{"click A", "click B"}));

  heard.clear();
  EXPECT_TRUE(UI::Click("Canvas/Panel/Hook"));
  // A click by path sends the press as well as the click, so the PointerDown entry is heard first.
  EXPECT_EQ(heard, (std::vector<std::string>{"down", "click A", "click B"}));

  heard.clear();
  hook->gameObject()->SetActive(false);
  // The entries are still there, but an inactive object does not run them.
  EXPECT_FALSE(hook->Trigger(EventTriggerType::PointerClick));
  EXPECT_TRUE(heard.empty());
}

// Unlike the button's listeners, which finish their round after a removal, the hook's later
// entries are dropped once the list is cleared: "gone" is not heard.
TEST_F(ControlsTest, AHookEntryMayRemoveTheHookWhileItRuns) {
  hook->AddListener(EventTriggerType::PointerClick, [&](PointerEventData&) {
    heard.push_back("once");
    hook->triggers.clear();
    Object::Destroy(hook);
  });
  hook->AddListener(EventTriggerType::PointerClick, [&](PointerEventData&) { heard.push_back("gone"); });
  hook->Trigger(EventTriggerType::PointerClick);
  Frames(1);
  EXPECT_EQ(heard, (std::vector<std::string>{"once"}));
  // The hook pointer must not be used once the component is destroyed, so the object, which lives
  // on, is looked up again by path.
  EXPECT_EQ(GameObject::Find("Canvas/Panel/Hook")->GetComponent<EventTrigger>(), nullptr);
}

TEST_F(ControlsTest, TheRaycastFindsTheTopMostTargetAndTheControlAboveIt) {
  struct Case {
    const char* what;
    Vector2 screen;
    const char* hit;      // nullptr: nothing under the point
    const char* handler;  // nullptr: no control takes it
  };
  // Screen y grows upwards. The start button covers x 540 to 740 and y 320 to 400, and its label x
  // 550 to 730 and y 330 to 390, so (735, 395) misses the label but hits the button. A hit on the
  // label, which is no control, is handled by the button above it in the tree. The back button is
  // found although it is not interactable.
  const Case cases[] = {
      {"the label of the start button", {640, 360}, "Label", "ButtonStart"},
      {"the rim of the start button", {735, 395}, "ButtonStart", "ButtonStart"},
      {"the back button in the top-left corner", {30, 690}, "ButtonBack", "ButtonBack"},
      {"the hook", {1040, 360}, "Hook", "Hook"},
      {"the panel is no target", {100, 100}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RaycastResult r = UI::Raycast(c.screen);
    if (c.hit) {
      // Asserted rather than expected, because the next line reads through the pointer.
      ASSERT_NE(r.gameObject, nullptr);
      EXPECT_EQ(r.gameObject->name, c.hit);
    } else {
      EXPECT_EQ(r.gameObject, nullptr);
    }
    if (c.handler) {
      ASSERT_NE(r.handler, nullptr);
      EXPECT_EQ(r.handler->name, c.handler);
    } else {
      EXPECT_EQ(r.handler, nullptr);
    }
  }
}

TEST_F(ControlsTest, ACoverOnTopBlocksTheButtonBeneathAndAHigherCanvasLiesOnTop) {
  // A later sibling is drawn over the button: it takes the hit and, taking
  // no events, swallows it.
  GameObject* cover = GameObject::Create("Cover");
  cover->transform()->SetParent(GameObject::Find("Canvas/Panel")->transform(), false);
  cover->AddComponent<RectTransform>()->StretchOverParent();
  cover->AddComponent<Image>();
  RaycastResult r = UI::Raycast({640, 360});
  ASSERT_NE(r.gameObject, nullptr);
  EXPECT_EQ(r.gameObject->name, "Cover");
  // An object was hit, yet the result converts to false: its truth tells whether a control takes
  // the event, not whether something lies under the point.
  EXPECT_FALSE(r);

  cover->SetActive(false);
  r = UI::Raycast({640, 360});
  ASSERT_TRUE(r);
  EXPECT_EQ(r.handler->name, "ButtonStart");

  // ButtonOk is 300 by 300 at the centre and so covers the start button; the higher sortingOrder
  // puts its canvas in front of the menu.
  GameObject* dialog = Build(R"({ "name": "Dialog",
    "components": [ { "type": "Canvas", "sortingOrder": 10 }, { "type": "RectTransform" } ],
    "children": [ { "name": "ButtonOk", "components": [ { "type": "RectTransform", "sizeDelta": [300, 300] },
                                                        { "type": "Image" }, { "type": "Button" } ] } ] })");
  ASSERT_NE(dialog, nullptr);
  r = UI::Raycast({640, 360});
  ASSERT_TRUE(r);
  EXPECT_EQ(r.handler->name, "ButtonOk");
  EXPECT_EQ(r.selectable, dialog->transform()->Find("ButtonOk")->gameObject()->GetComponent<Button>());
}

TEST_F(ControlsTest, APressAndReleaseOverTheSameControlClicksButReleasingElsewhereDoesNot) {
  int clicks = 0;
  start->onClick.AddListener([&] { ++clicks; });
  UI::PointerDown({640, 360});
  EXPECT_TRUE(start->isPressed());
  // The release is a few pixels away from the press but still on the button, which is enough for a
  // click.
  UI::PointerUp({645, 362});
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(start->isPressed());

  UI::PointerDown({640, 360});
  UI::PointerMove({100, 100});
  // This point lies over the panel, which is no raycast target, so the release finds no control.
  UI::PointerUp({100, 100});
  EXPECT_EQ(clicks, 1);
}

// The first move goes 4 px and delivers nothing. The second is 20 px from the press and delivers
// BeginDrag and Drag together; the third adds another Drag. The release still lies on the hook,
// which spans x 990 to 1090, so a click follows even after a drag, and EndDrag comes last.
TEST_F(ControlsTest, DraggingOnAHookDeliversBeginDragDragAndEndDragInOrder) {
  for (auto type : {EventTriggerType::PointerDown, EventTriggerType::BeginDrag, EventTriggerType::Drag,
                    EventTriggerType::EndDrag, EventTriggerType::PointerUp, EventTriggerType::PointerClick})
    hook->AddListener(type, [&, type](PointerEventData& d) {
      // The type is captured by value, since the loop variable is gone by the time the events
      // arrive. The star marks events delivered while the dragging flag is set, which still holds
      // for the release and the click.
      heard.push_back(std::string(EventTriggerTypeName(type)) + (d.dragging ? "*" : ""));
    });
  UI::PointerDown({1040, 360});
  UI::PointerMove({1044, 360});  // under the drag threshold
  UI::PointerMove({1060, 360});
  UI::PointerMove({1070, 365});
  UI::PointerUp({1070, 365});
  EXPECT_EQ(heard, (std::vector<std::string>{"PointerDown", "BeginDrag*", "Drag*", "Drag*", "PointerUp*",
                                             "PointerClick*", "EndDrag*"}));
}

TEST_F(ControlsTest, TheMouseOfTheFrameClicksThroughTheInput) {
  int clicks = 0;
  start->onClick.AddListener([&] { ++clicks; });
  Input::Inject(InputEvent::MouseDown(0, {640, 360}));
  // An injected event takes effect when a frame runs. Press and release get a frame each, so the
  // pressed state can be seen between them.
  Frames(1);
  EXPECT_TRUE(start->isPressed());
  Input::Inject(InputEvent::MouseUp(0, {640, 360}));
  Frames(1);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, TogglesFlipOnClickAndSlidersFollowThePointer) {
  GameObject* root = Build(R"({ "name": "Settings",
    "components": [ { "type": "Canvas" }, { "type": "RectTransform" } ],
    "children": [
      { "name": "Sound", "components": [ { "type": "RectTransform", "anchoredPosition": [0, 200] },
                                         { "type": "Image" }, { "type": "Toggle", "isOn": true } ] },
      { "name": "Volume", "components": [ { "type": "RectTransform", "sizeDelta": [400, 40] }, { "type": "Image" },
                                          { "type": "Slider", "minValue": 0, "maxValue": 10, "wholeNumbers": true } ] }
    ] })");
  ASSERT_NE(root, nullptr);
  auto* sound = At<Toggle>("Settings/Sound");
  auto* volume = At<Slider>("Settings/Volume");
  ASSERT_TRUE(sound && volume);
  std::vector<bool> states;
  sound->onValueChanged.AddListener([&](bool on) { states.push_back(on); });
  EXPECT_TRUE(UI::Click("Settings/Sound"));
  EXPECT_FALSE(sound->isOn());
  // The listener receives the new state, and one click reports it once.
  EXPECT_EQ(states, (std::vector<bool>{false}));

  std::vector<float> values;
  volume->onValueChanged.AddListener([&](float v) { values.push_back(v); });
  UI::PointerDown({540, 360});  // the slider spans x 440 .. 840
  UI::PointerMove({700, 360});
  UI::PointerMove({2000, 360});
  UI::PointerUp({2000, 360});
  // 540 is a quarter of the way along the track, 2.5, which rounds to 3; 700 gives 6.5, which
  // rounds to 7. At 2000 the pointer has left the slider, but the drag still drives it and the
  // value stops at the maximum, 10. The release at the same point reports nothing more.
  EXPECT_EQ(values, (std::vector<float>{3, 7, 10}));
}

}  // namespace
