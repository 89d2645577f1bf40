// Language selection: the language panel's list (LanguageScrollView), its
// entries (LanguageItem) and the dropdown variant (LocalizationDropdown),
// over the engine's localization package. The player's choice is the
// setting "Language" (a language code, default 10 = English), applied at
// every start. The panel is the template "UI/PanelLanguage": any screen that
// offers the choice instantiates it and shows it.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/l10n/Localization.h"

namespace engine {
class Button;
class Dropdown;
class GameObject;
class Prefab;
class RectTransform;
class ScrollRect;
class Text;
class Transform;
}  // namespace engine

inline constexpr const char* kLanguageSetting = "Language";
// Makes the stored "Language" the current language; an unknown code gives
// English for this run and the setting is left as it is.
void ApplyStoredLanguage();

class LanguageItem : public engine::Behaviour {
public:
  std::function<void(int)> _OnItemClick;
  std::string languageString;
  int systemLanguage = engine::Localization::kEnglish;
  int listIndex = 0;
  engine::ObjectRef<engine::Text> languageText;

  void Awake() override;
  void ShowInfo();
  // Makes the language current, stores it, then tells the list.
  void OnItemButtonClick();
};

class LanguageScrollView : public engine::Behaviour {
public:
  static constexpr const char* kItemTemplate = "LangugeItem";
  static constexpr float kCurrentScale = 1.3f;
  // Gap between entries, in canvas units.
  static constexpr float kSpacing = 24.0f;

  int Dir = 0;  // 0 vertical, 1 horizontal
  engine::ObjectRef<engine::ScrollRect> _scrollView;
  engine::ObjectRef<engine::Transform> _content;
  std::vector<engine::ObjectRef<engine::GameObject>> itemList;
  engine::LocalizedString m_Languages{engine::Localization::kLanguageNameKey};
  std::vector<std::string> itemStringList;
  std::shared_ptr<engine::Prefab> ItemPre;
  // Optional: a button that closes the panel without a choice.
  engine::ObjectRef<engine::Button> closeButton;

  void Awake() override;
  void OnEnable() override { InitItemDate(); }
  void OnDisable() override { DeleteAllItem(); }

  void InitViewObject() { InitItemDate(); }
  void Init() { InitItemDate(); }
  void InitItemDate();
  void AddAllItem();
  void DeleteAllItem();
  // Hides the panel (the list's parent); the index is not used.
  void SetCenterChild(int _index);
  float GetChildItemWidth(int index) const;
  float GetChildItemHeight(int index) const;
};

// Beside a dropdown: the languages by name, the current one selected; a
// choice makes that language current for this run only (it is not stored).
class LocalizationDropdown : public engine::Behaviour {
public:
  engine::LocalizedString m_Languages{engine::Localization::kLanguageNameKey};

  void Start() override;
};

void RegisterLanguageComponents();
