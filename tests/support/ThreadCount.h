// The number of threads this process has now, from /proc: a worker that was
// joined is gone from it, a detached one that still runs is not.
#pragma once
#include <cstddef>
#include <filesystem>
#include <iterator>

inline size_t ThreadsOfThisProcess() {
  std::error_code ec;
  std::filesystem::directory_iterator tasks("/proc/self/task", ec);
  if (ec) return 0;
  return static_cast<size_t>(std::distance(tasks, std::filesystem::directory_iterator()));
}
