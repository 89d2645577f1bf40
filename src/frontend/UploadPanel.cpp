/*
 * Drives a music import from permission request to saved library, and manages a separate list of
 * song entries. OnEnable resets the page and asks for access; the answer arrives through
 * OnPluginMessage and either starts the scan coroutine or closes the page. The scan fills
 * fileInfos and reads_ in step, then calls SaveMySongInfo and OnUpLoadEnd in that order, so the
 * reload sees what was saved. Database errors are caught at each stage, which lets the page reach
 * its finish button even when a stage fails.
 */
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
#include "engine/platform/MusicFinder.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontcommon/Tip.h"
#include "frontend/MusicPageParts.h"
#include "gameplay/MainDancer.h"
#include "state/Global.h"

using engine::Log;
namespace fs = std::filesystem;

void UploadPanel::ShowFound() {
  engine::Transform* t = transform()->Find("TextFound");
  auto* label = t ? t->gameObject()->GetComponent<engine::Text>() : nullptr;
  if (!label) return;
  const size_t n = fileInfos.size();
  std::string text = n == 1 ? engine::Localization::Get("Import/FoundOne", "1 song found")
                            : engine::Localization::Get("Import/FoundMany", "{0} songs found");
  // Only a text holding the placeholder is changed: 12 files give "12 songs found", and the
  // singular text passes through as it is.
  if (const size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, std::to_string(n));
  label->text = text;
}

void UploadPanel::ShowSkipped() {
  engine::Transform* t = transform()->Find("TextSkipped");
  auto* label = t ? t->gameObject()->GetComponent<engine::Text>() : nullptr;
  if (label) label->text = SkippedReport(skipped_);
}

void UploadPanel::Awake() {
  if (engine::Transform* t = transform()->Find("ButtonFinish")) {
    finishButton = engine::ObjectRef<engine::Button>(t->gameObject()->GetComponent<engine::Button>());
    if (finishButton) finishButton->onClick.AddListener([this] { OnFinishButtonClick(); });
  }
  if (engine::Transform* t = transform()->Find("ImageProgress"))
    progressImage = engine::ObjectRef<engine::Image>(t->gameObject()->GetComponent<engine::Image>());
  // A missing child is reported here once; the other methods test the reference and carry on
  // without it.
  if (!finishButton) Log::Error("UploadPanel: no ButtonFinish child with a Button");
  if (!progressImage) Log::Error("UploadPanel: no ImageProgress child with an Image");
}

void UploadPanel::OnEnable() {
  // Results of an earlier showing are cleared before permission is requested, so the answer always
  // meets an empty page.
  finished_ = false;
  if (finishButton) finishButton->gameObject()->SetActive(false);
  MusicPageParts::ShowStaminaWidget(false);
  if (progressImage) progressImage->SetFillAmount(0.0f);
  fileInfos.clear();
  reads_.clear();
  skipped_.clear();
  imported_ = {};
  ShowFound();
  ShowSkipped();
  Log::Info("开始 andriod 搜索");
  engine::PluginObject finder(engine::kFindMusicPluginClass);
  finder.Call("requstePermission", {engine::PluginValue(gameObject()->name)});
}

void UploadPanel::OnDisable() {
  // Drops a reader left over when the page is hidden in mid-scan.
  reader_.reset();
  MusicPageParts::ShowStaminaWidget(true);
}

bool UploadPanel::OnPluginMessage(std::string_view method, const std::string& argument) {
  // False tells the caller that this page did not handle the message.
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
    // The whole trimmed text must be the number: " 1\n" grants, while "1x", "true" and a blank
    // text refuse.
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
  // A refusal leaves by the same way as the finish button, with nothing scanned or saved.
  OnFinishButtonClick();
}

