/*
 * Replaces files in one step by building the new content apart from the target and renaming it
 * into place, and reads files whole under a size cap. Open picks the route: a temporary file for a
 * regular or missing target, or the target itself for a FIFO or device, in which case temp_ stays
 * empty. Write gathers pieces in buffer_, and Commit syncs, names and renames the result. The
 * first failure is kept in failure_ and blocks later writes, so a caller may ignore Write's result
 * and rely on Commit. Temporary names carry the process id, which the cleanup pass reads back to
 * find leftovers of dead processes.
 */
#include "engine/files/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <thread>

namespace engine {
namespace fs = std::filesystem;

namespace {

// How long a FIFO written to may go without a reader.
constexpr std::chrono::seconds kFifoReaderWait{2};
void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string Why(int code) { return std::strerror(code); }

constexpr const char* kTempMark = ".tmp.";
// Symbolic links followed at most, as the kernel does.
constexpr int kMaxLinkHops = 40;

// Asks the file system for its longest file name, since the limit differs between them. When
// pathconf gives no positive answer, 255 is used.
size_t NameLimit(const fs::path& folder) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
}

// The temporary file shares the target's folder and so its file system, which rename requires. The
// counter is atomic, so two threads writing the same target get different names.
fs::path TempPathFor(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  const std::string suffix =
      std::string(kTempMark) + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
  std::string name = path.filename().string();
  // With a limit of 255 and the suffix ".tmp.1234.0" (11 characters), a target name longer than
  // 243 is cut to 243: 1 for the dot, 243 and 11 make exactly 255.
  const size_t limit = NameLimit(path.parent_path());
  // The pid and counter keep the name unique; the target's name is only a hint.
  if (1 + name.size() + suffix.size() > limit) name.resize(limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0);
  return path.parent_path() / ("." + name + suffix);
}

// The file a chain of symbolic links ends at (the path itself when it is none).
fs::path FollowLinks(fs::path path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code ec;
    // symlink_status looks at the link itself. A path that does not exist is not a link either, so
    // a dangling link resolves to the missing file it points to, which can then be created.
    if (!fs::is_symlink(fs::symlink_status(path, ec))) break;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    // A relative link target counts from the folder holding the link, not from the current
    // directory.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

// "<anything>.tmp.<pid>.<n>" with a leading dot: the pid, or 0 when `name`
// is not one of ours.
long TempOwner(const std::string& name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  // The search runs from the end because the target's own name may contain the mark too. For
  // ".save.tmp.1234.7" the pid read is 1234 and the counter 7.
  const size_t mark = name.rfind(kTempMark);
  if (mark == std::string::npos || mark == 0) return 0;
  const char* first = name.data() + mark + std::strlen(kTempMark);
  const char* last = name.data() + name.size();
  long pid = 0;
  auto [dot, ec] = std::from_chars(first, last, pid);
  if (ec != std::errc() || dot == first || dot == last || *dot != '.' || pid <= 0) return 0;
  unsigned long counter = 0;
  auto [end, ec2] = std::from_chars(dot + 1, last, counter);
  // The counter must run to the very end of the name, so ".save.tmp.1234.7.bak" is not taken for a
  // temporary file and is left alone.
  if (ec2 != std::errc() || end != last || end == dot + 1) return 0;
  return pid;
}

bool ProcessIsGone(long pid) {
  // A number beyond pid_t's range cannot belong to a running process, and the cast below would
  // turn it into some other pid.
  if (pid > INT_MAX) return true;
  // Signal 0 delivers nothing and just tests for existence. A process of another user gives EPERM
  // rather than ESRCH and so counts as alive.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}
}  // namespace

AtomicFileWriter::AtomicFileWriter(fs::path path) : path_(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() {
  // An open descriptor here means that Commit did not take it over. An unnamed file vanishes with
  // the close; a named one has to be unlinked.
  if (fd_ >= 0) {
    ::close(fd_);
    if (!temp_.empty() && !unnamed_) ::unlink(temp_.c_str());
  }
}

bool AtomicFileWriter::Fail(std::string why) {
  // The first reason is kept because later failures tend to be its consequences. Returning false
  // lets callers write "return Fail(...)".
  if (failure_.empty()) failure_ = std::move(why);
  return false;
}

bool AtomicFileWriter::Open(std::string* error) {
  auto fail = [&](std::string why) {
    Fail(std::move(why));
    SetError(error, failure_);
    return false;
  };
  struct stat st {};
  // stat follows links, so a link to a FIFO or device also takes the straight route.
  if (::stat(path_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail("cannot write " + path_.string() + ": it is a folder");
    if (!S_ISREG(st.st_mode)) {
      // A FIFO, a device or a terminal: replacing it would break what it
      // stands for, so it is written straight.
      // A FIFO nobody reads would block the open for ever: the reader gets
      // a moment to appear, then the write fails with a message.
      const auto giveUp = std::chrono::steady_clock::now() + kFifoReaderWait;
      // Opening a FIFO for writing with O_NONBLOCK fails with ENXIO while it has no reader, so the
      // open is tried again every 20 ms until the deadline. Other errors end the loop at once.
      while ((fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) < 0 && errno == ENXIO &&
             std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (fd_ < 0 && errno == ENXIO)
        return fail("cannot write " + path_.string() + ": it is a FIFO and nothing read from it within " +
                    std::to_string(kFifoReaderWait.count()) + " s");
      if (fd_ < 0) return fail("cannot write " + path_.string() + ": " + Why(errno));
      ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
      target_ = path_;
      return true;
    }
  }
  // A regular file, or nothing yet: what the links lead to is replaced.
  target_ = FollowLinks(path_);
  std::error_code ec;
  if (target_.has_parent_path()) {
    fs::create_directories(target_.parent_path(), ec);
    if (ec) return fail("cannot create folder " + target_.parent_path().string() + ": " + ec.message());
  }
  // The name is chosen even when the file starts out unnamed, because Commit later links the file
  // to it.
  const fs::path temp = TempPathFor(target_);
  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  // O_TMPFILE takes the folder, not a file name, and makes the unnamed file on that folder's file
  // system, so that it can be linked there later.
  fd_ = ::open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0644);
  unnamed_ = fd_ >= 0;
  // Not every file system has unnamed files; a named one is cleaned at the next start.
  if (!unnamed_) fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) return fail("cannot write " + temp.string() + ": " + Why(errno));
  temp_ = temp;
  return true;
}

bool AtomicFileWriter::WriteOut(std::string_view data) {
  size_t written = 0;
  while (written < data.size()) {
    // write may take less than it was offered: if 60 of 100 bytes go out, the next turn offers the
    // remaining 40 from offset 60. A signal arriving before anything was written gives EINTR and a
    // plain retry.
    ssize_t n = ::write(fd_, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("cannot write " + (temp_.empty() ? target_ : temp_).string() + ": " + Why(errno));
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFileWriter::Flush() {
  // The buffer is emptied even when writing fails; the recorded failure then stops Commit from
  // publishing the incomplete file.
  const bool ok = WriteOut(buffer_);
  buffer_.clear();
  return ok;
}

bool AtomicFileWriter::Write(std::string_view data) {
  constexpr size_t kBuffer = 256 * 1024;
  if (fd_ < 0) return Fail(failure_.empty() ? "the file is not open" : failure_);
  if (!failure_.empty()) return false;
  // Small pieces are collected to save system calls. With 200 KiB held, a piece of 100 KiB does
  // not fit in 256, so the 200 are written out and the 100 start a new buffer.
  if (buffer_.size() + data.size() <= kBuffer) {
    if (buffer_.capacity() < kBuffer) buffer_.reserve(kBuffer);
    buffer_.append(data);
    return true;
  }
  // What is buffered must go out before the new piece, or the bytes would land in the wrong order.
  if (!Flush()) return false;
  if (data.size() >= kBuffer) return WriteOut(data);
  buffer_.append(data);
  return true;
}

bool AtomicFileWriter::Commit(std::string* error) {
  // The tests run left to right, so Flush is reached just for an open file without a failure. On
  // this return fd_ stays set, and the destructor discards the temporary file.
  if (fd_ < 0 || !failure_.empty() || !Flush()) {
    SetError(error, failure_.empty() ? "the file is not open" : failure_);
    return false;
  }
  const int fd = fd_;
  // From here the descriptor belongs to this call, so the destructor will not close it again; the
  // failure paths below do their own cleanup.
  fd_ = -1;
  if (temp_.empty()) {
    // Written straight: nothing to flush to disk, nothing to rename.
    if (::close(fd) != 0) {
      SetError(error, "cannot write " + target_.string() + ": " + Why(errno));
      return false;
    }
    return true;
  }
  // The data must be on disk before the rename, otherwise a crash could leave the target's name on
  // an empty or partial file. errno is saved because the later calls may overwrite it.
  const bool synced = ::fsync(fd) == 0;
  const int syncError = errno;
  bool named = true;
  int linkError = 0;
  if (synced && unnamed_) {
    // The file gets its temporary name only now, whole and on disk.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // linkat does not replace an existing name, so the file cannot be linked straight over the
    // target: it gets the temporary name first and is renamed after. AT_SYMLINK_FOLLOW makes the
    // /proc entry stand for the open file instead of the link.
    named = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0;
    linkError = errno;
  }
  const bool closed = ::close(fd) == 0;
  if (!named) {
    SetError(error, "cannot write " + temp_.string() + ": " + Why(linkError));
    return false;
  }
  if (!synced || !closed) {
    SetError(error, "cannot flush " + temp_.string() + ": " + Why(synced ? errno : syncError));
    // An unnamed file whose sync failed was not linked, so there is no name to remove.
    if (!unnamed_ || synced) ::unlink(temp_.c_str());
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    SetError(error, "cannot replace " + target_.string() + ": " + Why(errno));
    ::unlink(temp_.c_str());
    return false;
  }
  // Make the rename itself durable.
  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  // A failure in this last step does not change the result, since the new file is already in
  // place.
  const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd >= 0) {
    ::fsync(dirfd);
    ::close(dirfd);
  }
  return true;
}

bool WriteFileAtomic(const fs::path& path, std::string_view data, std::string* error) {
  AtomicFileWriter writer(path);
  if (!writer.Open(error)) return false;
  // The result can be dropped because Commit refuses after a failed write and reports the recorded
  // reason.
  writer.Write(data);
  return writer.Commit(error);
}

std::optional<std::string> ReadFileBytes(const fs::path& path, std::string* error, size_t maxBytes) {
  // Non-blocking open: a FIFO without a writer would block it for ever. The
  // flag is cleared at once, after which such a FIFO simply reads as empty.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    SetError(error, "cannot open " + path.string() + ": " + Why(errno));
    return std::nullopt;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Closes the descriptor on each way out below, including when an allocation throws.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    SetError(error, "cannot read " + path.string() + ": " + Why(errno));
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    SetError(error, "cannot read " + path.string() + ": it is a folder");
    return std::nullopt;
  }
  auto tooLarge = [&] {
    SetError(error, "cannot read " + path.string() + ": the file is too large (more than " + std::to_string(maxBytes) +
                        " bytes)");
    return std::nullopt;
  };
  // Refuses by size before allocating. The loop checks again, because the file may grow while it
  // is read.
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > maxBytes) return tooLarge();
  std::string bytes;
  try {
    // A regular file's size is known; others (pipes, /proc) grow as they come.
    bytes.resize(S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : size_t{64} << 10);
    size_t used = 0;
    // The spare byte lets a 1000-byte file be read in one go, with the next read returning 0 and
    // no growth needed.
    for (;;) {
      if (used == bytes.size()) {
        if (bytes.size() > maxBytes) return tooLarge();
        // Growth stops one byte past the cap, and that byte is what reveals an oversized input:
        // with a cap of 100000, 65536 grows to 100001, and filling it means refusal.
        bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
      }
      const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
      if (n < 0) {
        if (errno == EINTR) continue;
        SetError(error, "cannot read " + path.string() + ": " + Why(errno));
        return std::nullopt;
      }
      if (n == 0) break;
      used += static_cast<size_t>(n);
      if (used > maxBytes) return tooLarge();
    }
    bytes.resize(used);
  } catch (const std::bad_alloc&) {
    SetError(error, "cannot read " + path.string() + ": not enough memory for it");
    return std::nullopt;
  }
  return bytes;
}

// The source is held in memory whole and is subject to the default read limit. It is read before
// the target is opened, so a failed read leaves the target alone.
bool CopyFileAtomic(const fs::path& from, const fs::path& to, std::string* error) {
  auto bytes = ReadFileBytes(from, error);
  if (!bytes) return false;
  return WriteFileAtomic(to, *bytes, error);
}

bool CheckWritable(const fs::path& path, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      SetError(error, path.string() + " is a folder");
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      // Permission is asked without opening, because opening a FIFO could wait for a reader or
      // disturb one.
      if (::access(path.c_str(), W_OK) != 0) {
        SetError(error, "cannot write " + path.string() + ": " + Why(errno));
        return false;
      }
      return true;
    }
  }
  const fs::path target = FollowLinks(path);
  // The nearest folder that exists must be a folder that takes new files.
  fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  while (::stat(folder.c_str(), &st) != 0) {
    // Just a missing folder sends the search upward: for /a/b/c/file with only /a present it tries
    // /a/b/c, /a/b and then /a. The root is its own parent, which ends the walk.
    if (errno != ENOENT || !folder.has_parent_path() || folder.parent_path() == folder) {
      SetError(error, "cannot write " + path.string() + ": " + Why(errno));
      return false;
    }
    folder = folder.parent_path();
  }
  if (!S_ISDIR(st.st_mode)) {
    SetError(error, "cannot write " + path.string() + ": " + folder.string() + " is not a folder");
    return false;
  }
  // Creating a real file also catches what permission bits do not show, such as a read-only file
  // system. The probe has a temporary name, so CleanStaleTempFiles can recognise one left by a
  // killed process.
  const fs::path probe = TempPathFor(folder / target.filename());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetError(error, "cannot write " + path.string() + ": " + Why(errno));
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

int CleanStaleTempFiles(const fs::path& folder, int depth) {
  int removed = 0;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable folder from throwing; the scan ends there
  // and the count so far is returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code typeError;
    // Links are not followed, so the cleanup does not wander into folders that a link points to.
    const fs::file_status status = entry.symlink_status(typeError);
    if (typeError) continue;
    if (fs::is_directory(status)) {
      if (depth > 0) removed += CleanStaleTempFiles(entry.path(), depth - 1);
      continue;
    }
    if (!fs::is_regular_file(status)) continue;
    const long pid = TempOwner(entry.path().filename().string());
    // Files of running processes, this one included, may still be in the middle of a write and are
    // kept.
    if (pid == 0 || !ProcessIsGone(pid)) continue;
    std::error_code removeError;
    if (fs::remove(entry.path(), removeError)) ++removed;
  }
  return removed;
}

}  // namespace engine
