// BackgroundWork: the work worker threads do for the frame loop (a folder
// scan, a song decode, a song's analysis), counted from the moment the main
// thread hands it out until its result is where the frame loop polls for it.
//
// A run that must repeat exactly (scripted steps on the fixed-step clock)
// holds the frame clock while work is out: the result then arrives in the
// frame after the one that asked, however fast the machine is. Interactive
// runs never wait; for them the count is only bookkeeping.
//
// Rule for a worker: take the ticket on the main thread before the thread
// starts, and let it go only after the result is published (posted to the
// main thread or stored behind its flag). Work that needs the main thread to
// finish must not hold a ticket, or a waiting frame loop would never wake.
#pragma once
#include <cstddef>

namespace engine {

class BackgroundWork {
public:
  // One piece of work out; finished when destroyed or when Finish is called.
  class Ticket {
  public:
    Ticket() = default;
    Ticket(Ticket&& other) noexcept : held_(other.held_) { other.held_ = false; }
    Ticket& operator=(Ticket&& other) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() { Finish(); }
    void Finish();

  private:
    friend class BackgroundWork;
    bool held_ = false;
  };

  // Main thread, before the worker starts.
  static Ticket Begin();
  static size_t outstanding();

  // Whether the frame loop waits for outstanding work before each frame.
  static void SetFrameClockWaits(bool waits);
  static bool frameClockWaits();
  // Blocks until no work is out or `maxSeconds` of real time have passed;
  // false when it gave up with work still out. Returns at once when the
  // frame clock does not wait.
  static bool WaitBeforeFrame(double maxSeconds);
};

}  // namespace engine
