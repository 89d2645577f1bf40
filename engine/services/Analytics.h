// Analytics, attribution and app events: local stand-ins for the three
// outside services that hear about the game's use. Every call is written as
// one JSON line to a journal in the player's data folder
// (services/analytics.jsonl, services/attribution.jsonl,
// services/appevents.jsonl), so a run can be checked afterwards; nothing
// leaves the machine.
//
// The analytics service's dependency check is asynchronous like the real
// one: its answer comes on a worker thread after `checkDelaySeconds` of real
// time, with `checkStatus` (0 = available). A delay of 0 answers (on the
// worker thread) before the call returns; a negative delay is a check that
// never answers (until Reset). The other calls return at once.
#pragma once
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace engine {

struct AnalyticsSettings {
  int checkStatus = 0;             // what the dependency check answers; 0 = available
  double checkDelaySeconds = 0.0;  // real seconds until it answers; negative: never

  // Reads "checkStatus" and "checkDelaySeconds" over `base`; values of the
  // wrong kind are logged and skipped.
  static AnalyticsSettings FromJson(const nlohmann::json& json, AnalyticsSettings base);
};

// One named event parameter.
struct AnalyticsParameter {
  std::string name;
  std::variant<int, float, std::string> value;
};

// The handle of the service's default application.
struct AnalyticsApp {
  std::string name;
  bool valid() const { return !name.empty(); }
};

class AnalyticsService {
public:
  static AnalyticsSettings& settings();
  // Starts the check; `done` runs on a worker thread with the status. A
  // check already running is not started again (`done` joins it).
  static void CheckAndFixDependenciesAsync(std::function<void(int status)> done);
  static AnalyticsApp DefaultInstance();

  static void LogEvent(const std::string& name);
  static void LogEvent(const std::string& name, const std::string& parameter, float value);
  static void LogEvent(const std::string& name, const std::string& parameter, int value);
  static void LogEvent(const std::string& name, const std::string& parameter, const std::string& value);
  static void LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters);

  // Waits for a running check's thread (its answer is dropped), default
  // settings. Tests, and the host's shutdown.
  static void Reset();
};

class AttributionService {
public:
  // Never blocks, returns nothing.
  static void TrackEvent(const std::string& eventToken);
};

class AppEventsService {
public:
  static bool IsInitialized();
  // Initialises and calls `done` (before returning: the stand-in has nothing to wait for).
  static void Init(const std::function<void()>& done);
  static void ActivateApp();
  static void SetAutoLogAppEventsEnabled(bool enabled);
  static void Reset();
};

// The journals, one file per service under <data folder>/services.
std::string ServiceJournalPath(const std::string& service);

}  // namespace engine
