#include "engine/platform/PluginBridge.h"

#include <map>
#include <utility>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/platform/DeviceClock.h"

namespace engine {
namespace {

std::map<std::string, std::map<std::string, PluginMethod>>& Classes() {
  static std::map<std::string, std::map<std::string, PluginMethod>> classes;
  return classes;
}

// The plug-ins this machine always has; registered lazily so that nothing
// depends on the order static objects are made in.
void EnsureBuiltIns() {
  static bool done = false;
  if (done) return;
  done = true;
  DeviceClock::RegisterPlugin();
}

}  // namespace

void PluginBridge::RegisterStatic(const std::string& className, const std::string& method, PluginMethod fn) {
  Classes()[className][method] = std::move(fn);
}

bool PluginBridge::HasClass(const std::string& className) {
  EnsureBuiltIns();
  return Classes().count(className) > 0;
}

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
  if (fn == cls->second.end() || !fn->second) {
    Log::Error(fmt::format("plug-in class \"{}\" has no method \"{}\"", className, method));
    return {};
  }
  return fn->second(args);
}

PluginObject::PluginObject(std::string className) : className_(std::move(className)) {}

bool PluginObject::valid() const { return PluginBridge::HasClass(className_); }

void PluginObject::ReportWrongKind(const std::string& method) const {
  Log::Error(fmt::format("plug-in \"{}\" / \"{}\" answered a value of another kind", className_, method));
}

}  // namespace engine
