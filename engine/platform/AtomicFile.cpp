/*
 * Replaces a file in one step by building its new content under a temporary name and renaming that
 * over the target. A writer goes through Open, then Write as often as needed, then Commit; pieces
 * gather in a memory buffer before they reach the descriptor. The first failure is kept in the
 * writer and stops later writes, so a caller may check only Commit. The whole-file helpers at the
 * end are built on the same writer.
 */
#include "engine/platform/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace engine {
namespace fs = std::filesystem;

namespace {
void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Stays in the target's folder because rename cannot cross filesystems. The process id and counter
// keep concurrent writers apart: the first call for "save.json" in process 42 gives
// ".save.json.tmp.42.0".
fs::path TempPathFor(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  std::string name = "." + path.filename().string() + ".tmp." + std::to_string(::getpid()) + "." +
                     std::to_string(counter.fetch_add(1));
  return path.parent_path() / name;
}
}  // namespace

AtomicFileWriter::AtomicFileWriter(fs::path path) : path_(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() {
  // A descriptor still open here means Commit never took it over, so the temporary file is still
  // this object's to remove.
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

bool AtomicFileWriter::Fail(std::string why) {
  // Later errors are often consequences of the first, so only the first is kept.
  if (failure_.empty()) failure_ = std::move(why);
  return false;
}

bool AtomicFileWriter::Open(std::string* error) {
  std::error_code ec;
  if (path_.has_parent_path()) {
    fs::create_directories(path_.parent_path(), ec);
    if (ec) {
      SetError(error, "cannot create folder " + path_.parent_path().string() + ": " + ec.message());
      return Fail("cannot create folder " + path_.parent_path().string());
    }
  }
  temp_ = TempPathFor(path_);
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    Fail("cannot write " + temp_.string() + ": " + std::strerror(errno));
    SetError(error, failure_);
    return false;
  }
  return true;
}

bool AtomicFileWriter::WriteOut(std::string_view data) {
  size_t written = 0;
  // write may accept only part of the data, or be interrupted by a signal before taking any; the
  // loop resumes at the first unwritten byte.
  while (written < data.size()) {
    ssize_t n = ::write(fd_, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("cannot write " + temp_.string() + ": " + std::strerror(errno));
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFileWriter::Flush() {
  const bool ok = WriteOut(buffer_);
  buffer_.clear();
  return ok;
}

bool AtomicFileWriter::Write(std::string_view data) {
  constexpr size_t kBuffer = 256 * 1024;
  if (fd_ < 0) return Fail(failure_.empty() ? "the file is not open" : failure_);
  if (!failure_.empty()) return false;
  if (buffer_.size() + data.size() <= kBuffer) {
    if (buffer_.capacity() < kBuffer) buffer_.reserve(kBuffer);
    buffer_.append(data);
    return true;
  }
  // Older bytes must go out first to keep the order. With 200 KiB buffered, a 100 KiB piece
  // flushes the 200 and is then buffered, while a 300 KiB piece is written directly.
  if (!Flush()) return false;
  if (data.size() >= kBuffer) return WriteOut(data);
  buffer_.append(data);
  return true;
}

bool AtomicFileWriter::Commit(std::string* error) {
  if (fd_ < 0 || !failure_.empty() || !Flush()) {
    SetError(error, failure_.empty() ? "the file is not open" : failure_);
    return false;
  }
  const int fd = fd_;
  // From here Commit closes and unlinks by itself; the destructor must not close the same number
  // again.
  fd_ = -1;
  const bool synced = ::fsync(fd) == 0;
  // Saved because close may overwrite errno.
  const int syncError = errno;
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) {
    SetError(error, "cannot flush " + temp_.string() + ": " + std::strerror(synced ? errno : syncError));
    ::unlink(temp_.c_str());
    return false;
  }
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    SetError(error, "cannot replace " + path_.string() + ": " + std::strerror(errno));
    ::unlink(temp_.c_str());
    return false;
  }
  // Make the rename itself durable.
  if (path_.has_parent_path()) {
    int dirfd = ::open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
      ::fsync(dirfd);
      ::close(dirfd);
    }
  }
  return true;
}

bool WriteFileAtomic(const fs::path& path, std::string_view data, std::string* error) {
  AtomicFileWriter writer(path);
  if (!writer.Open(error)) return false;
  // The result can be ignored, since Commit refuses after a failed write and reports why.
  writer.Write(data);
  return writer.Commit(error);
}

std::optional<std::string> ReadFileBytes(const fs::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SetError(error, "cannot open " + path.string());
    return std::nullopt;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    SetError(error, "cannot read " + path.string());
    return std::nullopt;
  }
  // An empty file gives an empty string, not nullopt.
  return buffer.str();
}

bool CopyFileAtomic(const fs::path& from, const fs::path& to, std::string* error) {
  auto bytes = ReadFileBytes(from, error);
  if (!bytes) return false;
  return WriteFileAtomic(to, *bytes, error);
}

}  // namespace engine
