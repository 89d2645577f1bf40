/*
 * Simulates an ad service as two small load state machines, one for rewarded videos and one for
 * interstitials, plus a single slot for the ad on screen. Public calls change the shared state at
 * once but report through a queue, so handlers run only from the frame hook. That hook moves the
 * clock and states forward, delivers the queued events, then syncs the overlay view. Shows are
 * accepted only after Start and a finished load, and showing an ad uses that load up.
 */
#include "engine/services/AdNetwork.h"

#include <algorithm>
#include <deque>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/services/AdOverlayView.h"

namespace engine {

namespace {

enum class LoadState { Idle, Loading, Ready };

struct Subscription {
  int id;
  AdEvent event;
  AdNetwork::Handler handler;
};

struct Showing {
  bool active = false;
  AdFormat format = AdFormat::Interstitial;
  std::string placement;
  // On the network's own clock, not wall time: a 5 s video shown at clock 12 has endsAt 17.
  double endsAt = 0.0;
  bool finished = false;
  // Keeps the reward to one per show, since both the end of the countdown and the close may try to
  // send it.
  bool rewardSent = false;
};

struct NetworkState {
  bool installed = false;
  bool started = false;
  std::string appKey;
  AdNetworkSettings settings;
  double clock = 0.0;  // unscaled seconds the network has seen pass
  LoadState rewarded = LoadState::Idle;
  double rewardedAt = 0.0;  // load completes (Loading) or is retried (Idle with retry)
  // Tells an Idle that waits for a retry from an Idle whose video is on screen. Without it a new
  // load would begin during the show.
  bool rewardedRetry = false;
  LoadState interstitial = LoadState::Idle;
  double interstitialAt = 0.0;
  Showing showing;
  std::deque<AdEventInfo> pending;
  std::vector<Subscription> subscriptions;
  int nextId = 1;
};

// Shared so that holders of subscriptions can tell whether the network is
// still there: objects destroyed at exit may outlive this static.
std::shared_ptr<NetworkState>& Owner() {
  static std::shared_ptr<NetworkState> owner = std::make_shared<NetworkState>();
  return owner;
}

NetworkState& S() { return *Owner(); }

// A deadline counts as reached when it is due within this much; sums of
// frame times never land exactly on it.
constexpr double kEpsilon = 1e-6;

// Only records the event. Handlers run later in Deliver, so callers may queue while they are still
// changing state.
void Queue(AdEvent event, std::string placement = {}, int errorCode = 0) {
  S().pending.push_back(AdEventInfo{event, std::move(placement), errorCode});
}

// Fixes the deadline from the settings as they are now: at clock 2 with loadSeconds 1 the load is
// due at 3. Negative times count as 0, and a later change of loadSeconds does not move a load
// under way.
void BeginRewardedLoad() {
  NetworkState& s = S();
  s.rewarded = LoadState::Loading;
  s.rewardedRetry = false;
  s.rewardedAt = s.clock + std::max(0.0f, s.settings.loadSeconds);
}

void SendReward() {
  Showing& show = S().showing;
  if (show.rewardSent) return;
  show.rewardSent = true;
  Queue(AdEvent::RewardedRewarded, show.placement);
}

// Ends the ad on screen: the close event, the reward when the video was
// watched to the end, and for rewarded videos the next load.
void CloseShowing() {
  NetworkState& s = S();
  // A copy, because the live record is cleared below while the format is still needed to decide on
  // the reload.
  Showing show = s.showing;
  if (!show.active) return;
  if (show.format == AdFormat::Interstitial) {
    Queue(AdEvent::InterstitialClosed, show.placement);
  } else {
    if (show.finished && s.settings.rewardOrder == AdRewardOrder::RewardThenClose) SendReward();
    Queue(AdEvent::RewardedClosed, show.placement);
    if (show.finished && s.settings.rewardOrder == AdRewardOrder::CloseThenReward) SendReward();
  }
  // Must come after SendReward, which reads the placement and rewardSent from the live record.
  s.showing = Showing{};
  if (show.format == AdFormat::RewardedVideo) BeginRewardedLoad();
}

void Advance() {
  NetworkState& s = S();
  // The clock runs even before Start. Deadlines are set relative to its current value, so that
  // time does not shorten a load.
  s.clock += static_cast<double>(Time::unscaledDeltaTime);
  if (!s.started) return;

  // Takes at most one step per frame: a failed load with retrySeconds 0 starts again on the next
  // frame, not in this one. Fill is read when the load comes due, so it can still be changed while
  // loading.
  if (s.rewarded == LoadState::Loading && s.clock + kEpsilon >= s.rewardedAt) {
    if (s.settings.rewardedFill) {
      s.rewarded = LoadState::Ready;
      Queue(AdEvent::RewardedLoaded);
    } else {
      s.rewarded = LoadState::Idle;
      s.rewardedRetry = true;
      s.rewardedAt = s.clock + std::max(0.0f, s.settings.retrySeconds);
      Queue(AdEvent::RewardedLoadFailed, {}, AdNetwork::kErrorNoFill);
    }
  } else if (s.rewarded == LoadState::Idle && s.rewardedRetry && s.clock + kEpsilon >= s.rewardedAt) {
    BeginRewardedLoad();
  }

  if (s.interstitial == LoadState::Loading && s.clock + kEpsilon >= s.interstitialAt) {
    if (s.settings.interstitialFill) {
      s.interstitial = LoadState::Ready;
      Queue(AdEvent::InterstitialReady);
    } else {
      s.interstitial = LoadState::Idle;
      Queue(AdEvent::InterstitialLoadFailed, {}, AdNetwork::kErrorNoFill);
    }
  }

  Showing& show = s.showing;
  if (show.active && !show.finished && s.clock + kEpsilon >= show.endsAt) {
    show.finished = true;
    // A zero or negative delay closes the ad in the same frame in which its countdown ends.
    const bool closesNow = s.settings.autoClose && !(s.settings.autoCloseDelaySeconds > 0.0f);
    if (closesNow) {
      CloseShowing();
    } else if (show.format == AdFormat::RewardedVideo && s.settings.rewardOrder == AdRewardOrder::RewardThenClose) {
      // The ad stays up here, so a reward due before the close goes out now. With CloseThenReward
      // it waits for CloseShowing.
      SendReward();
    }
  } else if (show.active && show.finished && s.settings.autoClose &&
             s.clock + kEpsilon >= show.endsAt + s.settings.autoCloseDelaySeconds) {
    // With endsAt 17 and a delay of 2 the close comes at clock 19. With autoClose off, the ad
    // stays until Close() is called.
    CloseShowing();
  }
}

void Deliver() {
  NetworkState& s = S();
  // Events raised by handlers wait for the next frame.
  std::deque<AdEventInfo> batch;
  batch.swap(s.pending);
  for (const AdEventInfo& info : batch) {
    // Handlers may subscribe or unsubscribe; iterate over a copy.
    const std::vector<Subscription> subs = s.subscriptions;
    for (const Subscription& sub : subs) {
      if (sub.event != info.event || !sub.handler) continue;
      // Checks the live list, so a handler removed by an earlier one in this round is not called.
      // One added during the round first hears the next event, even one from the same batch.
      const bool stillSubscribed = std::any_of(s.subscriptions.begin(), s.subscriptions.end(),
                                               [&](const Subscription& x) { return x.id == sub.id; });
      if (stillSubscribed) sub.handler(info);
    }
  }
}

void EnsureInstalled() {
  NetworkState& s = S();
  if (s.installed) return;
  s.installed = true;
  World::Get().AddSystem(FramePhase::FrameStart, [] {
    // Advancing first lets an event that comes due this frame reach its handlers in the same
    // frame. Syncing last shows any ad that those handlers opened or closed.
    Advance();
    Deliver();
    AdOverlayView::Sync();
  });
}

const char* FormatName(AdFormat format) {
  return format == AdFormat::RewardedVideo ? "rewarded video" : "interstitial";
}

}  // namespace

// Works on its own copy of `base` and returns it. A failed conversion throws before the
// assignment, so "loadSeconds": "fast" leaves the base value in place and the remaining keys still
// apply.
AdNetworkSettings AdNetworkSettings::FromJson(const nlohmann::json& json, AdNetworkSettings base) {
  if (!json.is_object()) {
    Log::Warning("AdNetwork: settings must be a JSON object; defaults kept");
    return base;
  }
  for (const auto& [key, value] : json.items()) {
    try {
      if (key == "rewardedFill")
        base.rewardedFill = value.get<bool>();
      else if (key == "interstitialFill")
        base.interstitialFill = value.get<bool>();
      else if (key == "loadSeconds")
        base.loadSeconds = value.get<float>();
      else if (key == "retrySeconds")
        base.retrySeconds = value.get<float>();
      else if (key == "rewardedSeconds")
        base.rewardedSeconds = value.get<float>();
      else if (key == "interstitialSeconds")
        base.interstitialSeconds = value.get<float>();
      else if (key == "autoClose")
        base.autoClose = value.get<bool>();
      else if (key == "autoCloseDelaySeconds")
        base.autoCloseDelaySeconds = value.get<float>();
      else if (key == "rewardedShowErrorCode")
        base.rewardedShowErrorCode = value.get<int>();
      else if (key == "rewardOrder") {
        const std::string order = value.get<std::string>();
        if (order == "rewardThenClose")
          base.rewardOrder = AdRewardOrder::RewardThenClose;
        else if (order == "closeThenReward")
          base.rewardOrder = AdRewardOrder::CloseThenReward;
        else
          Log::Warning(fmt::format("AdNetwork: unknown rewardOrder \"{}\" skipped", order));
      } else {
        Log::Warning(fmt::format("AdNetwork: unknown setting \"{}\" skipped", key));
      }
    } catch (const std::exception&) {
      Log::Warning(fmt::format("AdNetwork: setting \"{}\" has a value of the wrong kind; skipped", key));
    }
  }
  return base;
}

AdNetworkSettings AdNetworkSettings::FromJson(const nlohmann::json& json) {
  return FromJson(json, AdNetworkSettings{});
}

void AdNetwork::Start(const std::string& appKey) {
  EnsureInstalled();
  NetworkState& s = S();
  if (s.started) {
    Log::Warning("AdNetwork: already started; the second start is ignored");
    return;
  }
  if (appKey.empty()) {
    Log::Error("AdNetwork: no application key is configured; ads stay off");
    return;
  }
  s.started = true;
  s.appKey = appKey;
  Log::Info(fmt::format("AdNetwork: started with application key {}", appKey));
  // Queued before the first load begins, so Started precedes RewardedLoaded even when loadSeconds
  // is 0.
  Queue(AdEvent::Started);
  BeginRewardedLoad();
}

bool AdNetwork::started() { return S().started; }

void AdNetwork::ValidateIntegration() {
  const NetworkState& s = S();
  if (!s.started) {
    Log::Warning("AdNetwork: integration check: not started");
    return;
  }
  Log::Info(
      fmt::format("AdNetwork: integration check: key {}, rewarded fill {}, interstitial fill {}, load {} s, video {} s",
                  s.appKey, s.settings.rewardedFill ? "on" : "off", s.settings.interstitialFill ? "on" : "off",
                  s.settings.loadSeconds, s.settings.rewardedSeconds));
}

// Also false while an interstitial is on screen, although the loaded video is kept for later.
bool AdNetwork::IsRewardedVideoAvailable() {
  const NetworkState& s = S();
  return s.started && s.rewarded == LoadState::Ready && !s.showing.active;
}

// Failures arrive as a RewardedShowFailed event, not as a return value. The first matching cause
// wins: with an ad on screen and no video loaded the code is kErrorAlreadyShowing. A failed show
// leaves the load state untouched.
void AdNetwork::ShowRewardedVideo(const std::string& placement) {
  EnsureInstalled();
  NetworkState& s = S();
  int error = 0;
  if (!s.started)
    error = kErrorNotStarted;
  else if (s.showing.active)
    error = kErrorAlreadyShowing;
  else if (s.rewarded != LoadState::Ready)
    error = kErrorNotReady;
  else if (s.settings.rewardedShowErrorCode != 0)
    error = s.settings.rewardedShowErrorCode;
  if (error != 0) {
    Log::Warning(fmt::format("AdNetwork: rewarded video at \"{}\" cannot show (error {})", placement, error));
    Queue(AdEvent::RewardedShowFailed, placement, error);
    return;
  }
  // The video is used up. The next load begins only in CloseShowing, so none runs while the ad
  // plays.
  s.rewarded = LoadState::Idle;
  s.showing = Showing{
      true, AdFormat::RewardedVideo, placement, s.clock + std::max(0.0f, s.settings.rewardedSeconds), false, false};
  Log::Info(fmt::format("AdNetwork: showing a rewarded video at \"{}\"", placement));
  Queue(AdEvent::RewardedOpened, placement);
}

bool AdNetwork::IsInterstitialReady() {
  const NetworkState& s = S();
  return s.started && s.interstitial == LoadState::Ready && !s.showing.active;
}

void AdNetwork::LoadInterstitial() {
  EnsureInstalled();
  NetworkState& s = S();
  if (!s.started) {
    Log::Warning("AdNetwork: interstitial load asked before start; ignored");
    return;
  }
  // After a failed load the state is Idle again, so the caller may simply ask once more.
  if (s.interstitial != LoadState::Idle) return;  // already loading or loaded
  s.interstitial = LoadState::Loading;
  s.interstitialAt = s.clock + std::max(0.0f, s.settings.loadSeconds);
}

// Unlike a rewarded show, a refused interstitial is only logged and raises no event.
void AdNetwork::ShowInterstitial(const std::string& placement) {
  EnsureInstalled();
  NetworkState& s = S();
  if (!s.started || s.showing.active || s.interstitial != LoadState::Ready) {
    Log::Warning(fmt::format("AdNetwork: interstitial at \"{}\" cannot show: {}", placement,
                             !s.started         ? "not started"
                             : s.showing.active ? "an ad is showing"
                                                : "none loaded"));
    return;
  }
  s.interstitial = LoadState::Idle;
  s.showing = Showing{
      true, AdFormat::Interstitial, placement, s.clock + std::max(0.0f, s.settings.interstitialSeconds), false, false};
  Log::Info(fmt::format("AdNetwork: showing an interstitial at \"{}\"", placement));
  Queue(AdEvent::InterstitialShown, placement);
}

void AdNetwork::DestroyBanner() { Log::Info("AdNetwork: banner destroyed (none was shown)"); }

// Ids count up from 1 and are not reused until Reset. An empty handler gets an id too, but Deliver
// skips it.
int AdNetwork::Subscribe(AdEvent event, Handler handler) {
  EnsureInstalled();
  NetworkState& s = S();
  const int id = s.nextId++;
  s.subscriptions.push_back(Subscription{id, event, std::move(handler)});
  return id;
}

std::weak_ptr<const void> AdNetwork::Lifetime() { return Owner(); }

// An unknown id is ignored. Events already queued no longer reach the removed handler.
void AdNetwork::Unsubscribe(int id) {
  auto& subs = S().subscriptions;
  subs.erase(std::remove_if(subs.begin(), subs.end(), [id](const Subscription& x) { return x.id == id; }), subs.end());
}

// Closing a rewarded video early queues the close without a reward and still starts the next load.
void AdNetwork::Close() {
  NetworkState& s = S();
  if (!s.showing.active) return;
  if (!s.showing.finished)
    Log::Info(fmt::format("AdNetwork: {} at \"{}\" closed before its end", FormatName(s.showing.format),
                          s.showing.placement));
  CloseShowing();
}

// Reports the tap only; the ad stays up and its countdown goes on.
void AdNetwork::Click() {
  const Showing& show = S().showing;
  if (!show.active) return;
  Queue(show.format == AdFormat::RewardedVideo ? AdEvent::RewardedClicked : AdEvent::InterstitialClicked,
        show.placement);
}

AdOverlay AdNetwork::overlay() {
  const NetworkState& s = S();
  AdOverlay o;
  if (!s.showing.active) return o;
  o.isShowing = true;
  o.format = s.showing.format;
  o.placement = s.showing.placement;
  o.finished = s.showing.finished;
  // Clamped at 0 because the clock can pass endsAt: with endsAt 17, clock 15.5 gives 1.5.
  o.secondsLeft = o.finished ? 0.0f : static_cast<float>(std::max(0.0, s.showing.endsAt - s.clock));
  return o;
}

// A live reference: changes to fill and closing rules affect waits already running, while new
// durations apply from the next load or show.
AdNetworkSettings& AdNetwork::settings() { return S().settings; }

const std::string& AdNetwork::appKey() { return S().appKey; }

void AdNetwork::Reset() {
  NetworkState& s = S();
  const bool installed = s.installed;
  // Assigned in place rather than replaced, so pointers from Lifetime() do not expire and
  // references from settings() stay valid.
  s = NetworkState{};
  s.installed = installed;  // the frame hook stays registered with the World
}

}  // namespace engine
