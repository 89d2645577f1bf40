/*
 * Checks how a requested path turns into a loaded asset: the path is cut to a lower-case bundle
 * name, a bundle in the persistent folder is tried first, and a built-in resource answers when no
 * bundle can. The built-in song lasts half a second and the bundled ones a quarter, so a clip's
 * length tells where it came from. Opened bundles collect in one table of the shared manager,
 * which the fixture resets around each test. Files have to be written before the request that
 * should find them, and the manifest has to be loaded before dependencies are followed.
 */
#include <gtest/gtest.h>

#include "HotUpdateFixture.h"
#include "WavBytes.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Prefab.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "resources/ResourceManager.h"

namespace fs = std::filesystem;
using engine::AssetBundleWriter;
using engine::AssetKind;

namespace {

class ResourceManagerTest : public HotUpdateTest {
protected:
  // The base comes first because it provides the folders used here. The roots are saved before the
  // test's own root is added, and the manager is fetched after the reset, so that rm points to a
  // fresh instance.
  void SetUp() override {
    HotUpdateTest::SetUp();
    ResourceManager::ResetForTests();
    savedRoots_ = engine::Resources::roots();
    builtIn = root / "builtin";
    WriteFile(builtIn / "Music" / "Song01.wav", WavBytes(0.5f));
    engine::Resources::AddRoot(builtIn);
    engine::Resources::ClearCache();
    rm = ResourceManager::_instance();
  }
  // Resource roots and cache are shared by the whole process: left as they are, the built-in song
  // would answer requests in later tests.
  void TearDown() override {
    ResourceManager::ResetForTests();
    engine::Resources::SetRoots(savedRoots_);
    engine::Resources::ClearCache();
    HotUpdateTest::TearDown();
  }

  // A bundle with one audio asset named like the bundle (a quarter second,
  // so it is told apart from the half-second built-in song).
  static void WriteAudioBundle(const fs::path& folder, const std::string& name) {
    AssetBundleWriter w;
    w.Add(name, AssetKind::Audio, WavBytes(0.25f), ".wav");
    ASSERT_TRUE(w.Write(folder / (name + ".data")));
  }
  // The manifest is itself a bundle, in a file named StreamingAssets without an extension. Its
  // keys and dependencies carry the .data suffix, while the keys of _sceneAbDic do not.
  void WriteManifest(const std::map<std::string, std::vector<std::string>>& deps) {
    AssetBundleWriter w;
    w.Add("AssetBundleManifest", AssetKind::Manifest, AssetBundleWriter::ManifestJson(deps));
    ASSERT_TRUE(w.Write(persistent / "StreamingAssets"));
  }
  // The prefix is 28 characters long, so cutting there leaves the file name: "USE
  // ----PPPPersistent data: fx.data" gives "fx.data". Log order thus stands for opening order.
  std::vector<std::string> OpenedInOrder() const {
    std::vector<std::string> out;
    for (const auto& line : log.Lines())
      if (line.rfind("USE ----PPPPersistent data: ", 0) == 0) out.push_back(line.substr(28));
    return out;
  }

  // Stale after ResetForTests(); a test that resets the manager must fetch it again.
  ResourceManager* rm = nullptr;
  fs::path builtIn;

private:
  std::vector<fs::path> savedRoots_;
};

// The last path segment, in lower case, is the name of both bundle and asset: "A/B/Track_X" gives
// "track_x" twice.
TEST_F(ResourceManagerTest, PathsOfAnyCaseAndFolderNameTheSameBundleAndAsset) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {{"Music/Song01", "song01"}, {"song01", "song01"}, {"A/B/Track_X", "track_x"}, {"Solo", "solo"}};
  for (const auto& c : cases) {
    std::string ab, file;
    ResourceManager::getAbNameAndFileName(c.path, ab, file);
    EXPECT_EQ(ab, c.name) << c.path;
    EXPECT_EQ(file, c.name) << c.path;
  }
  // Two spellings of one song must share one clip object and one table entry, so a bundle is not
  // opened twice.
  WriteAudioBundle(persistent, "song01");
  auto viaFolder = rm->getResourceAudio("Music/Song01", false);
  auto viaName = rm->getResourceAudio("song01", false);
  ASSERT_TRUE(viaFolder && viaName);
  EXPECT_NEAR(viaFolder->length(), 0.25f, 0.01f) << "the downloaded bundle wins over the built-in song";
  EXPECT_EQ(viaFolder, viaName);
  EXPECT_EQ(rm->_sceneAbDic.size(), 1u);
}

