// Gamepad: the buttons of a game controller the game knows, by the layout of
// SDL's game-controller layer (A at the bottom of the face buttons), and the
// key each one stands for. A button arrives as its key (Input translates it
// as the frame begins), so every page that works from the keyboard works
// from a gamepad too, and during play the key's gesture follows:
//   A          Space       a tap in play; presses the focused control
//   B          Escape      back; closes the open panel
//   Start      Escape      pauses in play (and continues on the pause panel)
//   D-pad      the arrows  Up and Right swipe in play; move the focus
// The left stick pushed past kStickPress acts as the D-pad.
#pragma once
#include <optional>
#include <string_view>

#include "engine/input/KeyCode.h"

namespace engine {

enum class GamepadButton : int { A = 0, B, Start, DPadUp, DPadDown, DPadLeft, DPadRight };

// "A", "B", "Start", "DPadUp", "DPadDown", "DPadLeft", "DPadRight": the names
// step files use (`button A`).
std::string_view GamepadButtonName(GamepadButton button);
std::optional<GamepadButton> GamepadButtonFromName(std::string_view name);
KeyCode KeyForGamepadButton(GamepadButton button);

// How far (of the axis' range) the stick must go to count as a press, and
// how far back it must come to count as let go (so it does not chatter).
inline constexpr float kStickPress = 0.6f;
inline constexpr float kStickRelease = 0.4f;

}  // namespace engine
