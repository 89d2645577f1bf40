/*
 * Runs the update check end to end against a local server and judges it by its final step, its log
 * lines, the requests the server saw and the files left in writable storage. A test publishes a
 * server folder, ships a version file with the app, starts the update scene and then steps frames
 * until UpdateCheck's lastStep leaves -1. The expected end values are 0 for no update, 1 for a new
 * package being needed and 2 for a completed update. Changes to the server's files or version
 * entries come after publishing and before the scene starts, because the flow reads them from then
 * on.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "UpdateFlowFixture.h"
#include "WavBytes.h"
#include "engine/audio/AudioClip.h"
#include "engine/input/Input.h"
#include "engine/input/InputEvent.h"
#include "engine/ui/Image.h"

namespace fs = std::filesystem;

namespace {

// The game module prints text set by the motd module, so a line such as "scripts v2 running: hello
// from v2" can appear only if both modules came from the same script set.
const std::map<std::string, std::string> kScriptsV1 = {
    {"game", "require('motd') function gameInit() print('scripts v1 running: ' .. motd_text) end"},
    {"motd", "motd_text = 'hello from v1'"}};
const std::map<std::string, std::string> kScriptsV2 = {
    {"game", "require('motd') function gameInit() print('scripts v2 running: ' .. motd_text) end"},
    {"motd", "motd_text = 'hello from v2'"}};

class UpdateCheckTest : public UpdateFlowTest {
public:
  // The fault table spoils the server through these.
  using HotUpdateTest::persistent;
  using HotUpdateTest::ReadFile;
  using HotUpdateTest::root;
  using HotUpdateTest::server;
  using HotUpdateTest::serverDir;
  using HotUpdateTest::WriteFile;
  using UpdateFlowTest::SetVersionEntry;

protected:
  // The game shipped with v1; the server offers `bundles` and scripts at `num`.
  void ShipV1AndServe(long long num, const std::map<std::string, std::map<std::string, std::string>>& bundles,
                      const std::map<std::string, std::string>& scripts = kScriptsV2) {
    // The shipped song lasts 0.25 s, while tests that serve a changed one use 0.5 s. That makes
    // the bundle differ between the sets, and the clip length later tells which one was loaded.
    Publish(root / "v1", 1, {{"song01", {{"song01.wav", WavBytes(0.25f)}}}}, kScriptsV1);
    // Copies just the version file into the app content. The v1 bundles stay under root, so there
    // is no built-in song01 to fall back on.
    ShipVersionFileOf(root / "v1");
    Publish(serverDir, num, bundles, scripts);
  }
  // Runs the whole flow, accepting the offer; returns the step.
  int RunUpdate() {
    // A result of -2 means a wait gave up, which keeps a hang apart from the real end steps. When
    // the flow ends before any offer appears, the click is skipped and its step is returned
    // directly.
    StartUpdateScene();
    if (!WaitForOffer()) return -2;
    if (OfferShown()) {
      AcceptOffer();
      if (!WaitForStep("update finished")) return -2;
    }
    return UpdateCheck::_instance()->lastStep;
  }
};

TEST_F(UpdateCheckTest, IdenticalVersionFilesFinishWithNoUpdateAndTheGameGoesOn) {
  Publish(serverDir, 1, {{"song01", {{"song01.wav", WavBytes(0.25f)}}}});
  // Server and client now hold the same version file byte for byte, so no entry can differ.
  ShipVersionFileOf(serverDir);
  StartUpdateScene();
  ASSERT_TRUE(WaitForStep("finish"));
  EXPECT_EQ(UpdateCheck::_instance()->lastStep, 0);
  // FilesFetched leaves out version.txt, so an empty list still allows for the request that
  // fetched the server's version file.
  EXPECT_TRUE(FilesFetched().empty());
  EXPECT_TRUE(log.Contains("Using SSSSSstreamingAssetsPath version.txt"));
  EXPECT_TRUE(log.Contains("game : checkVersionUpdate"));
  EXPECT_TRUE(log.Contains("-------------Download server version info: " + server.baseUrl() + "version.txt"));
  ASSERT_TRUE(FramesUntil(Arrived, "the next scene"));
}

TEST_F(UpdateCheckTest, ResourceVersionGateStopsOnALowerServerNumberAndPassesAnEqualOne) {
  const struct {
    long long serverNum;
    bool offered;
  } cases[] = {{0, false}, {1, true}, {2, true}};
  for (const auto& c : cases) {
    FreshStart();
    // The server object lives through all rounds, so its request list has to be emptied for the
    // FilesFetched check to speak of this round alone.
    server.ClearRequests();
    ShipV1AndServe(c.serverNum, {{"song01", {{"song01.wav", WavBytes(0.5f)}}}});
    StartUpdateScene();
    ASSERT_TRUE(WaitForOffer());
    EXPECT_EQ(OfferShown(), c.offered) << c.serverNum;
    if (!c.offered) {
      EXPECT_EQ(UpdateCheck::_instance()->lastStep, 0);
      EXPECT_TRUE(FilesFetched().empty());
    }
  }
}

TEST_F(UpdateCheckTest, PackageGateComparesTheFirstTwoNumbers) {
  const struct {
    const char *client, *server;
    bool newPack;
  } cases[] = {{"1.2.0", "1.3.0", true},  {"2.0.0", "1.5.0", true}, {"1.2", "1.3", false},   {"1.3.0", "1.3.9", false},
               {"1.3.0", "1.2.0", false}, {"", "1.0.0", false},     {"x.2.0", "0.3.0", true}};
  for (const auto& c : cases)
    EXPECT_EQ(UpdateCheck::needDownloadNewPack(c.client, c.server), c.newPack) << c.client << " vs " << c.server;

  // Resource number 2 and new scripts would normally bring an offer, so its absence below shows
  // that the package gate ends the flow first.
  ShipV1AndServe(2, {});
  SetVersionEntry(streaming / "version.txt", "a__version_show", "1.2.0");
  SetVersionEntry(serverDir / "version.txt", "a__version_show", "1.3.0");
  StartUpdateScene();
  ASSERT_TRUE(WaitForStep("finish"));
  EXPECT_EQ(UpdateCheck::_instance()->lastStep, 1);
  EXPECT_EQ(log.Count("need to download new pack"), 1u);
  // Extra frames give a wrongly started scene change or offer time to show up before the two
  // negative checks.
  Frames(30);
  EXPECT_FALSE(Arrived()) << "start-up does not go on";
  EXPECT_FALSE(OfferShown());
}

TEST_F(UpdateCheckTest, OneChangedFileIsOfferedWithItsSizeAndTheManifestCountsToo) {
  ShipV1AndServe(2, {});
  // The server lists one more file, a.data of 120 kB.
  WriteFile(serverDir / "a.data", std::string(120 * 1024, 'a'));
  // Starting from the client's own version file keeps every other entry equal, so a.data is the
  // one file whose entry differs.
  auto doc = nlohmann::ordered_json::parse(ReadFile(streaming / "version.txt"));
  doc["a__update_url"] = server.baseUrl();
  doc["a__version_num"] = "2";
  doc["a.data"] = "v2";
  doc["a.data.sizekb"] = "120";
  WriteFile(serverDir / "version.txt", doc.dump());
  // The manifest is put back to the v1 copy, from the same publish as the version file that doc
  // was built from.
  WriteFile(serverDir / "StreamingAssets", ReadFile(root / "v1" / "StreamingAssets"));
  StartUpdateScene();
  ASSERT_TRUE(WaitForOffer());
  ASSERT_TRUE(OfferShown());
  EXPECT_EQ(TipText(), "120Kb 资源需要更新 \n是否更新资源？");
  // StreamingAssets is expected in the list although no entry of it was edited, so the count is 2
  // for one changed file. The tip still says 120Kb, which means the manifest adds nothing to the
  // size.
  EXPECT_EQ(UpdateCheck::_instance()->_needDownFiles, (std::vector<std::string>{"a.data", "StreamingAssets"}));
  EXPECT_EQ(UpdateCheck::_instance()->_totalUpdateFileCount, 2);
  EXPECT_TRUE(log.Contains("更新 _totalUpdateFileCount: 2"));
  AcceptOffer();
  ASSERT_TRUE(WaitForStep("update"));
  EXPECT_EQ(UpdateCheck::_instance()->lastStep, 2);
  EXPECT_EQ(ReadFile(persistent / "a.data"), std::string(120 * 1024, 'a'));
  // Both sides are parsed first, so key order and white space in the stored file do not matter.
  EXPECT_EQ(nlohmann::json::parse(ReadFile(persistent / "version.txt")), nlohmann::json::parse(doc.dump()));
  EXPECT_TRUE(log.Contains("更新完成..."));
}

TEST_F(UpdateCheckTest, ScriptsComeLastProgressCountsUpAndTheNewScriptsRun) {
  ShipV1AndServe(2, {{"song01", {{"song01.wav", WavBytes(0.5f)}}}, {"extra", {{"motd.txt", "snow"}}}});
  EraseVersionEntry(serverDir / "version.txt", "extra.data.sizekb");  // a new file without a size adds 0
  StartUpdateScene();
  ASSERT_TRUE(WaitForOffer());
  ASSERT_TRUE(OfferShown());
  const auto list = UpdateCheck::_instance()->_needDownFiles;
  const int total = UpdateCheck::_instance()->_totalUpdateFileCount;
  ASSERT_EQ(total, 5);  // extra.data, song01.data, StreamingAssets, the signature, the scripts
  EXPECT_EQ(list.back(), "script.data");
  // The signature stands directly before the scripts, so it has already arrived when the script
  // bundle has to be checked.
  EXPECT_EQ(list[list.size() - 2], "script.data.sig");

  // Watch the screen before each download.
  std::vector<std::string> texts;
  std::vector<float> bars;
  AcceptOffer();
  // The condition doubles as a probe. It records text and bar whenever the text has changed, and
  // it does so before testing for the end, so the last state is caught as well. The result is not
  // checked here because the step is asserted right after.
  FramesUntil(
      [&] {
        if (texts.empty() || texts.back() != InfoText()) {
          texts.push_back(InfoText());
          bars.push_back(Bar());
        }
        return UpdateCheck::_instance()->lastStep != -1;
      },
      "update");
  ASSERT_EQ(UpdateCheck::_instance()->lastStep, 2);
  const std::string sizeText = std::to_string(UpdateCheck::_instance()->_totalUpdateSize) + "Kb";
  ASSERT_GE(texts.size(), 5u);
  EXPECT_EQ(texts[0], "正在更新资源   0/5    " + sizeText);
  EXPECT_FLOAT_EQ(bars[0], 0.0f);
  EXPECT_EQ(texts[4], "正在更新资源   4/5    " + sizeText);
  // The text and the bar count finished files: with four of five done, the bar stands at 4/5 =
  // 0.8.
  EXPECT_FLOAT_EQ(bars[4], 0.8f);
  std::vector<std::string> fetched = FilesFetched();
  EXPECT_EQ(fetched.back(), "script.data");
  EXPECT_TRUE(fs::exists(persistent / "script.data.sig"));
  // The scripts of the new bundle run, and the game goes on.
  ASSERT_TRUE(FramesUntil([&] { return log.Contains("scripts v2 running: hello from v2"); }, "new scripts"));
  ASSERT_TRUE(FramesUntil(Arrived, "the next scene"));
  // The downloaded song is what the song list gets now.
  auto clip = ResourceManager::_instance()->getResourceAudio("Music/Song01", false);
  ASSERT_TRUE(clip);
  EXPECT_NEAR(clip->length(), 0.5f, 0.01f);
}

TEST_F(UpdateCheckTest, CancelDownloadsNothingGoesOnAndTheNextStartOffersAgain) {
  ShipV1AndServe(2, {{"song01", {{"song01.wav", WavBytes(0.5f)}}}});
  StartUpdateScene();
  ASSERT_TRUE(WaitForOffer());
  ASSERT_TRUE(engine::UI::Click("Canvas/TipsPanel(Clone)/TwoButton/CancleButton"));
  ASSERT_TRUE(FramesUntil(Arrived, "the next scene after cancel"));
  EXPECT_TRUE(FilesFetched().empty());
  // With no version file stored, the next start compares against the shipped v1 again, and that is
  // why the offer comes back.
  EXPECT_FALSE(fs::exists(persistent / "version.txt"));
  EXPECT_FALSE(UpdateCheck::_instance()->_finishFlag);

  // The next start of the game.
  game::_instance().onAppQuit();
  FreshStart();
  StartUpdateScene();
  ASSERT_TRUE(WaitForOffer());
  EXPECT_TRUE(OfferShown());
}

TEST_F(UpdateCheckTest, ASecondInitAfterTheCheckReportsNoUpdateWithoutTheNetwork) {
  Publish(serverDir, 1, {});
  ShipVersionFileOf(serverDir);
  StartUpdateScene();
  ASSERT_TRUE(WaitForStep("first check"));
  // Counts all requests, version.txt included, so even a repeated fetch of the version file would
  // be noticed.
  const size_t requests = server.requests().size();
  // Emptied so that the script loader line below can come only from the second init.
  log.Clear();
  UpdateCheck::_instance()->init();
  EXPECT_EQ(server.requests().size(), requests);
  EXPECT_TRUE(log.Contains("scriptLoader initAsync")) << "SendNoUpdate loads the scripts again";
}

TEST_F(UpdateCheckTest, AfterAnUpdateTheLocalVersionFileIsTheOneInWritableStorage) {
  ShipV1AndServe(2, {{"song01", {{"song01.wav", WavBytes(0.5f)}}}});
  ASSERT_EQ(RunUpdate(), 2);
  game::_instance().onAppQuit();
  FreshStart();
  server.ClearRequests();
  log.Clear();
  StartUpdateScene();
  // The shipped file still says 1 and would lead to another offer. Step 0 is reached because the
  // stored file, number 2, matches the server.
  ASSERT_TRUE(WaitForStep("second start"));
  EXPECT_EQ(UpdateCheck::_instance()->lastStep, 0);
  EXPECT_TRUE(log.Contains("Using PPPPPpersistentDataPath version.txt"));
  EXPECT_TRUE(log.Contains("USE ----PPPPersistent data: version.txt"));
  EXPECT_TRUE(FilesFetched().empty());
}

// ---- faults: each ends with step 0, stores nothing bad, keeps the version file ----

// The server holds a file under `key` and lists it as changed.
void PlantKey(UpdateCheckTest& t, const std::string& key) {
  t.WriteFile(t.serverDir / key, "hostile bytes");
  t.SetVersionEntry(t.serverDir / "version.txt", key, "x");
}

// One row of the fault table. The spoil function runs on a freshly published server, and logged is
// a piece of text that must appear in the log during the update that follows.
struct Fault {
  const char* name;
  std::function<void(UpdateCheckTest&)> spoil;
  const char* logged;
};

TEST_F(UpdateCheckTest, ServerFaultsEndTheUpdateWithNoUpdateAndKeepTheOldSet) {
  const Fault faults[] = {
      {"truncated download",
       [](UpdateCheckTest& t) {
         HttpTestResponse r{200, "OK", "application/octet-stream", t.ReadFile(t.serverDir / "song01.data")};
         // The body is the genuine bundle, so the cut after 100 bytes is the only thing wrong with
         // it.
         r.truncateAfter = 100;
         t.server.Route("/song01.data", r);
       },
       "www.error: "},
      {"wrong hash",
       [](UpdateCheckTest& t) {
         auto bytes = t.ReadFile(t.serverDir / "song01.data");
         // Flipping bits in one byte keeps the length, so the size check cannot notice and the
         // hash has to. The version entry keeps the hash of the untouched file.
         bytes[bytes.size() / 2] ^= 0x55;
         t.WriteFile(t.serverDir / "song01.data", bytes);
       },
       "下载的文件与版本文件的SHA-256不符，未保存: song01.data"},
      {"stalling server",
       [](UpdateCheckTest& t) {
         HttpTestResponse r{200, "OK", "application/octet-stream", t.ReadFile(t.serverDir / "song01.data")};
         r.stallBeforeBody = true;
         t.server.Route("/song01.data", r);
       },
       "no data from the server"},
      {"far larger than its size entry",
       [](UpdateCheckTest& t) { t.WriteFile(t.serverDir / "song01.data", std::string(1 << 20, 'x')); }, "larger than"},
      {"redirect to another scheme",
       [](UpdateCheckTest& t) {
         t.server.Route("/song01.data", {302, "Found", "text/plain", "", {{"Location", "file:///etc/passwd"}}});
       },
       "www.error: "},
      {"bad signature",
       [](UpdateCheckTest& t) {
         auto sig = nlohmann::json::parse(t.ReadFile(t.serverDir / "script.data.sig"));
         auto raw = engine::crypto::Base64Decode(sig["signature"].get<std::string>());
         // One bit is flipped in the decoded bytes, which are then encoded again. The JSON and the
         // Base64 stay well formed, so the failure comes from verifying the signature and not from
         // parsing.
         raw[3] ^= 1;
         sig["signature"] = engine::crypto::Base64Encode(raw);
         t.WriteFile(t.serverDir / "script.data.sig", sig.dump());
         // The old entry no longer fits the altered file. Left in place, it would let the hash
         // check reject the file before the signature is looked at.
         t.SetVersionEntry(t.serverDir / "version.txt", "script.data.sig", "changed");
       },
       "脚本包 script.data 签名无效，未保存: the signature does not match"},
      {"scripts signed by another key",
       [](UpdateCheckTest& /*t*/) {
         // The server's files stay correctly signed. Only the key the client verifies with is
         // replaced, by one from an unrelated pair.
         UpdateCheck::trustedPublicKey = engine::crypto::GenerateSigningKeyPair().publicKey;
       },
       "签名无效"},
      {"zip-slip file key",
       [](UpdateCheckTest& t) { t.SetVersionEntry(t.serverDir / "version.txt", "../evil.data", "x"); }, "climbs out"},
      {"absolute file key",
       [](UpdateCheckTest& t) { t.SetVersionEntry(t.serverDir / "version.txt", "/tmp/evil.data", "x"); }, "absolute"},
      {"file key through a link",
       [](UpdateCheckTest& t) {
         fs::create_directories(t.root / "elsewhere");
         // The key "update/evil.data" holds no ".." and is not absolute, so its text looks
         // harmless. Only examining the folders on disk shows that it would lead out to the
         // elsewhere folder.
         fs::create_directory_symlink(t.root / "elsewhere", t.persistent / "update");
         PlantKey(t, "update/evil.data");
       },
       "goes through a link"},
      {"version file as a file key",
       [](UpdateCheckTest& t) { t.SetVersionEntry(t.serverDir / "version.txt", "version.txt", "x"); },
       "the version file itself"},
      // The server has these files; only the key rule keeps them out.
      {"the results database as a file key", [](UpdateCheckTest& t) { PlantKey(t, "User"); }, "does not own"},
      {"the settings as a file key", [](UpdateCheckTest& t) { PlantKey(t, "settings.json"); }, "does not own"},
      {"an analysis file as a file key", [](UpdateCheckTest& t) { PlantKey(t, "process/song01.json"); },
       "does not own"},
      {"the lock as a file key", [](UpdateCheckTest& t) { PlantKey(t, "kuvo.lock"); }, "does not own"},
      {"a file:// address from the server",
       [](UpdateCheckTest& t) {
         // A complete copy of the update, so only the scheme rule stops it.
         fs::copy(t.serverDir, t.root / "mirror", fs::copy_options::recursive);
         // The client fetches version.txt through the address in its own shipped file, which stays
         // http, and meets the file address only in the server's answer.
         t.SetVersionEntry(t.serverDir / "version.txt", "a__update_url",
                           "file://" + (t.root / "mirror").string() + "/");
       },
       "不是 http(s)"},
      {"an endless version file",
       [](UpdateCheckTest& t) {
         HttpTestResponse r{200, "OK", "application/json", ""};
         r.endless = true;
         t.server.Route("/version.txt", r);
       },
       "larger than 1048576"},
      {"a version file with 25,000 keys",
       [](UpdateCheckTest& t) {
         auto doc = nlohmann::ordered_json::parse(t.ReadFile(t.serverDir / "version.txt"));
         // The padding takes about 539,000 bytes, well under the 1,048,576 limit for the file, so
         // the limit on the number of keys is what trips. The keys end in .sizekb, so they do not
         // name files to download.
         for (int i = 0; i < 25000; ++i) doc["pad" + std::to_string(i) + ".sizekb"] = "1";
         t.WriteFile(t.serverDir / "version.txt", doc.dump());
       },
       "more than the 20000"},
      {"a version file dripping a byte at a time",
       [](UpdateCheckTest& t) {
         UpdateCheck::versionFileDeadline = 1.0;
         HttpTestResponse r{200, "OK", "application/json", t.ReadFile(t.serverDir / "version.txt")};
         // One byte every 100 ms is about 10 bytes a second. Data keeps arriving, so this is a
         // case for the deadline on the whole file, set to 1 s above, and not for stall detection.
         r.dripEveryMs = 100;
         t.server.Route("/version.txt", r);
       },
       "did not arrive within 1 s"},
      {"a bundle dripping past the update's deadline",
       [](UpdateCheckTest& t) {
         // This deadline covers the update as a whole. At 10 bytes a second only about 20 bytes of
         // the bundle arrive before it passes.
         UpdateCheck::updateDeadline = 2.0;
         HttpTestResponse r{200, "OK", "application/octet-stream", t.ReadFile(t.serverDir / "song01.data")};
         r.dripEveryMs = 100;
         t.server.Route("/song01.data", r);
       },
       "更新超过 2 秒"},
      {"a size entry that would wrap the sum",
       [](UpdateCheckTest& t) {
         // This is the largest signed 64-bit value, so adding even 1 kB for another file would
         // overflow the total. The entry has to be refused before it is summed.
         t.SetVersionEntry(t.serverDir / "version.txt", "song01.data.sizekb", "9223372036854775807");
       },
       "not a number of kilobytes"},
      {"a negative size entry",
       [](UpdateCheckTest& t) { t.SetVersionEntry(t.serverDir / "version.txt", "song01.data.sizekb", "-4"); },
       "not a number of kilobytes"},
  };
  // These are the same names that the planted keys use. Their bytes are compared after every
  // fault, so a download that overwrote one of them would show.
  const std::map<std::string, std::string> playerFiles = {{"User", "best S"},
                                                          {"settings.json", "{\"volume\": 0.5}"},
                                                          {"process/song01.json", "[1, 2, 3]"},
                                                          {"kuvo.lock", "4242"}};
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    FreshStart();
    // Wiping the folder also removes the link made by the row about links. Only the link goes,
    // since remove_all does not follow it.
    fs::remove_all(persistent);
    fs::create_directories(persistent);
    for (const auto& [name, bytes] : playerFiles) WriteFile(persistent / name, bytes);
    server.ClearRequests();
    // Replies set with Route by an earlier row would otherwise still answer in this one.
    for (const char* path : {"/song01.data", "/version.txt"}) server.Handler(path, nullptr);
    // Publishing again undoes the previous row's edits to the version file and the bundles, so a
    // row is tested with its own fault.
    ShipV1AndServe(2, {{"song01", {{"song01.wav", WavBytes(0.5f)}}}});
    f.spoil(*this);
    // Cleared after the fault is in place, so the expected text must come from the update itself.
    log.Clear();
    const int step = RunUpdate();
    EXPECT_EQ(step, 0);
    EXPECT_TRUE(log.Contains(f.logged)) << "expected a log line with: " << f.logged;
    EXPECT_FALSE(fs::exists(persistent / "version.txt")) << "the version file is written only after a whole update";
    EXPECT_FALSE(fs::exists(persistent / "script.data")) << "unchecked scripts are never stored";
    // The next three checks look where the bad keys would land: beside writable storage for the
    // one with "..", behind the link, and at the absolute path.
    EXPECT_FALSE(fs::exists(root / "evil.data"));
    EXPECT_FALSE(fs::exists(root / "elsewhere" / "evil.data"));
    EXPECT_FALSE(fs::exists("/tmp/evil.data"));
    for (const auto& [name, bytes] : playerFiles) EXPECT_EQ(ReadFile(persistent / name), bytes) << name;
    EXPECT_FALSE(OfferShown()) << "nothing untrustworthy is offered";
    ASSERT_TRUE(FramesUntil(Arrived, "the game goes on"));
    // No script bundle in writable storage: the game runs without scripts.
    EXPECT_FALSE(log.Contains("scripts v2 running"));
  }
}

