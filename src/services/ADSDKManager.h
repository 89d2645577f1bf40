// ADSDKManager: the one entry point to the advertising service. A caller
// describes its request in a model (ad type, placement, hooks), the wrapper
// asks the service, and the service's events come back to the caller's
// ADListener through the typed event center (MyEventType::ADEvent, form
// CallBack<ADCallBackType, std::string>) and a small carrier component
// (ADObj) per ad type that filters the events by type key.
//
// Carriers live in the scene that was current when they were made, so a
// scene change takes them (and the hooks of that scene's panels) away; the
// next ShowAD of that type notices and makes a fresh one. At most one
// carrier, hence one listener, per ad type: a later request of the same
// type takes the carrier over.
//
// The application key and the service's behaviour come from settings: the
// setting "AdAppKey" when present, otherwise the resource "Config/AdService"
// ({"AdAppKey": "...", "network": {AdNetworkSettings}}).
//
// Main thread only; the service delivers its events between frames.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

enum class ADType : int32_t { Banner = 1, Insert = 2, RewardVedio = 3 };
enum class ExcuteADType : int32_t { INIT = 1, CHECKAD = 2, SHOWAD = 3, HideBanner = 4 };
enum class ADCallBackType : int32_t {
  loadSucc = 1,
  loadFaild = 2,
  show = 3,
  close = 4,
  click = 5,
  reward = 6,
  willShow = 7,
};

// The type key of a request: the member name ("Banner", "Insert",
// "RewardVedio"), or the decimal digits of a value that is no member.
std::string ADTypeKey(ADType type);

// Placement names the service knows; the mixed separators are part of them.
struct ALLADPara {
  static constexpr const char* RewardADGetPower = "Kuvo-GetPower-20190724";
  static constexpr const char* RewardADRevive = "Kuvo_Revive_20190724";
  static constexpr const char* RewardADUnlockMusic = "Kuvo_UnlockMusic_20190724";
  static constexpr const char* InsertADPos = "Kuvo_NextLevel-20190724";
  static constexpr const char* BannerADPos = "Tavu_Banner";
};

// The hooks of one request. Every hook starts as a shared do-nothing
// callable; a hook cleared to empty does nothing either.
struct ADListener {
  using Hook = std::function<void()>;
  static const Hook& NoOp();

  Hook onAdWillPresent = NoOp();
  Hook onAdPresent = NoOp();
  Hook onAdClick = NoOp();
  Hook onAdDismissed = NoOp();
  Hook onAdFailed = NoOp();
  Hook onAdLoaded = NoOp();
  Hook onStimulateSuccess = NoOp();

  void AdWillPresent() const { Call(onAdWillPresent); }
  void AdPresent() const { Call(onAdPresent); }
  void AdClick() const { Call(onAdClick); }
  void AdDismissed() const { Call(onAdDismissed); }
  void AdFailed() const { Call(onAdFailed); }
  void AdLoaded() const { Call(onAdLoaded); }
  void StimulateSuccess() const { Call(onStimulateSuccess); }

private:
  static void Call(const Hook& hook) {
    if (hook) hook();
  }
};

// Request models, read once by the wrapper.
struct BaseADModel {
  virtual ~BaseADModel() = default;
};
struct CheckADModel : BaseADModel {
  ADType adType = static_cast<ADType>(0);
  std::string posId;  // the service's placement name
};
struct ShowADModel : CheckADModel {
  ADListener adListener;
};

// The carrier of one ad type's pending request: hears every ad event and
// relays those of its own type key to its listener. Listens from Awake to
// OnDestroy; a close or a failed load ends it.
class ADObj : public engine::Behaviour {
public:
  ADListener adListener;
  std::string posId;  // the type key, despite the name

  void Init(ADListener _adListener, std::string _posId);
  void ADEvent(ADCallBackType adCallBackType, std::string _posId);
  void Exit();

  void Awake() override;
  void OnDestroy() override;

private:
  bool listening_ = false;
};

class ADSDKManager {
public:
  // The single instance, made on first access.
  static ADSDKManager& instance();
  // Drops the instance and its subscriptions to the ad network. The host
  // calls it on quit, while the network still exists: left to the exit
  // handlers, the manager could outlive the network it unsubscribes from.
  static void Shutdown();
  // Forgets the instance and its service subscriptions (tests only).
  static void ResetForTests();

  bool isInit = false;
  std::string AdAppKey;  // empty until Init reads the settings
  std::map<std::string, engine::ObjectRef<ADObj>> adObjs;

  // INIT: Init; CHECKAD: CheckAD (result dropped; serves to have an
  // interstitial loaded); SHOWAD: ShowAD; HideBanner: HideBannerAD. A model
  // of the wrong kind for the operation is logged and nothing happens.
  void ExcuteFun(ExcuteADType excuteType, const BaseADModel& data);

  void Init();
  bool CheckAD(const CheckADModel& checkADModel);
  void ShowAD(const ShowADModel& showADModel);
  void HideBannerAD();

  // Service event handlers.
  void actionForIntsLoadSuccess();
  void actionForInterstitialDidShow();
  void actionForInterstitialDidClick();
  void actionForInterstitialDidClose();
  void actionForSdkRewardDidOpen();
  void actionForSdkRewardDidClose();
  void actionForSdkRewardDidGiven(const std::string& placementInfo);
  void actionForSdkRewardDidAbandon(int errorCode);

  ~ADSDKManager();

private:
  ADSDKManager() = default;
  ADSDKManager(const ADSDKManager&) = delete;
  ADSDKManager& operator=(const ADSDKManager&) = delete;

  void ReadSettings();

  static inline std::unique_ptr<ADSDKManager> adSDKManager;
  std::vector<int> subscriptions_;
  // The network the subscriptions were made with; at exit it may go first.
  std::weak_ptr<const void> network_;
};
