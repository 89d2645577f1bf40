// PluginBridge: the desktop side of the game's own phone plug-ins. Game code
// names a plug-in class and its methods exactly as the phone build does
// ("com.kelmargame.findandriodmusic.FindMusic", "DoFindMusic"); the bridge
// hands the call to desktop code registered under that class name.
//
// Threads: calls are made on the main thread. A plug-in that answers later
// (a permission question, a folder walk) posts its answer with
// PostToMainThread, which runs it at the start of the next frame, and may
// reach a scene object by its name with SendMessage, as the phone's
// plug-ins reach the game.
#pragma once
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

// One plug-in class. Call runs on the main thread; an unknown method logs
// and gives nothing.
class PluginClass {
public:
  virtual ~PluginClass() = default;
  virtual PluginValue Call(std::string_view method, const std::vector<PluginValue>& args) = 0;
  // Methods whose work must not hold the frame (a walk of a large folder)
  // say so here; CallAsync runs them on a worker thread.
  virtual bool RunsOffMainThread(std::string_view method) const { return false; }
};

// A scene-object component that takes messages a plug-in sends back by the
// object's name (a permission answer).
class PluginMessageReceiver {
public:
  virtual ~PluginMessageReceiver() = default;
  // Returns whether the receiver knows `method`.
  virtual bool OnPluginMessage(std::string_view method, const std::string& argument) = 0;
};

// The result of a call made with CallAsync: done, with `result` set, at the
// start of a frame on the main thread. A routine can co_await it.
class PluginOperation : public AsyncOperation {
public:
  PluginValue result;
};

// A plug-in instance made by class name, as the phone build constructs one.
class PluginObject {
public:
  explicit PluginObject(std::string className);
  ~PluginObject();
  PluginObject(PluginObject&&) noexcept;
  PluginObject& operator=(PluginObject&&) noexcept;

  // False (after an error line) when no plug-in has this class name.
  bool valid() const { return static_cast<bool>(impl_); }
  const std::string& className() const { return className_; }

  PluginValue Call(std::string_view method, std::vector<PluginValue> args = {});
  // The same call, answered at the start of a later frame: off the main
  // thread for methods that ask for it, else right away. Never null.
  std::shared_ptr<PluginOperation> CallAsync(std::string_view method, std::vector<PluginValue> args = {});

private:
  std::string className_;
  std::shared_ptr<PluginClass> impl_;
};

struct PluginBridge {
  using Factory = std::function<std::shared_ptr<PluginClass>()>;
  // Makes `className` constructible; a second registration replaces the first.
  static void Register(std::string className, Factory factory);
  static void Unregister(const std::string& className);
  static bool IsRegistered(const std::string& className);

  // Runs `work` on the main thread at the start of the next frame. Any thread.
  static void PostToMainThread(std::function<void()> work);
  // Runs what was posted so far (the frame loop does this at FrameStart).
  static void RunPosted();
  // Gives `method(argument)` to every message receiver on the active scene
  // object named `objectName`; an error line when there is no such object or
  // none of its components knows the method. Main thread.
  static bool SendMessage(std::string_view objectName, std::string_view method, const std::string& argument);

  // Hooks RunPosted into the frame loop. Idempotent.
  static void Install();
  // Drops posted work and the answers of calls still running (tests, shutdown).
  static void Reset();
};

// The text of a value: the string itself, or empty.
std::string PluginText(const PluginValue& value);
// The list of a value: the list itself, or empty.
std::vector<std::string> PluginTexts(const PluginValue& value);

}  // namespace engine
