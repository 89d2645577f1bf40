/*
 * Finds game assets by path, opens the bundles they come from and releases them again.
 * AssetBundleLoader opens bundle files, at once or in a routine that reports through a callback,
 * while the BuiltIn functions at the end read the same kinds of asset from the built-in resources.
 * The named lookups are thin fronts of getResource<T> that fix its flags. Bundles are tracked in
 * _sceneAbDic under a lower-case short name, and clear unloads those whose name is not in
 * _dontClearList, so a name has to be listed before clear runs.
 */
#include "resources/ResourceManager.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "analysis/SongDataManager.h"
#include "engine/assets/Prefab.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/files/AtomicFile.h"

namespace fs = std::filesystem;

// ---- AssetBundleLoader ----

std::function<void(engine::Routine)> AssetBundleLoader::runRoutine;

namespace {

// Runs loader routines when no scene component was given for them.
class LoaderRoutines : public engine::Behaviour {};

engine::ObjectRef<LoaderRoutines>& HiddenRunner() {
  static engine::ObjectRef<LoaderRoutines> runner;
  return runner;
}

}  // namespace

// An installed runRoutine takes precedence. Without one, a hidden object is created on first need
// and reused by later routines.
void AssetBundleLoader::RunRoutine(engine::Routine routine) {
  if (runRoutine) {
    runRoutine(std::move(routine));
    return;
  }
  auto& runner = HiddenRunner();
  if (!runner) {
    engine::GameObject* go = engine::GameObject::Create("AssetBundleLoader");
    runner = engine::ObjectRef<LoaderRoutines>(go->AddComponent<LoaderRoutines>());
    // The runner has to outlive scene changes, or a load in progress would end with the scene and
    // its callback would not run.
    engine::Object::DontDestroyOnLoad(go);
  }
  runner->StartCoroutine(std::move(routine));
}

bool AssetBundleLoader::checkPersistantDataPathFile(const std::string& assetbundle) {
  std::error_code ec;
  // The error_code overload does not throw; a path that cannot be examined counts as absent.
  const bool exists = fs::exists(engine::Application::persistentDataPath() / assetbundle, ec);
  engine::Log::Info("USE ----PPPPersistent data: " + assetbundle);
  return exists;
}

// Looks in the persistent folder only, unlike the async variant. An absent file returns null
// without an error entry, while a file that is there but does not open is logged with the reason.
std::shared_ptr<engine::AssetBundle> AssetBundleLoader::loadAssetbundle(const std::string& assetbundle) {
  if (!checkPersistantDataPathFile(assetbundle)) return nullptr;
  std::string why;
  auto bundle = engine::AssetBundle::LoadFromFile(engine::Application::persistentDataPath() / assetbundle, &why);
  if (!bundle) engine::Log::Error(fmt::format("资源包 {} 无法打开: {}", assetbundle, why));
  return bundle;
}

void AssetBundleLoader::loadAssetbundleAsync(const std::string& assetbundle, Callback callback) {
  // The folder is chosen once, by whether the file exists. A persistent copy that then fails to
  // open gives the callback null; the streaming folder is not tried after it.
  if (checkPersistantDataPathFile(assetbundle))
    LoadFromPersistantDataPathAsync(assetbundle, std::move(callback));
  else
    LoadFromStreamingAssetsPathAsync(assetbundle, std::move(callback));
}

void AssetBundleLoader::LoadFromPersistantDataPathAsync(const std::string& assetbundle, Callback callback) {
  RunRoutine(LoadAsyncRoutine(engine::Application::persistentDataPath() / assetbundle, std::move(callback)));
}

void AssetBundleLoader::LoadFromStreamingAssetsPathAsync(const std::string& assetbundle, Callback callback) {
  RunRoutine(LoadAsyncRoutine(engine::Application::streamingAssetsPath() / assetbundle, std::move(callback)));
}

// Both parameters are taken by value because the routine is suspended across frames, when
// references to the caller's variables would no longer be valid.
engine::Routine AssetBundleLoader::LoadAsyncRoutine(fs::path path, Callback callback) {
  auto request = engine::AssetBundle::LoadFromFileAsync(path);
  // The answer comes a frame or more later, however fast the file opened.
  do {
    co_await engine::NextFrame{};
  } while (!request->Poll());
  if (!request->assetBundle) engine::Log::Warning(fmt::format("资源包 {} 无法打开: {}", path.string(), request->error));
  // Runs after a failed open too, with a null bundle, so the caller learns that the wait is over.
  if (callback) callback(request->assetBundle);
}

// ---- ResourceManager ----

namespace {
std::unique_ptr<ResourceManager>& Slot() {
  static std::unique_ptr<ResourceManager> slot;
  return slot;
}

std::string Lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes of non-ASCII names can be where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
}  // namespace

