/*
 * Turns ad requests into calls on the static AdNetwork service and routes the service's events
 * back to the hooks of whoever asked. Init subscribes to the network, reads the settings and
 * starts it. ShowAD hangs the caller's hooks on a carrier object kept per ad type, then asks for
 * the ad. When the network reports something, an actionFor handler broadcasts it with the type
 * key, and the carrier whose key matches runs the hook. The type key is the only link between an
 * event and a request.
 */
#include "services/ADSDKManager.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/services/AdNetwork.h"
#include "state/MyEventCenter.h"

namespace {

constexpr const char* kSettingsResource = "Config/AdService";
constexpr const char* kAppKeySetting = "AdAppKey";

using ADEventCallBack = CallBack<ADCallBackType, std::string>;

void LogCallback(const char* handler, const std::string& key) {
  engine::Log::Info(fmt::format("===> {} Callback at: {}", handler, key));
}

// The argument types must match ADEventCallBack, the form the carriers register; ADTypeKey already
// yields the std::string it expects.
void BroadcastAd(ADCallBackType type, ADType adType) {
  MyEventCenter::Broadcast(MyEventType::ADEvent, type, ADTypeKey(adType));
}

}  // namespace

std::string ADTypeKey(ADType type) {
  switch (type) {
    case ADType::Banner:
      return "Banner";
    case ADType::Insert:
      return "Insert";
    case ADType::RewardVedio:
      return "RewardVedio";
  }
  // Reached for a value outside the enum, such as the 0 a CheckADModel starts with, which gives
  // "0".
  return std::to_string(static_cast<int32_t>(type));
}

// A function-local static is built on first use, so even an ADListener created during static
// initialisation finds it ready for its default hooks.
const ADListener::Hook& ADListener::NoOp() {
  static const Hook noOp = [] {};
  return noOp;
}

// ---- ADObj ----

void ADObj::Init(ADListener _adListener, std::string _posId) {
  adListener = std::move(_adListener);
  posId = std::move(_posId);
}

void ADObj::Awake() {
  MyEventCenter::AddListener(MyEventType::ADEvent, ADEventCallBack(this, &ADObj::ADEvent));
  listening_ = true;
}

void ADObj::OnDestroy() {
  // Guards the removal: a carrier that never went through Awake, or has already been removed, has
  // nothing registered.
  if (!listening_) return;
  listening_ = false;
  try {
    // The callback is built anew, so it must name the same object and method as the one in Awake
    // for the two to correspond.
    MyEventCenter::RemoveListener(MyEventType::ADEvent, ADEventCallBack(this, &ADObj::ADEvent));
  } catch (const EventCenterException& e) {
    // The table was cleared under us (shutdown); nothing is left to remove.
    engine::Log::Warning(fmt::format("ADObj: {}", e.what()));
  }
}

void ADObj::ADEvent(ADCallBackType adCallBackType, std::string _posId) {
  // Every live carrier hears every broadcast. An Insert close arrives with key "Insert", so the
  // carrier keyed "RewardVedio" returns here.
  if (_posId != posId) return;
  // A final event ends the carrier before its hook runs, so that a hook
  // asking for the next ad of this type gets a carrier of its own instead
  // of one that is about to go.
  const ADListener listener = adListener;
  switch (adCallBackType) {
    case ADCallBackType::loadSucc:
      adListener.AdLoaded();
      break;
    case ADCallBackType::loadFaild:
      Exit();
      listener.AdFailed();
      break;
    case ADCallBackType::show:
      adListener.AdPresent();
      break;
    case ADCallBackType::close:
      Exit();
      listener.AdDismissed();
      break;
    case ADCallBackType::click:
      adListener.AdClick();
      break;
    // A reward leaves the carrier alive, so the close event of the same video can still reach
    // AdDismissed.
    case ADCallBackType::reward:
      adListener.StimulateSuccess();
      break;
    case ADCallBackType::willShow:
      adListener.AdWillPresent();
      break;
  }
}

void ADObj::Exit() {
  // Destroys the whole carrier object, not just this component; ShowAD checks for the pending
  // destruction on both.
  if (gameObject()) engine::Object::Destroy(gameObject());
}

// ---- ADSDKManager ----

ADSDKManager& ADSDKManager::instance() {
  // The constructor is private, so std::make_unique could not reach it; hence the plain new.
  if (!adSDKManager) adSDKManager.reset(new ADSDKManager());
  return *adSDKManager;
}

void ADSDKManager::Shutdown() { adSDKManager.reset(); }

void ADSDKManager::ResetForTests() { Shutdown(); }

