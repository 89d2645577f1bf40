// AtomicFile: the one way lasting files are written. The data goes to a
// temporary file beside the target, is flushed to disk, then renamed over the
// target, so a reader sees either the old file or the whole new one.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Writes `data` to `path` atomically, creating missing parent folders.
// On failure returns false, leaves any existing file untouched and, when
// `error` is given, says why.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view data,
                     std::string* error = nullptr);

// A lasting file written in pieces, with WriteFileAtomic's guarantees: the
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
  std::filesystem::path temp_;
  int fd_ = -1;
  std::string buffer_;
  std::string failure_;
};

// Copies `from` to `to` atomically (same guarantees as WriteFileAtomic).
bool CopyFileAtomic(const std::filesystem::path& from, const std::filesystem::path& to,
                    std::string* error = nullptr);

// Reads a whole file; nullopt when it cannot be opened or read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path,
                                         std::string* error = nullptr);

}  // namespace engine
