/*
 * Keeps the stamina count, saves each change and connects it to the timer, the widget and the
 * refill dialog. Start loads the stored count and creates the timer, whose callbacks feed
 * AddPhysical; a retry pays through SubtractionPhysical, reached by the hook that Awake sets in
 * GameRetry. Leaving the cap starts the timer and reaching it stops the timer. When a retry cannot
 * be paid the dialog opens, and a rewarded video there leads back to AddPhysical.
 */
#include "economy/PhysicalManager.h"

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontcommon/MenuKeys.h"
#include "frontcommon/Tip.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameRetry.h"
#include "services/ADSDKManager.h"
#include "services/AnalyticsSDKManager.h"
#include "state/Global.h"

using engine::GameObject;
using engine::Log;

namespace {

// Depth-first search below root, which is itself not tested. A match deep inside an earlier child
// wins over a later direct child, so names should be unique under the manager.
GameObject* FindChild(const GameObject* root, const std::string& name) {
  for (engine::Transform* t : root->transform()->children()) {
    if (t->gameObject()->name == name) return t->gameObject();
    if (GameObject* deeper = FindChild(t->gameObject(), name)) return deeper;
  }
  return nullptr;
}

}  // namespace

void PhysicalManager::Awake() {
  if (!instance) {
    Log::Info("instance  == null");
    instance = this;
    engine::Object::DontDestroyOnLoad(gameObject()->transform()->root()->gameObject());
  } else if (instance != this) {
    Log::Info("instance != this");
    // Remembered so that Start makes no second timer on the same settings and OnDestroy leaves the
    // surviving instance's hook alone.
    duplicate_ = true;
    engine::Object::Destroy(gameObject());
    return;
  }
  if (GameObject* go = FindChild(gameObject(), "TextPhysical"))
    physicalText = engine::ObjectRef<engine::Text>(go->GetComponent<engine::Text>());
  if (GameObject* go = FindChild(gameObject(), "ButtonPhysical"))
    physicalButton = engine::ObjectRef<engine::Button>(go->GetComponent<engine::Button>());
  if (GameObject* go = FindChild(gameObject(), "PanelGetPhysical"))
    getPhysicalPanel = engine::ObjectRef<GameObject>(go);
  if (!physicalText) Log::Warning("PhysicalManager: no \"TextPhysical\" label; stamina is not shown");
  if (physicalButton)
    physicalButton->onClick.AddListener([this] { OnAddPhysicalButtonClick(); });
  else
    Log::Warning("PhysicalManager: no \"ButtonPhysical\"; stamina cannot be topped up from the widget");
  // A page may have called ShowWidget before this object woke; the static widgetWanted_ kept that
  // wish, and it is applied here.
  ApplyWidget();
  // A retry pays as the song page's Start does.
  GameRetry::payForGame = [] {
    // Without a manager there is no stamina to charge, so the retry goes ahead for free.
    if (!instance) return true;
    if (instance->SubtractionPhysical(1)) return true;
    instance->OpenGetPhysical();
    return false;
  };
}

void PhysicalManager::OnDestroy() {
  if (duplicate_) return;
  superTimer.reset();
  if (instance == this) {
    instance = nullptr;
    GameRetry::payForGame = nullptr;
  }
}

int PhysicalManager::ReadStoredPhysical() const {
  // A missing key is the normal first start and gives a full count without a warning.
  if (!engine::PlayerPrefs::HasKey(physicalName)) return MaxPhysical;
  // A key of another type reads as the sentinel, which no valid value equals.
  constexpr int kNotAnInt = -2147483647;
  const int stored = engine::PlayerPrefs::GetInt(physicalName, kNotAnInt);
  if (stored == kNotAnInt || stored < 0 || stored > MaxPhysical) {
    const std::string shown =
        stored == kNotAnInt ? engine::PlayerPrefs::GetString(physicalName, "?") : std::to_string(stored);
    Log::Warning(fmt::format("setting \"{}\" holds \"{}\", not a stamina value from 0 to {}; using {}", physicalName,
                             shown, MaxPhysical, MaxPhysical));
    return MaxPhysical;
  }
  return stored;
}

void PhysicalManager::Start() {
  if (duplicate_) return;
  // Must come before the timer is created and started: its callbacks add to _physical, and time
  // credited first would be overwritten by the stored value.
  SetPhysical(ReadStoredPhysical());
  superTimer = std::make_unique<SuperTimer>(
      physicalTimeName, Global::g_PhysicalInterval, [this] { AddPhysical(1); },
      [this](int64_t count) {
        // A count beyond the cap is a cap; the int conversion must not wrap.
        AddPhysical(count >= MaxPhysical ? MaxPhysical : static_cast<int>(count));
      });
  if (_physical < MaxPhysical) superTimer->Start();
  // Until now _physical holds only its default. ShowWidget tests this flag so that it does not
  // save that default over the player's stored count.
  isInit = true;
}

void PhysicalManager::SetPhysical(int value) {
  _physical = value;
  ShowPhysical(value);
  engine::PlayerPrefs::SetInt(physicalName, value);
}

void PhysicalManager::ShowPhysical(int physical) {
  if (physicalText) physicalText->text = std::to_string(physical);
}

