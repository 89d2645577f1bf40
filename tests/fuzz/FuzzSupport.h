// What the fuzz targets share: a private scratch folder and a writer for
// inputs that the code under test reads from a file. The engine's log goes
// nowhere (its messages about bad input are the expected case).
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/core/Log.h"

namespace fuzz {

inline const std::filesystem::path& Scratch() {
  static const std::filesystem::path dir = [] {
    engine::Log::SetStderrEnabled(false);
    auto d = std::filesystem::temp_directory_path() / ("kuvo-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

inline std::filesystem::path WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  const auto path = Scratch() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

inline std::string_view Text(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

}  // namespace fuzz
