/*
 * Exercises a static event center that maps an event type to an ordered list of listeners sharing
 * one argument form. Tests add CallBack objects, broadcast values and compare the calls that the
 * listeners append to g_calls, or the exact text of the exception raised. The first real listener
 * of a key fixes its form, and adding, removing or broadcasting with another form raises an error.
 * Removal finds a listener by equality of target and function, so a newly built CallBack can
 * remove an earlier one. The listener table and g_calls are shared by all tests and are therefore
 * cleared around each of them.
 */
#include "state/MyEventCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Stands in for the ad event kinds, which live with the ad wrapper. Outside the
// anonymous namespace so that its name reads plainly in the messages.
enum class EventCenterTestKind : int32_t { Loaded = 1, Shown = 3 };

namespace {

using Kind = EventCenterTestKind;

// A value without a named member. It serves as a second key and appears as "7" in error messages.
const MyEventType kOther = static_cast<MyEventType>(7);

// What a listener saw, in call order, across all listeners of a test.
std::vector<std::string> g_calls;

// Each method appends a differently marked entry, so g_calls shows which listener ran, through
// which method, with what values and in what order.
struct Listener {
  std::string name;

  void OnNone() { g_calls.push_back(name); }
  void OnInt(int value) { g_calls.push_back(name + ":" + std::to_string(value)); }
  void OnOtherInt(int value) { g_calls.push_back(name + "/other:" + std::to_string(value)); }
  void OnAd(Kind kind, std::string key) {
    g_calls.push_back(name + ":" + std::to_string(static_cast<int>(kind)) + ":" + key);
  }
  // Takes its text by reference but is registered under the same form as OnAd, to show that a
  // by-reference parameter fits a by-value form.
  void OnAdByRef(Kind kind, const std::string& key) { OnAd(kind, key); }
  void OnConst(int value) const { g_calls.push_back(name + " const:" + std::to_string(value)); }
};

void FreeOnInt(int value) { g_calls.push_back("free:" + std::to_string(value)); }
void OtherFreeOnInt(int value) { g_calls.push_back("otherfree:" + std::to_string(value)); }

// The message of the EventCenterException that `action` raises, or "" when none.
template <typename F>
std::string ErrorOf(F&& action) {
  // Only EventCenterException is turned into text. Any other exception passes through and fails
  // the test, so an empty result means that the action ran to its end.
  try {
    action();
  } catch (const EventCenterException& error) {
    return error.what();
  }
  return "";
}

// The CallBacks registered by a test point at a, b and c, which die with the fixture. Clearing in
// TearDown keeps the static center from holding listeners whose targets are gone.
class MyEventCenterTest : public ::testing::Test {
protected:
  void SetUp() override {
    MyEventCenter::Clear();
    g_calls.clear();
  }
  void TearDown() override { MyEventCenter::Clear(); }

