/*
 * Reads the analytics settings, runs the device-service check, sends events once it has passed,
 * and tracks attribution events. CheckGooglePlayVersion refreshes the service settings before
 * starting the check; the answer sets two atomic flags, and Report sends nothing until canReport
 * is true. Report then picks the LogEvent overload for the model, which hands the event to the
 * service. Attribution ignores those flags: a site gives an identifier, which goes straight to its
 * own service.
 */
#include "services/AnalyticsSDKManager.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cctype>

#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"

using engine::Log;

namespace {

constexpr const char* kSettingsResource = "Config/Analytics";
constexpr const char* kCheckStatusSetting = "AnalyticsCheckStatus";
constexpr const char* kCheckDelaySetting = "AnalyticsCheckDelay";

// Yields an object on every path, empty when the resource is missing or malformed, so callers can
// use contains() at once.
nlohmann::json ReadConfig() {
  auto text = engine::Resources::LoadText(kSettingsResource);
  if (!text) {
    Log::Warning(
        fmt::format("AnalyticsSDKManager: no \"{}\" resource; analytics settings left at defaults", kSettingsResource));
    return nlohmann::json::object();
  }
  // With the last argument false, a syntax error gives a discarded value instead of an exception;
  // the next test catches it along with valid JSON of another kind, such as an array.
  nlohmann::json config = nlohmann::json::parse(*text, nullptr, false);
  if (config.is_discarded() || !config.is_object()) {
    Log::Error(fmt::format("AnalyticsSDKManager: \"{}\" is not a JSON object; analytics settings left at defaults",
                           kSettingsResource));
    return nlohmann::json::object();
  }
  return config;
}

// "abc123" passes; "ABC123" and "abc12" fail. Characters are taken as unsigned char because
// std::islower and std::isdigit are undefined for negative values.
bool IsEventId(const std::string& id) {
  if (id.size() != 6) return false;
  for (unsigned char c : id)
    if (!(std::islower(c) || std::isdigit(c))) return false;
  return true;
}

const char* SettingOf(AttributionSite site) {
  switch (site) {
    case AttributionSite::Revive:
      return "AttributionEventRevive";
    case AttributionSite::Stamina:
      return "AttributionEventStamina";
    case AttributionSite::Tutorial:
      return "AttributionEventTutorial";
  }
  return "";
}

AnalyticsSDKManager* g_instance = nullptr;

}  // namespace

AnalyticsSDKManager& AnalyticsSDKManager::instance() {
  if (!g_instance) g_instance = new AnalyticsSDKManager();
  return *g_instance;
}

void AnalyticsSDKManager::ResetForTests() {
  // Whatever check is still out answers nobody once the service is reset.
  engine::AnalyticsService::Reset();
  // Deleted only after the service reset, since the check's continuation holds a raw pointer to
  // this object.
  delete g_instance;
  g_instance = nullptr;
}

// Applies the layers from weakest to strongest: current settings, the config's check object, then
// stored preferences. With 2 seconds in the config and 5 stored, the delay ends as 5.
void AnalyticsSDKManager::ReadSettings() {
  const nlohmann::json config = ReadConfig();
  engine::AnalyticsSettings& s = engine::AnalyticsService::settings();
  if (config.contains("check")) s = engine::AnalyticsSettings::FromJson(config["check"], s);
  if (engine::PlayerPrefs::HasKey(kCheckStatusSetting))
    s.checkStatus = engine::PlayerPrefs::GetInt(kCheckStatusSetting, s.checkStatus);
  if (engine::PlayerPrefs::HasKey(kCheckDelaySetting))
    s.checkDelaySeconds = engine::PlayerPrefs::GetFloat(kCheckDelaySetting, static_cast<float>(s.checkDelaySeconds));
}

void AnalyticsSDKManager::CheckGooglePlayVersion() {
  ReadSettings();
  engine::AnalyticsService::CheckAndFixDependenciesAsync([this](int status) {
    // On the worker thread: the flags are the only way back to the frame loop.
    if (status != 0) {
      Log::Error(fmt::format("检测googlePlay版本失败，不能使用上报功能，状态:{}", status));
      canReport.store(false, std::memory_order_release);
    } else {
      // Written before the release store to canReport, so a thread whose acquire load sees true
      // also sees the finished app.
      app = engine::AnalyticsService::DefaultInstance();
      canReport.store(true, std::memory_order_release);
      Log::Info("检测googlePlay版本结束，可以使用");
    }
    // Stored last on both outcomes, so an acquire load that sees true also sees the final
    // canReport.
    checkFinish.store(true, std::memory_order_release);
  });
}

