/*
 * Builds the language choices on screen and makes the chosen language current. The list resolves
 * its names and loads its template once in Awake, then creates its entries on each enable and
 * destroys them on each disable, so the highlighted entry matches the language current at that
 * moment. A clicked entry sets and stores the language, then calls back into the list, which hides
 * the panel. The dropdown takes the same languages in the same order but only sets the current
 * one.
 */
#include "frontend/LanguageScrollView.h"

#include <fmt/format.h>

#include "engine/assets/Prefab.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollArea.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

using engine::Localization;

void ApplyStoredLanguage() {
  // A setting that was never stored reads as English.
  Localization::SetCurrentLanguage(engine::PlayerPrefs::GetInt(kLanguageSetting, Localization::kEnglish));
}

// ---- LanguageItem ----

void LanguageItem::Awake() {
  languageText = engine::ObjectRef<engine::Text>(GetComponentInChildren<engine::Text>(true));
  if (auto* button = GetComponent<engine::Button>()) button->onClick.AddListener([this] { OnItemButtonClick(); });
}

void LanguageItem::ShowInfo() {
  if (languageText) languageText->text = languageString;
}

void LanguageItem::OnItemButtonClick() {
  Localization::SetCurrentLanguage(systemLanguage);
  engine::PlayerPrefs::SetInt(kLanguageSetting, systemLanguage);
  // Comes last: the callback hides the panel, which disables the list, and its OnDisable destroys
  // this very entry.
  if (_OnItemClick) _OnItemClick(listIndex);
}

// ---- LanguageScrollView ----

void LanguageScrollView::Awake() {
  _scrollView = engine::ObjectRef<engine::ScrollRect>(GetComponent<engine::ScrollRect>());
  if (_scrollView && _scrollView->content)
    _content = engine::ObjectRef<engine::Transform>(_scrollView->content->transform());
  // Without a scroll area or its content, the entries go directly under this object.
  if (!_content) _content = engine::ObjectRef<engine::Transform>(transform());
  itemStringList.clear();
  // Runs parallel to AvailableLanguages(): AddAllItem picks a name by the same index.
  for (const engine::Language& language : Localization::AvailableLanguages())
    itemStringList.push_back(m_Languages.Resolve(language.code));
  ItemPre = engine::Prefab::Load(kItemTemplate);
  if (!ItemPre) engine::Log::Error(fmt::format("LanguageScrollView: no entry template \"{}\"", kItemTemplate));
  // The index is ignored, so -1 only closes the panel and the language stays as it is.
  if (closeButton) closeButton->onClick.AddListener([this] { SetCenterChild(-1); });
}

void LanguageScrollView::InitItemDate() {
  // Clearing first lets the several callers rebuild freely without doubling the entries.
  DeleteAllItem();
  AddAllItem();
}

void LanguageScrollView::DeleteAllItem() {
  // Only entries made by AddAllItem are in the list, so other children of the content survive. A
  // reference whose object is already gone is skipped.
  for (auto& item : itemList)
    if (engine::GameObject* go = item.get()) engine::Object::Destroy(go);
  itemList.clear();
}