  Listener a{"a"};
  Listener b{"b"};
  Listener c{"c"};
};

TEST_F(MyEventCenterTest, BroadcastWithoutListenersDoesNothing) {
  EXPECT_EQ(ErrorOf([] { MyEventCenter::Broadcast(MyEventType::ADEvent, Kind::Shown, "x"); }), "");
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(MyEventCenterTest, EveryFormFromNoneToFiveArgumentsReceivesItsArguments) {
  // Each call overwrites seen, so a check sees just the latest broadcast. The parts are joined in
  // parameter order.
  struct Sink {
    std::string seen;
    void F0() { seen = "0"; }
    void F1(int a) { seen = fmt(a); }
    void F2(int a, std::string b) { seen = fmt(a) + b; }
    void F3(int a, std::string b, double c) { seen = fmt(a) + b + fmt(c); }
    void F4(int a, std::string b, double c, bool d) { seen = fmt(a) + b + fmt(c) + fmt(d); }
    void F5(int a, std::string b, double c, bool d, Kind e) {
      seen = fmt(a) + b + fmt(c) + fmt(d) + fmt(static_cast<int>(e));
    }
    // Taking a double lets one helper print ints, bools and doubles alike as whole numbers: 3.0
    // gives "3" and true gives "1".
    static std::string fmt(double v) { return std::to_string(static_cast<int>(v)); }
  } sink;
  // Every argument count gets its own key, 100 to 105, because one key accepts only one form.
  const auto type = [](int n) { return static_cast<MyEventType>(100 + n); };
  MyEventCenter::AddListener(type(0), CallBack<>(&sink, &Sink::F0));
  MyEventCenter::AddListener(type(1), CallBack<int>(&sink, &Sink::F1));
  MyEventCenter::AddListener(type(2), CallBack<int, std::string>(&sink, &Sink::F2));
  MyEventCenter::AddListener(type(3), CallBack<int, std::string, double>(&sink, &Sink::F3));
  MyEventCenter::AddListener(type(4), CallBack<int, std::string, double, bool>(&sink, &Sink::F4));
  MyEventCenter::AddListener(type(5), CallBack<int, std::string, double, bool, Kind>(&sink, &Sink::F5));

  MyEventCenter::Broadcast(type(0));
  EXPECT_EQ(sink.seen, "0");
  MyEventCenter::Broadcast(type(1), 1);
  EXPECT_EQ(sink.seen, "1");
  MyEventCenter::Broadcast(type(2), 1, std::string("b"));
  EXPECT_EQ(sink.seen, "1b");
  MyEventCenter::Broadcast(type(3), 1, std::string("b"), 3.0);
  EXPECT_EQ(sink.seen, "1b3");
  MyEventCenter::Broadcast(type(4), 1, std::string("b"), 3.0, true);
  EXPECT_EQ(sink.seen, "1b31");
  MyEventCenter::Broadcast(type(5), 1, std::string("b"), 3.0, true, Kind::Shown);
  // Reads as 1, b, 3, then 1 for true and 3 for Kind::Shown.
  EXPECT_EQ(sink.seen, "1b313");
}

TEST_F(MyEventCenterTest, ListenersAreCalledInTheOrderTheyWereAdded) {
  // Added as b, a, c, so that an order by name or by address in the fixture would not pass by
  // accident.
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<Kind, std::string>(&b, &Listener::OnAd));
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<Kind, std::string>(&a, &Listener::OnAd));
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<Kind, std::string>(&c, &Listener::OnAd));

  MyEventCenter::Broadcast(MyEventType::ADEvent, Kind::Loaded, "RewardVedio");

  EXPECT_EQ(g_calls, (std::vector<std::string>{"b:1:RewardVedio", "a:1:RewardVedio", "c:1:RewardVedio"}));
}

TEST_F(MyEventCenterTest, AddingAnotherFormRaisesAndKeepsTheFirstListener) {
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));

  EXPECT_EQ(ErrorOf([&] {
              MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<Kind, std::string>(&b, &Listener::OnAd));
            }),
            "尝试为事件ADEvent添加不同类型的委托，当前事件所对应的委托是CallBack<int>，"
            "要添加的委托类型为CallBack<EventCenterTestKind, string>");

  // Broadcasting a single int still works, so the refused listener neither replaced the first one
  // nor changed the form of the key.
  MyEventCenter::Broadcast(MyEventType::ADEvent, 5);
  EXPECT_EQ(g_calls, std::vector<std::string>{"a:5"});
}

TEST_F(MyEventCenterTest, RemovingFromAnEventTypeNeverAddedRaisesNoEventCode) {
  EXPECT_EQ(ErrorOf([&] {
              MyEventCenter::RemoveListener(MyEventType::ADEvent, CallBack<Kind, std::string>(&a, &Listener::OnAd));
            }),
            "移除监听错误：没有事件码ADEvent");
}

TEST_F(MyEventCenterTest, RemovingTheOnlyListenerRemovesTheKey) {
  const CallBack<Kind, std::string> listener(&a, &Listener::OnAd);
  MyEventCenter::AddListener(MyEventType::ADEvent, listener);
  MyEventCenter::RemoveListener(MyEventType::ADEvent, listener);

  MyEventCenter::Broadcast(MyEventType::ADEvent, Kind::Shown, "x");
  EXPECT_TRUE(g_calls.empty());
  // The message tells a missing key from an entry that exists without listeners, which has a text
  // of its own. Here the key itself must be gone.
  EXPECT_EQ(ErrorOf([&] { MyEventCenter::RemoveListener(MyEventType::ADEvent, listener); }),
            "移除监听错误：没有事件码ADEvent");
  // With the key gone the event type takes any form again.
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));
  MyEventCenter::Broadcast(MyEventType::ADEvent, 2);
  EXPECT_EQ(g_calls, std::vector<std::string>{"a:2"});
}