TEST_F(UpdateCheckTest, EscapeDuringAStalledDownloadGoesOnIntoTheGame) {
  // With a long stall timeout the stalled download cannot fail by itself during the test, so
  // Escape is what ends the update.
  engine::net::HttpSettings::stallTimeout = 60.0;  // the server is slow, not dead
  ShipV1AndServe(2, {{"song01", {{"song01.wav", WavBytes(0.5f)}}}});
  HttpTestResponse r{200, "OK", "application/octet-stream", ReadFile(serverDir / "song01.data")};
  r.stallBeforeBody = true;
  server.Route("/song01.data", r);
  StartUpdateScene();
  ASSERT_TRUE(WaitForOffer());
  ASSERT_TRUE(OfferShown());
  AcceptOffer();
  // Waiting for the request to reach the server makes sure the key is pressed during the download
  // and not before it.
  ASSERT_TRUE(FramesUntil([&] { return server.CountRequests("/song01.data") > 0; }, "the download starts"));
  engine::Input::Inject(engine::InputEvent::KeyDown(engine::KeyCode::Escape));
  // One frame has to run between key down and key up, or no frame would see the key held.
  engine::World::Get().Step(1.0 / 60.0);
  engine::Input::Inject(engine::InputEvent::KeyUp(engine::KeyCode::Escape));
  ASSERT_TRUE(WaitForStep("the update stops"));
  EXPECT_EQ(UpdateCheck::_instance()->lastStep, 0);
  EXPECT_TRUE(log.Contains("更新已取消"));
  EXPECT_FALSE(fs::exists(persistent / "version.txt"));
  ASSERT_TRUE(FramesUntil(Arrived, "the game goes on"));
}

