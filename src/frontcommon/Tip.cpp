/*
 * Builds a message panel from a template and wires its buttons. Show finds a parent, makes the
 * panel, fills in the text from ResolvedText, picks a button group by Mode and gives the buttons
 * copies of the callbacks. The text is the localized one if there is one, else the built-in
 * default of the kind, else Content. Close removes the panel from code and runs neither OnOKClick
 * nor OnCancleClick.
 */
#include "frontcommon/Tip.h"

#include <fmt/format.h>

#include "engine/assets/Prefab.h"
#include "engine/assets/Resources.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/l10n/LocalizedText.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

// The names also end the localization keys, as in "Tips/GetPhysical", so renaming one here changes
// which text is looked up.
constexpr engine::EnumName<TipsType> kTipsTypeNames[] = {{TipsType::None, "None"},
                                                         {TipsType::AdRevive, "AdRevive"},
                                                         {TipsType::GetPhysical, "GetPhysical"},
                                                         {TipsType::UnlockMusic, "UnlockMusic"},
                                                         {TipsType::NotHavePermission, "NotHavePermission"}};

std::string TipsTypeName(TipsType type) { return engine::NameOf(type, kTipsTypeNames); }

TipsInfo::TipsInfo() {
  // None has no entry, because ResolvedText returns Content for it before looking here.
  dicInfos = {
      {TipsType::AdRevive, "复活成功，请点击屏幕继续游戏"},
      {TipsType::GetPhysical, "体力补充成功，请继续游戏"},
      {TipsType::UnlockMusic, "歌曲解锁成功，请到库沃星球查看"},
      {TipsType::NotHavePermission, "获取权限失败，不能读取本地歌曲"},
  };
}

TipsInfo& TipsInfo::Instance() {
  static TipsInfo info;
  return info;
}

int CurrentLanguage() { return engine::Localization::CurrentLanguage(); }

// A failed load leaves the template empty; Show tests for that, so a caller can still set another
// one first.
Tip::Tip() { PanelTemplate = engine::Prefab::Load(kTemplatePath); }

std::string Tip::ResolvedText() {
  if (tipsName == TipsType::None) return Content;
  // Kept in the member as well, for Show to hand the key to the LocalizedText.
  tipsLocalizedAssets = engine::LocalizedString{kLocalizedFolder + TipsTypeName(tipsName)};
  if (auto text = engine::Localization::Find(tipsLocalizedAssets->key)) return *text;
  auto& defaults = TipsInfo::Instance().dicInfos;
  if (auto it = defaults.find(tipsName); it != defaults.end()) return it->second;
  // Reached by a kind with neither a localized text nor a default.
  return Content;
}

void Tip::Show() {
  // A parent set by the caller wins; one found here is kept for the next Show.
  if (!Transform) Transform = engine::ObjectRef<engine::Transform>(engine::Canvas::FindSceneCanvasRoot());
  if (!Transform) {
    engine::Log::Error("Tip: the scene has no root object named like \"Canvas\"; the tip is not shown");
    return;
  }
  if (!PanelTemplate) {
    engine::Log::Error(fmt::format("Tip: no panel template \"{}\"; the tip is not shown", kTemplatePath));
    return;
  }
  engine::GameObject* panel = engine::Instantiate(PanelTemplate, Transform.get());
  if (!panel) return;
  // Close finds the panel through this. A second Show replaces it, and the earlier panel is then
  // left to its own buttons.
  _instance = engine::ObjectRef<engine::GameObject>(panel);
  panel->SetActive(true);

  if (engine::Transform* textT = panel->transform()->Find("TipsText")) {
    if (auto* label = textT->gameObject()->GetComponent<engine::Text>()) label->text = ResolvedText();
    // A kind's text keeps following the language; a plain content stays.
    if (auto* localized = textT->gameObject()->GetComponent<engine::LocalizedText>())
      localized->key = tipsName == TipsType::None ? std::string() : tipsLocalizedAssets->key;
  } else {
    engine::Log::Warning("Tip: the panel has no \"TipsText\"");
  }

  engine::Transform* one = panel->transform()->Find("OneButton");
  engine::Transform* two = panel->transform()->Find("TwoButton");
  // Any other Mode leaves both groups as the template has them.
  if (Mode == 1 || Mode == 2) {
    if (one) one->gameObject()->SetActive(Mode == 1);
    if (two) two->gameObject()->SetActive(Mode == 2);
  }

  // What a press needs outlives this Tip: the buttons keep their own copies.
  const engine::ObjectRef<engine::GameObject> shown = _instance;
  const std::function<void()> onClose = OnClose;
  // The panel is destroyed only if it is still there, but onClose runs either way.
  auto close = [shown, onClose] {
    if (engine::GameObject* go = shown.get()) engine::Object::Destroy(go);
    if (onClose) onClose();
  };
  const char* paths[] = {"OneButton/OKButton", "TwoButton/OKButton", "TwoButton/CancleButton"};
  for (const char* path : paths) {
    engine::Transform* t = panel->transform()->Find(path);
    engine::Button* button = t ? t->gameObject()->GetComponent<engine::Button>() : nullptr;
    if (!button) continue;
    // The start of the name decides the role, so "CancleButton" has to be spelled as in the
    // template. An empty callback is not added, since calling an empty std::function throws.
    const std::string& name = t->gameObject()->name;
    if (name.rfind("OK", 0) == 0 && OnOKClick) button->onClick.AddListener(OnOKClick);
    if (name.rfind("Cancle", 0) == 0 && OnCancleClick) button->onClick.AddListener(OnCancleClick);
    // Added last to keep the caller's callback ahead of the closing; a button without a callback
    // still closes the panel.
    button->onClick.AddListener(close);
  }
}

void Tip::Close() {
  if (engine::GameObject* go = _instance.get()) engine::Object::Destroy(go);
  // The OnClose set now, whereas the buttons run the one copied by Show.
  if (OnClose) OnClose();
}