ResourceManager* ResourceManager::_instance() {
  auto& slot = Slot();
  if (!slot) slot.reset(new ResourceManager());
  return slot.get();
}

// Pointers obtained from _instance earlier are invalid after this. Dropping runRoutine sends later
// loads to the hidden runner.
void ResourceManager::ResetForTests() {
  Slot().reset();
  AssetBundleLoader::runRoutine = nullptr;
}

// Both outputs get the lower-cased last part of the path: "UI/Panels/MainPanel" gives "mainpanel"
// twice. Folders are lost, so "a/Hit" and "b/Hit" share the name "hit". An extension stays, and a
// path ending in a slash gives an empty name.
void ResourceManager::getAbNameAndFileName(const std::string& path, std::string& abName, std::string& fileName) {
  const std::string lower = Lower(path);
  const size_t slash = lower.rfind('/');
  abName = slash == std::string::npos ? lower : lower.substr(slash + 1);
  fileName = abName;
}

std::shared_ptr<engine::Prefab> ResourceManager::getResourceObj(const std::string& path, bool cacheFlag,
                                                                bool dontDestroyFlag) {
  if (dontDestroyFlag) addDontDestroyRes(path);
  auto prefab = getResource<engine::Prefab>(path, cacheFlag, dontDestroyFlag, false);
  // A cache request still loads the template but returns null, so null does not mean failure here.
  return cacheFlag ? nullptr : prefab;
}

std::shared_ptr<engine::MaterialAsset> ResourceManager::getResourceMat(const std::string& path, bool cacheFlag) {
  if (cacheFlag) return nullptr;
  return getResource<engine::MaterialAsset>(path, false, false, false);
}

std::shared_ptr<engine::ImageAsset> ResourceManager::getResourceSprite(const std::string& path, bool cacheFlag) {
  if (cacheFlag) return nullptr;
  return getResource<engine::ImageAsset>(path, false, false, false);
}

std::shared_ptr<engine::ImageAsset> ResourceManager::getResourceTexture(const std::string& path, bool cacheFlag) {
  return getResourceSprite(path, cacheFlag);
}

std::optional<CameraActionData> ResourceManager::getResourceSongData(const std::string& path, bool cacheFlag) {
  if (cacheFlag) return std::nullopt;
  auto text = getResource<engine::TextAsset>(path, false, false, false);
  if (!text) return std::nullopt;
  std::string why;
  auto data = SongDataManager::ParseCameraActionData(text->text, &why);
  // Only unreadable data is reported here; a missing text has already returned above.
  if (!data) engine::Log::Warning(fmt::format("镜头数据 {} 无法读取: {}", path, why));
  return data;
}

std::shared_ptr<engine::TextAsset> ResourceManager::getResourceTxt(const std::string& path, bool cacheFlag) {
  if (cacheFlag) return nullptr;
  return getResource<engine::TextAsset>(path, false, false, false);
}

std::shared_ptr<engine::AudioClip> ResourceManager::getResourceAudio(const std::string& path, bool cacheFlag) {
  if (cacheFlag) return nullptr;
  return getResource<engine::AudioClip>(path, false, false, false);
}

std::shared_ptr<engine::AudioClip> ResourceManager::getResourceAudioAsync(
    const std::string& path, bool cacheFlag, bool asyncFlag,
    std::function<void(std::shared_ptr<engine::AudioClip>)> call) {
  // A cache request ends here, and call is not invoked for it.
  if (cacheFlag) return nullptr;
  return getResource<engine::AudioClip>(path, false, false, false, asyncFlag, std::move(call));
}

void ResourceManager::cacheObj(const std::string& path) {
  addDontDestroyRes(path);
  getResource<engine::Prefab>(path, true, true, false);
}

void ResourceManager::addDontDestroyRes(const std::string& name) {
  std::string abName, fileName;
  getAbNameAndFileName(name, abName, fileName);
  // Stores the short name, the form IsKept compares with exactly. Adding a name twice stores it
  // twice, which does not change the answer of IsKept.
  _dontClearList.push_back(abName);
}

bool ResourceManager::IsKept(const std::string& name) const {
  return std::find(_dontClearList.begin(), _dontClearList.end(), name) != _dontClearList.end();
}

void ResourceManager::desObj(engine::GameObject* obj) {
  if (!obj) return;
  // An instance carries its template's name with "(Clone)" appended.
  std::string name = Lower(obj->name);
  // "(clone)" has 7 characters: "MainPanel(Clone)" is lowered to 16 characters and cut to the 9 of
  // "mainpanel", the key form of _sceneAbDic. The size test keeps an object named just "(Clone)"
  // from ending up with an empty name.
  if (name.size() > 7 && name.ends_with("(clone)")) name.resize(name.size() - 7);
  // An object whose name has no bundle entry is simply destroyed. _dontClearList is not consulted
  // here.
  if (const auto it = _sceneAbDic.find(name); it != _sceneAbDic.end()) {
    if (it->second) it->second->Unload(true);
    _sceneAbDic.erase(it);
  }
  engine::Object::Destroy(obj);
}