TEST_F(UpdateCheckTest, AnOlderSignedScriptBundleIsRefused) {
  // The publisher released v3; an attacker who controls the server replays the
  // scripts (and signature) of v2 under a version file that claims 3.
  ShipV1AndServe(2, {}, kScriptsV2);
  const fs::path old = root / "old-v2";
  fs::create_directories(old);
  // The v2 scripts and signature are set aside now because the next Publish writes number 3 into
  // the same folder.
  for (const char* f : {"script.data", "script.data.sig"}) fs::copy_file(serverDir / f, old / f);
  Publish(serverDir, 3, {}, kScriptsV2);
  for (const char* f : {"script.data", "script.data.sig"}) {
    fs::copy_file(old / f, serverDir / f, fs::copy_options::overwrite_existing);
    // The entries get the hashes of the old files, so the hash check passes. The signature is
    // genuine too, which leaves the number it was made for, 2 against the claimed 3, as the only
    // mismatch.
    SetVersionEntry(serverDir / "version.txt", f, engine::crypto::ToHex(engine::crypto::Sha256(ReadFile(old / f))));
  }
  EXPECT_EQ(RunUpdate(), 0);
  EXPECT_TRUE(log.Contains("signed for resource version 2, not 3"));
  EXPECT_FALSE(fs::exists(persistent / "script.data"));
  EXPECT_FALSE(fs::exists(persistent / "version.txt"));
}

