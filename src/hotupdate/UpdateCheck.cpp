/*
 * Brings the files in writable storage up to what an update server lists, and tells `game` how
 * that ended. init reads the local version file and hands over to game::checkVersionUpdate;
 * serverDownloadVersionInfo reads the server's file, and CompareVersion queues the entries whose
 * stamps differ and announces their size. DownLoadRes then works through the queue one file at a
 * time, starting itself again from each finished download, and the new version file is written
 * last. The run shares one current request, _www_doload, and a failure goes through Finish(0),
 * which lets the game continue with what it has.
 */
#include "hotupdate/UpdateCheck.h"

#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/crypto/Crypto.h"
#include "engine/files/AtomicFile.h"
#include "hotupdate/game.h"
#include "resources/ResourceManager.h"

#ifndef KUVO_SCRIPT_PUBLIC_KEY
#define KUVO_SCRIPT_PUBLIC_KEY ""
#endif

namespace fs = std::filesystem;
using engine::Log;

std::map<std::string, std::string> UpdateCheck::_ConfigDic;
// Byte limit for a file whose size entry is absent or 0: 64 << 20 is 67108864 bytes. ResetForTests
// repeats these starting values, so change both places together.
uint64_t UpdateCheck::maxUnsizedBytes = uint64_t{64} << 20;
std::string UpdateCheck::updateUrlOverride;
size_t UpdateCheck::maxVersionKeys = 20000;
// Both limits are in seconds: this one is for a single version file, updateDeadline is for the
// whole run.
double UpdateCheck::versionFileDeadline = 60.0;
double UpdateCheck::updateDeadline = 3600.0;

namespace {

// Runs during static initialisation through trustedPublicKey, where an escaping exception would
// end the program before main. A text that cannot be decoded gives an empty key, which
// VerifyScriptSignature refuses by its length.
std::string DecodeBuiltInKey() {
  try {
    const std::string text = KUVO_SCRIPT_PUBLIC_KEY;
    return text.empty() ? std::string() : engine::crypto::Base64Decode(text);
  } catch (const std::exception&) {
    return {};
  }
}

// A function-local static is built on first use, so it does not depend on the order in which other
// statics are initialised.
std::unique_ptr<UpdateCheck>& Slot() {
  static std::unique_ptr<UpdateCheck> slot;
  return slot;
}

// Decimal integer text; anything else counts as 0.
long long ToInt(const std::string& text) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be consumed: "12" gives 12, while "12a", an empty text and a number too
  // large for long long give 0.
  return (ec == std::errc() && end == text.data() + text.size()) ? value : 0;
}

