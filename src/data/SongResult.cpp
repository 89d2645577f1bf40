#include "data/SongResult.h"

#include <vector>

#include "data/DataService.h"
#include "engine/l10n/Localization.h"

namespace {

// The interface language: start-up makes the stored "Language" current, the
// selector changes it.
bool InterfaceIsSimplifiedChinese() {
  return engine::Localization::CurrentLanguage() == engine::Localization::kChineseSimplified;
}

// Both tables behave the same; only the row type differs.
template <class Row>
std::optional<Row> StoredResult(int32_t songId) {
  DataService user(Global::dataNameUser);
  std::vector<Row> rows = user.ReadDataByCondition(&Row::songId, songId);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

template <class Row>
std::string ResultText(int32_t songId) {
  if (std::optional<Row> stored = StoredResult<Row>(songId)) return stored->result;
  return engine::Localization::Get("Grade/None", InterfaceIsSimplifiedChinese() ? "无" : "None");
}

template <class Row>
void SaveBest(int32_t songId, ResultType resultType) {
  Row fresh;
  fresh.songId = songId;
  fresh.resultLevel = resultType;
  fresh.result = ResultTypeName(resultType);
  // One connection for the read and the write, so the decision and the
  // write see the same row.
  DataService user(Global::dataNameUser);
  std::vector<Row> stored = user.ReadDataByCondition(&Row::songId, songId);
  if (stored.empty()) {
    user.InsertSingleData(fresh);
  } else if (static_cast<int32_t>(resultType) < static_cast<int32_t>(stored.front().resultLevel)) {
    user.UpdateSingleData(fresh);
  }
}

}  // namespace

std::optional<SongResult> SongResult::GetPlayResultWithSongName(int32_t songId) {
  return StoredResult<SongResult>(songId);
}
std::string SongResult::GetResultWithSongName(int32_t songId) { return ResultText<SongResult>(songId); }
void SongResult::SaveTheBestResult(int32_t songId, ResultType resultType) { SaveBest<SongResult>(songId, resultType); }

std::optional<MySongResult> MySongResult::GetPlayResultWithSongName(int32_t songId) {
  return StoredResult<MySongResult>(songId);
}
std::string MySongResult::GetResultWithSongName(int32_t songId) { return ResultText<MySongResult>(songId); }
void MySongResult::SaveTheBestResult(int32_t songId, ResultType resultType) {
  SaveBest<MySongResult>(songId, resultType);
}
