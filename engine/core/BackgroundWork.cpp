/*
 * Keeps one mutex-guarded, process-wide count of the work that is out. Begin raises it and hands
 * back a held ticket, and finishing that ticket lowers it. The ticket that brings the count to
 * zero wakes WaitBeforeFrame.
 */
#include "engine/core/BackgroundWork.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace engine {

namespace {
struct State {
  std::mutex mutex;
  std::condition_variable idle;
  size_t outstanding = 0;
  std::atomic<bool> waits{false};
};
// Never destroyed: detached workers may finish during process exit.
State& S() {
  static State* s = new State;
  return *s;
}
}  // namespace

BackgroundWork::Ticket& BackgroundWork::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    // Whatever this ticket held is counted as done before it takes over the other's work; a
    // self-move must not get here.
    Finish();
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

void BackgroundWork::Ticket::Finish() {
  if (!held_) return;
  held_ = false;
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.outstanding > 0) --s.outstanding;
  if (s.outstanding == 0) s.idle.notify_all();
}

BackgroundWork::Ticket BackgroundWork::Begin() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  ++s.outstanding;
  Ticket t;
  t.held_ = true;
  return t;
}

size_t BackgroundWork::outstanding() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.outstanding;
}

void BackgroundWork::SetFrameClockWaits(bool waits) { S().waits = waits; }
bool BackgroundWork::frameClockWaits() { return S().waits; }

bool BackgroundWork::WaitBeforeFrame(double maxSeconds) {
  State& s = S();
  if (!s.waits) return true;
  std::unique_lock lock(s.mutex);
  // The count is tested before sleeping, so zero returns true at once even with a zero timeout.
  return s.idle.wait_for(lock, std::chrono::duration<double>(maxSeconds), [&] { return s.outstanding == 0; });
}

}  // namespace engine