TEST_F(MyEventCenterTest, RemovingAListenerOfTheRightFormThatWasNeverAddedChangesNothing) {
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));

  // Both removals have the registered form, so they pass the form check and then find no equal
  // listener. That is no error, unlike a different form or an unknown key.
  EXPECT_EQ(ErrorOf([&] {
              MyEventCenter::RemoveListener(MyEventType::ADEvent, CallBack<int>(&b, &Listener::OnInt));
              MyEventCenter::RemoveListener(MyEventType::ADEvent, CallBack<int>(&FreeOnInt));
            }),
            "");
  MyEventCenter::Broadcast(MyEventType::ADEvent, 1);
  EXPECT_EQ(g_calls, std::vector<std::string>{"a:1"});
}

TEST_F(MyEventCenterTest, RemovingWithAnotherFormRaisesWithBothFormNames) {
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));

  // The message names the registered form first and the form to remove second. A form without
  // arguments is written as plain CallBack, without brackets.
  EXPECT_EQ(ErrorOf([&] { MyEventCenter::RemoveListener(MyEventType::ADEvent, CallBack<>(&a, &Listener::OnNone)); }),
            "移除监听错误：尝试为事件ADEvent移除不同类型的委托，当前委托类型为CallBack<int>，"
            "要移除的委托类型为CallBack");
  MyEventCenter::Broadcast(MyEventType::ADEvent, 1);
  EXPECT_EQ(g_calls, std::vector<std::string>{"a:1"});
}

TEST_F(MyEventCenterTest, BroadcastingAnotherFormRaisesAndCallsNobody) {
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));

  struct Case {
    const char* what;
    std::function<void()> broadcast;
  };
  // The form of a broadcast comes from the types of its arguments, without numeric conversion: 1L
  // is a long and does not reach a listener for int. The form is checked before the first call, so
  // no listener runs.
  const Case cases[] = {
      {"no arguments", [] { MyEventCenter::Broadcast(MyEventType::ADEvent); }},
      {"a wider type", [] { MyEventCenter::Broadcast(MyEventType::ADEvent, 1L); }},
      {"two arguments", [] { MyEventCenter::Broadcast(MyEventType::ADEvent, 1, 2); }},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(ErrorOf(tc.broadcast), "广播事件错误：事件ADEvent对应委托具有不同的类型") << tc.what;
  }
  EXPECT_TRUE(g_calls.empty());
}

// The center does not merge duplicates. Two equal additions mean two calls, and one removal takes
// away one of them.
TEST_F(MyEventCenterTest, AListenerAddedTwiceAndRemovedOnceIsCalledOncePerBroadcast) {
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));
  MyEventCenter::Broadcast(MyEventType::ADEvent, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a:1", "a:1"}));

  g_calls.clear();
  MyEventCenter::RemoveListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));
  MyEventCenter::Broadcast(MyEventType::ADEvent, 2);
  EXPECT_EQ(g_calls, std::vector<std::string>{"a:2"});
}

TEST_F(MyEventCenterTest, RemoveTakesOutTheLastEqualListener) {
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&b, &Listener::OnInt));
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));
  MyEventCenter::RemoveListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));

  MyEventCenter::Broadcast(MyEventType::ADEvent, 1);
  // The list was a, b, a. Taking out the last equal entry leaves a, b; taking out the first would
  // have left b, a and given "b:1" before "a:1".
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a:1", "b:1"}));
}

// Removal relies on this equality. Both target and function have to match, and two absent
// listeners count as equal whether they were built from nothing or from nullptr.
TEST_F(MyEventCenterTest, ListenersAreEqualWhenTheyBindTheSameFunctionToTheSameTarget) {
  struct Case {
    const char* what;
    CallBack<int> first;
    CallBack<int> second;
    bool equal;
  };
  const Case cases[] = {
      {"same target and method built twice", {&a, &Listener::OnInt}, {&a, &Listener::OnInt}, true},
      {"same method, other target", {&a, &Listener::OnInt}, {&b, &Listener::OnInt}, false},
      {"same target, other method", {&a, &Listener::OnInt}, {&a, &Listener::OnOtherInt}, false},
      {"const method built twice", {&a, &Listener::OnConst}, {&a, &Listener::OnConst}, true},
      {"same free function", {&FreeOnInt}, {&FreeOnInt}, true},
      {"other free function", {&FreeOnInt}, {&OtherFreeOnInt}, false},
      {"free function against method", {&FreeOnInt}, {&a, &Listener::OnInt}, false},
      {"two absent listeners", {}, {nullptr}, true},
      {"absent against present", {}, {&FreeOnInt}, false},
  };
  for (const auto& tc : cases) EXPECT_EQ(tc.first == tc.second, tc.equal) << tc.what;
}