// A stamp in the version file may be any text. Only one of 64 hex digits, the length of a 32-byte
// digest, is compared with the downloaded bytes in DownLoadRes.
bool IsSha256Hex(const std::string& stamp) {
  if (stamp.size() != 64) return false;
  for (char c : stamp)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string UpdateCheck::trustedPublicKey = DecodeBuiltInKey();

UpdateCheck* UpdateCheck::_instance() {
  auto& slot = Slot();
  if (!slot) slot.reset(new UpdateCheck());
  return slot.get();
}

void UpdateCheck::ResetForTests() {
  if (Slot() && Slot()->_www_doload) Slot()->_www_doload->Release();
  Slot().reset();
  _ConfigDic.clear();
  trustedPublicKey = DecodeBuiltInKey();
  maxUnsizedBytes = uint64_t{64} << 20;
  updateUrlOverride.clear();
  maxVersionKeys = 20000;
  versionFileDeadline = 60.0;
  updateDeadline = 3600.0;
}

// The first folder that has a readable version file decides, and writable storage is asked first.
// If that file is malformed or names no address the answer is false, without a look at the
// streaming assets.
bool UpdateCheck::HasUpdateServer() {
  if (!updateUrlOverride.empty()) return true;
  for (const fs::path& dir : {engine::Application::persistentDataPath(), engine::Application::streamingAssetsPath()}) {
    const auto text = engine::ReadFileBytes(dir / VERSION_FILE);
    if (!text) continue;
    const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
    if (!doc.is_object()) return false;
    const auto url = doc.find(UPDATE_URL_STRING);
    return url != doc.end() && url->is_string() && !url->get<std::string>().empty();
  }
  return false;
}

// VersionMap keeps the order of the file and is what gets walked; this index serves the lookups by
// key. If a key occurs twice in the list, the later value wins.
UpdateCheck::VersionIndex UpdateCheck::IndexOf(const VersionMap& map) {
  VersionIndex index;
  for (const auto& [k, v] : map) index[k] = v;
  return index;
}

// A missing key and an empty value look the same here, so callers for whom the difference matters
// ask Has first.
std::string UpdateCheck::Lookup(const VersionIndex& map, const std::string& key) {
  const auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

bool UpdateCheck::Has(const VersionIndex& map, const std::string& key) { return map.count(key) != 0; }

// Clears what an earlier, unfinished run left behind, so that its queue or signature cannot mix
// with the new one. After a finished run nothing is checked again; the game is just told to go on.
void UpdateCheck::init() {
  if (_finishFlag) {
    Finish(0);
    return;
  }
  if (_www_doload) _www_doload->Release();
  _www_doload.reset();
  _clientVersionDic.clear();
  _serverVersionDic.clear();
  _needDownFiles.clear();
  clientIndex_.clear();
  serverIndex_.clear();
  haveSignature_ = false;
  pendingSignature_.clear();
  deadlineAt_ = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                       std::chrono::duration<double>(updateDeadline));
  clientDownloadVersionInfo();
}

std::string UpdateCheck::getClientPath(bool isStreaming) const {
  const fs::path dir =
      isStreaming ? engine::Application::streamingAssetsPath() : engine::Application::persistentDataPath();
  // A desktop content folder is reached through a file URL too.
  return "file://" + fs::absolute(dir).string() + "/" + VERSION_FILE;
}

void UpdateCheck::clientDownloadVersionInfo() {
  std::string url, tag;
  if (AssetBundleLoader::checkPersistantDataPathFile(VERSION_FILE)) {
    Log::Info("Using PPPPPpersistentDataPath version.txt");
    url = getClientPath(false);
    tag = "client persistentDataPath";
  } else {
    Log::Info("Using SSSSSstreamingAssetsPath version.txt");
    url = getClientPath(true);
    tag = "client streamingAssetsPath";
  }
  // A FIFO or a device in place of the file would block the read for ever.
  const fs::path localFile = url.substr(std::string_view("file://").size());
  std::error_code ec;
  // With the error_code overload a missing file answers false and does not throw, so it ends the
  // check here as well.
  if (!fs::is_regular_file(localFile, ec)) {
    Log::Error(fmt::format("本地版本文件不是普通文件，不检查更新: {}", localFile.string()));
    Finish(0);
    return;
  }
  game::_instance().runRoutine(DownLoad(
      url,
      [this](engine::net::HttpRequest& r) {
        if (!ParseVersionFile(r.responseBody, _clientVersionDic)) return;
        clientIndex_ = IndexOf(_clientVersionDic);
        // Has to come before checkVersionUpdate, because the update address and the local version
        // numbers are read from what it stores.
        setConfigArgs(_clientVersionDic);
        if (!updateUrlOverride.empty()) {
          SERVER_RES_URL = updateUrlOverride;
          if (SERVER_RES_URL.back() != '/') SERVER_RES_URL.push_back('/');
          _ConfigDic[UPDATE_URL_STRING] = SERVER_RES_URL;
        }
        game::_instance().checkVersionUpdate();
      },
      tag, kMaxVersionFileBytes));
}

// Fills dict only when the whole text is good: entries are collected in `parsed` and moved over at
// the end. On failure Finish(0) has already been called, so callers simply return. The parser runs
// without exceptions and reports bad text as a discarded value.
bool UpdateCheck::ParseVersionFile(const std::string& content, VersionMap& dict) {
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(content, nullptr, false);
  std::string why;
  VersionMap parsed;
  if (doc.is_discarded()) {
    why = "the text is not JSON";
  } else if (!doc.is_object()) {
    why = "the text is not a JSON object";
  } else {
    for (const auto& [key, value] : doc.items()) {
      if (!value.is_string()) {
        why = fmt::format("the value of \"{}\" is not a string", key);
        break;
      }
      parsed.emplace_back(key, value.get<std::string>());
    }
    if (why.empty() && parsed.size() > maxVersionKeys)
      why = fmt::format("{} entries, more than the {} a version file may have", parsed.size(), maxVersionKeys);
  }
  if (!why.empty()) {
    Log::Error("ParseVersionFile failed:" + why);
    Finish(0);
    return false;
  }
  dict = std::move(parsed);
  return true;
}

// Merges into _ConfigDic: a key counts when it contains CONFIG_START_STRING at any position, and
// entries absent from dic keep their earlier value. It runs for the local file first and for the
// server's file later, so the server's values win.
void UpdateCheck::setConfigArgs(const VersionMap& dic) {
  Log::Info("设置连接地址 ----------");
  for (const auto& [key, value] : dic)
    if (key.find(CONFIG_START_STRING) != std::string::npos) _ConfigDic[key] = value;
  if (const auto it = _ConfigDic.find(UPDATE_URL_STRING); it != _ConfigDic.end()) SERVER_RES_URL = it->second;
}

void UpdateCheck::serverDownloadVersionInfo() {
  if (_finishFlag) {
    Finish(0);
    return;
  }
  if (SERVER_RES_URL.empty()) {
    // A build without an update server is not an error.
    Log::Info("没有配置资源服务器 (a__update_url)，不检查更新");
    Finish(0);
    return;
  }
  Log::Info(fmt::format("-------------Download server version info: {}{}", SERVER_RES_URL, VERSION_FILE));
  game::_instance().runRoutine(DownLoad(
      SERVER_RES_URL + VERSION_FILE,
      [this](engine::net::HttpRequest& r) {
        if (!ParseVersionFile(r.responseBody, _serverVersionDic)) return;
        serverIndex_ = IndexOf(_serverVersionDic);
        const auto localNum = _ConfigDic.find(VERSION_NUMBER_STRING);
        // A local number above the server's means there is nothing to fetch: 15 against 14 stops
        // here. Equal numbers go on, so single files whose stamps differ are still found.
        if (!Has(serverIndex_, VERSION_NUMBER_STRING) || localNum == _ConfigDic.end() ||
            ToInt(localNum->second) > ToInt(Lookup(serverIndex_, VERSION_NUMBER_STRING))) {
          Finish(0);
          return;
        }
        // Copied before setConfigArgs below can replace the entry in _ConfigDic with the server's.
        // VerifyScript needs the number this install had before the update.
        localVersionNum_ = localNum->second;
        const auto localShow = _ConfigDic.find(VERSION_SHOW_STRING);
        // Asked before any file is queued, because a new pack ends the run with step 1 and nothing
        // is downloaded.
        if (Has(serverIndex_, VERSION_SHOW_STRING) && localShow != _ConfigDic.end() &&
            needDownloadNewPack(localShow->second, Lookup(serverIndex_, VERSION_SHOW_STRING))) {
          Finish(1, localShow->second, Lookup(serverIndex_, VERSION_SHOW_STRING));
          return;
        }
        setConfigArgs(_serverVersionDic);
        CompareVersion();
      },
      "serverDownloadVersionInfo", kMaxVersionFileBytes));
}

bool UpdateCheck::needDownloadNewPack(const std::string& c, const std::string& s) {
  if (c.empty() || s.empty()) return false;
  auto split = [](const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
      const size_t dot = text.find('.', start);
      // For the last part dot is npos, and substr cuts the oversized count down to the rest of the
      // text, so "1.4.2" gives "1", "4" and "2".
      parts.push_back(text.substr(start, dot - start));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    return parts;
  };
  const auto cp = split(c);
  const auto sp = split(s);
  // Versions with fewer than three parts are not compared and never ask for a new pack. The third
  // part has to be there but does not influence the answer.
  if (cp.size() < 3 || sp.size() < 3) return false;
  if (ToInt(cp[0]) < ToInt(sp[0])) return true;
  return ToInt(cp[1]) < ToInt(sp[1]);
}

// Decides whether a key from the server may be used as a path below writable storage; an empty
// result means yes. It works on the text first and touches the file system only for the link test.
// CompareVersion calls it before downloading, and clientReplaceRes calls it again right before
// writing, since folders may have changed in between.
std::string UpdateCheck::UnsafeKeyReason(const std::string& key) {
  if (key.empty()) return "an empty file name";
  if (key.find('\0') != std::string::npos) return "a NUL byte in the file name";
  if (key.front() == '/' || key.find('\\') != std::string::npos || (key.size() > 1 && key[1] == ':'))
    return "an absolute file name";
  size_t start = 0;
  // The bound is <= so that a trailing slash is noticed: for "a/" the second round starts at 2,
  // the size of the key, and finds an empty part.
  while (start <= key.size()) {
    const size_t end = std::min(key.find('/', start), key.size());
    const std::string part = key.substr(start, end - start);
    if (part == "..") return "a file name that climbs out with \"..\"";
    if (part.empty() || part == ".") return "an empty or \".\" part in the file name";
    start = end + 1;
  }
  // Compared in lower case because some file systems treat names that differ only in case as one
  // file.
  if (Lower(key) == VERSION_FILE) return "the version file itself";
  // Only what an update owns: the player's database, settings, analysis
  // files and lock share this folder.
  const bool ownFolder = key.rfind(std::string(UPDATE_FOLDER) + "/", 0) == 0;
  const bool special = key == "StreamingAssets" || key == SCRIPT_BUNDLE || key == SCRIPT_SIGNATURE;
  // The size test demands something before the suffix: ".data" alone has 5 characters and is
  // refused, "a.data" passes. As "/" is not among the allowed characters, a bundle can only lie
  // directly in the root folder.
  bool bundle = key.size() > 5 && key.ends_with(".data");
  for (char c : key)
    bundle = bundle && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.');
  if (!ownFolder && !special && !bundle)
    return "a file the update does not own (only bundles, \"StreamingAssets\", \"script.data\" with its signature "
           "and files under \"update/\")";
  // No link on the way: neither the file nor a folder above it inside writable storage.
  const fs::path rootDir = engine::Application::persistentDataPath();
  fs::path at = rootDir;
  std::error_code ec;
  for (const auto& part : fs::path(key)) {
    at /= part;
    // A part that does not exist yet is no link, so new files and folders pass.
    if (fs::is_symlink(at, ec)) return "a file name that goes through a link";
  }
  return {};
}

// Returns false only for an entry that is present and malformed. A missing entry is true with *kb
// at 0, which CompareVersion adds as nothing and AllowedBytes treats as unknown.
bool UpdateCheck::SizeKb(const std::string& key, long long* kb, std::string* why) const {
  *kb = 0;
  const auto it = serverIndex_.find(key + ".sizekb");
  if (it == serverIndex_.end()) return true;
  const std::string& text = it->second;
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > kMaxFileSizeKb) {
    *why = fmt::format("the size entry of \"{}\" is \"{}\", not a number of kilobytes from 0 to {}", key, text,
                       kMaxFileSizeKb);
    return false;
  }
  *kb = value;
  return true;
}

