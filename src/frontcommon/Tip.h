// Tip: a small message panel with one button (OK) or two (OK and Cancel).
// A caller fills in a tip kind (its text is the localized text "Tips/<kind>"
// of content/Resources/Localization and follows the current language) or a
// plain content string, picks the layout and the callbacks, and calls Show().
// The panel is made from the template "TipsPanel" under the scene's canvas;
// any of its buttons runs the caller's callback first and then closes it.
//
// Template structure (looked up by name): "TipsText" (a Text; with a
// LocalizedText beside it a kind's text follows language changes while the
// tip is up), "OneButton" with "OKButton", "TwoButton" with "OKButton" and
// "CancleButton".
//
// A Tip is a plain object; the panel's buttons keep what they need, so the
// Tip itself may go out of scope once shown.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/l10n/Localization.h"

namespace engine {
class Prefab;
}

enum class TipsType : int32_t {
  None = 0,
  AdRevive = 1,
  GetPhysical = 2,
  UnlockMusic = 4,
  NotHavePermission = 5,
};

// The member name ("AdRevive"); a value without a member gives its digits.
std::string TipsTypeName(TipsType type);

// The Chinese default text of each kind.
class TipsInfo {
public:
  static TipsInfo& Instance();
  std::map<TipsType, std::string> dicInfos;

private:
  TipsInfo();
};

// The current language's code (10 English, 40 simplified Chinese): the
// localization package's, which start-up sets from the "Language" setting.
int CurrentLanguage();
inline constexpr int kLanguageEnglish = engine::Localization::kEnglish;
inline constexpr int kLanguageChineseSimplified = engine::Localization::kChineseSimplified;

class Tip {
public:
  static constexpr const char* kTemplatePath = "TipsPanel";
  // Key prefix of the kinds' localized texts ("Tips/GetPhysical").
  static constexpr const char* kLocalizedFolder = "Tips/";

  // Loads the template; Mode 1.
  Tip();

  std::string Content;
  TipsType tipsName = TipsType::None;
  engine::ObjectRef<engine::Transform> Transform;  // parent; looked up when not set
  std::shared_ptr<engine::Prefab> PanelTemplate;
  engine::ObjectRef<engine::GameObject> _instance;
  int Mode = 1;  // 1 one button, 2 two buttons
  std::optional<engine::LocalizedString> tipsLocalizedAssets;
  std::function<void()> OnClose;
  std::function<void()> OnOKClick;
  std::function<void()> OnCancleClick;

  // Creates and shows the panel. Without a template or a canvas to hold it,
  // it logs why and shows nothing.
  void Show();
  // Destroys the panel, then calls OnClose.
  void Close();

  // The text the panel shows: the localized text of the kind in the current
  // language, or Content for a tip without a kind.
  std::string ResolvedText();
};
