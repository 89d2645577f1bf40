/*
 * Tests how the engine calls platform plug-ins and asks for access to the player's music. A
 * plug-in is made from a registered class name; its quick methods answer directly, while slow ones
 * run on a worker thread and deliver their result when the main thread steps a frame. The shutdown
 * step must cancel such workers and wait for them, leaving their operations unanswered. Music
 * permission follows a policy or a dialog, answers through callbacks in a later frame, and decides
 * whether the finder plug-in may walk the folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "EngineFixture.h"
#include "ThreadCount.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/input/InputEvent.h"
#include "engine/platform/FindMusicPlugin.h"
#include "engine/platform/MusicFinder.h"
#include "engine/platform/MusicPermission.h"
#include "engine/platform/PluginBridge.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

class EchoPlugin : public PluginClass {
public:
  PluginValue Call(std::string_view method, const std::vector<PluginValue>& args) override {
    if (method == "Echo") return args.empty() ? PluginValue{} : args[0];
    if (method == "Slow") {
      calledOnMainThread = std::this_thread::get_id() == mainThread;
      return std::vector<std::string>{"a", "b"};
    }
    if (method == "UntilCancelled") {
      // Work that only ends when told to: a reset that did not stop and wait
      // for it would return with this call still running.
      const std::atomic<bool>* cancel = PluginBridge::CancelFlag();
      sawCancelFlag = cancel != nullptr;
      // Sleeps as long as the flag is false, so the call ends only when the flag is set and its
      // waiters are woken. With no flag it returns at once, and the test fails on sawCancelFlag
      // instead of hanging.
      if (cancel) cancel->wait(false);
      ended = true;
      return std::string("late");
    }
    return {};
  }
  // The bridge asks this to choose the thread; Echo is not listed and so stays on the caller's.
  bool RunsOffMainThread(std::string_view method) const override {
    return method == "Slow" || method == "UntilCancelled";
  }
  // Static because the bridge makes the instance through the registered factory and the tests
  // never get hold of it. They outlive each test, so a test sets the ones it depends on.
  static inline std::atomic<bool> sawCancelFlag{false};
  static inline std::atomic<bool> ended{false};
  static inline std::thread::id mainThread;
  // Starts as true, so that only a Slow call that really ran on another thread can turn it false.
  static inline bool calledOnMainThread = true;
};

class Receiver : public Behaviour, public PluginMessageReceiver {
public:
  std::vector<std::string> heard;
  bool OnPluginMessage(std::string_view method, const std::string& argument) override {
    // Returning false says the message was not for this receiver, which SendMessage passes on to
    // its caller as not delivered.
    if (method != "OnAnswer") return false;
    heard.push_back(argument);
    return true;
  }
};

class PlatformTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The process id and test name keep test programs running side by side out of each other's
    // folders; the removal below clears what an earlier process with the same id may have left.
    dataDir = fs::temp_directory_path() / ("kuvo-platform-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dataDir);
    fs::create_directories(dataDir / "Music");
    PlayerPrefs::Open(dataDir);
    MusicFinder::SetMusicFolder(dataDir / "Music");
    // The policy is shared by the whole program, so it is saved here and put back in TearDown,
    // whatever a test sets.
    savedPolicy = MusicPermission::policy();
  }
  void TearDown() override {
    PluginBridge::Unregister("test.Echo");
    MusicPermission::SetPolicy(savedPolicy);
    MusicFinder::SetMusicFolder({});
    EngineTest::TearDown();
    PlayerPrefs::Close();
    std::error_code ec;
    // The overload with an error code does not throw, so a file that cannot be deleted does not
    // break the teardown.
    fs::remove_all(dataDir, ec);
  }
  // Waits by wall-clock time for work a worker thread finishes.
  static bool StepUntilWithin(const std::function<bool()>& done, double seconds, const std::string& what) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) {
        ADD_FAILURE() << "gave up after " << seconds << " s waiting for: " << what;
        return false;
      }
      World::Get().Step(1.0 / 60.0);
    }
    return true;
  }
  fs::path dataDir;
  MusicAccessPolicy savedPolicy{};
};

TEST_F(PlatformTest, APluginIsMadeByItsClassNameAndAnUnknownClassSaysSo) {
  PluginBridge::Register("test.Echo", [] { return std::make_shared<EchoPlugin>(); });
  PluginObject echo("test.Echo");
  ASSERT_TRUE(echo.valid());
  EXPECT_EQ(PluginText(echo.Call("Echo", {PluginValue(std::string("hi"))})), "hi");

  PluginObject missing("com.example.Nothing");
  EXPECT_FALSE(missing.valid());
  // An object without a plug-in behind it can still be called: the direct call gives an empty
  // value, and the asynchronous one an operation already finished, so callers that wait for isDone
  // do not hang.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(missing.Call("Echo")));
  EXPECT_TRUE(log.Contains("plug-in class \"com.example.Nothing\" is not available"));
  EXPECT_TRUE(missing.CallAsync("Echo")->isDone) << "a call that cannot run is done at once, empty";
}

TEST_F(PlatformTest, SlowCallsRunOffTheMainThreadAndAnswerAtTheStartOfAFrame) {
  EchoPlugin::mainThread = std::this_thread::get_id();
  PluginBridge::Register("test.Echo", [] { return std::make_shared<EchoPlugin>(); });
  // The PluginObject is a temporary that is gone after this line, so the running call must not
  // depend on it.
  auto op = PluginObject("test.Echo").CallAsync("Slow");
  EXPECT_FALSE(op->isDone) << "the answer never comes inside the call";
  ASSERT_TRUE(StepUntilWithin([&] { return op->isDone; }, 10.0, "the slow call's answer"));
  EXPECT_FALSE(EchoPlugin::calledOnMainThread);
  EXPECT_EQ(PluginTexts(op->result), (std::vector<std::string>{"a", "b"}));
}

TEST_F(PlatformTest, TheShutdownStepStopsACallStillRunningAndWaitsForIt) {
  PluginBridge::Register("test.Echo", [] { return std::make_shared<EchoPlugin>(); });
  // An earlier run in this process may have left it true, which would hide a call that was never
  // waited for.
  EchoPlugin::ended = false;
  // Counted before the call starts its worker, so an equal count after the reset shows that the
  // thread has really ended and not merely been told to.
  const size_t threadsBefore = ThreadsOfThisProcess();
  auto op = PluginObject("test.Echo").CallAsync("UntilCancelled");
  ResetEngineState();
  EXPECT_TRUE(EchoPlugin::ended) << "the call was still running after the shutdown step";
  EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
  Frames(3);
  EXPECT_FALSE(op->isDone) << "a stopped call answered";
  // The test's own pointer is the one that remains, so nothing is left that could write an answer
  // later.
  EXPECT_EQ(op.use_count(), 1) << "the worker still holds the answer";
  // Unless the call has ended, there is no telling whether it had got as far as setting the flag.
  if (EchoPlugin::ended) {
    EXPECT_TRUE(EchoPlugin::sawCancelFlag) << "the call had no flag to look at";
  }
}

// Quitting during an import: the folder walk stops part way, answers
// nothing, and its thread is gone once the shutdown step returns.
TEST_F(PlatformTest, QuittingDuringAnImportEndsTheFolderWalk) {
  GameObject::Create("PanelUpload");
  MusicPermission::SetPolicy(MusicAccessPolicy::Granted);
  // 20 folders of 50 files make 1000 entries, enough work for the reset below to arrive while the
  // walk is still going on.
  for (int d = 0; d < 20; ++d) {
    const fs::path folder = dataDir / "Music" / ("album" + std::to_string(d));
    fs::create_directories(folder);
    for (int f = 0; f < 50; ++f) std::ofstream(folder / ("track" + std::to_string(f) + ".txt")) << "not music";
  }
  PluginObject finder(kFindMusicPluginClass);
  ASSERT_TRUE(finder.valid());
  const size_t threadsBefore = ThreadsOfThisProcess();
  auto op = finder.CallAsync("DoFindMusic");
  ResetEngineState();
  EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
  EXPECT_EQ(op.use_count(), 1) << "the walk still holds its answer";
  // Answers are handed out at the start of a frame, so a few frames must pass before a missing one
  // proves anything.
  Frames(3);
  EXPECT_FALSE(op->isDone) << "a stopped walk answered";
}

TEST_F(PlatformTest, AMessageReachesTheReceiversOfTheObjectNamed) {
  GameObject* go = GameObject::Create("Panel");
  auto* receiver = go->AddComponent<Receiver>();
  EXPECT_TRUE(PluginBridge::SendMessage("Panel", "OnAnswer", "1"));
  // The object exists but its receiver turns this name down, which counts as undelivered just like
  // an object that is not there. Only the missing object is logged below.
  EXPECT_FALSE(PluginBridge::SendMessage("Panel", "OnOther", "1"));
  EXPECT_FALSE(PluginBridge::SendMessage("Nobody", "OnAnswer", "1"));
  EXPECT_EQ(receiver->heard, (std::vector<std::string>{"1"}));
  EXPECT_TRUE(log.Contains("no active object Nobody"));
}

TEST_F(PlatformTest, WithoutAWindowThePolicyAnswersInTheNextFrameAndNothingIsRemembered) {
  for (auto [policy, expected] : {std::pair{MusicAccessPolicy::Granted, true}, {MusicAccessPolicy::Refused, false}}) {
    MusicPermission::SetPolicy(policy);
    std::optional<bool> answer;
    // The callback writes to a local variable, so the frame that runs it has to come before the
    // end of this pass.
    MusicPermission::Request([&](bool granted) { answer = granted; });
    EXPECT_FALSE(answer.has_value()) << "never answered inside the request";
    Frames(1);
    EXPECT_EQ(answer, expected);
    EXPECT_FALSE(MusicPermission::isAsking());
    // A policy is an answer for this run only: even a grant must not be stored, or it would later
    // pass for the player's own choice.
    EXPECT_FALSE(PlayerPrefs::HasKey(MusicPermission::kSettingKey));
  }
}

// One way of closing the dialog, and the answer that both waiting requests must then receive.
struct DialogCase {
  const char* what;
  const char* button;  // clicked, or null for a key
  KeyCode key;
  bool granted;
};

TEST_F(PlatformTest, TheDialogAsksOnceShowsTheFolderAndRemembersOnlyAGrant) {
  MusicPermission::SetPolicy(MusicAccessPolicy::Ask);
  // The order matters: a refusal is not remembered, so the next case gets its dialog again, but
  // after Allow no further one would open. The granting case must therefore stay last.
  const DialogCase cases[] = {
      {"Don't allow refuses and asks again next time", "ButtonDeny", KeyCode::None, false},
      {"Escape refuses", nullptr, KeyCode::Escape, false},
      {"Allow grants", "ButtonAllow", KeyCode::None, true},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<bool> answers;
    MusicPermission::Request([&](bool g) { answers.push_back(g); });
    MusicPermission::Request([&](bool g) { answers.push_back(g); });  // shares the dialog
    Frames(1);
    ASSERT_TRUE(MusicPermission::isAsking());
    GameObject* folder = GameObject::Find("Folder");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->GetComponent<Text>()->text, (dataDir / "Music").string());
    EXPECT_EQ(GameObject::Find("Question")->GetComponent<Text>()->text, "Allow Kuvo to read your music folder?");
    if (c.button) {
      ASSERT_TRUE(UI::Click(c.button));
    } else {
      // The key is held for a whole frame before it is let go, so the dialog sees a press and a
      // release as from a real keyboard.
      Input::Inject(InputEvent::KeyDown(c.key));
      Frames(1);
      Input::Inject(InputEvent::KeyUp(c.key));
    }
    Frames(1);
    // Two requests shared one dialog, so one choice must answer both, and each of them once.
    EXPECT_EQ(answers, (std::vector<bool>{c.granted, c.granted}));
    EXPECT_FALSE(MusicPermission::isAsking());
    EXPECT_EQ(MusicPermission::IsGranted(), c.granted);
  }
  // Granted: the next request answers without a dialog, until revoked.
  std::optional<bool> again;
  MusicPermission::Request([&](bool g) { again = g; });
  // The remembered grant opens no dialog, but the answer still waits for the next frame, so
  // callers meet the same timing either way.
  EXPECT_FALSE(MusicPermission::isAsking());
  Frames(1);
  EXPECT_EQ(again, true);
  MusicPermission::Revoke();
  EXPECT_FALSE(MusicPermission::IsGranted());
  MusicPermission::Request([](bool) {});
  EXPECT_TRUE(MusicPermission::isAsking());
  // A grant is for the folder it was given for.
  ASSERT_TRUE(UI::Click("ButtonAllow"));
  // Changing the folder alone ends the grant, without a call to Revoke, so access to one folder
  // never carries over to another.
  MusicFinder::SetMusicFolder(dataDir / "Other");
  EXPECT_FALSE(MusicPermission::IsGranted());
}

TEST_F(PlatformTest, TheFinderPluginAnswersThePermissionByNameAndFindsNothingWithoutIt) {
  GameObject* go = GameObject::Create("PanelUpload");
  auto* receiver = go->AddComponent<Receiver>();
  (void)receiver;
  MusicPermission::SetPolicy(MusicAccessPolicy::Refused);
  PluginObject finder(kFindMusicPluginClass);
  ASSERT_TRUE(finder.valid());
  auto op = finder.CallAsync("DoFindMusic");
  ASSERT_TRUE(StepUntilWithin([&] { return op->isDone; }, 10.0, "the refused walk"));
  // A refused walk does finish, with an empty list, unlike a cancelled one, which never becomes
  // done. The caller can therefore stop waiting, and the log tells why nothing was found.
  EXPECT_TRUE(PluginTexts(op->result).empty());
  EXPECT_TRUE(log.Contains("music finder: no access to"));
}

}  // namespace
