/*
 * Each public function returns a path and falls back to StandIn when the preferred picture cannot
 * be used. Imported files pass through Readable, whose static table remembers earlier checks by
 * path.
 */
#include "frontend/SongCover.h"

#include <filesystem>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>

#include "engine/assets/Resources.h"
#include "engine/render/Thumbnail.h"

namespace SongCover {

namespace {

// A long list asks about the same files again and again as it scrolls: the
// answer is kept until the file changes.
struct Checked {
  std::filesystem::file_time_type written;
  std::uintmax_t size = 0;
  bool readable = false;
};

bool Readable(const std::string& file) {
  static std::unordered_map<std::string, Checked> checked;
  std::error_code ec;
  // The error_code overloads report a missing file without throwing, and such a failure is not
  // stored, so the file is looked at again next time.
  const auto written = std::filesystem::last_write_time(file, ec);
  if (ec) return false;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return false;
  auto it = checked.find(file);
  // Both time and size must match; unreadable pictures are remembered too.
  if (it != checked.end() && it->second.written == written && it->second.size == size) return it->second.readable;
  const bool readable = engine::IsReadablePicture(file);
  checked[file] = Checked{written, size, readable};
  return readable;
}

}  // namespace

std::string StandIn(int32_t songId) {
  // The second modulo keeps negative ids in 0..7: -3 gives -3, then 5, hence Mine5, while 19 gives
  // Mine3.
  const int n = ((songId % kStandIns) + kStandIns) % kStandIns;
  return fmt::format("UI/Covers/Mine{}", n);
}

std::string BuiltIn(int32_t songId) {
  std::string own = fmt::format("UI/Covers/Song{}", songId);
  if (engine::Resources::FindFile(own, {".png"})) return own;
  return StandIn(songId);
}

std::string Imported(int32_t songId, const std::string& coverPath) {
  // The cheap tests come first, so an empty or relative path never reaches the disk.
  if (!coverPath.empty() && std::filesystem::path(coverPath).is_absolute() && Readable(coverPath)) return coverPath;
  return StandIn(songId);
}

}  // namespace SongCover
