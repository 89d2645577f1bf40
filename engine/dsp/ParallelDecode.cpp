/*
 * Splits a file's frames into contiguous ranges and decodes each with a reader of its own,
 * straight into its slice of one shared buffer. The calling thread takes the first range with the
 * reader it was given, and pool threads open theirs. A shared flag only ever turns false, and one
 * failed part discards the whole result.
 */
#include "engine/dsp/ParallelDecode.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace engine::dsp {

int UsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
#endif
  const unsigned hw = std::thread::hardware_concurrency();
  return hw == 0 ? 1 : static_cast<int>(hw);
}

bool DecodeSideBySide(std::unique_ptr<AudioFileReader> reader, int threads, std::vector<float>& out) {
  const AudioFileReader::Info info = reader->info();
  if (!info.exactSeek || info.frames <= 0 || threads < 1) return false;
  const int64_t frames = info.frames;
  const size_t channels = static_cast<size_t>(info.channels);
  out.assign(static_cast<size_t>(frames) * channels, 0.0f);
  // At most one thread per frame, so no range is empty.
  threads = static_cast<int>(std::min<int64_t>(threads, frames));
  std::atomic<bool> exact{true};
  // Taken before the reader is moved into part 0.
  const AudioFileReader::Opener openAnother = reader->OpenerOfAnother();

  auto part = [&](int k, std::unique_ptr<AudioFileReader> own) {
    // Each range ends where the next begins: 10 frames over 3 threads give 0-3, 3-6 and 6-10.
    const int64_t from = frames * k / threads;
    const int64_t to = frames * (k + 1) / threads;
    try {
      if (!own) {
        own = openAnother(nullptr);
        if (!own || own->info().frames != frames || !own->info().exactSeek) {
          exact = false;
          return;
        }
      }
      own->Seek(from);
      if (own->Read(out.data() + static_cast<size_t>(from) * channels, to - from) != to - from) {
        exact = false;
      } else if (to == frames) {
        float extra[64 * 2];
        if (own->Read(extra, 1) != 0) exact = false;  // more audio than the header says
      }
    } catch (const std::exception&) {
      // An exception leaving a pool thread would terminate the process.
      exact = false;
    }
  };

  std::vector<std::thread> pool;
  try {
    for (int k = 1; k < threads; ++k) pool.emplace_back(part, k, nullptr);
  } catch (const std::exception&) {
    exact = false;  // no thread to spare: the caller decodes it in one go
  }
  if (exact) part(0, std::move(reader));
  // Joined even after a failure, since running parts still write into `out` and use these locals.
  for (auto& t : pool) t.join();
  if (!exact) {
    out.clear();
    out.shrink_to_fit();
  }
  return exact;
}

}  // namespace engine::dsp