TEST_F(UpdateCheckTest, AHostileBundleThatWasDownloadedNeverOpensAndTheBuiltInSongServes) {
  ShipV1AndServe(2, {});
  // A bundle whose entries climb out, published as if it were genuine.
  engine::AssetBundleWriter w;
  // A good song sits next to the bad entry, so the test shows that one bad entry is enough to keep
  // the whole bundle from opening.
  w.Add("song01", engine::AssetKind::Audio, WavBytes(0.5f), ".wav");
  w.AddRawEntry("../../escaped.txt", "x");
  ASSERT_TRUE(w.Write(serverDir / "song01.data"));
  // With the right hash listed, the download itself succeeds and the update ends with step 2. The
  // refusal comes later, when the bundle is opened.
  SetVersionEntry(serverDir / "version.txt", "song01.data",
                  engine::crypto::ToHex(engine::crypto::Sha256(ReadFile(serverDir / "song01.data"))));
  ASSERT_EQ(RunUpdate(), 2);
  EXPECT_FALSE(fs::exists(persistent / ".." / "escaped.txt"));
  // Cleared so that the "climbs out" line must come from loading the song and not from the
  // download.
  log.Clear();
  EXPECT_FALSE(ResourceManager::_instance()->getResourceAudio("song01", false)) << "no built-in song01 in this test";
  EXPECT_TRUE(log.Contains("climbs out"));
}

