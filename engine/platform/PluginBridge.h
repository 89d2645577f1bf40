// PluginBridge: the phone plug-ins the game calls by class and method name,
// answered by desktop code, so game code keeps calling "com.example.Thing" /
// "Method" exactly as it would on a phone.
//
//   PluginObject clock("com.kelmargame.andriodtime.TimeActivity");
//   int64_t ms = clock.CallStatic<int64_t>("GetElapsedRealtime");
//
//   PluginObject finder("com.kelmargame.findandriodmusic.FindMusic");
//   finder.Call("requstePermission", {PluginValue(objectName)});
//   auto found = finder.CallAsync("DoFindMusic");  // co_await found
//
// A plug-in class is a table of static methods (RegisterStatic), or a class
// whose objects are made per PluginObject (Register), or both. The built-in
// plug-ins (DeviceClock.h, FindMusicPlugin.h) are registered on first use.
// An unknown class or method is logged as an error and answers nothing;
// nothing throws.
//
// Threads: calls are made on the main thread. A plug-in that answers later
// (a permission question, a folder walk) posts its answer with
// PostToMainThread, which runs it at the start of the next frame, and may
// reach a scene object by its name with SendMessage, as a phone's plug-ins
// reach the game.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/Routine.h"

namespace engine {

// What a plug-in call takes and gives: nothing, a flag, a number, a text or
// a list of texts.
using PluginValue = std::variant<std::monostate, bool, int64_t, double, std::string, std::vector<std::string>>;
using PluginMethod = std::function<PluginValue(const std::vector<PluginValue>& args)>;

// A plug-in class whose objects hold state. Call runs on the main thread,
// except for the methods RunsOffMainThread names, which CallAsync runs on a
// worker thread (they must not touch engine objects).
class PluginClass {
public:
  virtual ~PluginClass() = default;
  virtual PluginValue Call(std::string_view method, const std::vector<PluginValue>& args) = 0;
  virtual bool RunsOffMainThread(std::string_view /*method*/) const { return false; }
};

// A scene-object component that takes messages a plug-in sends back by the
// object's name (a permission answer).
class PluginMessageReceiver {
public:
  virtual ~PluginMessageReceiver() = default;
  // Returns whether the receiver knows `method`.
  virtual bool OnPluginMessage(std::string_view method, const std::string& argument) = 0;
};

// The answer of a call made with CallAsync: done, with `result` set, at the
// start of a frame on the main thread. A routine can co_await it.
class PluginOperation : public AsyncOperation {
public:
  PluginValue result;
};

struct PluginBridge {
  using Factory = std::function<std::shared_ptr<PluginClass>()>;

  // Adds (or replaces) a static method of a plug-in class.
  static void RegisterStatic(const std::string& className, const std::string& method, PluginMethod fn);
  // Makes objects of `className` with `factory`; a second registration replaces the first.
  static void Register(const std::string& className, Factory factory);
  static void Unregister(const std::string& className);
  static bool HasClass(const std::string& className);
  static bool HasMethod(const std::string& className, const std::string& method);
  // Nothing (monostate) and an error line when the class or method is unknown.
  static PluginValue CallStatic(const std::string& className, const std::string& method,
                                const std::vector<PluginValue>& args = {});

  // Inside a method CallAsync runs off the main thread: the flag that is set
  // when its answer is no longer wanted (a reset, the shutdown), for long
  // work to look at between steps. Null on other threads.
  static const std::atomic<bool>* CancelFlag();

  // Runs `work` on the main thread at the start of the next frame. Any
  // thread. (MainThread::Post, named as the plug-ins know it.)
  static void PostToMainThread(std::function<void()> work);
  // Gives `method(argument)` to every message receiver on the active scene
  // object named `objectName`; an error line when there is no such object or
  // none of its components knows the method. Main thread.
  static bool SendMessage(std::string_view objectName, std::string_view method, const std::string& argument);

  // Hooks the posted work into the frame loop. Idempotent.
  static void Install();
  // Drops the answers of calls still running and waits for those calls to
  // end (tests, shutdown); the work already posted goes with MainThread::Reset.
  static void Reset();
};

// A handle on one plug-in class, as the phone's bridge hands out; for a class
// with objects it holds one.
class PluginObject {
public:
  explicit PluginObject(std::string className);

  const std::string& className() const { return className_; }
  // Whether the class exists on this machine.
  bool valid() const;

  // The method's answer as R; the default R (and an error line) when the
  // answer is missing or of another kind.
  template <class R>
  R CallStatic(const std::string& method, const std::vector<PluginValue>& args = {}) const {
    PluginValue v = PluginBridge::CallStatic(className_, method, args);
    if (auto* r = std::get_if<R>(&v)) return *r;
    if (!std::holds_alternative<std::monostate>(v)) ReportWrongKind(method);
    return R{};
  }

  // A method of the object (or, for a class without objects, a static one).
  PluginValue Call(std::string_view method, std::vector<PluginValue> args = {});
  // The same call, answered at the start of a later frame: off the main
  // thread for methods that ask for it, else right away. Never null.
  std::shared_ptr<PluginOperation> CallAsync(std::string_view method, std::vector<PluginValue> args = {});

private:
  void ReportWrongKind(const std::string& method) const;
  std::string className_;
  std::shared_ptr<PluginClass> impl_;
};

// The text of a value: the string itself, or empty.
std::string PluginText(const PluginValue& value);
// The list of a value: the list itself, or empty.
std::vector<std::string> PluginTexts(const PluginValue& value);

}  // namespace engine
