/*
 * Turns service calls into JSON lines appended to one journal per service, and runs the simulated
 * dependency check on a worker thread. Journal is the shared way out for all three services and
 * has its own mutex, since calls may come from the check's callback as well as from the main
 * thread. The check keeps its thread, flags and condition variable in one Check object; Reset
 * cancels and joins that thread before it restores the defaults. Settings must be changed before a
 * check starts, because the worker uses a copy.
 */
#include "engine/services/Analytics.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

// Keeps lines from different threads whole, and also guards the `warned` flag inside Journal.
std::mutex g_journalMutex;

void Journal(const std::string& service, nlohmann::json line) {
  std::lock_guard lock(g_journalMutex);
  const std::filesystem::path file = ServiceJournalPath(service);
  std::error_code ec;
  // The error code is not looked at: if the folder could not be made, opening the file fails below
  // and is reported there.
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::app | std::ios::binary);
  if (!out) {
    // A journal that cannot be written loses only the record of the call.
    static bool warned = false;
    if (!warned) Log::Warning(fmt::format("services: cannot write the journal {}", file.string()));
    warned = true;
    return;
  }
  // dump() without an indent escapes line breaks inside strings, so one call is exactly one line.
  out << line.dump() << '\n';
}

// The JSON type follows the held alternative: an int 3 is written as 3, a string "3" as "3" in
// quotes.
nlohmann::json ValueJson(const std::variant<int, float, std::string>& v) {
  return std::visit([](const auto& x) { return nlohmann::json(x); }, v);
}

// The mutex guards both flags and the thread handle. `running` stays true until the callback has
// returned, not merely until the delay is over.
struct Check {
  std::mutex mutex;
  std::condition_variable wake;
  std::thread worker;
  bool cancel = false;
  bool running = false;
  // A check that never answered must not outlive the process's statics.
  ~Check() {
    {
      std::lock_guard lock(mutex);
      cancel = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
  }
};

Check& TheCheck() {
  static Check check;
  return check;
}

AnalyticsSettings g_settings;

struct AppEventsState {
  bool initialized = false;
};
AppEventsState g_appEvents;

}  // namespace

std::string ServiceJournalPath(const std::string& service) {
  return (Application::persistentDataPath() / "services" / (service + ".jsonl")).string();
}

// Anything but a JSON object leaves `base` unchanged. The status must be stored as an integer, so
// 2 is taken and 2.0 is skipped; the delay accepts either form.
AnalyticsSettings AnalyticsSettings::FromJson(const nlohmann::json& json, AnalyticsSettings base) {
  if (!json.is_object()) return base;
  if (json.contains("checkStatus")) {
    if (json["checkStatus"].is_number_integer())
      base.checkStatus = json["checkStatus"].get<int>();
    else
      Log::Warning("analytics settings: \"checkStatus\" is not a whole number; left at " +
                   std::to_string(base.checkStatus));
  }
  if (json.contains("checkDelaySeconds")) {
    if (json["checkDelaySeconds"].is_number())
      base.checkDelaySeconds = json["checkDelaySeconds"].get<double>();
    else
      Log::Warning("analytics settings: \"checkDelaySeconds\" is not a number; left as it was");
  }
  return base;
}

AnalyticsSettings& AnalyticsService::settings() { return g_settings; }

