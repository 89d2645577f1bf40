// SongResult / MySongResult: the best grade reached per song, built-in and
// imported songs in separate tables of the player's database "User" (ids
// of the two kinds may coincide; their records never mix). At most one row
// per song; a song without one has never been finished in its mode.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "data/TableMapping.h"
#include "state/Global.h"

struct SongResult {
  int32_t songId = 0;                      // Song.id
  ResultType resultLevel = ResultType::E;  // smaller is better
  std::string result;                      // member name of resultLevel: "S" ... "E"

  static constexpr const char* kTableName = "SongResult";
  static constexpr auto Columns() {
    return std::make_tuple(KUVO_KEY_COLUMN(SongResult, songId), KUVO_COLUMN(SongResult, resultLevel),
                           KUVO_COLUMN(SongResult, result));
  }

  // The stored row of the song, or nothing.
  static std::optional<SongResult> GetPlayResultWithSongName(int32_t songId);
  // The stored grade text; without a row "无" in simplified Chinese, else "None".
  static std::string GetResultWithSongName(int32_t songId);
  // Stores the grade when it is the song's first or better than the stored one.
  static void SaveTheBestResult(int32_t songId, ResultType resultType);
};

struct MySongResult {
  int32_t songId = 0;  // MySong.id
  ResultType resultLevel = ResultType::E;
  std::string result;

  static constexpr const char* kTableName = "MySongResult";
  static constexpr auto Columns() {
    return std::make_tuple(KUVO_KEY_COLUMN(MySongResult, songId), KUVO_COLUMN(MySongResult, resultLevel),
                           KUVO_COLUMN(MySongResult, result));
  }

  static std::optional<MySongResult> GetPlayResultWithSongName(int32_t songId);
  static std::string GetResultWithSongName(int32_t songId);
  static void SaveTheBestResult(int32_t songId, ResultType resultType);
};