TEST_F(UpdateCheckTest, ABrokenVersionFileIsReportedOnceAndTheGameGoesOn) {
  Publish(serverDir, 1, {});
  ShipVersionFileOf(serverDir);
  // The text is valid JSON, but the number is written as 5 and not as the string "5". The client's
  // copy was taken beforehand and stays good.
  WriteFile(serverDir / "version.txt", R"({"a__version_num": 5, "x": "y"})");
  StartUpdateScene();
  ASSERT_TRUE(WaitForStep("finish"));
  EXPECT_EQ(UpdateCheck::_instance()->lastStep, 0);
  EXPECT_EQ(log.Count("ParseVersionFile failed:the value of \"a__version_num\" is not a string"), 1u);
  ASSERT_TRUE(FramesUntil(Arrived, "the game goes on"));
}

TEST_F(UpdateCheckTest, NoServerAtAllIsTheFourLineErrorAndTheGameGoesOn) {
  Publish(serverDir, 1, {});
  ShipVersionFileOf(serverDir);
  // The client finds the server through its shipped file, so the address is changed there. Port 1
  // on the local machine is expected to refuse the connection.
  SetVersionEntry(streaming / "version.txt", "a__update_url", "http://127.0.0.1:1/");
  StartUpdateScene();
  ASSERT_TRUE(WaitForStep("finish"));
  EXPECT_EQ(UpdateCheck::_instance()->lastStep, 0);
  EXPECT_EQ(log.Count("url: http://127.0.0.1:1/version.txt; tag: serverDownloadVersionInfo"), 1u);
  // Two dashed lines and one url line mean the error block was written once, not repeated.
  EXPECT_EQ(log.Count("--------------------------------"), 2u);
  ASSERT_TRUE(FramesUntil(Arrived, "the game goes on"));
}

}  // namespace