ADSDKManager::~ADSDKManager() {
  // Without a completed subscription step in Init the weak pointer is empty and also counts as
  // expired, so there is nothing to undo.
  if (network_.expired()) return;  // the network and its subscriptions are gone already
  // The handlers capture this, so they must not outlive the manager.
  for (int id : subscriptions_) engine::AdNetwork::Unsubscribe(id);
}

void ADSDKManager::ExcuteFun(ExcuteADType excuteType, const BaseADModel& data) {
  switch (excuteType) {
    case ExcuteADType::INIT:
      Init();
      return;
    case ExcuteADType::CHECKAD:
      // A ShowADModel passes this cast too, since it derives from CheckADModel; the reverse does
      // not hold for SHOWAD.
      if (auto* check = dynamic_cast<const CheckADModel*>(&data)) {
        CheckAD(*check);
      } else {
        engine::Log::Error("ADSDKManager: CHECKAD needs a CheckADModel; request ignored");
      }
      return;
    case ExcuteADType::SHOWAD:
      if (auto* show = dynamic_cast<const ShowADModel*>(&data)) {
        ShowAD(*show);
      } else {
        engine::Log::Error("ADSDKManager: SHOWAD needs a ShowADModel; request ignored");
      }
      return;
    case ExcuteADType::HideBanner:
      HideBannerAD();
      return;
  }
}

void ADSDKManager::ReadSettings() {
  nlohmann::json config = nlohmann::json::object();
  if (auto text = engine::Resources::LoadText(kSettingsResource)) {
    // With exceptions switched off, malformed text gives a discarded value instead of throwing,
    // which the next test catches.
    config = nlohmann::json::parse(*text, nullptr, false);
    if (config.is_discarded() || !config.is_object()) {
      engine::Log::Error(
          fmt::format("ADSDKManager: \"{}\" is not a JSON object; ad settings left at defaults", kSettingsResource));
      config = nlohmann::json::object();
    }
  } else {
    engine::Log::Warning(
        fmt::format("ADSDKManager: no \"{}\" resource; ad settings left at defaults", kSettingsResource));
  }
  // The current settings are passed in as the base for the parsed ones.
  if (config.contains("network"))
    engine::AdNetwork::settings() =
        engine::AdNetworkSettings::FromJson(config["network"], engine::AdNetwork::settings());
  // The first source wins: a key already set on the manager, then the stored setting, then the
  // resource. The is_string test matters because get<std::string> throws on another JSON type.
  if (AdAppKey.empty()) {
    if (engine::PlayerPrefs::HasKey(kAppKeySetting)) {
      AdAppKey = engine::PlayerPrefs::GetString(kAppKeySetting);
    } else if (config.contains("AdAppKey") && config["AdAppKey"].is_string()) {
      AdAppKey = config["AdAppKey"].get<std::string>();
    }
  }
}

void ADSDKManager::Init() {
  // A second run would subscribe every handler again and overwrite the ids needed to unsubscribe
  // the first set.
  if (isInit) return;
  using engine::AdEvent;
  using engine::AdEventInfo;
  using engine::AdNetwork;
  network_ = AdNetwork::Lifetime();
  // Subscribed before Start, so events raised by the start-up find their handlers in place.
  subscriptions_ = {
      AdNetwork::Subscribe(AdEvent::InterstitialReady, [this](const AdEventInfo&) { actionForIntsLoadSuccess(); }),
      AdNetwork::Subscribe(AdEvent::InterstitialShown, [this](const AdEventInfo&) { actionForInterstitialDidShow(); }),
      AdNetwork::Subscribe(AdEvent::InterstitialClicked,
                           [this](const AdEventInfo&) { actionForInterstitialDidClick(); }),
      AdNetwork::Subscribe(AdEvent::InterstitialClosed,
                           [this](const AdEventInfo&) { actionForInterstitialDidClose(); }),
      AdNetwork::Subscribe(AdEvent::RewardedOpened, [this](const AdEventInfo&) { actionForSdkRewardDidOpen(); }),
      AdNetwork::Subscribe(AdEvent::RewardedClosed, [this](const AdEventInfo&) { actionForSdkRewardDidClose(); }),
      AdNetwork::Subscribe(AdEvent::RewardedRewarded,
                           [this](const AdEventInfo& e) { actionForSdkRewardDidGiven(e.placement); }),
      AdNetwork::Subscribe(AdEvent::RewardedShowFailed,
                           [this](const AdEventInfo& e) { actionForSdkRewardDidAbandon(e.errorCode); }),
  };
  // Must come before Start, which takes the AdAppKey filled in here.
  ReadSettings();
  AdNetwork::Start(AdAppKey);
  AdNetwork::ValidateIntegration();
  isInit = true;
}