void AnalyticsSDKManager::Report(AnalyticsReportType reportType, const BaseAnalyticsMode& msg) {
  if (!canReport.load(std::memory_order_acquire)) {
    Log::Info("不允许使用上报功能");
    return;
  }
  // dynamic_cast gives null for a model of another kind, and the event stops here. Otherwise the
  // pointer's static type selects the LogEvent overload.
  auto send = [&](auto* model) {
    if (!model) {
      Log::Error(
          fmt::format("AnalyticsSDKManager: event \"{}\" was reported as type {} with a model of another kind; "
                      "not sent",
                      msg.eventName, static_cast<int32_t>(reportType)));
      return;
    }
    LogEvent(*model);
  };
  switch (reportType) {
    case AnalyticsReportType::noParm:
      // msg is a base reference, so the parameterless overload is chosen even for a model that
      // carries a parameter; only the event name goes out.
      LogEvent(msg);
      break;
    case AnalyticsReportType::intParm:
      send(dynamic_cast<const IntParmAnalyticsMode*>(&msg));
      break;
    case AnalyticsReportType::stringParm:
      send(dynamic_cast<const StringAnalyticsMode*>(&msg));
      break;
    case AnalyticsReportType::floatParm:
      send(dynamic_cast<const FloatParmAnalyticsMode*>(&msg));
      break;
    case AnalyticsReportType::structParm:
      send(dynamic_cast<const MutiParmAnalyticsMode*>(&msg));
      break;
  }
}

void AnalyticsSDKManager::LogEvent(const BaseAnalyticsMode& msg) {
  Log::Info(fmt::format("上报事件(无参数):{}", msg.eventName));
  engine::AnalyticsService::LogEvent(msg.eventName);
}

void AnalyticsSDKManager::LogEvent(const FloatParmAnalyticsMode& msg) {
  Log::Info(fmt::format("上报事件(单参数浮点型):{} {}={}", msg.eventName, msg.parmName, msg.value));
  engine::AnalyticsService::LogEvent(msg.eventName, msg.parmName, msg.value);
}

void AnalyticsSDKManager::LogEvent(const IntParmAnalyticsMode& msg) {
  Log::Info(fmt::format("上报事件(单参数整型):{} {}={}", msg.eventName, msg.parmName, msg.value));
  engine::AnalyticsService::LogEvent(msg.eventName, msg.parmName, static_cast<int>(msg.value));
}

void AnalyticsSDKManager::LogEvent(const StringAnalyticsMode& msg) {
  Log::Info(fmt::format("上报事件(单参数字符串型):{} {}={}", msg.eventName, msg.parmName, msg.value));
  engine::AnalyticsService::LogEvent(msg.eventName, msg.parmName, msg.value);
}

void AnalyticsSDKManager::LogEvent(const MutiParmAnalyticsMode& msg) {
  Log::Info(fmt::format("上报事件(单参数结构体型):{} ({} parameters)", msg.eventName, msg.structs.size()));
  engine::AnalyticsService::LogEvent(msg.eventName, msg.structs);
}

// ---- attribution ----

std::string AttributionEventId(AttributionSite site) {
  const char* setting = SettingOf(site);
  std::string id;
  // A stored setting wins even when it is empty: the config is then not consulted and the site's
  // event is not tracked.
  if (engine::PlayerPrefs::HasKey(setting)) {
    id = engine::PlayerPrefs::GetString(setting);
  } else {
    const nlohmann::json config = ReadConfig();
    // The null default turns a missing key into a non-string, so the read below runs only when the
    // key exists and holds text.
    if (config.contains("attribution") && config["attribution"].is_object() &&
        config["attribution"].value(setting, nlohmann::json()).is_string())
      id = config["attribution"][setting].get<std::string>();
  }
  if (!id.empty() && !IsEventId(id))
    Log::Warning(
        fmt::format("AnalyticsSDKManager: the event identifier \"{}\" of {} is not six lower-case letters "
                    "and digits; the service may not know it",
                    id, setting));
  if (id.empty()) Log::Warning(fmt::format("AnalyticsSDKManager: no event identifier {}", setting));
  return id;
}

void TrackAttribution(AttributionSite site) { TrackAttributionEvent(AttributionEventId(site)); }

void TrackAttributionEvent(const std::string& eventId) {
  if (eventId.empty()) return;
  engine::AttributionService::TrackEvent(eventId);
}

// ---- AppEventsSDKManager ----

void AppEventsSDKManager::InitAppEvents() {
  // Captures nothing, so the copy kept by the Init callback does not depend on this component
  // still existing.
  auto activate = [] {
    engine::AppEventsService::ActivateApp();
    engine::AppEventsService::SetAutoLogAppEventsEnabled(true);
  };
  if (engine::AppEventsService::IsInitialized()) {
    activate();
    return;
  }
  engine::AppEventsService::Init([activate] {
    Log::Info("AppEvents: 初始化完成");
    activate();
  });
}

void AppEventsSDKManager::Awake() { InitAppEvents(); }

// Keeps the object across scene loads, so resumes in later scenes still reach OnApplicationPause.
void AppEventsSDKManager::Start() { engine::Object::DontDestroyOnLoad(gameObject()); }

void AppEventsSDKManager::OnApplicationPause(bool paused) {
  if (!paused) InitAppEvents();
}
