// UpdateCheck: brings the downloadable resources (bundles, the manifest bundle
// "StreamingAssets" and the script bundle "script.data") up to date from a
// static web server before the game goes on.
//
// Steps: read the local "version.txt" (writable storage first, else the app
// content), fetch the server's, pass the resource-version and package gates,
// list the changed files, offer them to the player with their total size,
// download them one by one ("script.data" last), write the local version
// file last of all, then report back through the `game` callbacks.
//
// What comes from the server is checked before it is kept:
//   - file keys are plain relative paths under writable storage (no absolute
//     path, no "..", no link on the way, not the version file itself) and
//     name only what an update owns: a bundle ("name.data"), the manifest
//     bundle, the script bundle and its signature, or a file in the update's
//     own folder "update/"; the player's database, settings, analysis files
//     and lock are never a download target;
//   - only the local version file is read through file://; the server's
//     address must be http or https;
//   - every answer has a size cap (the version file 1 MB, at most
//     `maxVersionKeys` entries; a file its ".sizekb" entry), a deadline of its
//     own, and the whole check and the whole download have one each;
//   - a ".sizekb" entry is a whole number of kilobytes in range;
//   - a stamp that is a SHA-256 (64 hex digits) must match the bytes;
//   - a body may not be far larger than its ".sizekb" entry;
//   - "script.data" is kept only with a valid signature by the publisher's key
//     ("script.data.sig") over its digest and the resource version number,
//     which must be the server's number and not below the local one;
//   - every file is written atomically (temp, fsync, rename).
// Any refusal ends the update with step 0, as a failed download does; files
// already written stay, and the version file is not rewritten, so the next
// start compares and downloads again.
#pragma once
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/net/HttpClient.h"

// A map that keeps the order of its keys as they were read (the download
// order follows the server's file).
using VersionMap = std::vector<std::pair<std::string, std::string>>;

class UpdateCheck {
public:
  static UpdateCheck* _instance();
  static void ResetForTests();

  bool _finishFlag = false;
  std::shared_ptr<engine::net::HttpRequest> _www_doload;
  static constexpr const char* CONFIG_START_STRING = "a__";
  static constexpr const char* UPDATE_URL_STRING = "a__update_url";
  static constexpr const char* VERSION_SHOW_STRING = "a__version_show";
  static constexpr const char* VERSION_NUMBER_STRING = "a__version_num";
  static constexpr const char* VERSION_FILE = "version.txt";
  static constexpr const char* SCRIPT_BUNDLE = "script.data";
  static constexpr const char* SCRIPT_SIGNATURE = "script.data.sig";
  std::string SERVER_RES_URL;
  VersionMap _clientVersionDic;
  VersionMap _serverVersionDic;
  std::vector<std::string> _needDownFiles;
  int _totalUpdateFileCount = 0;
  int _totalUpdateSize = 0;
  static std::map<std::string, std::string> _ConfigDic;

  // The publisher's Ed25519 public key (32 raw bytes) that script bundles
  // must be signed with; the build sets it, tests replace it.
  static std::string trustedPublicKey;
  // Replaces the local version file's "a__update_url" when set (--update-url).
  static std::string updateUrlOverride;
  // Whether a resource server is configured (the override or a version file's URL).
  static bool HasUpdateServer();
  // Cap for a file without a size entry.
  static uint64_t maxUnsizedBytes;

  void init();
  void clientDownloadVersionInfo();
  void serverDownloadVersionInfo();
  bool ParseVersionFile(const std::string& content, VersionMap& dict);
  void setConfigArgs(const VersionMap& dic);
  static bool needDownloadNewPack(const std::string& cVersionStr, const std::string& sVersionStr);
  void CompareVersion();
  void DownLoadRes();
  bool clientReplaceRes(const std::string& fileName, const std::string& data);
  bool clientUpdateVersionFile();
  engine::Routine DownLoad(std::string url, std::function<void(engine::net::HttpRequest&)> func, std::string tag,
                           uint64_t maxBytes = 0);
  std::string getClientPath(bool isStreaming) const;
  float getUpdateProgress() const;
  void Finish(int step, const std::string& cVersionStr = "", const std::string& sVersionStr = "");
  // The player leaves the check or the download for the game (Escape on the
  // update screen); whatever was stored stays, the version file is not rewritten.
  void Cancel();
  // Whether a check or a download is under way (not finished, not waiting on the offer).
  bool Running() const { return !_finishFlag && _www_doload != nullptr; }

  // Limits on what a server may send; tests shrink them.
  static constexpr uint64_t kMaxVersionFileBytes = 1 << 20;
  static size_t maxVersionKeys;
  static constexpr long long kMaxFileSizeKb = 4LL << 20;     // 4 GB
  static constexpr long long kMaxUpdateSizeKb = 16LL << 20;  // 16 GB in all
  static double versionFileDeadline;                         // seconds for one version file
  static double updateDeadline;                              // seconds for the check, and again for the download
  // The folder an update may fill with files of its own.
  static constexpr const char* UPDATE_FOLDER = "update";

  // The message a script signature covers.
  static std::string SignedScriptMessage(const std::string& versionNum, const std::string& sha256Hex);
  // Whether the "script.data" in writable storage may run: signed by the
  // publisher's key, for a resource version not older than the installed
  // one. Asked every time the bundle is opened, not only when it was stored,
  // since anything may have been copied over it since.
  static bool CheckStoredScript(std::string* why);
  // Why a key may not name a file under writable storage; empty when it may.
  static std::string UnsafeKeyReason(const std::string& key);

  // The last step Finish was called with (-1 before any), for tests.
  int lastStep = -1;

private:
  UpdateCheck() = default;
  using VersionIndex = std::map<std::string, std::string>;
  static VersionIndex IndexOf(const VersionMap& map);
  static std::string Lookup(const VersionIndex& map, const std::string& key);
  static bool Has(const VersionIndex& map, const std::string& key);
  // The size entry of `key` in kilobytes; false with a reason when it is not
  // a whole number in range (no entry counts as 0).
  bool SizeKb(const std::string& key, long long* kb, std::string* why) const;
  VersionIndex clientIndex_, serverIndex_;
  std::chrono::steady_clock::time_point deadlineAt_{};
  bool VerifyScript(const std::string& bytes, std::string* why) const;
  static bool VerifyScriptSignature(const std::string& bytes, const std::string& signatureText, std::string* version,
                                    std::string* why);
  uint64_t AllowedBytes(const std::string& key) const;
  std::string localVersionNum_;
  std::string pendingSignature_;
  bool haveSignature_ = false;
};
