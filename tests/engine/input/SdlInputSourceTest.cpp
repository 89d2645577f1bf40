// The window's events as the game sees them: pixels with y up, touch ids,
// and the keyboard's gestures as finger sequences.
#include <gtest/gtest.h>

#include <SDL.h>

#include <set>
#include <vector>

#include <fmt/format.h>

#include "EngineFixture.h"
#include "engine/input/Input.h"
#include "engine/input/SdlInputSource.h"
#include "engine/input/WindowDrops.h"

using namespace engine;

namespace {

// Tests feed hand-made SDL events to the source and then step frames, because Input shows what
// arrived only once a frame has run.
class SdlInputSourceTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Ownership goes to Input with the unique_ptr; the fixture keeps a plain pointer for feeding
    // events. The cast down holds because the object was made on this very line.
    source = static_cast<SdlInputSource*>(Input::AddSource(std::make_unique<SdlInputSource>()));
    // A window of 640x360 points drawn at 1280x720 pixels (a dense screen).
    source->SetWindowSize(640, 360, 1280, 720);
  }

  // The event is zeroed first, so its repeat count is 0 and it reads as a fresh press, not as a
  // held key.
  static SDL_Event Key(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    return e;
  }
  // Motion and button events use different members of SDL's union, so the type decides which one
  // is filled. The which value names the mouse; SDL_TOUCH_MOUSEID marks one that SDL makes up from
  // a finger.
  static SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
      e.motion.which = which;
    } else {
      e.button.x = x;
      e.button.y = y;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.which = which;
    }
    return e;
  }
  // SDL gives finger positions as fractions of the window from 0 to 1, with y growing downwards,
  // unlike the mouse's window points.
  static SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  }

  struct Step {
    TouchPhase phase;
    Vector2 position;
  };
  // The first touch frame by frame until it is gone.
  std::vector<Step> FirstTouchFrames(int maxFrames = 6) {
    std::vector<Step> steps;
    for (int i = 0; i < maxFrames; ++i) {
      // The frame runs before the touch is read, so the first step recorded is the first frame
      // that saw the events. The frame limit ends the loop for a touch that is never lifted.
      Frames(1);
      if (Input::touchCount() == 0) break;
      Touch t = Input::GetTouch(0);
      steps.push_back({t.phase, t.position});
    }
    return steps;
  }

  SdlInputSource* source = nullptr;
};

TEST_F(SdlInputSourceTest, TheMouseIsTheFirstTouchInPixelsWithYUp) {
  // Press, move and lift all arrive before any frame runs, yet each phase must get a frame of its
  // own, or a quick click would be lost.
  source->HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 20));
  source->HandleEvent(Mouse(SDL_MOUSEMOTION, 110, 20));
  source->HandleEvent(Mouse(SDL_MOUSEBUTTONUP, 110, 20));
  auto steps = FirstTouchFrames();
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].phase, TouchPhase::Began);
  // Point (10, 20) doubles to pixel (20, 40) on the dense screen, and y is turned over: 720 - 40 =
  // 680.
  EXPECT_EQ(steps[0].position, (Vector2{20, 680}));
  EXPECT_EQ(steps[1].phase, TouchPhase::Moved);
  EXPECT_EQ(steps[1].position, (Vector2{220, 680}));
  EXPECT_EQ(steps[2].phase, TouchPhase::Ended);
}

