// WorkerThreads: threads that each do one piece of work for the main thread
// (a song's header, a folder walk) and are always joined, never detached. A
// detached worker still running at exit would meet the static objects it
// uses half destroyed; an owner of WorkerThreads instead asks its workers to
// stop and waits for them, at its shutdown step and at the latest in its
// destructor.
//
// A worker gets a flag it should look at between steps of long work: once
// set, its result is not wanted any more.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace engine {

class WorkerThreads {
public:
  using Work = std::function<void(const std::atomic<bool>& cancel)>;

  WorkerThreads() = default;
  ~WorkerThreads() { StopAll(); }
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Runs `work` on a thread of its own; the threads of earlier work that has
  // finished are joined first. Throws std::system_error when no thread can
  // be started (nothing is left running then).
  void Start(Work work);
  // The same for work that can only be moved (it holds a ticket, a file).
  template <class F>
  requires(!std::is_copy_constructible_v<std::decay_t<F>>) void Start(F&& work) {
    auto held = std::make_shared<std::decay_t<F>>(std::forward<F>(work));
    Start(Work([held](const std::atomic<bool>& cancel) { (*held)(cancel); }));
  }
  // Sets every running worker's cancel flag and waits until all have ended.
  // Work started afterwards runs normally.
  void StopAll();
  // Workers not yet joined (finished or not).
  size_t count() const;

private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  mutable std::mutex mutex_;
  std::vector<Worker> workers_;
};

}  // namespace engine