bool ADSDKManager::CheckAD(const CheckADModel& checkADModel) {
  switch (checkADModel.adType) {
    case ADType::Banner:
      return true;
    case ADType::RewardVedio:
      return engine::AdNetwork::IsRewardedVideoAvailable();
    case ADType::Insert:
      if (engine::AdNetwork::IsInterstitialReady()) return true;
      // Not ready means a load is requested and the answer is false for now; InterstitialReady
      // later reaches the carrier, if one exists, as loadSucc.
      engine::AdNetwork::LoadInterstitial();
      return false;
  }
  engine::Log::Info("Dosen't have this type AD：" + ADTypeKey(checkADModel.adType));
  return false;
}

void ADSDKManager::ShowAD(const ShowADModel& showADModel) {
  const std::string key = ADTypeKey(showADModel.adType);
  // The first request of a type inserts an empty reference here, and assigning to carrier below
  // updates the map entry itself.
  engine::ObjectRef<ADObj>& carrier = adObjs[key];
  // A carrier closed earlier in this frame is on its way out: its events
  // would end with it, so the new request gets a carrier of its own.
  if (!carrier || carrier->destroyPending() || carrier->gameObject()->destroyPending()) {
    engine::GameObject* go = engine::GameObject::Create("ADObj " + key);
    carrier = engine::ObjectRef<ADObj>(go->AddComponent<ADObj>());
  }
  // The carrier gets the type key, not showADModel.posId: broadcasts carry "Insert" or
  // "RewardVedio", so a placement name here would make ADEvent reject them all.
  carrier->Init(showADModel.adListener, key);

  switch (showADModel.adType) {
    case ADType::RewardVedio:
      if (engine::AdNetwork::IsRewardedVideoAvailable()) engine::AdNetwork::ShowRewardedVideo(showADModel.posId);
      break;
    case ADType::Insert:
      if (engine::AdNetwork::IsInterstitialReady()) {
        engine::AdNetwork::ShowInterstitial(showADModel.posId);
      } else {
        // Only a load is started and the placement is not kept, so the caller has to call ShowAD
        // again once AdLoaded has run.
        engine::AdNetwork::LoadInterstitial();
      }
      break;
    default:
      break;
  }
}

void ADSDKManager::HideBannerAD() { engine::AdNetwork::DestroyBanner(); }

void ADSDKManager::actionForIntsLoadSuccess() {
  LogCallback("actionForIntsLoadSuccess", ADTypeKey(ADType::Insert));
  BroadcastAd(ADCallBackType::loadSucc, ADType::Insert);
}

void ADSDKManager::actionForInterstitialDidShow() {
  LogCallback("actionForInterstitialDidShow", ADTypeKey(ADType::Insert));
  BroadcastAd(ADCallBackType::show, ADType::Insert);
}

void ADSDKManager::actionForInterstitialDidClick() {
  LogCallback("actionForInterstitialDidClick", ADTypeKey(ADType::Insert));
  BroadcastAd(ADCallBackType::click, ADType::Insert);
}

// This broadcast ends the Insert carrier, so the next ShowAD of that type builds a new one.
void ADSDKManager::actionForInterstitialDidClose() {
  LogCallback("actionForInterstitialDidClose", ADTypeKey(ADType::Insert));
  BroadcastAd(ADCallBackType::close, ADType::Insert);
}

void ADSDKManager::actionForSdkRewardDidOpen() {
  LogCallback("actionForSdkRewardDidOpen", ADTypeKey(ADType::RewardVedio));
  BroadcastAd(ADCallBackType::show, ADType::RewardVedio);
}

void ADSDKManager::actionForSdkRewardDidClose() {
  LogCallback("actionForSdkRewardDidClose", ADTypeKey(ADType::RewardVedio));
  BroadcastAd(ADCallBackType::close, ADType::RewardVedio);
}

// The placement is dropped because carriers are told apart by ad type alone.
void ADSDKManager::actionForSdkRewardDidGiven(const std::string& /*placementInfo*/) {
  LogCallback("actionForSdkRewardDidGiven", ADTypeKey(ADType::RewardVedio));
  BroadcastAd(ADCallBackType::reward, ADType::RewardVedio);
}

void ADSDKManager::actionForSdkRewardDidAbandon(int errorCode) {
  LogCallback("actionForSdkRewardDidAbandon", ADTypeKey(ADType::RewardVedio));
  engine::Log::Info(fmt::format("actionForSdkRewardDidAbandon error code : {}", errorCode));
}