// The bundle is sought under the shortened name song01.data, but the built-in lookup needs the
// full "Music/Song01", because the file lies in a Music folder under the root. When neither source
// has the asset, the result is null.
TEST_F(ResourceManagerTest, WithoutABundleTheBuiltInResourceIsUsedUnderTheCallersPath) {
  auto clip = rm->getResourceAudio("Music/Song01", false);
  ASSERT_TRUE(clip);
  EXPECT_NEAR(clip->length(), 0.5f, 0.01f);
  EXPECT_TRUE(log.Contains("[--AB PATH--] : Music/Song01"));
  EXPECT_EQ(log.Count("没有找到AB包：song01.data"), 1u);
  EXPECT_EQ(log.Count("path：Music/Song01"), 1u);
  EXPECT_FALSE(rm->getResourceAudio("Music/Nothing", false));
}

TEST_F(ResourceManagerTest, DependenciesLoadDepthFirstAndAreRecordedBeforeTheAsset) {
  for (const char* name : {"song01", "common", "fx", "other"}) WriteAudioBundle(persistent, name);
  WriteManifest({{"song01.data", {"common.data", "other.data"}},
                 {"common.data", {"fx.data"}},
                 {"fx.data", {}},
                 {"other.data", {}}});
  rm->loadManifest();
  ASSERT_TRUE(rm->_manifest);
  EXPECT_TRUE(log.Contains("加载 AssetBundleManifest 222222"));
  // Loading the manifest logs an opening of its own, which would otherwise head the list compared
  // below.
  log.Clear();
  ASSERT_TRUE(rm->getResourceAudio("Music/Song01", false));
  for (const char* name : {"song01", "common", "fx", "other"}) EXPECT_TRUE(rm->_sceneAbDic.count(name)) << name;
  // The walk from song01 takes common first, which needs fx, so fx opens before common; then comes
  // other, and song01 last.
  EXPECT_EQ(OpenedInOrder(), (std::vector<std::string>{"fx.data", "common.data", "other.data", "song01.data"}));
}

TEST_F(ResourceManagerTest, AManifestThatCannotBeLoadedDepthFirstIsRefusedAndEachBundleStillOpens) {
  // Links d0 to d1 and so on up to d100000, far past the depth of 64 named in the expected
  // message. There is no cycle and no unlisted name, so depth is the one reason left to refuse it.
  std::map<std::string, std::vector<std::string>> deepChain;
  for (int i = 0; i < 100000; ++i)
    deepChain["d" + std::to_string(i) + ".data"] = {"d" + std::to_string(i + 1) + ".data"};
  deepChain["d100000.data"] = {};
  deepChain["song01.data"] = {"d0.data"};
  const struct {
    const char* name;
    std::map<std::string, std::vector<std::string>> deps;
    const char* logged;
  } cases[] = {
      {"two bundles need each other",
       {{"song01.data", {"common.data"}}, {"common.data", {"song01.data"}}},
       "cycle: common.data -> song01.data -> common.data"},
      {"a bundle needs itself", {{"song01.data", {"song01.data"}}}, "cycle: song01.data -> song01.data"},
      {"a cycle below the bundle",
       {{"song01.data", {"a.data"}}, {"a.data", {"b.data"}}, {"b.data", {"c.data"}}, {"c.data", {"a.data"}}},
       "cycle: a.data -> b.data -> c.data -> a.data"},
      {"a dependency the manifest does not list",
       {{"song01.data", {"gone.data"}}},
       "song01.data depends on gone.data, which the manifest does not list"},
      {"a chain too deep to follow", deepChain, "nest deeper than 64"},
  };
  // Each case starts with a new manager, since a manifest or an open bundle from the case before
  // would hide the result. After a refusal _manifest stays null, yet the song must still be
  // delivered.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceManager::ResetForTests();
    rm = ResourceManager::_instance();
    WriteAudioBundle(persistent, "song01");
    WriteManifest(c.deps);
    log.Clear();
    rm->loadManifest();
    EXPECT_FALSE(rm->_manifest);
    EXPECT_TRUE(log.Contains(c.logged)) << "expected a log line with: " << c.logged;
    EXPECT_TRUE(rm->getResourceAudio("Music/Song01", false));
  }
}

