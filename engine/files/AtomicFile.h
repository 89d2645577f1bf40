// AtomicFile: the one way lasting files are written and whole files read.
//
// A regular file is written to a temporary file beside it, flushed to disk,
// then renamed over it, so a reader sees either the old file or the whole new
// one. A symbolic link is followed and its target replaced that way; the link
// stays. Anything that is not a regular file (a FIFO, a device, a terminal)
// cannot be replaced without breaking what it stands for, so it is opened and
// written straight.
//
// Temporary names are ".<name>.tmp.<pid>.<n>", the name cut so the whole
// stays within the file-name limit. A writer killed mid-write leaves one
// behind; CleanStaleTempFiles removes those whose process is gone.
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Whole-file reads refuse anything larger unless the caller says otherwise.
inline constexpr size_t kDefaultMaxReadBytes = size_t{256} << 20;

// Writes `data` to `path` (atomically for a regular file, see above),
// creating missing parent folders. On failure returns false, leaves any
// existing file untouched and, when `error` is given, says why.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view data, std::string* error = nullptr);

// A lasting file written in pieces, with WriteFileAtomic's guarantees (and
// its handling of links and of targets that are not regular files): the
// pieces go (through a buffer) to a temporary file beside the target, Commit
// flushes it to disk and renames it over the target; a writer destroyed
// without a successful Commit removes the temporary file and leaves any
// existing file untouched. For files too large to build in memory first.
class AtomicFileWriter {
public:
  explicit AtomicFileWriter(std::filesystem::path path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates missing parent folders and the temporary file.
  bool Open(std::string* error = nullptr);
  // Appends `data`; false once anything failed (Commit then says why).
  bool Write(std::string_view data);
  bool Commit(std::string* error = nullptr);

private:
  bool WriteOut(std::string_view data);
  bool Flush();
  bool Fail(std::string why);

  std::filesystem::path path_;
  std::filesystem::path target_;  // the regular file replaced (links followed)
  std::filesystem::path temp_;    // empty when writing straight into a FIFO or device
  // The data is in a file without a name until Commit (O_TMPFILE): a
  // process killed while writing leaves nothing behind.
  bool unnamed_ = false;
  int fd_ = -1;
  std::string buffer_;
  std::string failure_;
};

// Copies `from` to `to` atomically (same guarantees as WriteFileAtomic).
bool CopyFileAtomic(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error = nullptr);

// Reads a whole file of at most `maxBytes`; nullopt (and why) when it cannot
// be opened or read, is larger, or memory for it cannot be had. Never a
// truncated file reported as whole.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path, std::string* error = nullptr,
                                         size_t maxBytes = kDefaultMaxReadBytes);

// Whether WriteFileAtomic(path, ...) can be expected to succeed, asked before
// long work whose result would otherwise be lost: the target is not a
// folder, and its folder (or the nearest existing one above) takes new files.
// Creates nothing that stays.
bool CheckWritable(const std::filesystem::path& path, std::string* error = nullptr);

// Removes temporary files of WriteFileAtomic left in `folder` (and, below it,
// `depth` levels of subfolders) by processes that no longer run. Returns how
// many were removed.
int CleanStaleTempFiles(const std::filesystem::path& folder, int depth = 1);

}  // namespace engine
