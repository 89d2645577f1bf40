// Input: this frame's touches, keys and mouse buttons, built once per frame
// from the raw events of every input source (the window's event queue, a
// scripted timeline, a replay) and of code that injects them (a player bot,
// tests).
//
// Frame contract:
//   - BeginFrame(unscaledTime) runs first in each frame; every query in the
//     frame then sees the same state.
//   - A touch reads Began in the frame its finger goes down, then Moved
//     (position changed since the previous frame) or Stationary, then Ended
//     (or Canceled) for exactly one frame, after which it is gone.
//   - Nothing is lost between frames: the events of a finger after it began
//     or ended in this frame wait for the next one, and so does a lift after
//     a move; so a tap whose down and up arrive together still reads Began,
//     then Ended, and a swipe within one frame reads Began, Moved, Ended
//     (from where it began). Keys and mouse
//     buttons do the same: pressed and released together reads
//     GetKeyDown (held) this frame and GetKeyUp the next. A key already
//     held ignores further downs (auto-repeat).
//   - The mouse acts as the first touch: its left button held is a touch
//     with fingerId kMouseFingerId, and mouse button 0 reads the primary
//     pointer, the touch that went down when no other was primary (a finger
//     or the mouse). mousePosition follows the primary pointer, else the
//     last mouse position. The primary touch is listed first.
//   - Positions are pixels, origin bottom-left, y up.
#pragma once
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/InputEvent.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputSource.h"
#include "engine/input/KeyCode.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// The kind of device a player's last press came from.
enum class InputDevice { Touch, Mouse, Keyboard, Gamepad };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  // Movement since the previous frame (zero in the Began frame).
  Vector2 deltaPosition;
  // Seconds between this touch's last two changes (0 in the Began frame).
  float deltaTime = 0.0f;
  TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
  static constexpr int kMouseFingerId = -1;

  static void BeginFrame(double unscaledTime);

  static int touchCount();
  // The touch at `index` (0 … touchCount − 1); out of range it logs an
  // error and gives a default touch.
  static Touch GetTouch(int index);
  static const std::vector<Touch>& touches();

  static bool GetKeyDown(KeyCode key);
  static bool GetKey(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  static bool anyKey();
  static bool anyKeyDown();
  // Something was pressed this frame: a key, a mouse button or a finger
  // touching down (what "press anything to skip" listens to).
  static bool anyPress();

  // Button 0 is the primary pointer (see above); 1 right, 2 middle.
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButton(int button);
  static bool GetMouseButtonUp(int button);
  static Vector3 mousePosition();

  // Sources are polled in the order they were added. The returned pointer
  // stays valid until the source is removed or Input is reset.
  static InputSource* AddSource(std::unique_ptr<InputSource> source);
  static void RemoveSource(const InputSource* source);
  // Applied at the next BeginFrame, after the sources' events; the event's
  // time is ignored.
  static void Inject(const InputEvent& event);

  // Keys as gestures, for players at a keyboard or gamepad: while on, a
  // key going down also makes the touches a finger would, in the middle of
  // the screen (slightly low, where the track runs): Space and Return a tap,
  // the Up and Right arrows a swipe that way. The key itself is delivered
  // too. It applies to every key that arrives, from a window, a replay or a
  // script alike, so each reaches the game the same way; the host switches
  // it on only during play, where nothing in the middle takes a click.
  static constexpr int kKeyboardFingerId = 100;
  static void SetKeyboardGestures(bool on);
  static bool keyboardGestures();
  // The screen's size in pixels, where the gestures are made.
  static void SetGestureArea(Vector2 pixels);

  // What the player's last press came from (a finger, the mouse, a key or a
  // gamepad button, which Input turns into its key; see Gamepad.h); a touch
  // until anything is pressed. A key a gamepad stands for counts as the
  // gamepad, and the gesture a key makes as the key.
  static InputDevice lastDevice();

  // Every raw event applied from now on is handed to `recorder`.
  static void StartRecording(std::unique_ptr<InputRecorder> recorder);
  static InputRecorder* recorder();
  // Saves and ends the recording; false when there was none or saving failed.
  static bool StopRecording();

  // Forgets every touch, key, pending event and source; a running recording
  // is saved and ended. For tests and the host's shutdown.
  static void Reset();
};

}  // namespace engine
