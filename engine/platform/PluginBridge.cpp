#include "engine/platform/PluginBridge.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, PluginBridge::Factory, std::less<>> factories;
  std::vector<std::function<void()>> posted;
  // Bumped by Reset: answers of calls made before it are dropped.
  std::atomic<uint64_t> generation{0};
};

// Never destroyed: a worker still walking a folder when the process ends
// must find the queue it posts to.
Registry& State() {
  static auto* registry = new Registry;
  return *registry;
}

}  // namespace

std::string PluginText(const PluginValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  return {};
}

std::vector<std::string> PluginTexts(const PluginValue& value) {
  if (const auto* v = std::get_if<std::vector<std::string>>(&value)) return *v;
  return {};
}

PluginObject::PluginObject(std::string className) : className_(std::move(className)) {
  PluginBridge::Factory factory;
  {
    std::lock_guard lock(State().mutex);
    auto it = State().factories.find(className_);
    if (it != State().factories.end()) factory = it->second;
  }
  if (factory) impl_ = factory();
  if (!impl_) Log::Error(fmt::format("plug-in: no class {} on this platform", className_));
}

PluginObject::~PluginObject() = default;
PluginObject::PluginObject(PluginObject&&) noexcept = default;
PluginObject& PluginObject::operator=(PluginObject&&) noexcept = default;

PluginValue PluginObject::Call(std::string_view method, std::vector<PluginValue> args) {
  if (!impl_) return {};
  return impl_->Call(method, args);
}

std::shared_ptr<PluginOperation> PluginObject::CallAsync(std::string_view method, std::vector<PluginValue> args) {
  auto op = std::make_shared<PluginOperation>();
  if (!impl_) {
    op->progress = 1.0f;
    op->isDone = true;
    return op;
  }
  if (!impl_->RunsOffMainThread(method)) {
    op->result = impl_->Call(method, args);
    op->progress = 1.0f;
    op->isDone = true;
    return op;
  }
  const uint64_t generation = State().generation.load();
  // The worker owns its copies of the plug-in and the arguments; only the
  // finished value crosses back, on the main thread.
  std::thread([impl = impl_, name = std::string(method), args = std::move(args), op, generation] {
    PluginValue value;
    try {
      value = impl->Call(name, args);
    } catch (const std::exception& e) {
      Log::Error(fmt::format("plug-in: {} failed: {}", name, e.what()));
    }
    if (State().generation.load() != generation) return;
    PluginBridge::PostToMainThread([op, value = std::move(value)]() mutable {
      op->result = std::move(value);
      op->progress = 1.0f;
      op->isDone = true;
    });
  }).detach();
  return op;
}

void PluginBridge::Register(std::string className, Factory factory) {
  std::lock_guard lock(State().mutex);
  State().factories[std::move(className)] = std::move(factory);
}

void PluginBridge::Unregister(const std::string& className) {
  std::lock_guard lock(State().mutex);
  State().factories.erase(className);
}

bool PluginBridge::IsRegistered(const std::string& className) {
  std::lock_guard lock(State().mutex);
  return State().factories.count(className) > 0;
}

void PluginBridge::PostToMainThread(std::function<void()> work) {
  std::lock_guard lock(State().mutex);
  State().posted.push_back(std::move(work));
}

void PluginBridge::RunPosted() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(State().mutex);
    work.swap(State().posted);
  }
  for (auto& w : work) w();
}

bool PluginBridge::SendMessage(std::string_view objectName, std::string_view method, const std::string& argument) {
  GameObject* target = GameObject::Find(objectName);
  if (!target) {
    Log::Error(fmt::format("plug-in: no active object {} to take {}", objectName, method));
    return false;
  }
  bool taken = false;
  for (const auto& c : target->components()) {
    if (c->destroyPending()) continue;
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
  World::Get().AddSystem(FramePhase::FrameStart, [] { RunPosted(); });
}

void PluginBridge::Reset() {
  State().generation.fetch_add(1);
  std::lock_guard lock(State().mutex);
  State().posted.clear();
}

}  // namespace engine