void LanguageScrollView::AddAllItem() {
  const auto& languages = Localization::AvailableLanguages();
  if (languages.empty() || !ItemPre || !_content) return;
  // Room at the start for the marked entry's larger scale.
  float offset = kSpacing;
  for (int index = 0; index < static_cast<int>(languages.size()); ++index) {
    const engine::Language& language = languages[index];
    engine::GameObject* go = engine::Instantiate(ItemPre, _content.get());
    // A failed copy takes no room, as `offset` is left alone; later entries still carry their own
    // language's index.
    if (!go) continue;
    go->name = fmt::format("LangugeItem {}", language.code);
    auto* item = go->GetComponent<LanguageItem>();
    if (!item) {
      engine::Log::Error(fmt::format("LanguageScrollView: the template \"{}\" has no LanguageItem", kItemTemplate));
      // This copy is not in `itemList` yet, so DeleteAllItem would never find it. Later copies
      // come from the same template and would fail alike, hence the return.
      engine::Object::Destroy(go);
      return;
    }
    // Falls back to the language's own `name` if the list has grown since Awake resolved the
    // names.
    item->languageString = index < static_cast<int>(itemStringList.size()) ? itemStringList[index] : language.name;
    item->systemLanguage = language.code;
    item->ShowInfo();
    item->listIndex = index;
    item->_OnItemClick = [this](int i) { SetCenterChild(i); };
    itemList.emplace_back(go);
    // Entries run down (or across) the content from its start, one after another.
    if (auto* rect = go->GetComponent<engine::RectTransform>()) {
      // Half the size is added so that an entry with its pivot in the middle starts at `offset`.
      // With heights of 100, the first sits at -(24 + 50) = -74, `offset` becomes 24 + 100 + 24 =
      // 148, and the second sits at -198.
      const engine::Vector2 size = rect->rect().size();
      rect->SetAnchoredPosition(Dir == 0 ? engine::Vector2{0.0f, -offset - size.y * 0.5f}
                                         : engine::Vector2{offset + size.x * 0.5f, 0.0f});
      offset += (Dir == 0 ? size.y : size.x) + kSpacing;
    }
    // The size was read before scaling, so the larger entry pushes no other away. At 1.3 a
    // 100-unit entry with a middle pivot grows by 15 on each side, which fits in the gap of 24.
    if (language.code == Localization::CurrentLanguage())
      go->transform()->localScale = engine::Vector3{kCurrentScale, kCurrentScale, kCurrentScale};
  }
}

void LanguageScrollView::SetCenterChild(int) {
  if (engine::Transform* parent = transform()->parent()) parent->gameObject()->SetActive(false);
}

float LanguageScrollView::GetChildItemWidth(int index) const {
  // The index counts the content's children, not `itemList`, so it shifts if the content holds
  // anything else. An index out of range or a child without a rectangle gives 0.
  if (!_content || index < 0 || index >= static_cast<int>(_content->children().size())) return 0.0f;
  auto* rect = _content->children()[index]->gameObject()->GetComponent<engine::RectTransform>();
  return rect ? rect->rect().width : 0.0f;
}

float LanguageScrollView::GetChildItemHeight(int index) const {
  if (!_content || index < 0 || index >= static_cast<int>(_content->children().size())) return 0.0f;
  auto* rect = _content->children()[index]->gameObject()->GetComponent<engine::RectTransform>();
  return rect ? rect->rect().height : 0.0f;
}

// ---- LocalizationDropdown ----

void LocalizationDropdown::Start() {
  auto* dropdown = GetComponent<engine::Dropdown>();
  if (!dropdown) {
    engine::Log::Warning(fmt::format("LocalizationDropdown: \"{}\" has no dropdown", gameObject()->name));
    return;
  }
  const auto& languages = Localization::AvailableLanguages();
  std::vector<std::string> names;
  // Stays 0, the first option, if the current language is not among those available.
  int selected = 0;
  for (int i = 0; i < static_cast<int>(languages.size()); ++i) {
    names.push_back(m_Languages.Resolve(languages[i].code));
    if (languages[i].code == Localization::CurrentLanguage()) selected = i;
  }
  dropdown->ClearOptions();
  dropdown->AddOptions(names);
  // Selects without notifying, so filling the dropdown does not count as a choice by the player.
  dropdown->SetValueWithoutNotify(selected);
  dropdown->onValueChanged.AddListener([](int index) {
    const auto& all = Localization::AvailableLanguages();
    // Options were added in the order of the languages, so the option index is the language index;
    // the check covers an index outside the list.
    if (index >= 0 && index < static_cast<int>(all.size())) Localization::SetCurrentLanguage(all[index].code);
  });
}

void RegisterLanguageComponents() {
  using engine::ComponentRegistry;
  ComponentRegistry::Register<LanguageItem>("LanguageItem");
  ComponentRegistry::Register<LanguageScrollView>("LanguageScrollView")
      .Field("Dir", &LanguageScrollView::Dir)
      .Field("closeButton", &LanguageScrollView::closeButton);
  ComponentRegistry::Register<LocalizationDropdown>("LocalizationDropdown");
}
