// AssetBundle: a file of named assets, each with its kind, that can be
// downloaded and opened at run time. The file is a zip archive holding
// "bundle.json" ({"assets": {"<name>": {"kind": "audio", "entry": "<path in
// zip>"}}}) and the entries it names. The manifest bundle carries one asset
// of kind "manifest" whose JSON lists every bundle's direct dependencies:
// {"bundles": {"song01.data": ["common.data"]}}.
//
// A bundle comes from outside (a download), so opening one checks every
// entry before anything is read: no absolute names, no "..", no links, no
// entry or total that expands past BundleLimits. A bundle that fails a check
// does not open; the reason goes to the log.
//
// Asset kinds and what loading gives:
//   audio    -> AudioClip (decoded)        text, songdata -> TextAsset
//   prefab   -> Prefab (a template)        material -> MaterialAsset (JSON)
//   sprite, texture -> ImageAsset (encoded PNG/JPEG bytes)
//   manifest -> AssetBundleManifest
#pragma once
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Routine.h"

namespace engine {

class AudioClip;
class Prefab;

enum class AssetKind { Audio, Text, SongData, Prefab, Material, Sprite, Texture, Manifest };
const char* AssetKindName(AssetKind kind);
std::optional<AssetKind> AssetKindFromName(const std::string& name);

struct BundleLimits {
  static uint64_t maxEntryBytes;  // one entry, uncompressed (default 64 MiB)
  static uint64_t maxTotalBytes;  // all entries, uncompressed (default 512 MiB)
  static uint64_t maxEntries;     // default 10000
  static void Reset();
};

struct TextAsset {
  std::string name;
  std::string text;
};
struct ImageAsset {
  std::string name;
  std::string bytes;  // as stored (PNG or JPEG)
};
struct MaterialAsset {
  std::string name;
  std::shared_ptr<const nlohmann::json> document;  // never null; a pointer keeps the JSON header out of here
};

class AssetBundleManifest {
public:
  // Refuses a manifest whose dependencies form a cycle or name a bundle it
  // does not list: either would make every load of such a bundle recurse.
  static std::optional<AssetBundleManifest> FromJson(const std::string& text, std::string* error = nullptr);
  // Why a dependency graph cannot be loaded depth first; empty when it can.
  static constexpr size_t kMaxDependencyDepth = 64;
  static std::string GraphProblem(const std::map<std::string, std::vector<std::string>>& dependencies);
  // Dependency file names ("common.data") of a bundle file name; empty when unknown.
  std::vector<std::string> GetDirectDependencies(const std::string& bundleFile) const;
  std::vector<std::string> GetAllAssetBundles() const;
  std::string ToString() const;

private:
  std::map<std::string, std::vector<std::string>> dependencies_;
};

// Anything loaded from a bundle; `Unload(true)` empties these so holders see none.
using BundleObject =
    std::variant<std::shared_ptr<AudioClip>, std::shared_ptr<TextAsset>, std::shared_ptr<Prefab>,
                 std::shared_ptr<MaterialAsset>, std::shared_ptr<ImageAsset>, std::shared_ptr<AssetBundleManifest>>;

class AssetBundle {
public:
  ~AssetBundle();
  AssetBundle(const AssetBundle&) = delete;
  AssetBundle& operator=(const AssetBundle&) = delete;

  // nullptr (with the reason in `error`) when the file is missing, not a
  // bundle, or fails the safety checks.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::filesystem::path& path, std::string* error = nullptr);

  // Opens on a worker thread; a routine polls it once per frame until it is done.
  class CreateRequest : public AsyncOperation {
  public:
    // True once the bundle (or nullptr) is ready; call on the main thread.
    bool Poll();
    std::shared_ptr<AssetBundle> assetBundle;
    std::string error;

  private:
    friend class AssetBundle;
    std::future<std::pair<std::shared_ptr<AssetBundle>, std::string>> future_;
  };
  static std::shared_ptr<CreateRequest> LoadFromFileAsync(const std::filesystem::path& path);

  const std::string& name() const { return name_; }  // the file name
  std::vector<std::string> GetAllAssetNames() const;
  bool Contains(const std::string& asset) const;
  std::optional<AssetKind> KindOf(const std::string& asset) const;

  // The raw bytes of an asset; nothing (and a log line) when absent or unreadable.
  std::optional<std::string> LoadBytes(const std::string& asset) const;

  // Loads an asset as its kind gives it; nothing when absent or undecodable.
  std::optional<BundleObject> LoadAsset(const std::string& asset);
  std::shared_ptr<AudioClip> LoadAudioClip(const std::string& asset);
  std::shared_ptr<TextAsset> LoadTextAsset(const std::string& asset);

  // Closes the file. With `unloadAllLoadedObjects`, objects loaded from it are
  // released by the bundle (holders of shared pointers keep theirs).
  void Unload(bool unloadAllLoadedObjects);
  bool unloaded() const { return archive_ == nullptr; }
  // Objects loaded so far (for tests and the resource manager).
  size_t loadedObjectCount() const { return loaded_.size(); }

  std::string ToString() const;

private:
  AssetBundle() = default;
  struct Entry {
    AssetKind kind;
    std::string entry;
  };
  std::string name_;
  void* archive_ = nullptr;  // zip_t*
  std::map<std::string, Entry> assets_;
  std::map<std::string, BundleObject> loaded_;
  mutable std::mutex mutex_;
};

// Writes bundles (the publisher's tool and tests).
class AssetBundleWriter {
public:
  // `extension` names the stored entry ("song01.ogg"); it tells decoders the format.
  void Add(const std::string& asset, AssetKind kind, std::string bytes, const std::string& extension = "");
  // Stores an entry exactly as given, without an index line (tests of hostile bundles).
  void AddRawEntry(const std::string& entryName, std::string bytes);
  void AddLinkEntry(const std::string& entryName, const std::string& target);
  bool Write(const std::filesystem::path& path, std::string* error = nullptr) const;
  static std::string ManifestJson(const std::map<std::string, std::vector<std::string>>& dependencies);

private:
  struct Item {
    std::string entry;
    std::string bytes;
    bool link = false;
  };
  // asset -> its index line (kind name, entry), written out as "bundle.json"
  std::map<std::string, std::pair<std::string, std::string>> index_;
  std::vector<Item> items_;
};

}  // namespace engine
