/*
 * Packs content folders and Lua scripts into bundles, signs the script bundle and writes a version
 * file that lists each output with its hash and size. PublishResources runs in one pass: every
 * stage writes to the output folder and appends its file name to a shared list, and the last stage
 * reads those files back to hash them. Any failure returns at once with a reason. The key
 * functions create and load the Base64 key files; publishing scripts needs a raw 32-byte private
 * key.
 */
#include "ResourcePublisher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <fstream>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/assets/AssetBundle.h"
#include "engine/crypto/Crypto.h"
#include "engine/files/AtomicFile.h"
#include "hotupdate/UpdateCheck.h"

namespace fs = std::filesystem;
using engine::AssetKind;

namespace {

// The cast matters: std::tolower is undefined for negative values, which a plain char holding a
// non-ASCII byte can have.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The length test comes first so that the unsigned subtraction cannot wrap when the tail is longer
// than the string.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Asset name and kind of a content file ("Song01.ogg" -> song01, audio).
std::pair<std::string, AssetKind> AssetOf(const fs::path& file) {
  const std::string name = Lower(file.filename().string());
  // Tested before the plain extension, because fs::path sees only the last dot: "hero.prefab.json"
  // would otherwise become a text asset named "hero.prefab" instead of the prefab "hero".
  const std::pair<const char*, AssetKind> compound[] = {{".prefab.json", AssetKind::Prefab},
                                                        {".material.json", AssetKind::Material},
                                                        {".camera.json", AssetKind::SongData}};
  for (const auto& [ext, kind] : compound)
    if (EndsWith(name, ext)) return {name.substr(0, name.size() - std::string(ext).size()), kind};
  const std::string ext = Lower(file.extension().string());
  const std::string stem = Lower(file.stem().string());
  for (const char* audio : {".wav", ".ogg", ".flac", ".mp3", ".opus"})
    if (ext == audio) return {stem, AssetKind::Audio};
  if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") return {stem, AssetKind::Sprite};
  return {stem, AssetKind::Text};
}

// Directory iteration order is unspecified; sorting keeps the order of assets and version entries
// the same from run to run.
std::vector<fs::path> SortedEntries(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

bool PublishResources(const PublishOptions& o, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::error_code ec;
  fs::create_directories(o.outDir, ec);
  if (ec) return fail("cannot create " + o.outDir.string() + ": " + ec.message());

  std::vector<std::string> files;  // in version-file order
  // Keyed by output file name, such as "song01.data", with the same suffix on each dependency, so
  // both sides match in the graph check.
  std::map<std::string, std::vector<std::string>> dependencies;
  if (!o.contentDir.empty()) {
    if (!fs::is_directory(o.contentDir)) return fail("no content folder " + o.contentDir.string());
    std::map<std::string, std::vector<std::string>> declared;
    if (fs::exists(o.contentDir / "bundles.json")) {
      auto text = engine::ReadFileBytes(o.contentDir / "bundles.json");
      // With exceptions off, malformed text gives a discarded value, which is not an object, so
      // one test covers bad syntax and a wrong top-level type.
      const nlohmann::json doc = nlohmann::json::parse(text.value_or(""), nullptr, false);
      if (!doc.is_object()) return fail("bundles.json is not {\"bundle\": [\"dependency\", ...]}");
      // {"Song01": ["Common"]} is stored as song01 -> common.data; entries that are not strings
      // are skipped.
      for (const auto& [bundle, deps] : doc.items())
        for (const auto& d : deps)
          if (d.is_string()) declared[Lower(bundle)].push_back(Lower(d.get<std::string>()) + ".data");
    }
    for (const fs::path& dir : SortedEntries(o.contentDir)) {
      // Loose files at the top level, bundles.json among them, are not bundles.
      if (!fs::is_directory(dir)) continue;
      const std::string bundle = Lower(dir.filename().string());
      engine::AssetBundleWriter writer;
      for (const fs::path& file : SortedEntries(dir)) {
        if (!fs::is_regular_file(file)) continue;
        auto bytes = engine::ReadFileBytes(file);
        if (!bytes) return fail("cannot read " + file.string());
        const auto [asset, kind] = AssetOf(file);
        writer.Add(asset, kind, std::move(*bytes), Lower(file.extension().string()));
      }
      std::string why;
      if (!writer.Write(o.outDir / (bundle + ".data"), &why)) return fail(why);
      files.push_back(bundle + ".data");
      // A bundle without declared dependencies still gets an entry, with an empty list, so the
      // manifest names every content bundle.
      dependencies[bundle + ".data"] = declared[bundle];
    }
  }
  // A cycle or a dependency on a bundle that is not published would make
  // every game that installs this manifest recurse on each load.
  if (const std::string why = engine::AssetBundleManifest::GraphProblem(dependencies); !why.empty())
    return fail("bundles.json: " + why);
  {
    engine::AssetBundleWriter manifest;
    manifest.Add("AssetBundleManifest", AssetKind::Manifest, engine::AssetBundleWriter::ManifestJson(dependencies));
    std::string why;
    if (!manifest.Write(o.outDir / "StreamingAssets", &why)) return fail(why);
    files.push_back("StreamingAssets");
  }
  if (!o.scriptsDir.empty()) {
    if (!fs::is_directory(o.scriptsDir)) return fail("no scripts folder " + o.scriptsDir.string());
    if (o.privateKey.size() != 32) return fail("signing the scripts needs the publisher's private key");
    engine::AssetBundleWriter scripts;
    for (const fs::path& file : SortedEntries(o.scriptsDir)) {
      // Unlike content files, scripts are matched case-sensitively and keep the case of their
      // names: "Game.lua" becomes "Game", while "game.LUA" is left out.
      if (!fs::is_regular_file(file) || file.extension() != ".lua") continue;
      auto bytes = engine::ReadFileBytes(file);
      if (!bytes) return fail("cannot read " + file.string());
      scripts.Add(file.stem().string(), AssetKind::Text, std::move(*bytes), ".lua");
    }
    std::string why;
    if (!scripts.Write(o.outDir / UpdateCheck::SCRIPT_BUNDLE, &why)) return fail(why);
    // The digest is taken from the file as written, so it covers the exact bytes that will be
    // served.
    const auto bundleBytes = engine::ReadFileBytes(o.outDir / UpdateCheck::SCRIPT_BUNDLE);
    const std::string version = std::to_string(o.versionNum);
    const std::string digest = engine::crypto::ToHex(engine::crypto::Sha256(bundleBytes.value_or("")));
    // Signing the version together with the digest ties the signature to this resource number; the
    // same decimal text goes into the version file below.
    const std::string signature = engine::crypto::Sign(o.privateKey, UpdateCheck::SignedScriptMessage(version, digest));
    const nlohmann::json sig = {
        {"version", version}, {"sha256", digest}, {"signature", engine::crypto::Base64Encode(signature)}};
    if (!engine::WriteFileAtomic(o.outDir / UpdateCheck::SCRIPT_SIGNATURE, sig.dump(1), &why)) return fail(why);
    files.push_back(UpdateCheck::SCRIPT_SIGNATURE);
    files.push_back(UpdateCheck::SCRIPT_BUNDLE);
  }

  // ordered_json keeps insertion order, where plain json would sort the keys: configuration comes
  // first, then the files in the order they were listed.
  nlohmann::ordered_json version = nlohmann::ordered_json::object();
  version[UpdateCheck::UPDATE_URL_STRING] = o.updateUrl;
  version[UpdateCheck::VERSION_SHOW_STRING] = o.versionShow;
  version[UpdateCheck::VERSION_NUMBER_STRING] = std::to_string(o.versionNum);
  // A key that repeats one of the three above replaces its value.
  for (const auto& [key, value] : o.extraConfig) version[key] = value;
  for (const std::string& file : files) {
    const auto bytes = engine::ReadFileBytes(o.outDir / file);
    if (!bytes) return fail("cannot read back " + file);
    version[file] = engine::crypto::ToHex(engine::crypto::Sha256(*bytes));
    // Rounds up to whole KiB: 1 byte gives 1024 / 1024 = 1, 1024 bytes give 2047 / 1024 = 1, and
    // 1025 bytes give 2.
    version[file + ".sizekb"] = std::to_string((bytes->size() + 1023) / 1024);
  }
  std::string why;
  // Written last, so a failure in any earlier stage leaves an existing version file untouched.
  if (!engine::WriteFileAtomic(o.outDir / UpdateCheck::VERSION_FILE, version.dump(1), &why)) return fail(why);
  return true;
}

// The private key is written to a temporary file, flushed and only then given its final name; the
// public key follows once that has succeeded.
bool WriteSigningKeyPair(const fs::path& prefix, std::string* error, bool replace) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const fs::path secret = prefix.string() + ".key";
  const fs::path pub = prefix.string() + ".pub";
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling link under either name counts as
  // existing.
  if (!replace && (fs::exists(fs::symlink_status(secret, ec)) || fs::exists(fs::symlink_status(pub, ec))))
    return fail(
        fmt::format("{} or {} exists; keeping it (kuvo-pack keygen --force {} replaces the pair, and bundles "
                    "signed with the old key will no longer install)",
                    secret.string(), pub.string(), prefix.string()));
  const auto keys = engine::crypto::GenerateSigningKeyPair();
  const std::string text = engine::crypto::Base64Encode(keys.privateKey) + "\n";
  // A fresh name of our own, created 0600 and never a file someone placed there.
  const fs::path temp = fmt::format("{}.key.new.{}", prefix.string(), ::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(fmt::format("cannot create {}: {}", temp.string(), std::strerror(errno)));
  // A short write counts as failure, and fsync puts the bytes on disk before the final name can
  // point to them.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    return fail("cannot write " + temp.string());
  }
  // Without --force a key that appeared meanwhile still wins: link() never replaces.
  const bool placed = replace ? ::rename(temp.c_str(), secret.c_str()) == 0 : ::link(temp.c_str(), secret.c_str()) == 0;
  // Saved now because the unlink below may overwrite errno.
  const int placeError = errno;
  // After link() the temporary name is a second name for the key and must go; after a successful
  // rename() it no longer exists.
  if (!replace || !placed) ::unlink(temp.c_str());
  if (!placed) return fail(fmt::format("cannot create {}: {}", secret.string(), std::strerror(placeError)));
  return engine::WriteFileAtomic(pub, engine::crypto::Base64Encode(keys.publicKey) + "\n", error);
}

// Serves either half of a pair, as both are 32 raw bytes. Use rawKey only on true: a key of the
// wrong length has already been stored in it.
bool ReadKeyFile(const fs::path& file, std::string& rawKey, std::string* error) {
  auto text = engine::ReadFileBytes(file);
  if (!text) {
    if (error) *error = "cannot read " + file.string();
    return false;
  }
  // Drops the newline that WriteSigningKeyPair appends, along with other trailing whitespace;
  // leading whitespace stays.
  std::string trimmed = *text;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.pop_back();
  // Turns an exception from the decoder into the same false-and-reason result as the other
  // failures.
  try {
    rawKey = engine::crypto::Base64Decode(trimmed);
  } catch (const std::exception& e) {
    if (error) *error = file.string() + " is not a key file: " + e.what();
    return false;
  }
  if (rawKey.size() != 32) {
    if (error) *error = file.string() + " does not hold a 32-byte key";
    return false;
  }
  return true;
}