// A key from the window and the same key injected (a step file, a bot) make
// the same gesture while the gestures are on, and are only keys while off.
TEST_F(SdlInputSourceTest, KeysMakeTheTouchesOfTheirGesturesWhereverTheyComeFromAndStillArriveAsKeys) {
  struct Case {
    SDL_Keycode key;
    KeyCode code;
    Vector2 movement;  // from touch-down to lift; zero for a tap
  };
  // Gestures are measured from this area: the touch starts at x = 640 and y = 0.45 * 720 = 324,
  // and a swipe covers 0.2 * 720 = 144 pixels sideways as well as upwards.
  Input::SetGestureArea(Vector2{1280, 720});
  for (bool injected : {false, true})
    for (bool gestures : {true, false})
      for (Case c : {Case{SDLK_SPACE, KeyCode::Space, {0, 0}}, Case{SDLK_RETURN, KeyCode::Return, {0, 0}},
                     Case{SDLK_UP, KeyCode::UpArrow, {0, 144}}, Case{SDLK_RIGHT, KeyCode::RightArrow, {144, 0}}}) {
        SCOPED_TRACE(fmt::format("key {} {}, gestures {}", static_cast<int>(c.key), injected ? "injected" : "from SDL",
                                 gestures ? "on" : "off"));
        Input::SetKeyboardGestures(gestures);
        if (injected)
          Input::Inject(InputEvent::KeyDown(c.code));
        else
          source->HandleEvent(Key(SDL_KEYDOWN, c.key));
        Frames(1);
        // Checked with gestures on as well as off: making a touch must not use up the key.
        EXPECT_TRUE(Input::GetKeyDown(c.code));
        if (!gestures) {
          EXPECT_EQ(Input::touchCount(), 0) << "off, a key is only a key";
        } else {
          ASSERT_EQ(Input::touchCount(), 1);
          Touch down = Input::GetTouch(0);
          EXPECT_EQ(down.phase, TouchPhase::Began);
          EXPECT_EQ(down.fingerId, Input::kKeyboardFingerId);
          EXPECT_EQ(down.position, (Vector2{640, 324})) << "in the middle, a little low";
          std::vector<TouchPhase> phases{down.phase};
          Vector2 last = down.position;
          // Follows the touch until it is gone, stopping at five phases so that a gesture that
          // never lifts fails the comparison below instead of looping for ever.
          while (Input::touchCount() > 0 && phases.size() < 5) {
            Frames(1);
            if (Input::touchCount() == 0) break;
            phases.push_back(Input::GetTouch(0).phase);
            // Kept from the last frame in which the touch still existed, so the distance is
            // measured up to the lift.
            last = Input::GetTouch(0).position;
          }
          const bool swipe = c.movement.x != 0 || c.movement.y != 0;
          if (swipe)
            EXPECT_EQ(phases, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended}));
          else
            EXPECT_EQ(phases, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Ended}));
          EXPECT_EQ(last - down.position, c.movement);
        }
        if (injected)
          Input::Inject(InputEvent::KeyUp(c.code));
        else
          source->HandleEvent(Key(SDL_KEYUP, c.key));
        // Lets the release and the end of the gesture pass, so that the next case starts with no
        // key held and no touch left.
        Frames(2);
      }
  Input::SetKeyboardGestures(false);
}

TEST_F(SdlInputSourceTest, EscapeIsOnlyAKeyAndHeldKeysDoNotRepeat) {
  source->HandleEvent(Key(SDL_KEYDOWN, SDLK_ESCAPE));
  SDL_Event repeat = Key(SDL_KEYDOWN, SDLK_SPACE);
  // SDL marks the events of a held key this way. No real press of Space came before it, so if the
  // repeat were taken, the key would show as held below.
  repeat.key.repeat = 1;
  source->HandleEvent(repeat);
  Frames(1);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_FALSE(Input::GetKey(KeyCode::Space));
  EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(SdlInputSourceTest, FingersAreTouchesAndTheMouseSdlMakesFromThemIsDropped) {
  source->HandleEvent(Finger(SDL_FINGERDOWN, 7001, 0.25f, 0.25f));
  // Window point (160, 90) is the same spot as the first finger. Taken as a real mouse it would
  // add a third touch for one press.
  source->HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 160, 90, SDL_TOUCH_MOUSEID));
  source->HandleEvent(Finger(SDL_FINGERDOWN, 7002, 0.75f, 0.5f));
  Frames(1);
  ASSERT_EQ(Input::touchCount(), 2);
  // SDL's own finger ids, 7001 and 7002, are replaced by small numbers counted from 0 in order of
  // touching down.
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  // 0.25 * 1280 = 320 across, and 720 - 0.25 * 720 = 540 up.
  EXPECT_EQ(Input::GetTouch(0).position, (Vector2{320, 540}));
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  // A lifted finger's id is given to the next finger that touches down.
  source->HandleEvent(Finger(SDL_FINGERUP, 7001, 0.25f, 0.25f));
  // One frame shows the lift and the next has the touch gone, which frees its id.
  Frames(2);
  source->HandleEvent(Finger(SDL_FINGERDOWN, 7003, 0.5f, 0.5f));
  Frames(1);
  ASSERT_EQ(Input::touchCount(), 2);
  // Compared as a set because the order of the touches does not matter here: 7002 still holds id
  // 1, so 7003 must have been given 0.
  std::set<int> ids{Input::GetTouch(0).fingerId, Input::GetTouch(1).fingerId};
  EXPECT_EQ(ids, (std::set<int>{0, 1}));
}