TEST_F(MyEventCenterTest, AFreshlyBuiltListenerRemovesTheOneAdded) {
  // make is called once for adding and once for removing, so the two CallBacks are separate
  // objects and can match only by what they bind.
  struct Case {
    const char* what;
    std::function<CallBack<int>()> make;
  };
  const Case cases[] = {
      {"method", [&] { return CallBack<int>(&a, &Listener::OnInt); }},
      {"const method", [&] { return CallBack<int>(&a, &Listener::OnConst); }},
      {"free function", [] { return CallBack<int>(&FreeOnInt); }},
      {"made from the method's own parameters", [&] { return MakeCallBack(&a, &Listener::OnInt); }},
  };
  for (const auto& tc : cases) {
    // The loop shares one key, so a listener left over from a failed case would otherwise affect
    // the next one.
    MyEventCenter::Clear();
    g_calls.clear();
    MyEventCenter::AddListener(MyEventType::ADEvent, tc.make());
    MyEventCenter::RemoveListener(MyEventType::ADEvent, tc.make());
    // An absent CallBack serves as a probe here. The error about a missing event code can only
    // appear when the removal before it took out the sole listener and the key with it.
    EXPECT_EQ(ErrorOf([] { MyEventCenter::RemoveListener(MyEventType::ADEvent, CallBack<int>()); }),
              "移除监听错误：没有事件码ADEvent")
        << tc.what;
  }
}

TEST_F(MyEventCenterTest, AListenerRemovingItselfIsCalledInThatBroadcastButNotTheNext) {
  struct SelfRemoving {
    int calls = 0;
    void OnInt(int) {
      ++calls;
      // The listener is removed while the broadcast that called it is still running. A new
      // CallBack on the same object and method equals the one registered below.
      MyEventCenter::RemoveListener(MyEventType::ADEvent, CallBack<int>(this, &SelfRemoving::OnInt));
    }
  } self;
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&self, &SelfRemoving::OnInt));
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&b, &Listener::OnInt));

  MyEventCenter::Broadcast(MyEventType::ADEvent, 1);
  EXPECT_EQ(self.calls, 1);
  // b stands behind the listener that removed itself and must still be called. Walking the
  // changing list directly could skip it.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a:1", "b:1"}));

  MyEventCenter::Broadcast(MyEventType::ADEvent, 2);
  EXPECT_EQ(self.calls, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a:1", "b:1", "a:2", "b:2"}));
}

TEST_F(MyEventCenterTest, AListenerAddedDuringABroadcastIsCalledFromTheNextOne) {
  struct Adder {
    Listener* late;
    void OnInt(int) { MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(late, &Listener::OnInt)); }
  } adder{&c};
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&adder, &Adder::OnInt));

  MyEventCenter::Broadcast(MyEventType::ADEvent, 1);
  // The listener for c was added while the broadcast was under way, so it does not receive the
  // value 1.
  EXPECT_TRUE(g_calls.empty());
  MyEventCenter::Broadcast(MyEventType::ADEvent, 2);
  // The adder runs again in the second broadcast and registers c once more, but that addition
  // counts only from a third one. So c is called once here, not twice.
  EXPECT_EQ(g_calls, std::vector<std::string>{"c:2"});
}

TEST_F(MyEventCenterTest, AnErrorFromAListenerEndsTheBroadcastAndReachesTheCaller) {
  struct Thrower {
    void OnInt(int) { throw std::logic_error("listener failed"); }
  } thrower;
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&thrower, &Thrower::OnInt));
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&b, &Listener::OnInt));

  EXPECT_THROW(MyEventCenter::Broadcast(MyEventType::ADEvent, 1), std::logic_error);
  // Listeners run in order, so a has already been called when the exception is thrown, and b
  // behind it is not reached. Calls already made are not undone.
  EXPECT_EQ(g_calls, std::vector<std::string>{"a:1"});
}

TEST_F(MyEventCenterTest, AnAbsentListenerOnANewKeyLeavesAnEntryWithoutListeners) {
  // On a new key, even an absent listener creates an entry, but one with no listener and no form.
  // The checks below tell this state from a missing key, for which a broadcast does nothing and a
  // removal reports a missing event code.
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<Kind, std::string>());

  EXPECT_EQ(ErrorOf([] { MyEventCenter::Broadcast(MyEventType::ADEvent, Kind::Shown, "x"); }),
            "广播事件错误：事件ADEvent对应委托具有不同的类型");
  // An entry without listeners has its own message for removal, unlike the one for a key that does
  // not exist.
  EXPECT_EQ(ErrorOf([&] {
              MyEventCenter::RemoveListener(MyEventType::ADEvent, CallBack<Kind, std::string>(&a, &Listener::OnAd));
            }),
            "移除监听错误：事件ADEvent没有对应的委托");
  // The empty entry has no form yet, so the first real listener sets it.
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));
  MyEventCenter::Broadcast(MyEventType::ADEvent, 3);
  EXPECT_EQ(g_calls, std::vector<std::string>{"a:3"});
}

