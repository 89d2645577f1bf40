/*
 * Picks a font by testing paths in order of preference; only existence as a regular file is
 * checked, not the contents.
 */
#include "engine/platform/FontFile.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/Log.h"

namespace engine {

std::string FindSystemFontFile() {
  // An unset or empty variable is passed over silently; a wrong path is logged and the search goes
  // on.
  if (const char* env = std::getenv("KUVO_FONT"); env && *env) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(env, ec)) return env;
    Log::Warning(fmt::format("text: KUVO_FONT names {}, which is not a file; looking for a system font", env));
  }
  for (const char* candidate : {
           "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
           "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
           "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
           "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
       }) {
    // The error code form keeps an unreadable folder from throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

}  // namespace engine
