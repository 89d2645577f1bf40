// EnumNames: an enumeration's member names as one table, for logs and
// documents. A value the table lacks is written as its number.
//
//   constexpr engine::EnumName<Grade> kGradeNames[] = {{Grade::S, "S"}, {Grade::A, "A"}};
//   engine::NameOf(Grade::S, kGradeNames)      -> "S"
//   engine::ValueNamed("A", kGradeNames)       -> Grade::A
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

template <class E>
struct EnumName {
  E value;
  std::string_view name;
};

template <class E, std::size_t N>
std::string NameOf(E value, const EnumName<E> (&table)[N]) {
  for (const EnumName<E>& entry : table)
    if (entry.value == value) return std::string(entry.name);
  return std::to_string(static_cast<long long>(static_cast<std::underlying_type_t<E>>(value)));
}

template <class E, std::size_t N>
std::optional<E> ValueNamed(std::string_view name, const EnumName<E> (&table)[N]) {
  for (const EnumName<E>& entry : table)
    if (entry.name == name) return entry.value;
  return std::nullopt;
}

}  // namespace engine