TEST_F(SdlInputSourceTest, EventsPushedIntoSdlsQueueReachTheGame) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_Event down = Mouse(SDL_MOUSEBUTTONDOWN, 320, 180);
  SDL_Event up = Mouse(SDL_MOUSEBUTTONUP, 320, 180);
  SDL_PushEvent(&down);
  SDL_PushEvent(&up);
  SDL_Event e;
  int taken = 0;
  while (SDL_PollEvent(&e)) taken += source->HandleEvent(e) ? 1 : 0;
  // HandleEvent returns true for an event it takes, so the sum counts the press and the lift
  // whatever else SDL had in its queue.
  EXPECT_EQ(taken, 2);
  Frames(1);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::mousePosition(), (Vector3{640, 360, 0}));
  // Both events were handed over before the first frame, but the lift shows only in the second, so
  // a game that checks once a frame sees both.
  Frames(1);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace

namespace {

// SDL's own virtual game controller, plugged in and out during the test.
class VirtualGamepadTest : public SdlInputSourceTest {
protected:
  // Cleans up only what is still plugged in, closing the handle before detaching its device. Pump
  // still uses the source, so it has to come before the base class's TearDown.
  void TearDown() override {
    if (joystick) SDL_JoystickClose(joystick);
    if (device >= 0) SDL_JoystickDetachVirtual(device);
    Pump();
    SdlInputSourceTest::TearDown();
  }
  // Hands SDL's queued events to the source, as the window's loop does.
  void Pump() {
    // Has SDL read the controllers now, so that a button or axis just set on the virtual device is
    // queued as an event for the loop below.
    SDL_GameControllerUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e)) source->HandleEvent(e);
  }
  bool PlugIn() {
    device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    if (device < 0) return false;
    // The test's own handle, needed to set buttons and axes. The source learns of the controller
    // by itself, from the events Pump delivers.
    joystick = SDL_JoystickOpen(device);
    Pump();
    return joystick != nullptr;
  }
  void Press(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
    Pump();
    // Exactly one frame, so that a caller can check GetKeyDown, which holds only in the frame of
    // the press.
    Frames(1);
  }
  void Stick(SDL_GameControllerAxis axis, float value) {
    // Scales -1 to 1 onto SDL's axis range: -0.9 becomes -29490.
    SDL_JoystickSetVirtualAxis(joystick, axis, static_cast<Sint16>(value * 32767.0f));
    Pump();
    Frames(1);
  }
  // Device index 0 is a real one, so -1 stands for nothing attached.
  int device = -1;
  SDL_Joystick* joystick = nullptr;
};

