// InstanceLock: one running game per data folder. Two processes writing the
// same settings and databases would lose each other's changes, so the host
// takes this lock before it opens anything in the folder.
//
// Design notes: the lock is an advisory flock() on "kuvo.lock" in the folder,
// and the file holds the owner's process id for the message a second run
// prints. The kernel drops the flock when its process dies, however it dies,
// so a lock file left by a crashed run is simply taken over; the process id
// in it is only ever read for the message, never trusted to decide. The file
// is removed on release while still locked; a run that opened the old file
// just before it went away notices (the path no longer names the file it
// locked) and tries again on the new one.
#pragma once
#include <filesystem>
#include <string>

namespace engine {

class InstanceLock {
public:
  enum class State {
    Held,    // this process owns the folder
    Busy,    // another live process owns it (ownerPid() says which, 0 if unknown)
    Failed,  // the lock file could not be made or locked (error() says why)
  };

  static constexpr const char* kFileName = "kuvo.lock";

  // Tries once, without waiting.
  static InstanceLock Acquire(const std::filesystem::path& folder);

  InstanceLock() = default;
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  State state() const { return state_; }
  bool held() const { return state_ == State::Held; }
  long ownerPid() const { return ownerPid_; }
  // The process id a crashed run left in the file this lock took over; 0 when
  // the file was new or empty.
  long takenOverPid() const { return takenOverPid_; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& path() const { return path_; }

  // Removes the file and unlocks; also done by the destructor.
  void Release();

private:
  State state_ = State::Failed;
  int fd_ = -1;
  long ownerPid_ = 0;
  long takenOverPid_ = 0;
  std::string error_;
  std::filesystem::path path_;
};

}  // namespace engine
