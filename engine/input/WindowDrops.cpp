/*
 * Holds dropped paths and typed text in two queues stamped with the frame number; the push calls
 * fill them, and the take calls discard stale items before emptying them.
 */
#include "engine/input/WindowDrops.h"

#include <algorithm>

#include "engine/core/Time.h"

namespace engine {

namespace {

struct Item {
  int frame = 0;
  std::string text;
};

struct State {
  std::vector<Item> drops;
  std::vector<Item> text;
};

State& S() {
  static State s;
  return s;
}

// Items from before the previous frame nobody took in time.
void Forget(std::vector<Item>& items) {
  // In frame 10 the oldest frame kept is 9, so items from 9 and 10 stay and those from 8 go.
  const int oldest = Time::frameCount - 1;
  items.erase(std::remove_if(items.begin(), items.end(), [&](const Item& i) { return i.frame < oldest; }), items.end());
}

}  // namespace

void WindowDrops::PushDrop(std::string path) {
  if (!path.empty()) S().drops.push_back({Time::frameCount, std::move(path)});
}

void WindowDrops::PushText(std::string utf8) {
  if (!utf8.empty()) S().text.push_back({Time::frameCount, std::move(utf8)});
}

std::vector<std::string> WindowDrops::TakeDrops() {
  Forget(S().drops);
  std::vector<std::string> out;
  for (Item& i : S().drops) out.push_back(std::move(i.text));
  S().drops.clear();
  return out;
}

std::string WindowDrops::TakeText() {
  Forget(S().text);
  std::string out;
  // Pieces are joined in arrival order without a separator.
  for (const Item& i : S().text) out += i.text;
  S().text.clear();
  return out;
}

void WindowDrops::Reset() { S() = State{}; }

}  // namespace engine
