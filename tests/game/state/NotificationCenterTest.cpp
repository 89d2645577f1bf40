/*
 * Checks delivery by name through the shared NotificationCenter, and a separate Notifier under
 * concurrent registration. Subscribers append "name<-sender" strings to g_heard, so one vector
 * shows who ran, in what order and with which sender. The center outlives the fixture, so each
 * test clears g_heard before it starts and drops the handlers of the two fixture names when it
 * ends; a handler left behind would still point at a destroyed subscriber.
 */
#include "state/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Has no lock, so only tests that publish on a single thread may write to it; the threaded test
// counts in an atomic instead.
std::vector<std::string> g_heard;

struct Subscriber {
  std::string name;
  void OnNotification(const std::any& sender, const EventArgs& /*args*/) {
    std::string from = "none";
    // The pointer form of any_cast yields null instead of throwing, so an empty sender, or one
    // that is not a std::string, is logged as "none".
    if (const auto* text = std::any_cast<std::string>(&sender)) from = *text;
    g_heard.push_back(name + "<-" + from);
  }
  // Builds a new EventHandler on each call. Removal in these tests passes a second one, so it
  // relies on handlers matching by object and method, not by identity.
  EventHandler Handler() { return EventHandler(this, &Subscriber::OnNotification); }
};

// A derived argument type, used to show that handlers receive the sender's own object and not a
// copy sliced down to EventArgs.
struct CountArgs : EventArgs {
  explicit CountArgs(int n) : count(n) {}
  int count;
};

class NotificationCenterTest : public ::testing::Test {
protected:
  void SetUp() override { g_heard.clear(); }
  void TearDown() override {
    // Only these two names are cleared, so a test that registers under another name must clear it
    // itself. Nothing may be published before this point in teardown, because handlers on a test's
    // local objects are already dangling.
    for (const char* name : {kName, kOtherName}) center.ClearNotificationByName(name);
  }

  static constexpr const char* kName = "NotificationCenterTest.Update";
  static constexpr const char* kOtherName = "NotificationCenterTest.Other";
  NotificationCenter& center = NotificationCenter::GetInstance();
  Subscriber a{"a"}, b{"b"}, c{"c"};
};

TEST_F(NotificationCenterTest, GetInstanceAlwaysGivesTheSameCenter) {
  EXPECT_EQ(&NotificationCenter::GetInstance(), &center);
}

TEST_F(NotificationCenterTest, SendingANameWithoutHandlersDoesNothing) {
  center.SendNotification("NotificationCenterTest.NobodyRegistered");
  // The second way to have no handlers: the name is known, but its last handler is gone.
  center.AddNotificationHandler(kName, a.Handler());
  center.RemoveNotificationHandler(kName, a.Handler());
  center.SendNotification(kName, std::string("sender"));
  EXPECT_TRUE(g_heard.empty());
}

TEST_F(NotificationCenterTest, HandlersAreCalledInRegistrationOrderWithTheSender) {
  // b goes first so that registration order differs from name order, and c sits on the other name
  // to show that publications do not cross over.
  center.AddNotificationHandler(kName, b.Handler());
  center.AddNotificationHandler(kName, a.Handler());
  center.AddNotificationHandler(kOtherName, c.Handler());

  center.SendNotification(kName, std::string("shop"));

  EXPECT_EQ(g_heard, (std::vector<std::string>{"b<-shop", "a<-shop"}));
}

