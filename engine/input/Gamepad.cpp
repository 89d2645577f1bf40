/*
 * Answers three questions about gamepad buttons, their names and the keys they stand for, by
 * scanning one constant table from the front.
 */
#include "engine/input/Gamepad.h"

#include <array>

namespace engine {

namespace {
struct ButtonInfo {
  GamepadButton button;
  std::string_view name;
  KeyCode key;
};
// B and Start share Escape, so a key cannot be turned back into one button.
constexpr std::array<ButtonInfo, 7> kButtons = {{
    {GamepadButton::A, "A", KeyCode::Space},
    {GamepadButton::B, "B", KeyCode::Escape},
    {GamepadButton::Start, "Start", KeyCode::Escape},
    {GamepadButton::DPadUp, "DPadUp", KeyCode::UpArrow},
    {GamepadButton::DPadDown, "DPadDown", KeyCode::DownArrow},
    {GamepadButton::DPadLeft, "DPadLeft", KeyCode::LeftArrow},
    {GamepadButton::DPadRight, "DPadRight", KeyCode::RightArrow},
}};
}  // namespace

std::string_view GamepadButtonName(GamepadButton button) {
  for (const ButtonInfo& b : kButtons)
    if (b.button == button) return b.name;
  return {};
}

// Letter case must match exactly: "a" finds nothing.
std::optional<GamepadButton> GamepadButtonFromName(std::string_view name) {
  for (const ButtonInfo& b : kButtons)
    if (b.name == name) return b.button;
  return std::nullopt;
}

KeyCode KeyForGamepadButton(GamepadButton button) {
  for (const ButtonInfo& b : kButtons)
    if (b.button == button) return b.key;
  // Reached for a value that is not in the table.
  return KeyCode::None;
}

}  // namespace engine