void UpdateCheck::CompareVersion() {
  long long totalSize = 0;
  for (const auto& [key, value] : _serverVersionDic) {
    // Configuration and size entries describe the update and are not files, so they must not reach
    // the queue.
    if (key.find(CONFIG_START_STRING) != std::string::npos || key.find(".sizekb") != std::string::npos) continue;
    // Has is needed next to the comparison: a file unknown to the client would otherwise equal an
    // empty server stamp and be skipped.
    if (Has(clientIndex_, key) && Lookup(clientIndex_, key) == value) continue;
    _needDownFiles.push_back(key);
    long long kb = 0;
    std::string why;
    if (!SizeKb(key, &kb, &why)) {
      Log::Error("版本文件不可信，不更新: " + why);
      Finish(0);
      return;
    }
    // Each term is at most kMaxFileSizeKb, so the sum is checked before it can wrap.
    totalSize += kb;
    // Tested after each addition and not once at the end, so the total stays bounded however many
    // entries there are. The cast to int further down relies on this limit too.
    if (totalSize > kMaxUpdateSizeKb) {
      Log::Error(fmt::format("版本文件不可信，不更新: the files add up to more than {} kilobytes", kMaxUpdateSizeKb));
      Finish(0);
      return;
    }
  }
  if (_needDownFiles.empty()) {
    Finish(0);
    return;
  }
  // All names are checked before the update is offered, so one bad name stops the update while
  // nothing has been downloaded or replaced.
  for (const std::string& key : _needDownFiles) {
    if (const std::string why = UnsafeKeyReason(key); !why.empty()) {
      Log::Error(fmt::format("版本文件的文件名不安全，不更新: \"{}\" ({})", key, why));
      Finish(0);
      return;
    }
  }
  // The manifest comes with every update, once.
  if (std::find(_needDownFiles.begin(), _needDownFiles.end(), "StreamingAssets") == _needDownFiles.end())
    _needDownFiles.push_back("StreamingAssets");
  // Counted after the manifest was added. DownLoadRes recognises its first call by the queue still
  // having this length, so nothing may be added to the queue later.
  _totalUpdateFileCount = static_cast<int>(_needDownFiles.size());
  // The script bundle goes last, right after its signature.
  for (const char* last : {SCRIPT_SIGNATURE, SCRIPT_BUNDLE}) {
    const auto it = std::find(_needDownFiles.begin(), _needDownFiles.end(), last);
    if (it == _needDownFiles.end()) continue;
    _needDownFiles.erase(it);
    _needDownFiles.push_back(last);
  }
  _totalUpdateSize = static_cast<int>(totalSize);
  // The run pauses here without Finish; downloading begins when DownLoadRes is called.
  game::_instance().SendHaveUpdate(_totalUpdateSize);
  Log::Info(fmt::format("更新 _totalUpdateFileCount: {}", _totalUpdateFileCount));
}

