// ResourceManager: assets by path, from the resource bundles an update put
// into writable storage, else from the resources built into the game.
// AssetBundleLoader: where a bundle file is read from.
//
// Naming rule: the path is lower-cased and its last "/" part names both the
// bundle (file "<name>.data" directly in writable storage) and the asset in
// it: "Music/Song01" -> bundle song01, file song01.data, asset song01.
// A bundle's dependencies (from the manifest bundle "StreamingAssets") load
// first, depth first. Loaded bundles stay for the scene; `clear` drops all
// but those on the keep list.
//
// Main thread only. Asynchronous loads open the file on a worker and finish
// in a routine, a frame or more later.
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/CameraActionData.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"

namespace engine {
class AudioClip;
class Prefab;
}  // namespace engine

class AssetBundleLoader {
public:
  using Callback = std::function<void(std::shared_ptr<engine::AssetBundle>)>;

  static bool checkPersistantDataPathFile(const std::string& assetbundle);
  // Writable storage only; nullptr when the file is not there (or not a bundle).
  static std::shared_ptr<engine::AssetBundle> loadAssetbundle(const std::string& assetbundle);
  // Writable storage, else the app content folder.
  static void loadAssetbundleAsync(const std::string& assetbundle, Callback callback);
  static void LoadFromPersistantDataPathAsync(const std::string& assetbundle, Callback callback);
  static void LoadFromStreamingAssetsPathAsync(const std::string& assetbundle, Callback callback);
  static engine::Routine LoadAsyncRoutine(std::filesystem::path path, Callback callback);

  // Runs the loader's routines; the script host points it at its component.
  // Unset (or gone), a hidden object that survives scene loads runs them.
  static std::function<void(engine::Routine)> runRoutine;
  static void RunRoutine(engine::Routine routine);
};

class ResourceManager {
public:
  static ResourceManager* _instance();
  // Forgets every bundle, the manifest, the keep list and the cache (tests).
  static void ResetForTests();

  // The generic lookup; T is one of AudioClip, TextAsset, Prefab,
  // MaterialAsset, ImageAsset (sprites and textures).
  template <class T>
  std::shared_ptr<T> getResource(const std::string& path, bool cacheFlag, bool dontDestroyFlag, bool insFlag,
                                 bool asyncFlag = false, std::function<void(std::shared_ptr<T>)> call = nullptr);

  std::shared_ptr<engine::Prefab> getResourceObj(const std::string& path, bool cacheFlag, bool dontDestroyFlag);
  std::shared_ptr<engine::MaterialAsset> getResourceMat(const std::string& path, bool cacheFlag);
  std::shared_ptr<engine::ImageAsset> getResourceSprite(const std::string& path, bool cacheFlag);
  std::shared_ptr<engine::ImageAsset> getResourceTexture(const std::string& path, bool cacheFlag);
  std::optional<CameraActionData> getResourceSongData(const std::string& path, bool cacheFlag);
  std::shared_ptr<engine::TextAsset> getResourceTxt(const std::string& path, bool cacheFlag);
  std::shared_ptr<engine::AudioClip> getResourceAudio(const std::string& path, bool cacheFlag);
  std::shared_ptr<engine::AudioClip> getResourceAudioAsync(
      const std::string& path, bool cacheFlag, bool asyncFlag,
      std::function<void(std::shared_ptr<engine::AudioClip>)> call);

  void cacheObj(const std::string& path);
  void addDontDestroyRes(const std::string& name);
  void desObj(engine::GameObject* obj);
  void clear();
  void loadManifest();

  static void getAbNameAndFileName(const std::string& path, std::string& abName, std::string& fileName);

  // State, readable for scripts and tests.
  std::map<std::string, std::shared_ptr<engine::AssetBundle>> _sceneAbDic;
  std::shared_ptr<engine::AssetBundleManifest> _manifest;
  std::vector<std::string> _dontClearList;
  std::map<std::string, engine::BundleObject> _cacheObjDic;

private:
  ResourceManager() = default;
  bool IsKept(const std::string& name) const;
};

// ---- template implementation ----

