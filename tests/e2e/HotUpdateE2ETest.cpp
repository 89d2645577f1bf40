/*
 * Publishes a script bundle with the real packer, serves it from a local HTTP server and starts
 * the real game against it, then judges by exit status, stderr, the files left on disk and the
 * server's request counts. The fixture packs version 5 before each test, so a game test begins
 * with a release on offer and an empty data folder, and later starts in the same test see what
 * earlier ones stored. The key and bundle-dependency tests run only the packer and use the
 * fixture's work folder as scratch space.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "E2eFiles.h"
#include "LocalHttpServer.h"
#include "RunProcess.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

class HotUpdateE2E : public ::testing::Test {
protected:
  void SetUp() override {
    // Checked before the temporary folder is made: a skip here leaves work empty, and TearDown,
    // which still runs, relies on that.
    if (!fs::exists(KUVO_DEV_SIGNING_KEY))
      GTEST_SKIP() << "built with a release signing key: no development key to sign test bundles with";
    work = MakeTempDir("kuvo-e2e-update-");
    serverDir = fs::path(work) / "server";
    data = fs::path(work) / "data";
    fs::create_directories(data);
    server.SetRoot(serverDir);
    // The publisher's steps, as the README gives them.
    ProcessResult r = RunProcess(kPack + " build --out " + ShellQuote(serverDir.string()) + " --url " +
                                 server.baseUrl() + " --version-num 5 --version-show 0.1.0 --scripts " +
                                 ShellQuote(kScripts) + " --key " + ShellQuote(KUVO_DEV_SIGNING_KEY));
    // Fatal, so no test body runs against a folder that was not published.
    ASSERT_EQ(r.status, 0) << r.err;
  }
  void TearDown() override {
    if (!work.empty()) fs::remove_all(work);
  }

  // Builds a shell command line, hence the quoting. The data folder is the same for each start in
  // a test, which is what lets a second start meet the first one's files.
  std::string KuvoUpdate(const std::string& tail) const {
    return kKuvo + " --headless --data-dir " + ShellQuote(data.string()) + " --update-url " + server.baseUrl() + " " +
           tail;
  }

  // Holds both the server's folder and the game's data, so removing it clears them together.
  std::string work;
  fs::path serverDir, data;
  LocalHttpServer server;
};

TEST_F(HotUpdateE2E, APublishedFolderUpdatesTheGameRunsTheNewScriptsAndReachesTheTitle) {
  ProcessResult r = RunProcess(KuvoUpdate("--seconds 20"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("更新完成..."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("game scripts winter 2026 running"), std::string::npos) << r.err;
  for (const char* f : {"version.txt", "StreamingAssets", "script.data", "script.data.sig"})
    EXPECT_TRUE(fs::exists(data / f)) << f;
  // Slurp gives "" for a missing file, so the existence checks above are what give this byte
  // comparison its meaning.
  EXPECT_EQ(Slurp(data / "script.data"), Slurp(serverDir / "script.data"));

  // The next start finds nothing new and still runs the delivered scripts on the title.
  const fs::path steps = fs::path(work) / "title.steps";
  // The temporary stream closes at the end of this statement, so the steps are on disk before the
  // game reads them.
  std::ofstream(steps) << "wait-for-scene GameLogoScene 20\n"
                          "wait 0.5\n"
                          "expect-text Happy holidays! Winter colours are in.\n"
                          "wait-for ScriptCanvas/SeasonBadge(Clone) 1\n"
                          "expect-log game scripts winter 2026 running\n";
  // Forgets the first start's requests; the counts below then belong to the second start alone:
  // one look at the version, no bundle download.
  server.ClearRequests();
  r = RunProcess(KuvoUpdate("--steps " + ShellQuote(steps.string())));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(server.CountRequests("/script.data"), 0);
  EXPECT_EQ(server.CountRequests("/version.txt"), 1);
}

TEST_F(HotUpdateE2E, KilledDuringAnUpdateTheNextStartCompletesIt) {
  // The script bundle never arrives: the game is killed while it waits.
  HttpTestResponse stall{200, "OK", "application/octet-stream", Slurp(serverDir / "script.data")};
  // The request is counted but the body is held back, which keeps the game in the middle of its
  // update for as long as the test needs.
  stall.stallBeforeBody = true;
  server.Route("/script.data", stall);
  const std::string command = KuvoUpdate("--seconds 60");
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  // exec, so the shell's pid is the game's and the kill reaches the game.
  const std::string execCommand = "exec " + command + " 2>/dev/null";
  // argv keeps only the pointer, so execCommand has to live until the spawn below has returned.
  argv[2] = execCommand.c_str();
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  // A bound on the polling, so a game that never asks for the bundle fails the test instead of
  // hanging it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server.CountRequests("/script.data") == 0 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Noted before the kill but asserted only after waitpid: an assertion returns from the test at
  // once and would leave the game running.
  const bool reached = server.CountRequests("/script.data") > 0;
  ::kill(pid, SIGKILL);
  // Reaping the child also makes sure it has ended, so nothing changes the data folder while it is
  // examined.
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(reached) << "the game never asked for the script bundle";
  EXPECT_TRUE(fs::exists(data / "StreamingAssets")) << "files before the bundle were stored";
  EXPECT_FALSE(fs::exists(data / "script.data"));
  EXPECT_FALSE(fs::exists(data / "version.txt")) << "the version file is written last";

  // A normal start: the server answers now, and the update is done whole.
  server.Handler("/script.data", nullptr);
  // Starts on the folder the killed run left behind: StreamingAssets present, bundle and version
  // file absent.
  ProcessResult r = RunProcess(KuvoUpdate("--seconds 20"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("更新完成..."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("game scripts winter 2026 running"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(data / "script.data"), Slurp(serverDir / "script.data"));
  EXPECT_TRUE(fs::exists(data / "version.txt"));
}

TEST_F(HotUpdateE2E, KeygenMakesAPrivateKeyOnlyItsOwnerCanReadAndNeverReplacesOneUnasked) {
  const std::string prefix = (fs::path(work) / "publisher").string();
  // umask 0: a key made with the default mode and narrowed afterwards would be
  // world-readable for a moment; the mode must come from the creation itself.
  ProcessResult r = RunProcess("umask 0; " + kPack + " keygen " + ShellQuote(prefix));
  ASSERT_EQ(r.status, 0) << r.err;
  // Masks out the owner's bits and wants nothing left: 0600 passes, while 0644 would leave 0044
  // and fail.
  EXPECT_EQ(fs::status(prefix + ".key").permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
  EXPECT_EQ(Slurp(prefix + ".pub").size(), 45u);  // 44 characters of Base64 and a line feed
  const std::string key = Slurp(prefix + ".key");

  // The same prefix again, without --force: the packer must fail and leave the key's bytes as they
  // were.
  r = RunProcess(kPack + " keygen " + ShellQuote(prefix));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("exists; keeping it"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(prefix + ".key"), key) << "the publisher's key is never replaced unasked";

  // Replacing a key creates a file too, so the open umask is tried on this path as well.
  r = RunProcess("umask 0; " + kPack + " keygen --force " + ShellQuote(prefix));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(Slurp(prefix + ".key"), key);
  EXPECT_EQ(fs::status(prefix + ".key").permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
  // The keys lie directly in work, so this flat listing would show a temporary file left beside
  // them.
  for (const auto& entry : fs::directory_iterator(work))
    EXPECT_EQ(entry.path().filename().string().find(".new."), std::string::npos) << entry.path();

  // Scripts without a key are a usage error, status 2, unlike the refusal to overwrite above,
  // which is status 1.
  r = RunProcess(kPack + " build --out " + ShellQuote(work + "/x") + " --url http://h/ --version-num 1 --scripts " +
                 ShellQuote(kScripts));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--scripts needs --key"), std::string::npos) << r.err;
}

TEST_F(HotUpdateE2E, KuvoPackRefusesBundleDependenciesTheGameCouldNotLoad) {
  const fs::path content = fs::path(work) / "content";
  for (const char* bundle : {"song01", "common"}) {
    fs::create_directories(content / bundle);
    std::ofstream(content / bundle / "notes.txt") << bundle;
  }
  // Both folders exist, so in the first case only the circle song01 -> common -> song01 is wrong;
  // in the second, "gone" has no folder under content.
  const struct {
    const char* name;
    const char* bundlesJson;
    const char* said;
  } cases[] = {
      {"a cycle", R"({"song01": ["common"], "common": ["song01"]})", "form a cycle"},
      {"a bundle that is not published", R"({"song01": ["gone"]})", "which the manifest does not list"},
  };
  // Each pass overwrites bundles.json. The out folder is shared, which works because neither case
  // may leave a manifest or version file in it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(content / "bundles.json") << c.bundlesJson;
    const fs::path out = fs::path(work) / "out";
    ProcessResult r = RunProcess(kPack + " build --out " + ShellQuote(out.string()) +
                                 " --url http://h/ --version-num 1 --content " + ShellQuote(content.string()));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out / "StreamingAssets")) << "no manifest is published";
    EXPECT_FALSE(fs::exists(out / "version.txt"));
  }
}

}  // namespace
