#include "frontend/UploadPanel.h"

#include <charconv>
#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "analysis/SongDataManager.h"
#include "data/DataService.h"
#include "data/SongResult.h"
#include "engine/assets/Prefab.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/Log.h"
#include "engine/l10n/Localization.h"
#include "engine/platform/FindMusicPlugin.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontend/MusicPageParts.h"
#include "frontend/Tip.h"
#include "gameplay/MainDancer.h"
#include "state/Global.h"

using engine::Log;
namespace fs = std::filesystem;

namespace {

// What a new library does to the old one's per-song files: an id that now
// names another file (or no file) must not hand its best result and its
// analysis (the old file's beats) to whatever takes the id next; a file that
// only moved to another id (a song added before it) takes them along.
struct LibraryChange {
  struct Move {
    MySong from;     // the old row
    int32_t to = 0;  // the file's new id
  };
  std::vector<MySong> rows;
  std::vector<MySong> stale;  // old rows whose id no longer names the same file
  std::vector<Move> moved;    // stale rows whose file is still there, under another id
};

LibraryChange PlanLibrary(const std::vector<MusicFileInfo>& files, const std::map<int32_t, MySong>& old) {
  LibraryChange change;
  int32_t k = 0;
  for (const MusicFileInfo& file : files) {
    MySong row;
    row.id = ++k;
    row.songName = UploadPanel::SongNameOf(file.Name);
    row.songLoadPath = file.FullName;
    row.processFilePath = fmt::format("{}_p", row.id);
    change.rows.push_back(std::move(row));
  }
  std::map<std::string, int32_t> newIdOfPath;
  for (const MySong& row : change.rows) newIdOfPath.emplace(row.songLoadPath, row.id);
  std::set<int32_t> taken;
  for (const auto& [id, row] : old) {
    const bool kept = id >= 1 && id <= k && change.rows[static_cast<size_t>(id - 1)].songLoadPath == row.songLoadPath;
    if (kept) continue;
    change.stale.push_back(row);
    auto to = newIdOfPath.find(row.songLoadPath);
    if (to != newIdOfPath.end() && taken.insert(to->second).second) change.moved.push_back({row, to->second});
  }
  return change;
}

std::string AnalysisPath(const std::string& fileName) {
  return SongDataManager::SongDataPath(Global::g_ApplicationpPersistentDataPath, "myprocess", fileName);
}

// Moves the analysis files of moved songs to their new names: first all of
// them aside (an old name may be another song's new one), so that removing
// the stale files cannot touch them; `Finish` then gives them their names.
struct AnalysisMoves {
  std::vector<std::pair<std::string, std::string>> parked;  // temporary path, final path

  void Park(const LibraryChange& change) {
    for (const auto& m : change.moved) {
      const std::string from = AnalysisPath(m.from.processFilePath);
      const std::string to = AnalysisPath(fmt::format("{}_p", m.to));
      if (from.empty() || to.empty()) continue;
      const std::string aside = to + ".moving";
      std::error_code ec;
      fs::rename(from, aside, ec);
      if (!ec) parked.emplace_back(aside, to);
    }
  }
  void Finish() {
    for (const auto& [aside, to] : parked) {
      std::error_code ec;
      fs::rename(aside, to, ec);
      if (ec) Log::Warning(fmt::format("my music: cannot move the analysis {}: {}", to, ec.message()));
    }
  }
};

void RemoveAnalysisFile(const std::string& fileName) {
  const std::string path = AnalysisPath(fileName);
  if (path.empty()) return;  // not a plain name: never a path outside the folder
  std::error_code ec;
  if (fs::remove(path, ec))
    Log::Info(fmt::format("my music: removed the analysis {} of a song that changed", fileName));
  else if (ec)
    Log::Warning(fmt::format("my music: cannot remove the old analysis {}: {}", path, ec.message()));
}

}  // namespace

std::string UploadPanel::SongNameOf(const std::string& fileName) { return fileName.substr(0, fileName.find('.')); }

