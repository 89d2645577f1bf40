/*
 * Maps key codes to names and back through one table that is built on first use and then kept for
 * the life of the program. Both directions are linear searches over it, so a key missing from the
 * table has no name and cannot be parsed.
 */
#include "engine/input/KeyCode.h"

#include <cctype>
#include <string>
#include <vector>

namespace engine {

namespace {
// Owns its text because some of the names are put together at run time.
struct KeyName {
  KeyCode key;
  std::string name;
};

const std::vector<KeyName>& Table() {
  static const std::vector<KeyName> table = [] {
    std::vector<KeyName> t = {
        {KeyCode::Backspace, "Backspace"},
        {KeyCode::Tab, "Tab"},
        {KeyCode::Return, "Return"},
        {KeyCode::Escape, "Escape"},
        {KeyCode::Space, "Space"},
        {KeyCode::Delete, "Delete"},
        {KeyCode::UpArrow, "UpArrow"},
        {KeyCode::DownArrow, "DownArrow"},
        {KeyCode::RightArrow, "RightArrow"},
        {KeyCode::LeftArrow, "LeftArrow"},
        {KeyCode::Insert, "Insert"},
        {KeyCode::Home, "Home"},
        {KeyCode::End, "End"},
        {KeyCode::PageUp, "PageUp"},
        {KeyCode::PageDown, "PageDown"},
        {KeyCode::RightShift, "RightShift"},
        {KeyCode::LeftShift, "LeftShift"},
        {KeyCode::RightControl, "RightControl"},
        {KeyCode::LeftControl, "LeftControl"},
        {KeyCode::RightAlt, "RightAlt"},
        {KeyCode::LeftAlt, "LeftAlt"},
    };
    // These loops rely on the enumerators being consecutive. For i = 4 the first gives 48 + 4 =
    // 52, named "Alpha4"; the last pairs F1 + 11 with "F12".
    for (int i = 0; i <= 9; ++i)
      t.push_back({static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + i), "Alpha" + std::to_string(i)});
    for (int i = 0; i < 26; ++i)
      t.push_back({static_cast<KeyCode>(static_cast<int>(KeyCode::A) + i), std::string(1, static_cast<char>('A' + i))});
    for (int i = 0; i < 12; ++i)
      t.push_back({static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i), "F" + std::to_string(i + 1)});
    return t;
  }();
  return table;
}

// The cast to unsigned char is required: std::tolower is undefined for negative values other than
// EOF, which a plain char can hold.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
}  // namespace

// The returned view points into the static table, so it stays valid. The loop must bind entries by
// reference, since a view into a copy would dangle.
std::string_view KeyCodeName(KeyCode key) {
  for (const auto& entry : Table())
    if (entry.key == key) return entry.name;
  return {};
}

std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
  for (const auto& entry : Table())
    if (EqualsIgnoreCase(entry.name, name)) return entry.key;
  return std::nullopt;
}

}  // namespace engine
