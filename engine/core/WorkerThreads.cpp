#include "engine/core/WorkerThreads.h"

#include <utility>

namespace engine {

void WorkerThreads::Start(Work work) {
  std::vector<Worker> done;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->finished->load(std::memory_order_acquire)) {
      done.push_back(std::move(*it));
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  // Finished workers are past their last use of anything but their flag.
  for (Worker& w : done) w.thread.join();
  std::thread thread([work = std::move(work), cancel, finished]() mutable {
    {
      // What the work holds goes with it, before it counts as finished.
      Work own = std::move(work);
      own(*cancel);
    }
    finished->store(true, std::memory_order_release);
  });
  workers_.push_back({std::move(thread), std::move(cancel), std::move(finished)});
}

void WorkerThreads::StopAll() {
  std::vector<Worker> running;
  {
    std::lock_guard lock(mutex_);
    running.swap(workers_);
  }
  for (Worker& w : running) {
    w.cancel->store(true, std::memory_order_release);
    w.cancel->notify_all();  // for work that waits on the flag itself
  }
  for (Worker& w : running)
    if (w.thread.joinable()) w.thread.join();
}

size_t WorkerThreads::count() const {
  std::lock_guard lock(mutex_);
  return workers_.size();
}

}  // namespace engine