void UploadPanel::ShowFound() {
  engine::Transform* t = transform()->Find("TextFound");
  auto* label = t ? t->gameObject()->GetComponent<engine::Text>() : nullptr;
  if (!label) return;
  const size_t n = fileInfos.size();
  std::string text = n == 1 ? engine::Localization::Get("Import/FoundOne", "1 song found")
                            : engine::Localization::Get("Import/FoundMany", "{0} songs found");
  if (const size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, std::to_string(n));
  label->text = text;
}

void UploadPanel::Awake() {
  if (engine::Transform* t = transform()->Find("ButtonFinish")) {
    finishButton = engine::ObjectRef<engine::Button>(t->gameObject()->GetComponent<engine::Button>());
    if (finishButton) finishButton->onClick.AddListener([this] { OnFinishButtonClick(); });
  }
  if (engine::Transform* t = transform()->Find("ImageProgress"))
    progressImage = engine::ObjectRef<engine::Image>(t->gameObject()->GetComponent<engine::Image>());
  if (!finishButton) Log::Error("UploadPanel: no ButtonFinish child with a Button");
  if (!progressImage) Log::Error("UploadPanel: no ImageProgress child with an Image");
}

void UploadPanel::OnEnable() {
  finished_ = false;
  if (finishButton) finishButton->gameObject()->SetActive(false);
  MusicPageParts::ShowStaminaWidget(false);
  if (progressImage) progressImage->SetFillAmount(0.0f);
  fileInfos.clear();
  ShowFound();
  Log::Info("开始 andriod 搜索");
  engine::PluginObject finder(engine::kFindMusicPluginClass);
  finder.Call("requstePermission", {engine::PluginValue(gameObject()->name)});
}

void UploadPanel::OnDisable() { MusicPageParts::ShowStaminaWidget(true); }

bool UploadPanel::OnPluginMessage(std::string_view method, const std::string& argument) {
  if (method != "OnRequestUserPermissionCallback") return false;
  OnRequestUserPermissionCallback(argument);
  return true;
}

void UploadPanel::OnRequestUserPermissionCallback(const std::string& isHave) {
  // The answer is a number in a text; surrounding blanks are allowed.
  const size_t first = isHave.find_first_not_of(" \t\r\n");
  const size_t last = isHave.find_last_not_of(" \t\r\n");
  int value = 0;
  bool isOne = false;
  if (first != std::string::npos) {
    const char* begin = isHave.data() + first;
    const char* end = isHave.data() + last + 1;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    isOne = ec == std::errc() && ptr == end && value == 1;
  }
  if (isOne) {
    scan_ = StartCoroutine(AndriodFindMusic());
    return;
  }
  Tip tip;
  tip.tipsName = TipsType::NotHavePermission;
  tip.Mode = 1;
  tip.Show();
  Log::Info("andriod 搜索 结束");
  OnFinishButtonClick();
}

engine::Routine UploadPanel::AndriodFindMusic() {
  fileInfos.clear();
  engine::PluginObject finder(engine::kFindMusicPluginClass);
  // The walk of the folder runs off the main thread; the frames go on meanwhile.
  std::shared_ptr<engine::PluginOperation> found = finder.CallAsync("DoFindMusic");
  co_await std::static_pointer_cast<engine::AsyncOperation>(found);
  const std::vector<std::string> paths = engine::PluginTexts(found->result);
  const size_t n = paths.size();
  for (size_t i = 0; i < n; ++i) {
    const std::string& path = paths[i];
    Log::Info("查找 file :" + path);
    if (!path.empty()) {
      MusicFileInfo info{path, fs::path(path).filename().string()};
      Log::Info("查找 fileInfo :" + info.Name);
      fileInfos.push_back(std::move(info));
      ShowFound();
      co_await engine::NextFrame{};
    }
    if (progressImage) progressImage->SetFillAmount(static_cast<float>(i + 1) / static_cast<float>(n));
  }
  Log::Info("andriod 搜索 结束");
  SaveMySongInfo();
  OnUpLoadEnd();
}