namespace resource_detail {
template <class T>
struct Kind;
template <>
struct Kind<engine::AudioClip> {
  static std::shared_ptr<engine::AudioClip> BuiltIn(const std::string& path);
};
template <>
struct Kind<engine::TextAsset> {
  static std::shared_ptr<engine::TextAsset> BuiltIn(const std::string& path);
};
template <>
struct Kind<engine::Prefab> {
  static std::shared_ptr<engine::Prefab> BuiltIn(const std::string& path);
};
template <>
struct Kind<engine::MaterialAsset> {
  static std::shared_ptr<engine::MaterialAsset> BuiltIn(const std::string& path);
};
template <>
struct Kind<engine::ImageAsset> {
  static std::shared_ptr<engine::ImageAsset> BuiltIn(const std::string& path);
};

void LogPath(const std::string& path);
void LogMissingBundle(const std::string& file, const std::string& path);
void Instantiate(const engine::BundleObject& object);

template <class T>
std::shared_ptr<T> AssetOf(const std::shared_ptr<engine::AssetBundle>& bundle, const std::string& asset) {
  if (!bundle || bundle->unloaded()) return nullptr;
  const auto object = bundle->LoadAsset(asset);
  if (!object) return nullptr;
  const auto* typed = std::get_if<std::shared_ptr<T>>(&*object);
  return typed ? *typed : nullptr;
}
}  // namespace resource_detail

template <class T>
std::shared_ptr<T> ResourceManager::getResource(const std::string& path, bool cacheFlag, bool dontDestroyFlag,
                                                bool insFlag, bool asyncFlag,
                                                std::function<void(std::shared_ptr<T>)> call) {
  using namespace resource_detail;
  LogPath(path);
  std::string abName, fileName;
  getAbNameAndFileName(path, abName, fileName);

  if (_manifest) {
    for (const std::string& dependency : _manifest->GetDirectDependencies(abName + ".data")) {
      const std::string depName = std::filesystem::path(dependency).stem().string();
      if (dontDestroyFlag) addDontDestroyRes(depName);
      getResource<T>(depName, true, dontDestroyFlag, false, false, nullptr);
    }
  }

  if (cacheFlag) {
    if (!_sceneAbDic.count(abName)) {
      auto record = [this, abName, fileName, dontDestroyFlag](std::shared_ptr<engine::AssetBundle> bundle) {
        _sceneAbDic[abName] = bundle;
        if (dontDestroyFlag && bundle)
          if (auto object = bundle->LoadAsset(fileName)) _cacheObjDic[abName] = *object;
      };
      if (asyncFlag)
        AssetBundleLoader::loadAssetbundleAsync(abName + ".data", record);
      else
        record(AssetBundleLoader::loadAssetbundle(abName + ".data"));
    }
    return nullptr;
  }

  const auto found = _sceneAbDic.find(abName);
  if (found == _sceneAbDic.end() || !found->second) {
    if (asyncFlag) {
      AssetBundleLoader::loadAssetbundleAsync(
          abName + ".data", [this, abName, fileName, insFlag, call](std::shared_ptr<engine::AssetBundle> bundle) {
            _sceneAbDic[abName] = bundle;
            if (!call) return;
            auto asset = AssetOf<T>(bundle, fileName);
            if (asset && insFlag) Instantiate(asset);
            call(asset);
          });
      return nullptr;
    }
    // A name recorded as absent by an earlier preload is looked up again:
    // the file may have arrived since, and otherwise the built-in copy serves.
    auto bundle = AssetBundleLoader::loadAssetbundle(abName + ".data");
    if (!bundle) {
      LogMissingBundle(abName + ".data", path);
      auto asset = Kind<T>::BuiltIn(path);
      if (asset && insFlag) Instantiate(asset);
      return asset;
    }
    auto asset = AssetOf<T>(bundle, fileName);
    if (asset && insFlag) Instantiate(asset);
    _sceneAbDic[abName] = bundle;
    return asset;
  }

  std::shared_ptr<T> asset;
  if (const auto kept = _cacheObjDic.find(abName); kept != _cacheObjDic.end()) {
    const auto* typed = std::get_if<std::shared_ptr<T>>(&kept->second);
    asset = typed ? *typed : nullptr;
  } else {
    asset = AssetOf<T>(found->second, fileName);
  }
  if (asset && insFlag) Instantiate(asset);
  return asset;
}
