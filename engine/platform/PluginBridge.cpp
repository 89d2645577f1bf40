/*
 * Routes calls named by class and method text to C++ code through two registries: a table of
 * static methods and a map of factories. A PluginObject asks for a factory once, when it is built;
 * its calls then go to the object it got, or to the static table when it got none. Off-main-thread
 * calls run on a worker and come back as a posted closure that fills the PluginOperation. A
 * generation counter ties each such call to the period between two resets, so a late answer cannot
 * reach the period after.
 */
#include "engine/platform/PluginBridge.h"

#include <atomic>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "engine/core/BackgroundWork.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/WorkerThreads.h"
#include "engine/core/World.h"
#include "engine/platform/DeviceClock.h"
#include "engine/platform/FindMusicPlugin.h"

namespace engine {
namespace {

// Class name to method name to function. No lock guards this table, unlike the factories, so
// registering and looking up static methods must stay on one thread.
std::map<std::string, std::map<std::string, PluginMethod>>& Classes() {
  static std::map<std::string, std::map<std::string, PluginMethod>> classes;
  return classes;
}

// The mutex guards only the factories; generation is atomic because workers compare it without
// taking the lock.
struct Shared {
  std::mutex mutex;
  std::map<std::string, PluginBridge::Factory> factories;
  // Bumped by Reset: answers of calls made before it are dropped.
  std::atomic<uint64_t> generation{0};
};

// Never destroyed: a worker still walking a folder when the process ends
// must find the queue it posts to.
Shared& State() {
  static auto* shared = new Shared;
  return *shared;
}

// The workers of CallAsync. Joined by Reset (the shutdown step), and at the
// latest when the process ends, before the statics made before them.
WorkerThreads& Workers() {
  static WorkerThreads workers;
  return workers;
}

// The cancel flag of the call the current thread runs for CallAsync.
thread_local const std::atomic<bool>* tCancel = nullptr;

// The plug-ins this machine always has; registered lazily so that nothing
// depends on the order static objects are made in.
void EnsureBuiltIns() {
  // Set before the registrations run, so one that asks the bridge something does not start them
  // again. It stays set, so a built-in removed with Unregister is not put back.
  static bool done = false;
  if (done) return;
  done = true;
  DeviceClock::RegisterPlugin();
  RegisterFindMusicPlugin();
}

// Returns a copy, so the caller runs the factory after the lock is released; a factory that
// registers another class would otherwise deadlock on this mutex.
PluginBridge::Factory FactoryOf(const std::string& className) {
  std::lock_guard lock(State().mutex);
  auto it = State().factories.find(className);
  return it == State().factories.end() ? PluginBridge::Factory{} : it->second;
}

}  // namespace

// Nothing is converted: a value holding the number 5 gives an empty text, not "5".
std::string PluginText(const PluginValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  return {};
}

std::vector<std::string> PluginTexts(const PluginValue& value) {
  if (const auto* v = std::get_if<std::vector<std::string>>(&value)) return *v;
  return {};
}

void PluginBridge::RegisterStatic(const std::string& className, const std::string& method, PluginMethod fn) {
  Classes()[className][method] = std::move(fn);
}

void PluginBridge::Register(const std::string& className, Factory factory) {
  std::lock_guard lock(State().mutex);
  State().factories[className] = std::move(factory);
}

// Objects already made live on, since each PluginObject shares ownership of its own.
void PluginBridge::Unregister(const std::string& className) {
  Classes().erase(className);
  std::lock_guard lock(State().mutex);
  State().factories.erase(className);
}

bool PluginBridge::HasClass(const std::string& className) {
  EnsureBuiltIns();
  return Classes().count(className) > 0 || static_cast<bool>(FactoryOf(className));
}

// Sees static methods only; a class made by a factory has no list of its methods to ask.
bool PluginBridge::HasMethod(const std::string& className, const std::string& method) {
  EnsureBuiltIns();
  auto it = Classes().find(className);
  return it != Classes().end() && it->second.count(method) > 0;
}

PluginValue PluginBridge::CallStatic(const std::string& className, const std::string& method,
                                     const std::vector<PluginValue>& args) {
  EnsureBuiltIns();
  auto cls = Classes().find(className);
  if (cls == Classes().end()) {
    Log::Error(fmt::format("plug-in class \"{}\" is not available on this machine", className));
    return {};
  }
  auto fn = cls->second.find(method);
  // An empty function counts as a missing method, since calling it would throw
  // std::bad_function_call.
  if (fn == cls->second.end() || !fn->second) {
    Log::Error(fmt::format("plug-in class \"{}\" has no method \"{}\"", className, method));
    return {};
  }
  return fn->second(args);
}

PluginObject::PluginObject(std::string className) : className_(std::move(className)) {
  EnsureBuiltIns();
  if (PluginBridge::Factory factory = FactoryOf(className_)) impl_ = factory();
}

// A held object keeps the handle valid even after its class is unregistered.
bool PluginObject::valid() const { return impl_ || PluginBridge::HasClass(className_); }

void PluginObject::ReportWrongKind(const std::string& method) const {
  Log::Error(fmt::format("plug-in \"{}\" / \"{}\" answered a value of another kind", className_, method));
}

PluginValue PluginObject::Call(std::string_view method, std::vector<PluginValue> args) {
  if (!impl_) return PluginBridge::CallStatic(className_, std::string(method), args);
  return impl_->Call(method, args);
}

std::shared_ptr<PluginOperation> PluginObject::CallAsync(std::string_view method, std::vector<PluginValue> args) {
  auto op = std::make_shared<PluginOperation>();
  // Static methods and those that stay on the main thread run here, so the operation is returned
  // already done.
  if (!impl_ || !impl_->RunsOffMainThread(method)) {
    op->result = Call(method, std::move(args));
    op->progress = 1.0f;
    op->isDone = true;
    return op;
  }
  const uint64_t generation = State().generation.load();
  // The worker owns its copies of the plug-in and the arguments; only the
  // finished value crosses back, on the main thread.
  auto call = [impl = impl_, name = std::string(method), args = std::move(args), op, generation,
               work = BackgroundWork::Begin()](const std::atomic<bool>& cancel) {
    tCancel = &cancel;
    PluginValue value;
    try {
      value = impl->Call(name, args);
    } catch (const std::exception& e) {
      // An exception leaving a thread's function would end the process. After a caught one, value
      // is still empty and is posted as usual, so the operation finishes.
      Log::Error(fmt::format("plug-in: {} failed: {}", name, e.what()));
    }
    tCancel = nullptr;
    // If the call began at generation 3 and Reset made it 4, nothing is posted and the operation
    // never becomes done.
    if (cancel.load() || State().generation.load() != generation) return;
    PluginBridge::PostToMainThread([op, value = std::move(value)]() mutable {
      op->result = std::move(value);
      op->progress = 1.0f;
      op->isDone = true;
    });
  };
  try {
    Workers().Start(std::move(call));
  } catch (const std::system_error& e) {
    Log::Error(fmt::format("plug-in: cannot start {} on a thread of its own: {}", method, e.what()));
    op->progress = 1.0f;
    // Finished with an empty result, so whoever waits on the operation is not left hanging.
    op->isDone = true;
  }
  return op;
}

const std::atomic<bool>* PluginBridge::CancelFlag() { return tCancel; }

void PluginBridge::PostToMainThread(std::function<void()> work) { MainThread::Post(std::move(work)); }

bool PluginBridge::SendMessage(std::string_view objectName, std::string_view method, const std::string& argument) {
  GameObject* target = GameObject::Find(objectName);
  if (!target) {
    Log::Error(fmt::format("plug-in: no active object {} to take {}", objectName, method));
    return false;
  }
  bool taken = false;
  for (const auto& c : target->components()) {
    if (c->destroyPending()) continue;
    // The call stands before "|| taken" so that each receiver gets the message; the other way
    // round, the first one to take it would keep it from the rest.
    if (auto* receiver = dynamic_cast<PluginMessageReceiver*>(c.get()))
      taken = receiver->OnPluginMessage(method, argument) || taken;
  }
  if (!taken) Log::Error(fmt::format("plug-in: {} has no receiver of {}", objectName, method));
  return taken;
}

void PluginBridge::Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  EnsureBuiltIns();
  MainThread::Install();
}

void PluginBridge::Reset() {
  // Raised before the wait, so a call that ends while StopAll is joining already sees a new
  // generation and drops its answer.
  State().generation.fetch_add(1);
  // Calls still running are told to stop; none outlives the reset.
  Workers().StopAll();
}

}  // namespace engine
