// AnalyticsSDKManager: the analytics wrapper. It first has the service check
// the device services it depends on (once, at start-up; the answer arrives
// on a worker thread and is published through two atomic flags), then lets
// callers report events with none, one or several parameters. Also here:
// the attribution calls of the game's four sites, and AppEventsSDKManager,
// the component that activates the app-events service for the whole run.
//
// Settings (Config/Analytics.json, each overridden by the setting of the
// same name when it is stored): "AnalyticsCheckStatus" (the stand-in's check
// answer, 0 = available), "AnalyticsCheckDelay" (seconds until it answers,
// negative = never), "AttributionEventRevive", "AttributionEventStamina",
// "AttributionEventTutorial" (six lower-case letters and digits each).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/services/Analytics.h"

enum class AnalyticsReportType : int32_t {
  noParm = 2,
  intParm = 3,
  stringParm = 4,
  floatParm = 5,
  structParm = 6,
};

struct BaseAnalyticsMode {
  std::string eventName;
  virtual ~BaseAnalyticsMode() = default;
};
struct SingleParmAnalyticsMode : BaseAnalyticsMode {
  std::string parmName;
};
struct IntParmAnalyticsMode : SingleParmAnalyticsMode {
  int32_t value = 0;
};
struct FloatParmAnalyticsMode : SingleParmAnalyticsMode {
  float value = 0.0f;
};
struct StringAnalyticsMode : SingleParmAnalyticsMode {
  std::string value;
};
struct MutiParmAnalyticsMode : BaseAnalyticsMode {
  std::vector<engine::AnalyticsParameter> structs;
};

class AnalyticsSDKManager {
public:
  static AnalyticsSDKManager& instance();

  // Written by the check's continuation (possibly on a worker thread): `app`,
  // then canReport, then checkFinish last; read on the main thread.
  std::atomic<bool> canReport{false};
  std::atomic<bool> checkFinish{false};
  engine::AnalyticsApp app;

  // Starts the dependency check and returns at once.
  void CheckGooglePlayVersion();
  // Before a successful check: only the log line "不允许使用上报功能".
  // `msg` must be the model `reportType` names (for noParm any model); a
  // model of another kind is logged as the caller's error and not sent.
  void Report(AnalyticsReportType reportType, const BaseAnalyticsMode& msg);

  void LogEvent(const BaseAnalyticsMode& msg);  // no parameter
  void LogEvent(const FloatParmAnalyticsMode& msg);
  void LogEvent(const IntParmAnalyticsMode& msg);
  void LogEvent(const StringAnalyticsMode& msg);
  void LogEvent(const MutiParmAnalyticsMode& msg);

  // A fresh wrapper: waits out a running check and forgets its outcome.
  // Only tests need this; the game never resets it during a run.
  static void ResetForTests();

private:
  AnalyticsSDKManager() = default;
  void ReadSettings();
};

// The attribution sites that pass a fixed event identifier.
enum class AttributionSite { Revive, Stamina, Tutorial };

// The identifier of a site from the settings (see above); a stored value
// that is not six lower-case letters and digits is used with a warning.
std::string AttributionEventId(AttributionSite site);
// Tracks the site's event: the revive button (before the video is
// requested), the stamina video button (before its request), the
// tutorial's end (after "GuidePlay" is stored, before the title loads).
void TrackAttribution(AttributionSite site);
// Tracks an event by its identifier (the shop passes its row's eventName
// when a song is unlocked). Never blocks; an empty identifier is skipped.
void TrackAttributionEvent(const std::string& eventId);

// Activates the app-events service when created and at every resume; the
// object survives scene changes.
class AppEventsSDKManager : public engine::Behaviour {
public:
  void Awake() override;
  void Start() override;
  void OnApplicationPause(bool paused) override;

private:
  static void InitAppEvents();
};