uint64_t UpdateCheck::AllowedBytes(const std::string& key) const {
  long long kb = 0;
  std::string why;
  if (!SizeKb(key, &kb, &why) || kb <= 0) return maxUnsizedBytes;
  // Room for rounding and small differences, not for a body many times the size.
  return static_cast<uint64_t>(kb) * 1024 * 2 + (64 << 10);
}

// The text that is signed. It must match the signer's byte for byte, line feeds included. Putting
// the version next to the digest ties a signature to one resource version, which the callers then
// compare.
std::string UpdateCheck::SignedScriptMessage(const std::string& versionNum, const std::string& sha256Hex) {
  return "kuvo script bundle\nversion " + versionNum + "\nsha256 " + sha256Hex + "\n";
}

// Prefers the signature downloaded in this run. If only the bundle changed, no signature was
// queued and the one already in storage has to fit the new bundle.
bool UpdateCheck::VerifyScript(const std::string& bytes, std::string* why) const {
  std::string signatureText = pendingSignature_;
  if (!haveSignature_) {
    auto stored = engine::ReadFileBytes(engine::Application::persistentDataPath() / SCRIPT_SIGNATURE);
    if (!stored) {
      *why = "no signature";
      return false;
    }
    signatureText = *stored;
  }
  std::string version;
  if (!VerifyScriptSignature(bytes, signatureText, &version, why)) return false;
  const std::string serverNum = Lookup(serverIndex_, VERSION_NUMBER_STRING);
  // With server version 12 and local version 10, a bundle signed for 11 is refused although its
  // signature is valid. The first test compares the texts, so "012" does not pass for "12".
  if (version != serverNum || ToInt(version) < ToInt(localVersionNum_)) {
    *why = fmt::format("the bundle was signed for resource version {}, not {} (an older bundle is never installed)",
                       version, serverNum);
    return false;
  }
  return true;
}

