/*
 * Checks the lock that keeps two runs out of one data folder. Acquire ends in one of three ways:
 * the folder is held and the lock file carries this process's id, it is busy and the owner's id is
 * reported, or it failed and an error text says why. What decides is the flock on the file, not
 * the file's presence or contents, so leftovers of a crashed run do not shut the player out. Each
 * test works in a temporary folder of its own, prepares what Acquire will find there, and then
 * looks at both the returned lock and the disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "RunProcess.h"
#include "engine/platform/InstanceLock.h"

namespace fs = std::filesystem;
using engine::InstanceLock;

namespace {

// A file that cannot be opened reads as an empty string, so a missing lock file fails the
// comparisons instead of throwing.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class InstanceLockTest : public ::testing::Test {
protected:
  void SetUp() override { dir_ = MakeTempDir("kuvo-lock-"); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(InstanceLockTest, TheFirstRunHoldsTheFolderAndASecondIsToldWhoHasIt) {
  InstanceLock first = InstanceLock::Acquire(dir_);
  ASSERT_TRUE(first.held()) << first.error();
  EXPECT_EQ(ReadAll(dir_ / InstanceLock::kFileName), std::to_string(getpid()) + "\n");

  // flock() belongs to the open file, so a second open in this process stands
  // in for a second run.
  InstanceLock second = InstanceLock::Acquire(dir_);
  EXPECT_EQ(second.state(), InstanceLock::State::Busy);
  EXPECT_EQ(second.ownerPid(), getpid());

  first.Release();
  EXPECT_FALSE(fs::exists(dir_ / InstanceLock::kFileName)) << "a clean exit leaves no lock file";
  InstanceLock third = InstanceLock::Acquire(dir_);
  EXPECT_TRUE(third.held()) << "a released folder can be taken again";
  // Release removed the file, so there was no earlier owner to report, and 0 means none.
  EXPECT_EQ(third.takenOverPid(), 0);
}

TEST_F(InstanceLockTest, ALockFileLeftByACrashedRunIsTakenOver) {
  // Whatever number a crashed run left, nobody holds the flock any more.
  for (const char* left : {"999999\n", "", "not a number", "-5\n"}) {
    SCOPED_TRACE(std::string("left: ") + left);
    // The unnamed stream closes at the end of this statement, so the text is on disk before
    // Acquire reads it. The lock of the previous pass has gone out of scope by then, or this one
    // would be busy.
    std::ofstream(dir_ / InstanceLock::kFileName) << left;
    InstanceLock lock = InstanceLock::Acquire(dir_);
    ASSERT_TRUE(lock.held()) << lock.error();
    // Only a positive number counts as an earlier owner; empty text, words and -5 all give 0.
    EXPECT_EQ(lock.takenOverPid(), std::string(left) == "999999\n" ? 999999 : 0);
    EXPECT_EQ(ReadAll(dir_ / InstanceLock::kFileName), std::to_string(getpid()) + "\n");
  }
}

TEST_F(InstanceLockTest, AFolderThatCannotHoldTheFileIsAFailureNotAHang) {
  InstanceLock lock = InstanceLock::Acquire(dir_ / "missing" / "deeper");
  EXPECT_EQ(lock.state(), InstanceLock::State::Failed);
  EXPECT_NE(lock.error().find("kuvo.lock"), std::string::npos) << lock.error();
}

TEST_F(InstanceLockTest, ALockThatIsNotAPlainFileIsRefusedAndWhatItPointsAtStaysUntouched) {
  // The player's results database, say, behind a link planted as the lock.
  const fs::path precious = dir_ / "precious";
  std::ofstream(precious) << "best S";
  fs::create_symlink(precious, dir_ / "kuvo.lock");
  InstanceLock linked = InstanceLock::Acquire(dir_);
  EXPECT_EQ(linked.state(), InstanceLock::State::Failed);
  EXPECT_NE(linked.error().find("is a symbolic link"), std::string::npos) << linked.error();
  // Had the lock been opened through the link, the process id would have replaced this text.
  EXPECT_EQ(ReadAll(precious), "best S");

  fs::remove(dir_ / "kuvo.lock");
  ASSERT_EQ(::mkfifo((dir_ / "kuvo.lock").c_str(), 0600), 0);
  InstanceLock fifo = InstanceLock::Acquire(dir_);  // returns: a FIFO with no reader never blocks the start
  EXPECT_EQ(fifo.state(), InstanceLock::State::Failed);
  EXPECT_NE(fifo.error().find("is not a regular file"), std::string::npos) << fifo.error();
}

TEST_F(InstanceLockTest, AReadOnlyFolderIsNamedAndSaidToBeReadOnly) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  InstanceLock lock = InstanceLock::Acquire(dir_);
  // Put back before the checks, so that TearDown can delete the folder even when one of them
  // fails.
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(lock.state(), InstanceLock::State::Failed);
  EXPECT_NE(lock.error().find("the data folder " + dir_.string() + " cannot be written"), std::string::npos)
      << lock.error();
}

}  // namespace
