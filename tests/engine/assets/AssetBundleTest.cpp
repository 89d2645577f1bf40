/*
 * Writes bundles with AssetBundleWriter into a scratch folder and opens them again through
 * AssetBundle, by the blocking call and by the asynchronous one. The first test follows assets of
 * four kinds from Add through Write and LoadFromFile to the typed loads, then unloads the bundle.
 * The next two feed the loader bundles it has to refuse and match most refusals to a fragment of
 * the reason it returns. The last steps engine frames until two background opens have answered.
 * The size limits are static state shared by the tests, so the fixture resets them after each one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "EngineFixture.h"
#include "WavBytes.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Prefab.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Behaviour.h"

namespace fs = std::filesystem;
using engine::AssetBundle;
using engine::AssetBundleWriter;
using engine::AssetKind;

namespace {

// Gives each test its own empty folder on top of the engine set-up, and removes it before the
// engine is torn down.
class AssetBundleTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The process id and the test name keep test processes running at the same time out of each
    // other's folder.
    dir = fs::temp_directory_path() / ("kuvo-bundle-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so leftovers of an earlier run are cleared first.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // A test may have lowered the limits; without the reset the tests after it in this process
    // would inherit them.
    engine::BundleLimits::Reset();
    fs::remove_all(dir);
    EngineTest::TearDown();
  }
  fs::path dir;
};

TEST_F(AssetBundleTest, AWrittenBundleOpensWithEveryAssetOfItsKind) {
  AssetBundleWriter w;
  w.Add("song01", AssetKind::Audio, WavBytes(), ".wav");
  w.Add("motd", AssetKind::Text, "Happy holidays");
  w.Add("coin", AssetKind::Prefab, R"({"name":"Coin","children":[{"name":"Shine"}]})");
  w.Add("AssetBundleManifest", AssetKind::Manifest,
        AssetBundleWriter::ManifestJson(
            {{"song01.data", {"common.data", "fx.data"}}, {"common.data", {}}, {"fx.data", {}}}));
  ASSERT_TRUE(w.Write(dir / "song01.data"));
  // No temporary file may stay beside the finished bundle.
  EXPECT_FALSE(fs::exists(dir / "song01.data.tmp"));

  std::string why;
  auto bundle = AssetBundle::LoadFromFile(dir / "song01.data", &why);
  ASSERT_TRUE(bundle) << why;
  EXPECT_EQ(bundle->name(), "song01.data");
  EXPECT_EQ(bundle->KindOf("motd"), AssetKind::Text);
  EXPECT_EQ(bundle->LoadTextAsset("motd")->text, "Happy holidays");
  auto clip = bundle->LoadAudioClip("song01");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->name(), "song01");
  EXPECT_NEAR(clip->length(), 0.25f, 0.01f);
  auto prefab = bundle->LoadAsset("coin");
  ASSERT_TRUE(prefab);
  // get_if gives null when the asset holds another kind, so the check below covers both the wrong
  // kind and an empty pointer.
  auto* p = std::get_if<std::shared_ptr<engine::Prefab>>(&*prefab);
  ASSERT_TRUE(p && *p);
  engine::GameObject* coin = engine::Instantiate(*p);
  ASSERT_TRUE(coin);
  EXPECT_TRUE(coin->transform()->Find("Shine"));
  auto manifest = bundle->LoadAsset("AssetBundleManifest");
  auto* m = std::get_if<std::shared_ptr<engine::AssetBundleManifest>>(&*manifest);
  ASSERT_TRUE(m && *m);
  // Dependencies come back in the order the manifest listed them; a bundle the manifest does not
  // know gives an empty list rather than an error.
  EXPECT_EQ((*m)->GetDirectDependencies("song01.data"), (std::vector<std::string>{"common.data", "fx.data"}));
  EXPECT_TRUE((*m)->GetDirectDependencies("other.data").empty());
  EXPECT_FALSE(bundle->LoadAsset("missing"));

  // After Unload(true) the bundle object still answers calls, but it counts no loaded objects and
  // a name that loaded before now gives nothing.
  bundle->Unload(true);
  EXPECT_TRUE(bundle->unloaded());
  EXPECT_EQ(bundle->loadedObjectCount(), 0u);
  EXPECT_FALSE(bundle->LoadTextAsset("motd"));
}

TEST_F(AssetBundleTest, HostileOrBrokenBundlesDoNotOpen) {
  // Limits of 1 MiB per entry and 3 MiB in total let small test data cross them.
  engine::BundleLimits::maxEntryBytes = 1 << 20;
  engine::BundleLimits::maxTotalBytes = 3 << 20;
  // One bundle to refuse: build adds the offending entries, and reason is a fragment the error
  // text must contain.
  struct Case {
    const char* name;
    std::function<void(AssetBundleWriter&)> build;
    const char* reason;
  } cases[] = {
      {"zip-slip", [](AssetBundleWriter& w) { w.AddRawEntry("../../evil.sh", "rm -rf"); }, "climbs out"},
      {"deep zip-slip", [](AssetBundleWriter& w) { w.AddRawEntry("a/../../evil", "x"); }, "climbs out"},
      {"absolute", [](AssetBundleWriter& w) { w.AddRawEntry("/etc/evil", "x"); }, "absolute"},
      {"link", [](AssetBundleWriter& w) { w.AddLinkEntry("assets/link", "/etc/passwd"); }, "link"},
      {"zip bomb", [](AssetBundleWriter& w) { w.Add("big", AssetKind::Text, std::string(8 << 20, '\0')); },
       "more than the limit"},
      {"many medium entries",
       [](AssetBundleWriter& w) {
         // Each part is 921,600 bytes, under the entry limit of 1,048,576. Three make 2,764,800
         // and still fit, but the fourth brings 3,686,400, over the total of 3,145,728, so this
         // case reaches the total limit and not the entry limit.
         for (int i = 0; i < 4; ++i) w.Add("part" + std::to_string(i), AssetKind::Text, std::string(900 << 10, 'a'));
       },
       "more than the limit"},
  };
  for (const Case& c : cases) {
    AssetBundleWriter w;
    // A good entry sits in each bundle, so one bad entry must be enough to refuse the whole file.
    w.Add("ok", AssetKind::Text, "fine");
    c.build(w);
    const fs::path file = dir / (std::string(c.name) + ".data");
    ASSERT_TRUE(w.Write(file)) << c.name;
    // A compressed bomb stays small on disk.
    if (std::string(c.name) == "zip bomb") {
      EXPECT_LT(fs::file_size(file), 100u << 10);
    }
    std::string why;
    EXPECT_FALSE(AssetBundle::LoadFromFile(file, &why)) << c.name;
    // Matching the reason shows that the intended check refused the bundle, not some other
    // failure.
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
  std::ofstream(dir / "garbage.data") << "not a zip at all";
  std::string why;
  EXPECT_FALSE(AssetBundle::LoadFromFile(dir / "garbage.data", &why));
  EXPECT_NE(why.find("not a bundle"), std::string::npos) << why;
  EXPECT_FALSE(AssetBundle::LoadFromFile(dir / "none.data", &why));
  fs::create_symlink(dir / "garbage.data", dir / "linked.data");
  EXPECT_FALSE(AssetBundle::LoadFromFile(dir / "linked.data", &why));
  EXPECT_NE(why.find("link"), std::string::npos) << why;
}

TEST_F(AssetBundleTest, AnEntryLongerThanItsHeaderSaysIsNotRead) {
  AssetBundleWriter w;
  w.Add("motd", AssetKind::Text, std::string(4000, 'm'));
  ASSERT_TRUE(w.Write(dir / "lie.data"));
  // Patch the sizes in the central directory to claim 10 bytes.
  std::string bytes;
  {
    std::ifstream in(dir / "lie.data", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const uint32_t real = 4000, claimed = 10;
  // Takes the bytes of both numbers as they lie in memory. On a little-endian machine 4000 is A0
  // 0F 00 00, the order in which zip stores its sizes.
  std::string realLe(reinterpret_cast<const char*>(&real), 4), claimedLe(reinterpret_cast<const char*>(&claimed), 4);
  // Replaces each match in the file with four other bytes, so the length and the offsets stay as
  // they were. The search resumes after the replaced bytes.
  for (size_t at = bytes.find(realLe); at != std::string::npos; at = bytes.find(realLe, at + 4))
    bytes.replace(at, 4, claimedLe);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the bundle is opened.
  std::ofstream(dir / "lie.data", std::ios::binary | std::ios::trunc) << bytes;
  std::string why;
  auto bundle = AssetBundle::LoadFromFile(dir / "lie.data", &why);
  // Two outcomes pass: the bundle is refused on opening, or it opens and the entry gives no text.
  if (bundle) {
    EXPECT_FALSE(bundle->LoadTextAsset("motd")) << "a lying entry must not be read";
  }
}

TEST_F(AssetBundleTest, AsyncOpenCompletesInALaterFrame) {
  AssetBundleWriter w;
  w.Add("motd", AssetKind::Text, "hi");
  ASSERT_TRUE(w.Write(dir / "a.data"));
  auto request = AssetBundle::LoadFromFileAsync(dir / "a.data");
  // This file was never written, so the second request has to finish with an error and no bundle.
  auto missing = AssetBundle::LoadFromFileAsync(dir / "b.data");
  // The files open on a worker thread: wait by wall-clock time, stepping frames.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(request->Poll() && missing->Poll()) && std::chrono::steady_clock::now() < limit) Frames(1);
  // The loop also ends at the ten-second limit; this tells a finished open from a timeout.
  ASSERT_TRUE(request->isDone && missing->isDone) << "both opens finish";
  ASSERT_TRUE(request->assetBundle);
  EXPECT_EQ(request->assetBundle->LoadTextAsset("motd")->text, "hi");
  EXPECT_FALSE(missing->assetBundle);
  EXPECT_FALSE(missing->error.empty());
}

}  // namespace
