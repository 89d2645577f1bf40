// AdNetwork: the local stand-in for the advertising service. It "loads"
// interstitials and rewarded videos, "plays" them as a full-screen overlay
// with a countdown and reports the service's events, all driven by the
// frame clock; nothing leaves the machine.
//
// Clock: every wait (loading, the video countdown, retries) runs on the
// unscaled frame time, because the game freezes its own time (time scale 0)
// while an ad plays over it. The network advances once per frame at frame
// start, before input and before any Update, and delivers the events it
// queued since the last frame there, in order - so callbacks always arrive
// on the main thread between frames, never from inside the caller's call.
//
// Lifecycle of one format:
//   rewarded video: Start begins a load; after loadSeconds it is available
//     (fill) or the load fails and is retried after retrySeconds. Showing it
//     opens the overlay for rewardedSeconds; when the countdown ends the
//     video is finished and (with autoClose) closes itself. The reward is
//     granted only for a finished video, before or after the close event as
//     `rewardOrder` says, in the same delivery. A close before the end (the
//     player skipping) sends no reward. A new load starts after each show.
//   interstitial: loads only when asked (LoadInterstitial); ready after
//     loadSeconds (fill) or fails. Showing plays it for interstitialSeconds;
//     it may be closed at any moment. No automatic reload.
// Only one ad shows at a time.
//
// Tests drive it directly: settings() for fill, timing and failures, Close()
// and Click() for the player's taps on the overlay, Reset() between cases.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace engine {

enum class AdFormat { Interstitial, RewardedVideo };

enum class AdRewardOrder {
  RewardThenClose,  // the reward event comes before the close event
  CloseThenReward,  // the close event first, the reward right after it
};

// What the overlay shows; the window's renderer draws it, headless runs only read it.
struct AdOverlay {
  bool isShowing = false;
  AdFormat format = AdFormat::Interstitial;
  std::string placement;
  float secondsLeft = 0.0f;  // of the countdown; 0 once finished
  bool finished = false;     // the countdown has run out (a rewarded video has earned its reward)
};

struct AdNetworkSettings {
  bool rewardedFill = true;      // whether a rewarded load finds a video
  bool interstitialFill = true;  // whether an interstitial load finds one
  float loadSeconds = 1.0f;      // request to loaded (or failed)
  float retrySeconds = 10.0f;    // a rewarded load without fill is tried again after this
  float rewardedSeconds = 5.0f;  // length of a rewarded video
  float interstitialSeconds = 3.0f;
  AdRewardOrder rewardOrder = AdRewardOrder::RewardThenClose;
  bool autoClose = true;               // a finished ad closes itself; otherwise it waits for Close()
  float autoCloseDelaySeconds = 0.0f;  // ... this long after its end, its close button showing meanwhile
  int rewardedShowErrorCode = 0;       // non-zero: every rewarded show fails with this code

  // Reads any of the keys above from a JSON object ("rewardOrder":
  // "rewardThenClose" | "closeThenReward"); unknown keys and values of the
  // wrong kind are logged and skipped, the rest applies.
  // `base` supplies the values the document leaves out.
  static AdNetworkSettings FromJson(const nlohmann::json& json, AdNetworkSettings base);
  static AdNetworkSettings FromJson(const nlohmann::json& json);
};

enum class AdEvent {
  Started,
  InterstitialReady,
  InterstitialLoadFailed,
  InterstitialShown,
  InterstitialClicked,
  InterstitialClosed,
  RewardedLoaded,
  RewardedLoadFailed,
  RewardedOpened,
  RewardedClicked,
  RewardedRewarded,  // carries the placement
  RewardedClosed,
  RewardedShowFailed,  // carries the error code
};

struct AdEventInfo {
  AdEvent event = AdEvent::Started;
  std::string placement;  // of the show it belongs to, when there is one
  int errorCode = 0;      // RewardedShowFailed, load failures
};

class AdNetwork {
public:
  // Error codes carried by RewardedShowFailed and the load failures.
  static constexpr int kErrorNoFill = 204;
  static constexpr int kErrorNotReady = 509;
  static constexpr int kErrorAlreadyShowing = 510;
  static constexpr int kErrorNotStarted = 520;

  using Handler = std::function<void(const AdEventInfo&)>;

  // Starts the network with the application's key. An empty key is refused
  // (logged); a second Start is ignored.
  static void Start(const std::string& appKey);
  static bool started();
  // Logs the state of the integration (key, settings, what is loaded).
  static void ValidateIntegration();

  static bool IsRewardedVideoAvailable();
  static void ShowRewardedVideo(const std::string& placement);
  static bool IsInterstitialReady();
  static void LoadInterstitial();
  static void ShowInterstitial(const std::string& placement);
  static void DestroyBanner();

  // Handlers are called in the order they were added; the id removes one.
  static int Subscribe(AdEvent event, Handler handler);
  static void Unsubscribe(int id);
  // Expires when the network's state is gone (at the end of the process): a
  // holder of subscriptions that may live longer unsubscribes only while it lasts.
  static std::weak_ptr<const void> Lifetime();

  // The player's taps on the overlay: the close button (early or after the
  // end) and the ad itself.
  static void Close();
  static void Click();

  static AdOverlay overlay();
  static AdNetworkSettings& settings();
  static const std::string& appKey();

  // Forgets everything: not started, nothing loaded, no handlers, no
  // pending events, default settings.
  static void Reset();
};

}  // namespace engine
