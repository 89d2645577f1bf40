// PluginBridge: the phone plug-ins the game calls by class and method name,
// answered by desktop code. A plug-in class is a table of static methods
// registered under the plug-in's own names, so game code keeps calling
// "com.example.Thing" / "Method" exactly as it would on a phone.
//
//   PluginObject clock("com.kelmargame.andriodtime.TimeActivity");
//   int64_t ms = clock.CallStatic<int64_t>("GetElapsedRealtime");
//
// The built-in plug-ins (see DeviceClock.h) are registered on first use.
// An unknown class or method is logged as an error and answers the type's
// default value; nothing throws.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace engine {

using PluginValue = std::variant<std::monostate, bool, int64_t, double, std::string>;
using PluginMethod = std::function<PluginValue(const std::vector<PluginValue>& args)>;

struct PluginBridge {
  // Adds (or replaces) a static method of a plug-in class.
  static void RegisterStatic(const std::string& className, const std::string& method, PluginMethod fn);
  static bool HasClass(const std::string& className);
  static bool HasMethod(const std::string& className, const std::string& method);
  // Nothing (monostate) and an error line when the class or method is unknown.
  static PluginValue CallStatic(const std::string& className, const std::string& method,
                                const std::vector<PluginValue>& args = {});
};

// A handle on one plug-in class, as the phone's bridge hands out.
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

private:
  void ReportWrongKind(const std::string& method) const;
  std::string className_;
};

}  // namespace engine