// The bundle common lies in the same folder but is not opened, as nothing names it a dependency.
// The log is not cleared here, so the attempt to open the manifest file stands first in the list.
TEST_F(ResourceManagerTest, WithoutAManifestOnlyTheRequestedBundleOpens) {
  for (const char* name : {"song01", "common"}) WriteAudioBundle(persistent, name);
  rm->loadManifest();
  EXPECT_FALSE(rm->_manifest);
  ASSERT_TRUE(rm->getResourceAudio("song01", false));
  EXPECT_EQ(OpenedInOrder(), (std::vector<std::string>{"StreamingAssets", "song01.data"}));
  EXPECT_EQ(rm->_sceneAbDic.size(), 1u);
}

TEST_F(ResourceManagerTest, ClearKeepsOnlyBundlesOnTheKeepListAndClearedOnesLoadAgain) {
  for (const char* name : {"song01", "menu"}) WriteAudioBundle(persistent, name);
  // Stored as "menu", the same short form the bundle table uses; with the full path kept, the
  // entry would not match its bundle.
  rm->addDontDestroyRes("Music/Menu");
  auto song = rm->getResourceAudio("song01", false);
  ASSERT_TRUE(rm->getResourceAudio("menu", false));
  // Taken before clear(), which removes the table entry, so that the bundle can still be asked
  // whether it was unloaded.
  auto songBundle = rm->_sceneAbDic.at("song01");
  rm->clear();
  EXPECT_TRUE(rm->_sceneAbDic.count("menu"));
  EXPECT_FALSE(rm->_sceneAbDic.count("song01"));
  EXPECT_TRUE(songBundle->unloaded());
  EXPECT_FALSE(rm->_sceneAbDic.at("menu")->unloaded());
  ASSERT_TRUE(rm->getResourceAudio("song01", false));
  EXPECT_TRUE(rm->_sceneAbDic.count("song01"));
  EXPECT_EQ(rm->_dontClearList, (std::vector<std::string>{"menu"}));
}

// With the caching flag set, the audio and text getters return null and open nothing, while
// getResourceObj also returns null but leaves the bundle open. The clear() in between empties the
// table, so the last check speaks for the audio getter alone.
TEST_F(ResourceManagerTest, CachedRequestsOfTypedGettersLoadNothing) {
  WriteAudioBundle(persistent, "song01");
  EXPECT_FALSE(rm->getResourceAudio("song01", true));
  EXPECT_FALSE(rm->getResourceTxt("song01", true));
  EXPECT_FALSE(rm->getResourceObj("song01", true, false));
  EXPECT_TRUE(rm->_sceneAbDic.count("song01")) << "getResourceObj with caching preloads the bundle";
  rm->clear();
  EXPECT_FALSE(rm->getResourceAudio("song01", true));
  EXPECT_TRUE(rm->_sceneAbDic.empty());
}

