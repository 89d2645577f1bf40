// TableMapping: how a plain row record becomes a table of the same name.
// Every row type lists its columns once, in table order, with KUVO_COLUMN /
// KUVO_KEY_COLUMN inside a static Columns(); the column's name is the field's
// own name (stringised, so the two cannot drift apart) and its storage kind
// follows from the field's C++ type:
//   int32_t and enumerations -> INTEGER, bool -> INTEGER 0/1 (only 1 reads
//   as true), float -> REAL (read back rounded to 32 bits), std::string -> TEXT.
// The table name is the row type's kTableName.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

namespace tablemap {

enum class StorageKind { Integer, Boolean, Real, Text };

template <class T>
constexpr StorageKind StorageKindOf() {
  if constexpr (std::is_same_v<T, bool>) {
    return StorageKind::Boolean;
  } else if constexpr (std::is_same_v<T, int32_t> || std::is_enum_v<T>) {
    static_assert(!std::is_enum_v<T> || sizeof(T) == sizeof(int32_t), "enumerations are stored as 32-bit integers");
    return StorageKind::Integer;
  } else if constexpr (std::is_same_v<T, float>) {
    return StorageKind::Real;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return StorageKind::Text;
  } else {
    static_assert(sizeof(T) == 0, "column type has no storage kind");
  }
}

template <class Row, class Member>
struct Column {
  using RowType = Row;
  using MemberType = Member;
  const char* name;
  Member Row::*member;
  bool key;
  static constexpr StorageKind kind = StorageKindOf<Member>();
};

template <class Row, class Member>
constexpr Column<Row, Member> MakeColumn(const char* name, Member Row::*member, bool key) {
  return Column<Row, Member>{name, member, key};
}

// Calls f(column) for each column of Row, in table order.
template <class Row, class F>
constexpr void ForEachColumn(F&& f) {
  std::apply([&](const auto&... column) { (f(column), ...); }, Row::Columns());
}

template <class Row>
constexpr std::size_t KeyColumnCount() {
  std::size_t n = 0;
  ForEachColumn<Row>([&](const auto& column) { n += column.key ? 1 : 0; });
  return n;
}

}  // namespace tablemap

// Inside a row type: KUVO_COLUMN(Song, songName) names the column after the field.
#define KUVO_COLUMN(Row, field) ::tablemap::MakeColumn(#field, &Row::field, false)
#define KUVO_KEY_COLUMN(Row, field) ::tablemap::MakeColumn(#field, &Row::field, true)
