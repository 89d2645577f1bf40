/*
 * Gives a key press to the first caller that asks for it in a frame, by keeping a list of the keys
 * handed out and the frame they belong to.
 */
#include "frontcommon/MenuKeys.h"

#include <algorithm>
#include <vector>

#include "engine/core/Time.h"
#include "engine/input/Input.h"

namespace MenuKeys {

bool Take(engine::KeyCode key) {
  static int takenFrame = -1;
  static std::vector<engine::KeyCode> taken;
  // The first call of a new frame empties the list.
  if (takenFrame != engine::Time::frameCount) {
    takenFrame = engine::Time::frameCount;
    taken.clear();
  }
  if (!engine::Input::GetKeyDown(key) || std::find(taken.begin(), taken.end(), key) != taken.end()) return false;
  taken.push_back(key);
  return true;
}

// When Return is taken, Space is not looked at, so with both down a second call in that frame
// still succeeds.
bool TakePress() { return Take(engine::KeyCode::Return) || Take(engine::KeyCode::Space); }

}  // namespace MenuKeys
