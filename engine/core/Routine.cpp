/*
 * Owns coroutine frames and translates each co_await into data. An await_transform overload
 * records in the RoutineState what the routine waits for and then suspends; resuming is left to
 * whoever reads that record. The promise's `state` must be set before the first resume, which is
 * possible because a routine starts suspended.
 */
#include "engine/core/Routine.h"

#include <memory>
#include <string>

#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    // The frame held so far is destroyed before the new one is taken over; the self-assignment
    // test keeps a routine from destroying its own frame.
    if (handle_) handle_.destroy();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

RoutineState::~RoutineState() {
  if (handle) handle.destroy();
}

static void BeginWait(RoutineState* s, WaitKind kind) {
  s->wait = kind;
  s->waitFrame = Time::frameCount;
}

std::suspend_always Routine::promise_type::await_transform(NextFrame) {
  BeginWait(state, WaitKind::NextFrame);
  return {};
}
std::suspend_always Routine::promise_type::await_transform(EndOfFrame) {
  BeginWait(state, WaitKind::EndOfFrame);
  return {};
}
std::suspend_always Routine::promise_type::await_transform(Seconds s) {
  BeginWait(state, WaitKind::Seconds);
  // Awaiting Seconds{1.5f} at game time 2.0 stores 3.5.
  state->waitUntil = static_cast<double>(Time::time) + s.seconds;
  return {};
}
std::suspend_always Routine::promise_type::await_transform(RealSeconds s) {
  BeginWait(state, WaitKind::RealSeconds);
  // Based on the real-time clock, so it must be compared with that clock and not with Time::time.
  state->waitUntil = Time::realtimeSinceStartup + s.seconds;
  return {};
}
std::suspend_always Routine::promise_type::await_transform(Until u) {
  BeginWait(state, WaitKind::Until);
  state->predicate = std::move(u.predicate);
  return {};
}
std::suspend_always Routine::promise_type::await_transform(std::shared_ptr<AsyncOperation> op) {
  BeginWait(state, WaitKind::Operation);
  state->operation = std::move(op);
  return {};
}
std::suspend_always Routine::promise_type::await_transform(Routine child) {
  BeginWait(state, WaitKind::Routine);
  // The child is started under the same owner as its parent, and only its shared state is kept to
  // wait on.
  state->child = World::Get().StartRoutine(state->ownerBehaviour, std::move(child)).state();
  return {};
}

}  // namespace engine
