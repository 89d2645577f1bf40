// WindowDrops: what the window hands over besides touches and keys: files
// and folders dropped on it, and text typed (composed characters, in UTF-8,
// after the keyboard layout and input method had their say).
//
// The window source pushes them as they come; a reader takes them. Items
// wait at most until the frame after the one they arrived in: text typed
// while no page listened must not turn up in a search box opened later.
// Tests and the step runner push them the same way. Main thread only.
#pragma once
#include <string>
#include <vector>

namespace engine {

class WindowDrops {
public:
  static void PushDrop(std::string path);
  static void PushText(std::string utf8);

  // The paths dropped since the last take (oldest first), and forgets them.
  static std::vector<std::string> TakeDrops();
  // The text typed since the last take, and forgets it.
  static std::string TakeText();

  static void Reset();
};

}  // namespace engine