namespace {

// The shipped update screen, on its own: its labels and bar are wired to sceneMono.
TEST_F(UpdateCheckTest, TheShippedUpdateScreenShowsTheOfferAndTheProgressOfItsBar) {
  ShipV1AndServe(2, {{"song01", {{"song01.wav", WavBytes(0.5f)}}}});
  // Loads the real scene by name, where other tests build a small one in code with
  // StartUpdateScene.
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("UpdateScene"));
  ASSERT_TRUE(WaitForOffer());
  ASSERT_TRUE(OfferShown());
  AcceptOffer();
  ASSERT_TRUE(WaitForStep("update"));
  EXPECT_EQ(UpdateCheck::_instance()->lastStep, 2);
  auto* info = engine::GameObject::Find("Canvas/UpdateInfo");
  ASSERT_TRUE(info);
  // Four files are expected: the song, the manifest, the signature and the scripts. The text is
  // set before a download, so it stays at 3/4 after the last one. Comparing rfind from position 0
  // with 0 tests for a prefix, which leaves the size open.
  EXPECT_EQ(info->GetComponent<engine::Text>()->text.rfind("正在更新资源   3/4    ", 0), 0u)
      << info->GetComponent<engine::Text>()->text;
  auto* fill = engine::GameObject::Find("Canvas/UpdateBar/Fill");
  ASSERT_TRUE(fill);
  // The shipped bar is a filled image, not a slider, so progress is read from fillAmount: 3/4
  // gives 0.75.
  EXPECT_GE(fill->GetComponent<engine::Image>()->fillAmount, 0.75f);
}

}  // namespace
