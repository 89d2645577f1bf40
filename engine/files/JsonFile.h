// JsonFile: reading JSON that comes from outside (the player's files, the
// command line, downloads) as data with bounds: a size cap and a nesting
// limit, checked before any document is built, so a hostile file is refused
// with a reason instead of exhausting the stack or the memory.
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

struct JsonLimits {
  size_t maxBytes = size_t{16} << 20;
  int maxDepth = 64;  // arrays and objects inside each other
};

// The document of `text`, or nullopt and why (too large, nested too deep,
// not valid JSON).
std::optional<nlohmann::json> ParseJsonBounded(std::string_view text, const JsonLimits& limits = {},
                                               std::string* error = nullptr);

// Reads `path` (at most limits.maxBytes) and parses it with ParseJsonBounded.
std::optional<nlohmann::json> ReadJsonFile(const std::filesystem::path& path, const JsonLimits& limits = {},
                                           std::string* error = nullptr);

// At most `maxChars` of a value's JSON text, for messages about it: a defect
// message must never print a whole hostile value.
std::string JsonExcerpt(const nlohmann::json& value, size_t maxChars = 80);

}  // namespace engine
