// KeyboardFocus: the panels work from the keyboard. The controls a player
// could press now (buttons, toggles and sliders: active, interactable, not
// covered by anything drawn over them, on a canvas with `keyboardNavigation`)
// are the candidates; Tab or an arrow key moves the focus among them in
// reading order (Shift+Tab, Up and Left go back); Return or Space presses the
// focused button or flips the focused toggle; with nothing focused yet, the
// first control in reading order (the page's default).
// A focused slider takes the arrows along its own direction (Left/Right for
// a horizontal one) as steps of its value; Tab and the other arrows leave it.
// The focused control is drawn a little larger and framed by a light ring (the
// window draws it), so the player sees where the focus is. Escape presses the
// candidate marked as its page's way back (`Button::cancel`). On a canvas with
// `leftRightAdjust`, Left and Right are the page's own and move no focus (a
// focused slider still takes them).
//
// Runs once per frame after the UI has routed the pointer. Hosts switch the
// focus keys off while they mean something else (gestures during play);
// Escape keeps working.
#pragma once

namespace engine {

class Button;
class Selectable;

struct KeyboardFocus {
  static void Install();
  static void SetEnabled(bool on);
  static bool enabled();
  // The focused control, or nullptr.
  static Selectable* focusedControl();
  // The focused control when it is a button, or nullptr.
  static Button* focused();
  // Puts the focus on `button` (a page's default choice, so Return presses
  // it at once); nullptr clears it. A button that is no candidate loses it
  // again in the next frame.
  static void Focus(Button* button);
  // The frame's work; Install runs it from the frame loop.
  static void Update();
  // How much larger the focused button is drawn.
  static constexpr float kFocusScale = 1.08f;
};

}  // namespace engine