void AnalyticsService::CheckAndFixDependenciesAsync(std::function<void(int status)> done) {
  Check& c = TheCheck();
  std::lock_guard lock(c.mutex);
  // The later caller's `done` is not kept, so only the first caller gets an answer.
  if (c.running) {
    Log::Warning("analytics: a dependency check is already running");
    return;
  }
  // Assigning over a joinable std::thread would end the process. Joining with the mutex held
  // cannot deadlock here: `running` is false, so the old worker has already released the mutex for
  // the last time.
  if (c.worker.joinable()) c.worker.join();  // a finished earlier check
  c.running = true;
  c.cancel = false;
  const AnalyticsSettings s = g_settings;
  Journal("analytics",
          {{"call", "checkAndFixDependencies"}, {"status", s.checkStatus}, {"delaySeconds", s.checkDelaySeconds}});
  // The new thread blocks on the mutex until the caller lets go of it, so it cannot run ahead of
  // the setup here.
  c.worker = std::thread([s, done = std::move(done)] {
    Check& check = TheCheck();
    std::unique_lock wait(check.mutex);
    // Testing the flag covers spurious wake-ups and a cancel that arrives before the wait has
    // begun.
    const auto until = [&] { return check.cancel; };
    if (s.checkDelaySeconds < 0) {
      check.wake.wait(wait, until);
    } else {
      check.wake.wait_for(wait, std::chrono::duration<double>(s.checkDelaySeconds), until);
    }
    const bool cancelled = check.cancel;
    // The callback runs unlocked, so it may call back into this service without deadlocking on the
    // check's mutex. A check it tries to start is turned away, as `running` is still true.
    wait.unlock();
    if (!cancelled) done(s.checkStatus);
    std::lock_guard finish(check.mutex);
    check.running = false;
  });
  // A check set to answer at once has answered (on its thread) when the call
  // returns, so a fast-running headless game never races ahead of it.
  if (s.checkDelaySeconds == 0.0) {
    // The worker needs the mutex both to begin and to finish, so it must be released during the
    // join. It is locked again afterwards because the lock_guard unlocks it on return.
    std::thread worker = std::move(c.worker);
    c.mutex.unlock();
    worker.join();
    c.mutex.lock();
  }
}

AnalyticsApp AnalyticsService::DefaultInstance() { return AnalyticsApp{"[DEFAULT]"}; }

void AnalyticsService::LogEvent(const std::string& name) {
  Journal("analytics", {{"call", "logEvent"}, {"name", name}});
}

void AnalyticsService::LogEvent(const std::string& name, const std::string& parameter, float value) {
  // For example, name "level_end" with parameter "score" and value 3 gives
  // {"call":"logEvent","name":"level_end","parameters":{"score":3}}.
  Journal("analytics", {{"call", "logEvent"}, {"name", name}, {"parameters", {{parameter, value}}}});
}

void AnalyticsService::LogEvent(const std::string& name, const std::string& parameter, int value) {
  Journal("analytics", {{"call", "logEvent"}, {"name", name}, {"parameters", {{parameter, value}}}});
}

void AnalyticsService::LogEvent(const std::string& name, const std::string& parameter, const std::string& value) {
  Journal("analytics", {{"call", "logEvent"}, {"name", name}, {"parameters", {{parameter, value}}}});
}

void AnalyticsService::LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) {
  // Starting from an object makes an empty list come out as {} and not null. When a parameter name
  // repeats, the last value wins.
  nlohmann::json params = nlohmann::json::object();
  for (const AnalyticsParameter& p : parameters) params[p.name] = ValueJson(p.value);
  Journal("analytics", {{"call", "logEvent"}, {"name", name}, {"parameters", params}});
}

void AnalyticsService::Reset() {
  Check& c = TheCheck();
  std::thread worker;
  {
    std::lock_guard lock(c.mutex);
    c.cancel = true;
    // The handle is moved out so that the join happens without the mutex, which the worker needs
    // in order to see the cancel. A callback already under way is waited for.
    worker = std::move(c.worker);
  }
  c.wake.notify_all();
  if (worker.joinable()) worker.join();
  std::lock_guard lock(c.mutex);
  c.running = false;
  // Cleared only after the join; any earlier, and a worker waiting without a time limit could miss
  // the cancel.
  c.cancel = false;
  g_settings = AnalyticsSettings{};
}

void AttributionService::TrackEvent(const std::string& eventToken) {
  Journal("attribution", {{"call", "trackEvent"}, {"token", eventToken}});
}

bool AppEventsService::IsInitialized() { return g_appEvents.initialized; }

void AppEventsService::Init(const std::function<void()>& done) {
  Journal("appevents", {{"call", "init"}});
  // Set before the callback, so `done` already sees IsInitialized() return true.
  g_appEvents.initialized = true;
  if (done) done();
}

void AppEventsService::ActivateApp() { Journal("appevents", {{"call", "activateApp"}}); }

void AppEventsService::SetAutoLogAppEventsEnabled(bool enabled) {
  Journal("appevents", {{"call", "setAutoLogAppEventsEnabled"}, {"enabled", enabled}});
}

// Clears only the flag; lines already in the journal stay.
void AppEventsService::Reset() { g_appEvents = AppEventsState{}; }

}  // namespace engine
