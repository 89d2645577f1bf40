#include "engine/core/MainThread.h"

#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/World.h"

namespace engine {
namespace {

struct Queue {
  std::mutex mutex;
  std::vector<std::function<void()>> posted;
};

// Never destroyed: a worker still running when the process ends must find
// the queue it posts to.
Queue& Posted() {
  static auto* queue = new Queue;
  return *queue;
}

}  // namespace

void MainThread::Post(std::function<void()> work) {
  std::lock_guard lock(Posted().mutex);
  Posted().posted.push_back(std::move(work));
}

void MainThread::RunPosted() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(Posted().mutex);
    work.swap(Posted().posted);
  }
  for (auto& w : work) w();
}

void MainThread::Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  World::Get().AddSystem(FramePhase::FrameStart, [] { RunPosted(); });
}

void MainThread::Reset() {
  std::lock_guard lock(Posted().mutex);
  Posted().posted.clear();
}

}  // namespace engine