bool UpdateCheck::VerifyScriptSignature(const std::string& bytes, const std::string& signatureText,
                                        std::string* version, std::string* why) {
  const nlohmann::json sig = nlohmann::json::parse(signatureText, nullptr, false);
  if (!sig.is_object() || !sig.contains("version") || !sig["version"].is_string() || !sig.contains("signature") ||
      !sig["signature"].is_string()) {
    *why = "the signature file is malformed";
    return false;
  }
  // Checked before the signature is decoded or compared, so without a 32-byte key no bundle is
  // accepted.
  if (trustedPublicKey.size() != 32) {
    *why = "this build trusts no signing key";
    return false;
  }
  std::string signature;
  try {
    signature = engine::crypto::Base64Decode(sig["signature"].get<std::string>());
  } catch (const std::exception&) {
    *why = "the signature is not Base64";
    return false;
  }
  *version = sig["version"].get<std::string>();
  const std::string digest = engine::crypto::ToHex(engine::crypto::Sha256(bytes));
  if (!engine::crypto::Verify(trustedPublicKey, SignedScriptMessage(*version, digest), signature)) {
    *why = "the signature does not match the bundle and the publisher's key";
    return false;
  }
  return true;
}

// Checks the bundle that already lies in storage, without a server, so the installed version file
// takes the place of the server's number.
bool UpdateCheck::CheckStoredScript(std::string* why) {
  const fs::path folder = engine::Application::persistentDataPath();
  const auto bytes = engine::ReadFileBytes(folder / SCRIPT_BUNDLE);
  if (!bytes) {
    *why = "the bundle cannot be read";
    return false;
  }
  const auto signatureText = engine::ReadFileBytes(folder / SCRIPT_SIGNATURE);
  if (!signatureText) {
    *why = "no signature";
    return false;
  }
  std::string version;
  if (!VerifyScriptSignature(*bytes, *signatureText, &version, why)) return false;
  // The installed resources say which version they are; a bundle signed for
  // an older one is an old bundle put back, whoever signed it.
  const fs::path versionFile = AssetBundleLoader::checkPersistantDataPathFile(VERSION_FILE)
                                   ? folder / VERSION_FILE
                                   : engine::Application::streamingAssetsPath() / VERSION_FILE;
  std::string installed;
  if (const auto text = engine::ReadFileBytes(versionFile)) {
    const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_object() && doc.contains(VERSION_NUMBER_STRING) && doc[VERSION_NUMBER_STRING].is_string())
      installed = doc[VERSION_NUMBER_STRING].get<std::string>();
  }
  // Only an older bundle is refused. A newer one can occur normally: if an update stops after the
  // bundle and its signature were saved but before the version file was, a bundle for 12 sits
  // beside an installed 11.
  if (!installed.empty() && ToInt(version) < ToInt(installed)) {
    *why =
        fmt::format("the bundle was signed for resource version {}, older than the installed {}", version, installed);
    return false;
  }
  return true;
}