engine::Routine UploadPanel::AndriodFindMusic() {
  fileInfos.clear();
  reads_.clear();
  std::map<std::string, std::string> known;
  // If the library cannot be read, known stays empty and the scan goes on with no file treated as
  // already known.
  try {
    DataService db(Global::dataNameUser);
    known = MusicLibrary::KnownStamps(db.GetMySongs(), db.GetMySongInfos());
  } catch (const std::exception& e) {
    Log::Warning(fmt::format("my music: the song library could not be read: {}", e.what()));
  }
  // Unchanged known files are taken without being opened again.
  engine::MusicFinder::SetKnownFiles(known);
  engine::PluginObject finder(engine::kFindMusicPluginClass);
  // The walk of the folder runs off the main thread; the frames go on meanwhile.
  std::shared_ptr<engine::PluginOperation> found = finder.CallAsync("DoFindMusic");
  // The result may be read only after this wait, when the walk has ended.
  co_await std::static_pointer_cast<engine::AsyncOperation>(found);
  const std::vector<std::string> paths = engine::PluginTexts(found->result);
  // Asked of the same finder after its walk, since the skipped list belongs to that walk.
  skipped_ = ParseSkipped(engine::PluginTexts(finder.Call("DoFindSkipped")));
  for (const ImportSkipped& s : skipped_) Log::Info(fmt::format("my music: skipped {} ({})", s.path, s.reason));
  ShowSkipped();
  const size_t n = paths.size();
  // The reader gets only the non-empty paths, so its indexes can differ from those of paths.
  std::vector<std::string> readable;
  for (const std::string& path : paths)
    if (!path.empty()) readable.push_back(path);
  // The tags are read on workers; the page shows the files as they are done,
  // a share of the list a frame, so a large library takes a second or two.
  reader_ = std::make_unique<LibraryReader>(readable, known);
  // Spreads the display over roughly 120 refreshes: 600 files give 5 a frame, and fewer than 240
  // give 1.
  const size_t perFrame = std::max<size_t>(1, n / 120);
  size_t inFrame = 0;
  // Counts reader answers, while i counts paths. For "a", "", "b" the last file has i = 2 but next
  // = 1.
  size_t next = 0;
  for (size_t i = 0; i < n; ++i) {
    const std::string& path = paths[i];
    Log::Info("查找 file :" + path);
    if (!path.empty()) {
      while (!reader_->Ready(next)) co_await engine::NextFrame{};
      // Pushed together with the fileInfos entry below, because SaveMySongInfo compares the two
      // sizes to tell whether the readings can be used.
      reads_.push_back(reader_->Get(next++));
      MusicFileInfo info{path, fs::path(path).filename().string()};
      Log::Info("查找 fileInfo :" + info.Name);
      fileInfos.push_back(std::move(info));
      // The last path forces a refresh even when its share is not full.
      if (++inFrame >= perFrame || i + 1 == n) {
        ShowFound();
        inFrame = 0;
        co_await engine::NextFrame{};
      }
    }
    // Empty paths count as progress too, so the bar still ends at 1. With no paths the loop is
    // skipped and nothing is divided by zero.
    if (progressImage) progressImage->SetFillAmount(static_cast<float>(i + 1) / static_cast<float>(n));
  }
  // Every answer is in reads_ by now, so the reader is no longer needed.
  reader_.reset();
  Log::Info("andriod 搜索 结束");
  SaveMySongInfo();
  OnUpLoadEnd();
}

void UploadPanel::SaveMySongInfo() {
  if (fileInfos.empty()) return;  // nothing found: the library keeps its songs
  if (reads_.size() != fileInfos.size()) {
    // Found files handed over without the page's reading: read them now.
    reads_.clear();
    for (const MusicFileInfo& file : fileInfos) reads_.push_back(MusicLibrary::ReadLibraryFile(file.FullName, {}));
  }
  try {
    DataService db(Global::dataNameUser);
    // Assigned only when Import returns; if it throws, imported_ keeps its earlier value.
    imported_ = MusicLibrary::Import(db, reads_, true);
    Log::Info(fmt::format("my music: {} added, {} back, {} missing, {} read again", imported_.added,
                          imported_.reattached, imported_.missing, imported_.updated));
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
  // Runs after a failed or empty save as well, so the in-memory library is reloaded from what the
  // database holds.
  try {
    DataService db(Global::dataNameUser);
    MusicLibrary::Reload(db);
  } catch (const std::exception& e) {
    Log::Error(fmt::format("my music: the song library could not be read: {}", e.what()));
  }
  // Set even if the reload failed, so the player can always leave the page.
  finished_ = true;
  if (finishButton) finishButton->gameObject()->SetActive(true);
}

void UploadPanel::OnFinishButtonClick() {
  // Hiding the page leads to OnDisable, which brings the stamina widget back before the music page
  // is shown.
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

// Hidden only now, after Awake has set instance, so other code can still reach the panel and open
// it with DoFindMusic.
void FindMusic::Start() { gameObject()->SetActive(false); }

void FindMusic::OnDestroy() {
  // A newer panel may have replaced the pointer; only the current holder clears it.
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
  // Also taken when the catalogue could not be read, since songs is then still empty.
  if (songs.empty()) {
    Log::Info("dirs is null");
    return;
  }
  // The map is ordered by key, so entries appear in ascending song id.
  for (const auto& [id, song] : songs) AddEntry(song.songName, song.songLoadPath);
}

void FindMusic::IosCallAddMusicInText(const std::string& path) {
  Log::Info(path);
  // The file name serves as the label, and the full path is what the entry keeps for loading.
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
  // Recorded so that OnDisable can destroy it; the panel therefore has no old entries when it is
  // shown again.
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
  // Later calls return early, so each type is registered once.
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
