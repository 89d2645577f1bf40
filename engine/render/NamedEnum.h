// Reading enumeration fields of documents by member name or by number.
#pragma once
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "engine/core/ComponentFields.h"

namespace engine {

// ReadNamedEnum matches document text with this. Equal lengths are checked first so that one index
// serves both views. The casts matter because std::tolower is undefined for the negative values a
// plain char can have.
inline bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// `names[i]` is the name of the member whose value is i.
template <class E, size_t N>
bool ReadNamedEnum(const nlohmann::json& j, E& out, LoadContext& ctx, const std::string& field,
                   const std::array<std::string_view, N>& names) {
  // Only integers count as member values: 2 can select a member, while 2.0 is a floating-point
  // number to the JSON library and ends in the failure below.
  if (j.is_number_integer()) {
    const auto v = j.get<long long>();
    if (v >= 0 && v < static_cast<long long>(N)) {
      out = static_cast<E>(v);
      return true;
    }
  } else if (j.is_string()) {
    const std::string s = j.get<std::string>();
    for (size_t i = 0; i < N; ++i)
      if (SameNameIgnoringCase(s, names[i])) {
        out = static_cast<E>(i);
        return true;
      }
  }
  // Out-of-range numbers, unknown names and other JSON types all arrive here with `out` unchanged.
  std::string choices;
  for (size_t i = 0; i < N; ++i) choices += (i ? ", " : "") + std::string(names[i]);
  ctx.Fail("field \"" + field + "\" needs one of: " + choices + " (got " + j.dump() + ")");
  return false;
}

}  // namespace engine