void UploadPanel::SaveMySongInfo() {
  if (fileInfos.empty()) return;  // nothing found: the library keeps its songs
  try {
    DataService db(Global::dataNameUser);
    const LibraryChange change = PlanLibrary(fileInfos, db.GetMySongs());
    // One transaction: a failure halfway leaves the old library whole.
    std::vector<MySongResult> carried;
    for (const auto& m : change.moved)
      for (MySongResult r : db.ReadDataByCondition(&MySongResult::songId, m.from.id)) {
        r.songId = m.to;
        carried.push_back(r);
      }
    SQLite::Transaction transaction(db.connection());
    db.DeleteAllData<MySong>();
    for (const MySong& row : change.rows) db.InsertSingleData(row);
    for (const MySong& old : change.stale) {
      MySongResult result;
      result.songId = old.id;
      db.DeleteSingleData(result);
    }
    for (const MySongResult& r : carried) db.InsertSingleData(r);
    transaction.commit();
    AnalysisMoves moves;
    moves.Park(change);
    for (const MySong& old : change.stale) {
      RemoveAnalysisFile(old.processFilePath);
      RemoveAnalysisFile(fmt::format("{}_p", old.id));
    }
    moves.Finish();
  } catch (const std::exception& e) {
    Log::Error(fmt::format("my music: the imported songs could not be saved: {}", e.what()));
    Tip tip;
    tip.Content =
        engine::Localization::Get("Import/SaveFailed", "The songs could not be saved. Your library is unchanged.");
    tip.Show();
  }
}

void UploadPanel::OnUpLoadEnd() {
  Log::Info("搜索显示完成");
  try {
    DataService db(Global::dataNameUser);
    Global::g_DictMySongs = db.GetMySongs();
  } catch (const std::exception& e) {
    Log::Error(fmt::format("my music: the song library could not be read: {}", e.what()));
  }
  finished_ = true;
  if (finishButton) finishButton->gameObject()->SetActive(true);
}

void UploadPanel::OnFinishButtonClick() {
  gameObject()->SetActive(false);
  if (MainDancer::instance) MainDancer::instance->gameObject()->SetActive(false);
  MusicPageParts::ShowSibling(this, "PanelMyMusic");
}

// ---------------------------------------------------------------- FindMusic

void FindMusic::Awake() {
  instance = this;
  if (engine::Transform* t = transform()->Find("ButtonBack"))
    if (auto* b = t->gameObject()->GetComponent<engine::Button>())
      b->onClick.AddListener([this] { OnBackButtonClick(); });
}

void FindMusic::Start() { gameObject()->SetActive(false); }

void FindMusic::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void FindMusic::DoFindMusic() { gameObject()->SetActive(true); }

void FindMusic::ShowMusicInText() {
  Log::Info("ShowMusicInText");
  std::map<int32_t, Song> songs;
  try {
    DataService catalogue(Global::dataName, DataService::Access::ReadOnly);
    songs = catalogue.GetSongs();
  } catch (const std::exception& e) {
    Log::Error(fmt::format("FindMusic: the catalogue could not be read: {}", e.what()));
  }
  if (songs.empty()) {
    Log::Info("dirs is null");
    return;
  }
  for (const auto& [id, song] : songs) AddEntry(song.songName, song.songLoadPath);
}

void FindMusic::IosCallAddMusicInText(const std::string& path) {
  Log::Info(path);
  AddEntry(fs::path(path).filename().string(), path);
}

void FindMusic::AddEntry(const std::string& label, const std::string& songPath) {
  if (!songItemObj || !content) {
    Log::Error("FindMusic: no entry template or list to add to");
    return;
  }
  engine::GameObject* entry = engine::Instantiate(songItemObj, content.get());
  if (!entry) return;
  MusicPageParts::SetEntrySong(entry, label, songPath);
  items.emplace_back(entry);
}

void FindMusic::OnDisable() {
  for (auto& item : items)
    if (item) engine::Object::Destroy(item.get());
  items.clear();
}

void FindMusic::OnBackButtonClick() {
  gameObject()->SetActive(false);
  MusicPageParts::ShowMainMenu();
}

void RegisterUploadPanelComponents() {
  using engine::ComponentRegistry;
  static bool registered = false;
  if (registered) return;
  registered = true;
  ComponentRegistry::Register<UploadPanel>("UploadPanel")
      .Field("finishButton", &UploadPanel::finishButton)
      .Field("progressImage", &UploadPanel::progressImage);
  ComponentRegistry::Register<FindMusic>("FindMusic")
      .Field("content", &FindMusic::content)
      .Field("songItemObj", &FindMusic::songItemObj);
}