TEST_F(NotificationCenterTest, EveryWayOfSendingPassesItsSenderAndArguments) {
  struct Seen {
    bool hasSender = false;
    // Keeps the address, not a copy, so the checks below can tell which object was passed. It
    // stays valid because the arguments outlive the checks.
    const EventArgs* args = nullptr;
    void On(const std::any& sender, const EventArgs& eventArgs) {
      hasSender = sender.has_value();
      args = &eventArgs;
    }
  } seen;
  center.AddNotificationHandler(kName, EventHandler(&seen, &Seen::On));
  const CountArgs three(3);

  center.SendNotification(kName);
  EXPECT_FALSE(seen.hasSender);
  EXPECT_EQ(seen.args, &EventArgs::Empty());

  center.SendNotification(kName, &seen);
  EXPECT_TRUE(seen.hasSender);
  EXPECT_EQ(seen.args, &EventArgs::Empty());

  center.SendNotification(kName, &seen, three);
  // ASSERT ends the test here on a null cast; EXPECT would go on to dereference it in the next
  // line.
  ASSERT_NE(dynamic_cast<const CountArgs*>(seen.args), nullptr);
  EXPECT_EQ(dynamic_cast<const CountArgs*>(seen.args)->count, 3);
}

TEST_F(NotificationCenterTest, AHandlerRegisteredTwiceRunsTwiceAndRemoveTakesTheMostRecent) {
  center.AddNotificationHandler(kName, a.Handler());
  center.AddNotificationHandler(kName, b.Handler());
  center.AddNotificationHandler(kName, a.Handler());
  center.SendNotification(kName);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"a<-none", "b<-none", "a<-none"}));

  g_heard.clear();
  // The list is a, b, a. Taking the last a leaves a, b, while taking the first would leave b, a,
  // so the order below tells the two apart.
  center.RemoveNotificationHandler(kName, a.Handler());
  center.SendNotification(kName);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"a<-none", "b<-none"}));
}

TEST_F(NotificationCenterTest, RemovingWhatIsNotRegisteredIsIgnored) {
  center.AddNotificationHandler(kName, a.Handler());
  center.RemoveNotificationHandler(kName, b.Handler());
  center.RemoveNotificationHandler("NotificationCenterTest.NeverUsed", a.Handler());
  // A handler with no target must be ignored as well.
  center.RemoveNotificationHandler(kName, EventHandler());
  center.SendNotification(kName);
  EXPECT_EQ(g_heard, std::vector<std::string>{"a<-none"});
}

TEST_F(NotificationCenterTest, AHandlerRemovingItselfFinishesThePublicationAndIsNotCalledAgain) {
  struct SelfRemoving {
    int calls = 0;
    void On(const std::any&, const EventArgs&) {
      ++calls;
      // Changes the handler list while it is being published. b is registered after this handler
      // and must still be called in the same publication.
      NotificationCenter::GetInstance().RemoveNotificationHandler(kName, EventHandler(this, &SelfRemoving::On));
    }
  } self;
  center.AddNotificationHandler(kName, a.Handler());
  center.AddNotificationHandler(kName, EventHandler(&self, &SelfRemoving::On));
  center.AddNotificationHandler(kName, b.Handler());

  center.SendNotification(kName);
  center.SendNotification(kName);

  EXPECT_EQ(self.calls, 1);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"a<-none", "b<-none", "a<-none", "b<-none"}));
}

TEST_F(NotificationCenterTest, AHandlerAddedDuringAPublicationRunsFromTheNextOne) {
  struct Adder {
    Subscriber* late;
    bool added = false;
    void On(const std::any&, const EventArgs&) {
      // Without this guard the second publication would register c once more.
      if (added) return;
      added = true;
      NotificationCenter::GetInstance().AddNotificationHandler(kName, late->Handler());
    }
  } adder{&c};
  center.AddNotificationHandler(kName, EventHandler(&adder, &Adder::On));

  center.SendNotification(kName);
  // c was registered during the first publication but not called by it; the second one reaches it.
  EXPECT_TRUE(g_heard.empty());
  center.SendNotification(kName);
  EXPECT_EQ(g_heard, std::vector<std::string>{"c<-none"});
}

