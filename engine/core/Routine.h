// Routine: resumable work written as a C++20 coroutine and advanced by the
// frame loop. A routine belongs to the Behaviour that started it.
//
//   Routine Blink() {
//     co_await NextFrame{};          // resumes in the next frame
//     co_await Seconds{1.5f};        // game time (frozen while timeScale is 0)
//     co_await RealSeconds{0.5f};    // unscaled time
//     co_await EndOfFrame{};         // after this frame was rendered
//     co_await Until{[&] { return ready; }};
//     co_await operation;            // a std::shared_ptr<AsyncOperation>
//     co_await Child();              // runs another routine to its end
//   }
//
// Every wait other than EndOfFrame resumes at the earliest in the next
// frame's routine phase, so a routine started from another routine's step
// never runs twice in one phase.
#pragma once
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

namespace engine {

class Behaviour;
struct ObjectLife;

// Progress of background work (scene loads, downloads). `progress` goes
// from 0 to 1; scene loads hold at 0.9 until `allowSceneActivation`.
class AsyncOperation {
public:
  virtual ~AsyncOperation() = default;
  float progress = 0.0f;
  bool isDone = false;
  bool allowSceneActivation = true;
};

struct NextFrame {};
struct EndOfFrame {};
struct Seconds {
  float seconds;
};
struct RealSeconds {
  float seconds;
};
struct Until {
  std::function<bool()> predicate;
};

enum class WaitKind { None, NextFrame, Seconds, RealSeconds, EndOfFrame, Until, Operation, Routine };

struct RoutineState;

class Routine {
public:
  struct promise_type {
    RoutineState* state = nullptr;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    std::suspend_always await_transform(NextFrame);
    std::suspend_always await_transform(EndOfFrame);
    std::suspend_always await_transform(Seconds s);
    std::suspend_always await_transform(RealSeconds s);
    std::suspend_always await_transform(Until u);
    std::suspend_always await_transform(std::shared_ptr<AsyncOperation> op);
    std::suspend_always await_transform(Routine child);
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();

  Handle release() {
    Handle h = handle_;
    handle_ = nullptr;
    return h;
  }
  explicit operator bool() const { return static_cast<bool>(handle_); }

private:
  Handle handle_;
};

// Shared state of a started routine; RoutineHandle is the caller's view.
struct RoutineState {
  Routine::Handle handle;
  std::shared_ptr<ObjectLife> owner;
  Behaviour* ownerBehaviour = nullptr;
  WaitKind wait = WaitKind::None;
  int waitFrame = 0;       // frame in which the wait began
  double waitUntil = 0.0;  // for Seconds/RealSeconds
  std::function<bool()> predicate;
  std::shared_ptr<AsyncOperation> operation;
  std::shared_ptr<RoutineState> child;
  bool running = false;
  bool stopped = false;
  bool done = false;
  ~RoutineState();
};

class RoutineHandle {
public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
  bool done() const { return !state_ || state_->done; }
  explicit operator bool() const { return static_cast<bool>(state_); }
  const std::shared_ptr<RoutineState>& state() const { return state_; }
  bool operator==(const RoutineHandle& o) const { return state_ == o.state_; }

private:
  std::shared_ptr<RoutineState> state_;
};

}  // namespace engine