TEST_F(ResourceManagerTest, AKeptPreloadServesItsObjectAndAnotherKindGivesNone) {
  AssetBundleWriter w;
  w.Add("banner", AssetKind::Text, "Winter festival");
  ASSERT_TRUE(w.Write(persistent / "banner.data"));
  // The loaded object is kept under "banner". The text request then gets it, while an audio
  // request for the same name gets null instead of an object of the wrong kind.
  rm->getResource<engine::TextAsset>("UI/Banner", true, true, false);
  ASSERT_TRUE(rm->_cacheObjDic.count("banner"));
  auto text = rm->getResourceTxt("UI/Banner", false);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "Winter festival");
  EXPECT_FALSE(rm->getResourceAudio("UI/Banner", false));
}

// The same path gives two different clips: the synchronous call skips the app content and returns
// the half-second built-in song, the asynchronous one finds the quarter-second bundle there.
TEST_F(ResourceManagerTest, AsyncAudioArrivesAFrameOrMoreLaterAndReadsTheAppContentToo) {
  WriteAudioBundle(streaming, "song01");  // only the app content holds it
  auto sync = rm->getResourceAudio("Music/Song01", false);
  ASSERT_TRUE(sync);
  EXPECT_NEAR(sync->length(), 0.5f, 0.01f) << "a synchronous request never reads the app content";

  std::shared_ptr<engine::AudioClip> arrived;
  bool called = false;
  auto now = rm->getResourceAudioAsync("Music/Song01", false, true, [&](std::shared_ptr<engine::AudioClip> clip) {
    called = true;
    arrived = clip;
  });
  // The call itself returns null and must not run the callback before it returns; the clip comes
  // through the callback in a later frame.
  EXPECT_FALSE(now);
  EXPECT_FALSE(called);
  ASSERT_TRUE(FramesUntil([&] { return called; }, "async audio"));
  ASSERT_TRUE(arrived);
  EXPECT_NEAR(arrived->length(), 0.25f, 0.01f);
  EXPECT_TRUE(rm->_sceneAbDic.at("song01"));

  // The flag is still true from the first request. The variable arrived still holds that clip, so
  // finding it null proves that the callback ran with a null clip.
  called = false;
  rm->getResourceAudioAsync("Music/Missing", false, true, [&](std::shared_ptr<engine::AudioClip> clip) {
    called = true;
    arrived = clip;
  });
  ASSERT_TRUE(FramesUntil([&] { return called; }, "async miss"));
  EXPECT_FALSE(arrived);
}

// A file that exists but cannot be opened counts like a missing one: the failure is logged and the
// built-in song is used.
TEST_F(ResourceManagerTest, ABrokenDownloadedBundleFallsBackToTheBuiltInSong) {
  WriteFile(persistent / "song01.data", "truncated garbage");
  auto clip = rm->getResourceAudio("Music/Song01", false);
  ASSERT_TRUE(clip);
  EXPECT_NEAR(clip->length(), 0.5f, 0.01f);
  EXPECT_TRUE(log.Contains("资源包 song01.data 无法打开"));
}

TEST_F(ResourceManagerTest, DesObjUnloadsTheBundleNamedLikeTheObject) {
  AssetBundleWriter w;
  w.Add("coin", AssetKind::Prefab, R"({"name":"Coin"})");
  ASSERT_TRUE(w.Write(persistent / "coin.data"));
  auto prefab = rm->getResourceObj("Items/Coin", false, false);
  ASSERT_TRUE(prefab);
  engine::GameObject* coin = engine::Instantiate(prefab);
  // Held from before desObj(), which drops the table entry, so that unloading can be checked
  // afterwards.
  auto bundle = rm->_sceneAbDic.at("coin");
  rm->desObj(coin);
  Frames(1);
  EXPECT_FALSE(rm->_sceneAbDic.count("coin"));
  EXPECT_TRUE(bundle->unloaded());
  EXPECT_FALSE(engine::GameObject::Find("Coin"));
}

}  // namespace
