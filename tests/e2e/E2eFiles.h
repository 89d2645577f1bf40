// The programs the end-to-end tests start and the shipped files they read,
// one definition for the whole binary.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline const std::string kKuvo = std::string(KUVO_BINARY_DIR) + "/kuvo";
inline const std::string kPack = std::string(KUVO_BINARY_DIR) + "/kuvo-pack";
inline const std::string kScripts = std::string(KUVO_CONTENT_DIR) + "/hotupdate/scripts";
inline const std::filesystem::path kSongs = std::filesystem::path(KUVO_GENERATED_DIR) / "Resources" / "Music";

// A whole file's bytes ("" when it cannot be read).
inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