// Handles one queue entry per call; the completion callback calls it again until the queue is
// empty. The progress is reported at the start of each call, so the first report is 0 of the total
// and each later one counts the files finished so far.
void UpdateCheck::DownLoadRes() {
  game::_instance().SendUpdateTotalUpdateCount(_totalUpdateFileCount - static_cast<int>(_needDownFiles.size()),
                                               _totalUpdateFileCount);
  if (_needDownFiles.empty()) return;
  // Only the first call restarts the time limit, so the wait for the player's answer does not
  // count, and the later files share what is left.
  if (static_cast<int>(_needDownFiles.size()) == _totalUpdateFileCount)
    deadlineAt_ = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                         std::chrono::duration<double>(updateDeadline));
  const std::string key = _needDownFiles.front();
  // Removed before the download starts, so the callback's look at _needDownFiles sees only the
  // files still to come.
  _needDownFiles.erase(_needDownFiles.begin());
  game::_instance().runRoutine(DownLoad(
      SERVER_RES_URL + key,
      [this, key](engine::net::HttpRequest& r) {
        const std::string stamp = Lookup(serverIndex_, key);
        // Checked before anything is stored, so a damaged download never replaces a good file.
        // Lower makes a stamp written with capital digits comparable.
        if (IsSha256Hex(stamp) && engine::crypto::ToHex(engine::crypto::Sha256(r.responseBody)) != Lower(stamp)) {
          Log::Error(fmt::format("下载的文件与版本文件的SHA-256不符，未保存: {}", key));
          Finish(0);
          return;
        }
        // If the bundle is not queued as well, the signature takes the ordinary path below and is
        // written at once.
        if (key == SCRIPT_SIGNATURE &&
            std::find(_needDownFiles.begin(), _needDownFiles.end(), SCRIPT_BUNDLE) != _needDownFiles.end()) {
          // Kept until the bundle it signs has arrived and checked out.
          pendingSignature_ = r.responseBody;
          haveSignature_ = true;
        } else if (key == SCRIPT_BUNDLE) {
          std::string why;
          if (!VerifyScript(r.responseBody, &why)) {
            Log::Error("脚本包 script.data 签名无效，未保存: " + why);
            Finish(0);
            return;
          }
          if (!clientReplaceRes(key, r.responseBody)) return;
          if (haveSignature_ && !clientReplaceRes(SCRIPT_SIGNATURE, pendingSignature_)) return;
        } else if (!clientReplaceRes(key, r.responseBody)) {
          return;
        }
        if (_www_doload) _www_doload->Release();
        _www_doload.reset();
        if (!_needDownFiles.empty()) {
          DownLoadRes();
          return;
        }
        // Written only after all files are in place. If a run breaks off earlier, the old version
        // file stays, and the next CompareVersion finds the same differences and fetches those
        // files again.
        if (!clientUpdateVersionFile()) return;
        // Loaded before Finish(2), whose SendNoUpdate lets the game continue, so the new manifest
        // is in use by then.
        ResourceManager::_instance()->loadManifest();
        Log::Info("更新完成...");
        Finish(2);
      },
      "", AllowedBytes(key)));
}

