#include "engine/platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace engine {

namespace {

// Reads at most 31 bytes so the buffer stays zero-terminated. An empty file or text without a
// positive number gives 0.
long ReadPid(int fd) {
  char buf[32] = {};
  const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(buf, &end, 10);
  return pid > 0 ? pid : 0;
}

// Device and inode together identify a file, whatever its name.
bool SameFile(int fd, const std::filesystem::path& path) {
  struct stat a {
  }, b{};
  if (fstat(fd, &a) != 0 || stat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

InstanceLock InstanceLock::Acquire(const std::filesystem::path& folder) {
  InstanceLock lock;
  lock.path_ = folder / kFileName;
  // A handful of rounds is plenty: each retry means another run released the
  // file between our open and our flock.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // A link in place of the lock is never followed: its target would be
    // truncated and overwritten with our process id. A FIFO would block the open.
    const int fd = open(lock.path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
      const int err = errno;
      if (err == ELOOP)
        lock.error_ = lock.path_.string() + " is a symbolic link, not the game's lock file; remove it and start again";
      else if (err == EROFS || err == EACCES)
        lock.error_ = "the data folder " + folder.string() + " cannot be written (" + std::strerror(err) +
                      "); the game needs a writable data folder (choose another with --data-dir)";
      else
        lock.error_ = "cannot open " + lock.path_.string() + ": " + std::strerror(err);
      return lock;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      lock.error_ = lock.path_.string() + " is not a regular file, not the game's lock file; remove it and start again";
      return lock;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err == EWOULDBLOCK) {
        lock.state_ = State::Busy;
        lock.ownerPid_ = ReadPid(fd);
      } else {
        lock.error_ = "cannot lock " + lock.path_.string() + ": " + std::strerror(err);
      }
      close(fd);
      return lock;
    }
    if (!SameFile(fd, lock.path_)) {
      close(fd);
      continue;
    }
    lock.takenOverPid_ = ReadPid(fd);
    const std::string pid = std::to_string(static_cast<long>(getpid())) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      lock.error_ = "cannot write " + lock.path_.string() + ": " + std::strerror(errno);
      close(fd);
      return lock;
    }
    lock.fd_ = fd;
    lock.state_ = State::Held;
    lock.ownerPid_ = getpid();
    return lock;
  }
  lock.error_ = "the lock file " + lock.path_.string() + " keeps changing";
  return lock;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept { *this = std::move(other); }

// Gives up its own lock first, then empties the source so that its destructor cannot unlink the
// file now held here.
InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    Release();
    state_ = other.state_;
    fd_ = other.fd_;
    ownerPid_ = other.ownerPid_;
    takenOverPid_ = other.takenOverPid_;
    error_ = std::move(other.error_);
    path_ = std::move(other.path_);
    other.fd_ = -1;
    other.state_ = State::Failed;
  }
  return *this;
}

InstanceLock::~InstanceLock() { Release(); }

void InstanceLock::Release() {
  if (fd_ < 0) return;
  // Unlink first, while still locked, so nobody can lock the file we are
  // about to drop and believe they own the folder alongside a newcomer.
  if (SameFile(fd_, path_)) unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
  state_ = State::Failed;
}

}  // namespace engine