bool PhysicalManager::AddPhysical(int count) {
  Log::Info(fmt::format("获取{}点体力", count));
  // With a cap of 20, 18 + 1 gives 19 and the timer runs on; 19 + 1 is not below the cap, so the
  // value is set to 20 and the timer stops. Larger sums are cut to the cap in the same way.
  if (_physical + count < MaxPhysical) {
    SetPhysical(_physical + count);
  } else {
    SetPhysical(MaxPhysical);
    if (superTimer) superTimer->Stop();
  }
  return true;
}

bool PhysicalManager::SubtractionPhysical(int count) {
  // Tested before the deduction, while the count still shows that it was full. Below the cap the
  // timer is already running, and starting it is left to Start and this line.
  if (_physical == MaxPhysical && superTimer) superTimer->Start();
  // Nothing is taken in part: with 0 points and a cost of 1 the count and the setting stay as they
  // are.
  if (_physical < count) {
    Log::Info("体力不足 ！！！");
    return false;
  }
  Log::Info(fmt::format("减少{}点体力", count));
  SetPhysical(_physical - count);
  return true;
}

void PhysicalManager::OpenGetPhysical() {
  if (getPhysicalPanel)
    getPhysicalPanel->SetActive(true);
  else
    Log::Warning("PhysicalManager: no \"PanelGetPhysical\" to offer a refill");
}

void PhysicalManager::OnAddPhysicalButtonClick() {
  Log::Info("点击增加体力按钮");
  OpenGetPhysical();
  if (GameManager::instance) GameManager::instance->ShowPausePanel();
}

GameObject* PhysicalManager::WidgetRoot() const {
  // The label and the button sit together in a bar under the manager; the
  // manager itself stays active so that its timer keeps counting.
  if (physicalText) {
    // If the label hangs directly under the manager, its parent is the manager itself, and hiding
    // that would switch the manager off; the label alone is returned then.
    GameObject* bar = physicalText->transform()->parent() ? physicalText->transform()->parent()->gameObject() : nullptr;
    if (bar && bar != gameObject()) return bar;
    return physicalText->gameObject();
  }
  return nullptr;
}

void PhysicalManager::ShowWidget(bool show) {
  widgetWanted_ = show;
  if (!instance) return;
  instance->ApplyWidget();
  // Goes through SetPhysical to refresh the label and the setting together.
  if (show && instance->isInit) instance->SetPhysical(instance->_physical);
}

void PhysicalManager::ApplyWidget() {
  if (GameObject* bar = WidgetRoot()) bar->SetActive(widgetWanted_);
  // A button directly under the manager is not covered by hiding the bar, so it is switched on its
  // own.
  if (physicalButton && physicalButton->transform()->parent() &&
      physicalButton->transform()->parent()->gameObject() == gameObject())
    physicalButton->gameObject()->SetActive(widgetWanted_);
}

bool PhysicalManager::widgetShown() const {
  GameObject* bar = WidgetRoot();
  return bar && bar->activeInHierarchy();
}

// ---- GetPhysicalPanel ----

void GetPhysicalPanel::Awake() {
  if (GameObject* no = FindChild(gameObject(), "ButtonNo"))
    if (auto* b = no->GetComponent<engine::Button>()) b->onClick.AddListener([this] { QuitPanel(); });
  if (GameObject* yes = FindChild(gameObject(), "ButtonYes"))
    if (auto* b = yes->GetComponent<engine::Button>()) b->onClick.AddListener([this] { OnGetButtonClick(); });
}

void GetPhysicalPanel::Update() {
  // Escape is asked for first, so when both keys arrive in one frame the dialog closes and no
  // video starts.
  if (MenuKeys::Take(engine::KeyCode::Escape))
    QuitPanel();
  else if (MenuKeys::TakePress())
    OnGetButtonClick();
}

void GetPhysicalPanel::QuitPanel() { gameObject()->SetActive(false); }

void GetPhysicalPanel::OnGetButtonClick() {
  TrackAttribution(AttributionSite::Stamina);
  ShowADModel model;
  model.adType = ADType::RewardVedio;
  model.posId = ALLADPara::RewardADGetPower;
  model.adListener.onAdClick = [] { Log::Info("Video 被点击"); };
  model.adListener.onAdDismissed = [] { Log::Info("Video 被关闭"); };
  model.adListener.onAdPresent = [] { Log::Info("Video 展示"); };
  model.adListener.onAdWillPresent = [] { Log::Info("Video 将要展示"); };
  // The reward may arrive after the panel is gone, so the hook holds a reference it can test
  // rather than a bare this.
  engine::ObjectRef<GetPhysicalPanel> self(this);
  // One video pays once, however often the service repeats its reward.
  auto paid = std::make_shared<bool>(false);
  model.adListener.onStimulateSuccess = [self, paid] {
    Log::Info("Video 激励成功");
    if (*paid) {
      Log::Warning("GetPhysicalPanel: a second reward for the same video; nothing more is given");
      return;
    }
    *paid = true;
    Log::Info("获取体力成功");
    if (self) self->QuitPanel();
    if (PhysicalManager::instance) {
      // With the default cap of 20 this fills up from any count: 3 + 20 is cut to 20, and
      // AddPhysical stops the timer.
      PhysicalManager::instance->AddPhysical(20);
      // The refill is on disk before the player reads about it.
      engine::PlayerPrefs::Save();
    }
    Tip tip;
    tip.tipsName = TipsType::GetPhysical;
    tip.Mode = 1;
    tip.Show();
  };
  ADSDKManager::instance().ExcuteFun(ExcuteADType::SHOWAD, model);
}