// Writes one checked file below writable storage. On failure the run is already finished when it
// returns false, so callers must return without starting the next download.
bool UpdateCheck::clientReplaceRes(const std::string& fileName, const std::string& data) {
  std::string error = UnsafeKeyReason(fileName);
  if (error.empty() && engine::WriteFileAtomic(engine::Application::persistentDataPath() / fileName, data, &error))
    return true;
  Log::Error("e is " + error);
  Finish(0);
  return false;
}

bool UpdateCheck::clientUpdateVersionFile() {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  // Saves the complete server list, configuration and size entries included, because it is the
  // local version file of the next start.
  for (const auto& [key, value] : _serverVersionDic) doc[key] = value;
  std::string error;
  if (!engine::WriteFileAtomic(engine::Application::persistentDataPath() / VERSION_FILE, doc.dump(), &error)) {
    Log::Error("e is " + error);
    Finish(0);
    return false;
  }
  return true;
}

engine::Routine UpdateCheck::DownLoad(std::string url, std::function<void(engine::net::HttpRequest&)> func,
                                      std::string tag, uint64_t maxBytes) {
  // Only the local version file is read through file://: whatever a server
  // names must come from a server.
  const bool local = tag.rfind("client ", 0) == 0;
  const std::string scheme = Lower(url.substr(0, url.find("://")));
  if (!local && scheme != "http" && scheme != "https") {
    Log::Error(fmt::format("资源服务器地址不是 http(s)，不更新: {}", url));
    Finish(0);
    co_return;
  }
  auto request = engine::net::HttpRequest::Create(url);
  request->maxBytes = maxBytes;
  // A file may take a minute plus a second for each 64 kB it declares.
  request->deadline = !tag.empty() ? versionFileDeadline : 60.0 + static_cast<double>(maxBytes) / (64.0 * 1024.0);
  // Marks this request as the current one. Finish and init clear or replace the member, and the
  // comparisons below tell a waiting routine that its result is no longer wanted.
  _www_doload = request;
  request->Send();
  while (!request->isDone) {
    // The limit of the whole run is tested every frame, next to the request's own deadline. A
    // default time_point means that no limit was set.
    if (deadlineAt_ != std::chrono::steady_clock::time_point{} && std::chrono::steady_clock::now() > deadlineAt_ &&
        _www_doload == request) {
      Log::Error(fmt::format("更新超过 {} 秒，放弃: {}", static_cast<long>(updateDeadline), url));
      Finish(0);
      co_return;
    }
    co_await engine::NextFrame{};
  }
  if (_www_doload != request) co_return;  // released or replaced meanwhile
  if (!request->isHttpSuccess()) {
    const std::string error = request->hasResponse()
                                  ? fmt::format("HTTP {} {}", request->statusCode, request->statusMessage)
                                  : request->error;
    Log::Error("--------------------------------");
    Log::Error("url: " + url + "; tag: " + tag);
    Log::Error("www.error: " + error);
    Log::Error("--------------------------------");
    _www_doload.reset();
    Finish(0);
    co_return;
  }
  // The callback may drop _www_doload and start the next download; the local `request` keeps the
  // response alive until it returns.
  func(*request);
}

float UpdateCheck::getUpdateProgress() const {
  if (_www_doload && _www_doload->progress != 0.0f) return _www_doload->progress;
  return 1.0f;
}

// Finish releases the current request, so a waiting DownLoad no longer finds its own in
// _www_doload and leaves without calling its callback. Files already saved stay, but the version
// file is not updated.
void UpdateCheck::Cancel() {
  if (_finishFlag) return;
  Log::Info("更新已取消：玩家选择直接进入游戏");
  Finish(0);
}

// Single end of a run: 0 means go on without an update, 1 that a new pack is needed, 2 that the
// update is installed. Steps 0 and 2 both send SendNoUpdate, so whoever needs the difference reads
// lastStep, which is set before the call. Step 1 sends no such signal.
void UpdateCheck::Finish(int step, const std::string&, const std::string&) {
  if (_www_doload) _www_doload->Release();
  _www_doload.reset();
  lastStep = step;
  if (step == 0 || step == 2) game::_instance().SendNoUpdate();
  if (step == 1) Log::Info("need to download new pack");
  _finishFlag = true;
}