TEST_F(NotificationCenterTest, AThrowingHandlerStopsTheRestAndTheErrorReachesTheSender) {
  struct Thrower {
    void On(const std::any&, const EventArgs&) { throw std::runtime_error("handler failed"); }
  } thrower;
  center.AddNotificationHandler(kName, a.Handler());
  center.AddNotificationHandler(kName, EventHandler(&thrower, &Thrower::On));
  center.AddNotificationHandler(kName, b.Handler());

  EXPECT_THROW(center.SendNotification(kName), std::runtime_error);
  // a ran before the throw and stays recorded; b, behind the thrower, is never reached.
  EXPECT_EQ(g_heard, std::vector<std::string>{"a<-none"});
}

TEST_F(NotificationCenterTest, ClearingANameForgetsItsHandlersAndANewRegistrationStartsFresh) {
  center.AddNotificationHandler(kName, a.Handler());
  center.AddNotificationHandler(kOtherName, c.Handler());
  center.ClearNotificationByName(kName);
  center.SendNotification(kName);
  EXPECT_TRUE(g_heard.empty());

  center.AddNotificationHandler(kName, b.Handler());
  center.SendNotification(kName);
  center.SendNotification(kOtherName);
  // A single b entry shows that a did not come back with the new registration, and c shows that
  // clearing one name left the other alone.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"b<-none", "c<-none"}));
}

TEST_F(NotificationCenterTest, ClearingTheNameBeingPublishedLetsThePublicationFinish) {
  struct Clearer {
    void On(const std::any&, const EventArgs&) { NotificationCenter::GetInstance().ClearNotificationByName(kName); }
  } clearer;
  center.AddNotificationHandler(kName, EventHandler(&clearer, &Clearer::On));
  center.AddNotificationHandler(kName, a.Handler());

  center.SendNotification(kName);
  center.SendNotification(kName);
  // a comes after the clearing handler yet is heard once, from the first publication; the second
  // finds no handlers.
  EXPECT_EQ(g_heard, std::vector<std::string>{"a<-none"});
}

TEST(NotificationNameTest, PredefinedNamesAreTheirOwnText) {
  const std::pair<const char*, const char*> names[] = {
      {Notification::BagUpdate, "BagUpdate"},
      {Notification::WalletUpdate, "WalletUpdate"},
      {Notification::WalletDefaultUpdate, "WalletDefaultUpdate"},
      {Notification::WalletDiamondUpdate, "WalletDiamondUpdate"},
  };
  // EXPECT_STREQ compares the characters; EXPECT_EQ would compare the pointers.
  for (const auto& [value, text] : names) EXPECT_STREQ(value, text);
}

std::atomic<int> g_concurrentCalls{0};
void CountCall(const std::any&, const EventArgs&) { g_concurrentCalls.fetch_add(1); }
// Adds more than all the CountCall handlers together can (2400), so one total shows both counts:
// 102400 means 2400 plus one, while 2400 would mean this handler was lost.
void OtherCountCall(const std::any&, const EventArgs&) { g_concurrentCalls.fetch_add(100000); }

TEST(NotifierTest, ConcurrentRegistrationsAndRemovalsAreNotLost) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 300;
  Notifier notifier;
  notifier.AddEventHandler(EventHandler(&OtherCountCall));

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) notifier.AddEventHandler(EventHandler(&CountCall));
    });
  }
  for (auto& thread : threads) thread.join();
  // 8 threads times 300 registrations, plus the one made up front: 2401.
  EXPECT_EQ(notifier.HandlerCount(), static_cast<size_t>(kThreads * kPerThread + 1));

  // Half the threads remove while the other half add again: the count must
  // come out exact whichever way the swaps interleave.
  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads are running.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        if (t % 2 == 0) {
          // The four even threads remove 1200 in all and the odd ones add 1200. With 2400
          // registered at the start, a removal finds a match even if all the removals run first.
          notifier.RemoveEventHandler(EventHandler(&CountCall));
        } else {
          notifier.AddEventHandler(EventHandler(&CountCall));
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  g_concurrentCalls = 0;
  notifier.Execute(std::any{}, EventArgs::Empty());
  EXPECT_EQ(g_concurrentCalls.load(), kThreads * kPerThread + 100000);
}

}  // namespace