TEST_F(MyEventCenterTest, AnAbsentListenerOfTheRegisteredFormAddsNothing) {
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>());
  // The absent listener did not count as a second entry. Removing a therefore empties the list and
  // drops the key, which the probe below confirms.
  MyEventCenter::RemoveListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));

  EXPECT_EQ(ErrorOf([] { MyEventCenter::RemoveListener(MyEventType::ADEvent, CallBack<int>()); }),
            "移除监听错误：没有事件码ADEvent");
}

TEST_F(MyEventCenterTest, EventTypesKeepSeparateListeners) {
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<int>(&a, &Listener::OnInt));
  MyEventCenter::AddListener(kOther, CallBack<>(&b, &Listener::OnNone));

  MyEventCenter::Broadcast(kOther);
  MyEventCenter::Broadcast(MyEventType::ADEvent, 4);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"b", "a:4"}));
  // The key holds a listener without arguments, so removing one for int is refused. The unnamed
  // event type is written as its number, 7.
  EXPECT_EQ(ErrorOf([&] { MyEventCenter::RemoveListener(kOther, CallBack<int>(&a, &Listener::OnInt)); }),
            "移除监听错误：尝试为事件7移除不同类型的委托，当前委托类型为CallBack，要移除的委托类型为"
            "CallBack<int>");
}

TEST_F(MyEventCenterTest, TextLiteralsAndReferenceParametersMeetTheStringForm) {
  // All three must end up under the form CallBack<Kind, std::string>, including the last, whose
  // form is worked out from a method taking const std::string&. If it came out differently,
  // AddListener would raise.
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<Kind, std::string>(&a, &Listener::OnAd));
  MyEventCenter::AddListener(MyEventType::ADEvent, CallBack<Kind, std::string>(&b, &Listener::OnAdByRef));
  MyEventCenter::AddListener(MyEventType::ADEvent, MakeCallBack(&c, &Listener::OnAdByRef));
  const char* cString = "Interstitial";

  // A text literal and a const char* both count as std::string when the form is determined.
  // Without that, these calls would be refused just as a long is for an int listener.
  MyEventCenter::Broadcast(MyEventType::ADEvent, Kind::Shown, "RewardVedio");
  MyEventCenter::Broadcast(MyEventType::ADEvent, Kind::Loaded, cString);

  EXPECT_EQ(g_calls, (std::vector<std::string>{"a:3:RewardVedio", "b:3:RewardVedio", "c:3:RewardVedio",
                                               "a:1:Interstitial", "b:1:Interstitial", "c:1:Interstitial"}));
}

TEST(MyEventTypeNameTest, NamesTheMemberOrGivesTheNumber) {
  EXPECT_EQ(MyEventTypeName(MyEventType::ADEvent), "ADEvent");
  EXPECT_EQ(MyEventTypeName(static_cast<MyEventType>(42)), "42");
}

TEST(ListenerFormTest, FormsWithTheSameArgumentsInTheSameOrderAreTheSame) {
  // The extra parentheses are needed because the preprocessor would otherwise split the macro
  // arguments at the comma between the template arguments.
  EXPECT_EQ((FormOf<int, std::string>().id), (FormOf<int, std::string>().id));
  EXPECT_NE((FormOf<int, std::string>().id), (FormOf<std::string, int>().id));
  EXPECT_NE((FormOf<int>().id), (FormOf<int, int>().id));
  EXPECT_NE((FormOf<>().id), (FormOf<int>().id));
}

TEST(ListenerFormTest, FormNamesListTheArgumentTypes) {
  EXPECT_EQ(FormOf<>().name, "CallBack");
  EXPECT_EQ((FormOf<int, std::string>().name), "CallBack<int, string>");
  // Names drop the std:: prefix of string but keep const and the reference, so FormOf itself does
  // not reduce a parameter to its value type.
  EXPECT_EQ((FormOf<float, bool, long, double, const std::string&>().name),
            "CallBack<float, bool, long, double, const string&>");
}

}  // namespace