// Survivors are collected in a new map, so nothing is erased while iterating. With "mainpanel" and
// "hit" loaded and only "mainpanel" listed, "hit" is unloaded and dropped. The keep list itself
// stays as it is.
void ResourceManager::clear() {
  std::map<std::string, std::shared_ptr<engine::AssetBundle>> kept;
  for (auto& [name, bundle] : _sceneAbDic) {
    if (IsKept(name)) {
      kept[name] = bundle;
    } else if (bundle) {
      bundle->Unload(true);
    }
  }
  _sceneAbDic = std::move(kept);
}

// _manifest is replaced only when the bundle opens and holds an object of the manifest type;
// otherwise the previous value remains.
void ResourceManager::loadManifest() {
  engine::Log::Info("加载 AssetBundleManifest");
  auto bundle = AssetBundleLoader::loadAssetbundle("StreamingAssets");
  if (!bundle) return;
  engine::Log::Info("加载 AssetBundleManifest 222222" + bundle->ToString());
  if (auto object = bundle->LoadAsset("AssetBundleManifest")) {
    if (auto* manifest = std::get_if<std::shared_ptr<engine::AssetBundleManifest>>(&*object)) _manifest = *manifest;
  } else {
    engine::Log::Error("StreamingAssets 中没有 AssetBundleManifest");
  }
  // Passes false, where clear and desObj pass true, because the manifest just stored has to
  // outlive its bundle.
  bundle->Unload(false);
}

// ---- built-in fallbacks ----

namespace resource_detail {

void LogPath(const std::string& path) { engine::Log::Info("[--AB PATH--] : " + path); }

void LogMissingBundle(const std::string& file, const std::string& path) {
  engine::Log::Info("没有找到AB包：" + file);
  engine::Log::Info("path：" + path);
}

// Places templates only; other kinds of object and null templates are ignored.
void Instantiate(const engine::BundleObject& object) {
  if (const auto* prefab = std::get_if<std::shared_ptr<engine::Prefab>>(&object))
    if (*prefab) engine::Instantiate(*prefab);
}

std::shared_ptr<engine::AudioClip> Kind<engine::AudioClip>::BuiltIn(const std::string& path) {
  return engine::Resources::LoadAudioClip(path);
}

std::shared_ptr<engine::TextAsset> Kind<engine::TextAsset>::BuiltIn(const std::string& path) {
  const auto file = engine::Resources::FindFile(path, {".txt", ".json", ".lua", ".bytes"});
  if (!file) return nullptr;
  auto bytes = engine::ReadFileBytes(*file);
  if (!bytes) return nullptr;
  // The asset is named after the file without its last extension, so "intro.json" becomes "intro";
  // the bytes are kept unchanged.
  return std::make_shared<engine::TextAsset>(engine::TextAsset{file->stem().string(), std::move(*bytes)});
}

std::shared_ptr<engine::Prefab> Kind<engine::Prefab>::BuiltIn(const std::string& path) {
  // Checks for the file first, so a missing template returns null without calling Prefab::Load.
  if (!engine::Resources::FindFile(path, {".prefab.json"})) return nullptr;
  return engine::Prefab::Load(path);
}

std::shared_ptr<engine::MaterialAsset> Kind<engine::MaterialAsset>::BuiltIn(const std::string& path) {
  const auto text = engine::Resources::LoadText(path, ".material.json");
  if (!text) return nullptr;
  // With exceptions switched off, malformed text parses to a discarded value. That is not an
  // object, so the next test rejects it together with valid JSON such as an array.
  nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object()) return nullptr;
  return std::make_shared<engine::MaterialAsset>(
      engine::MaterialAsset{path, std::make_shared<const nlohmann::json>(std::move(doc))});
}

std::shared_ptr<engine::ImageAsset> Kind<engine::ImageAsset>::BuiltIn(const std::string& path) {
  const auto file = engine::Resources::FindFile(path, {".png", ".jpg", ".jpeg"});
  if (!file) return nullptr;
  auto bytes = engine::ReadFileBytes(*file);
  if (!bytes) return nullptr;
  // Holds the file's bytes still encoded, and is named by the full path rather than the file stem.
  return std::make_shared<engine::ImageAsset>(engine::ImageAsset{path, std::move(*bytes)});
}

}  // namespace resource_detail
