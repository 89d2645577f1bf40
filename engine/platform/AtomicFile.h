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

// Copies `from` to `to` atomically (same guarantees as WriteFileAtomic).
bool CopyFileAtomic(const std::filesystem::path& from, const std::filesystem::path& to,
                    std::string* error = nullptr);

// Reads a whole file; nullopt when it cannot be opened or read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path,
                                         std::string* error = nullptr);

}  // namespace engine
