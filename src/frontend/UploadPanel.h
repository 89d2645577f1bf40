// UploadPanel: the import page of the main menu. It asks the music-finder
// plug-in for access to the player's music, takes the list of music files it
// finds, reads their tags while a progress bar fills, and merges them into
// the player's song library (MusicLibrary: ids kept, missing files kept and
// marked). No audio is decoded here; a song is decoded when it is played.
// The page also says which files it left out and why.
//
// FindMusic: the list panel through which a phone's file browser hands over
// single files; on the desktop it lists what it is given.
//
// Lifecycle of the page: shown (OnEnable) → waiting for the permission
// answer → scanning → saved → finish button shown → closed by the finish
// button back to the sibling "PanelMyMusic". A refusal shows the
// NotHavePermission tip and closes the page. Hidden (OnDisable) shows the
// stamina widget again.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/platform/PluginBridge.h"
#include "frontend/MusicLibrary.h"

namespace engine {
class Button;
class Image;
class Prefab;
}  // namespace engine

// One found file: its full path and its file name.
struct MusicFileInfo {
  std::string FullName;
  std::string Name;
};

class UploadPanel : public engine::Behaviour, public engine::PluginMessageReceiver {
public:
  std::vector<MusicFileInfo> fileInfos;
  engine::ObjectRef<engine::Button> finishButton;  // child "ButtonFinish"
  engine::ObjectRef<engine::Image> progressImage;  // child "ImageProgress", filled 0..1

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // The plug-in's answer: a text that reads as the integer 1 grants.
  void OnRequestUserPermissionCallback(const std::string& isHave);
  engine::Routine AndriodFindMusic();
  void SaveMySongInfo();
  void OnUpLoadEnd();
  void OnFinishButtonClick();

  bool OnPluginMessage(std::string_view method, const std::string& argument) override;

  // The scan has ended (saved, or nothing to save) and the finish button shows.
  bool finished() const { return finished_; }
  // The files the last scan left out, and why.
  const std::vector<ImportSkipped>& skipped() const { return skipped_; }
  // What the last save changed.
  const LibraryImportResult& imported() const { return imported_; }

private:
  void ShowFound();
  void ShowSkipped();
  bool finished_ = false;
  engine::RoutineHandle scan_;
  std::unique_ptr<LibraryReader> reader_;
  std::vector<LibraryFileRead> reads_;  // alongside fileInfos
  std::vector<ImportSkipped> skipped_;
  LibraryImportResult imported_;
};

class FindMusic : public engine::Behaviour {
public:
  static inline FindMusic* instance = nullptr;

  engine::ObjectRef<engine::Transform> content;  // parent of the entries (the scroll list)
  std::shared_ptr<engine::Prefab> songItemObj;   // entry template
  std::vector<engine::ObjectRef<engine::GameObject>> items;

  void Awake() override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;

  void DoFindMusic();
  void ShowMusicInText();
  void IosCallAddMusicInText(const std::string& path);
  void OnBackButtonClick();

private:
  void AddEntry(const std::string& label, const std::string& songPath);
};

// Makes UploadPanel and FindMusic known to scene and template documents. Idempotent.
void RegisterUploadPanelComponents();