TEST_F(VirtualGamepadTest, APluggedInControllersButtonsAndStickArriveAsTheirKeysAndPullingItOutLetsGo) {
  ASSERT_EQ(source->gamepadCount(), 0);
  ASSERT_TRUE(PlugIn()) << SDL_GetError();
  EXPECT_EQ(source->gamepadCount(), 1) << "hot-plugged";
  EXPECT_TRUE(log.Contains("input: gamepad connected"));
  struct Case {
    SDL_GameControllerButton button;
    KeyCode key;
  };
  for (Case c :
       {Case{SDL_CONTROLLER_BUTTON_A, KeyCode::Space}, Case{SDL_CONTROLLER_BUTTON_B, KeyCode::Escape},
        Case{SDL_CONTROLLER_BUTTON_START, KeyCode::Escape}, Case{SDL_CONTROLLER_BUTTON_DPAD_UP, KeyCode::UpArrow},
        Case{SDL_CONTROLLER_BUTTON_DPAD_RIGHT, KeyCode::RightArrow},
        Case{SDL_CONTROLLER_BUTTON_DPAD_DOWN, KeyCode::DownArrow},
        Case{SDL_CONTROLLER_BUTTON_DPAD_LEFT, KeyCode::LeftArrow}}) {
    SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.button));
    Press(c.button, true);
    EXPECT_TRUE(Input::GetKeyDown(c.key));
    EXPECT_EQ(Input::lastDevice(), InputDevice::Gamepad);
    Press(c.button, false);
    Frames(1);
    EXPECT_FALSE(Input::GetKey(c.key));
  }
  // The stick is a D-pad: pushed far it presses, and it lets go only well
  // back towards the middle.
  Stick(SDL_CONTROLLER_AXIS_LEFTY, -0.9f);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::UpArrow)) << "up (SDL's y grows downwards)";
  // Half way back has to keep the key, so the release point lies nearer the middle than 0.5. The
  // gap keeps a stick held near the press point from flickering.
  Stick(SDL_CONTROLLER_AXIS_LEFTY, -0.5f);
  EXPECT_TRUE(Input::GetKey(KeyCode::UpArrow)) << "still held between the two thresholds";
  Stick(SDL_CONTROLLER_AXIS_LEFTY, 0.0f);
  Frames(1);
  EXPECT_FALSE(Input::GetKey(KeyCode::UpArrow));
  Stick(SDL_CONTROLLER_AXIS_LEFTX, 0.9f);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::RightArrow));
  // Pulled out with the stick still pushed: the key is let go.
  SDL_JoystickClose(joystick);
  // Clearing the handle, and the device index below, tells TearDown that both are already gone;
  // otherwise it would close and detach them a second time.
  joystick = nullptr;
  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
  device = -1;
  Pump();
  Frames(2);
  EXPECT_EQ(source->gamepadCount(), 0);
  EXPECT_FALSE(Input::GetKey(KeyCode::RightArrow));
  EXPECT_TRUE(log.Contains("input: gamepad disconnected"));
}

// A file dropped on the window and text typed into it reach the game through
// WindowDrops; what nobody takes by the next frame is forgotten.
TEST_F(SdlInputSourceTest, DroppedFilesAndTypedTextAreHandedOverAndGoStaleAfterAFrame) {
  // WindowDrops keeps its contents outside the fixture, so anything an earlier test left there is
  // cleared first.
  WindowDrops::Reset();
  SDL_Event drop{};
  drop.type = SDL_DROPFILE;
  // The handler frees the path, so it must come from SDL's allocator and not be a literal. The
  // Chinese name also checks that UTF-8 passes through unchanged.
  drop.drop.file = SDL_strdup("/music/青花瓷.m4a");
  EXPECT_TRUE(source->HandleEvent(drop));  // takes and frees the path
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "fré", sizeof text.text.text);
  EXPECT_TRUE(source->HandleEvent(text));
  EXPECT_EQ(WindowDrops::TakeDrops(), (std::vector<std::string>{"/music/青花瓷.m4a"}));
  EXPECT_EQ(WindowDrops::TakeText(), "fré");
  EXPECT_TRUE(WindowDrops::TakeDrops().empty()) << "taken once";

  // The same event can be sent again because its text sits in an array inside it, whereas the
  // drop's path was freed when it was handled.
  source->HandleEvent(text);
  Frames(2);  // two frames in which no page listened
  EXPECT_EQ(WindowDrops::TakeText(), "") << "old typing must not fill a search box opened later";
}

}  // namespace
