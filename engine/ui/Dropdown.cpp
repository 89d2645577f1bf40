/*
 * Keeps a chosen index within the options, mirrors it in the caption, and builds the pop-up list
 * afresh on each opening. A click goes to Show or Hide depending on whether `list_` refers to a
 * live object; an item's click closes the list and passes its index to SetValue. The index setters
 * and option changes all end in RefreshShownValue, so the caption follows them.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {

void Dropdown::SetValueWithoutNotify(int index) {
  // With three options, 7 becomes 2. The empty case is split off because its upper bound would be
  // −1, below the lower one, which std::clamp does not allow.
  value_ = options.empty() ? 0 : std::clamp(index, 0, static_cast<int>(options.size()) - 1);
  RefreshShownValue();
}

void Dropdown::SetValue(int index) {
  const int before = value_;
  SetValueWithoutNotify(index);
  // Compares the clamped results: asking for 9 while on the last of three options notifies nobody.
  if (value_ != before) onValueChanged.Invoke(value_);
}

void Dropdown::AddOptions(const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  RefreshShownValue();
}

// Puts the value back to 0 without calling onValueChanged.
void Dropdown::ClearOptions() {
  options.clear();
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  // `options` is public and can shrink without the value following, so the index is checked again;
  // out of range shows an empty caption.
  if (Text* caption = captionText.get())
    caption->text = value_ >= 0 && value_ < static_cast<int>(options.size()) ? options[value_] : std::string();
}

void Dropdown::Show() {
  if (list_ || !IsInteractable()) return;
  GameObject* templ = templateObject.get();
  Transform* itemT = templ ? templ->transform()->Find("Item") : nullptr;
  if (!templ || !itemT) {
    Log::Warning("Dropdown: \"" + gameObject()->name + "\" has no template with an \"Item\"; no list to show");
    return;
  }
  GameObject* list = Instantiate(templ, templ->transform()->parent());
  list->name = "Dropdown List";
  Transform* itemTemplate = list->transform()->Find("Item");
  // The copied "Item" only serves as the pattern for the rows, so it is hidden and each row made
  // from it is switched on again.
  itemTemplate->gameObject()->SetActive(false);
  auto* itemRect = itemTemplate->gameObject()->GetComponent<RectTransform>();
  const float step = itemRect ? itemRect->rect().height : 40.0f;
  const Vector2 first = itemRect ? itemRect->anchoredPosition() : Vector2{};
  for (int i = 0; i < static_cast<int>(options.size()); ++i) {
    GameObject* item = Instantiate(itemTemplate->gameObject(), list->transform());
    item->name = "Item " + std::to_string(i) + ": " + options[i];
    item->SetActive(true);
    // Rows go down from the pattern's own place: with the first at y = −10 and a height of 30, row
    // 2 sits at −70.
    if (auto* r = item->GetComponent<RectTransform>()) r->SetAnchoredPosition(first - Vector2{0.0f, step * i});
    if (auto* label = item->GetComponentInChildren<Text>()) label->text = options[i];
    if (auto* button = item->GetComponent<Button>()) {
      ObjectRef<Dropdown> self(this);
      button->onClick.AddListener([self, i] {
        if (Dropdown* d = self.get()) {
          // Closes before setting the value, so an onValueChanged listener finds isShowingList()
          // false.
          d->Hide();
          d->SetValue(i);
        }
      });
    }
  }
  list->SetActive(true);
  list_ = ObjectRef<GameObject>(list);
}

void Dropdown::Hide() {
  if (GameObject* list = list_.get()) Object::Destroy(list);
  // Cleared at once, so the dropdown counts as closed and the next Show builds a new list.
  list_ = {};
}

bool Dropdown::HandlesPointerEvent(EventTriggerType type) const {
  return type == EventTriggerType::PointerClick || Selectable::HandlesPointerEvent(type);
}

bool Dropdown::OnPointerEvent(EventTriggerType type, PointerEventData& data) {
  if (type != EventTriggerType::PointerClick) return Selectable::OnPointerEvent(type, data);
  if (!IsInteractable()) return false;
  if (list_)
    Hide();
  else
    Show();
  return true;
}

void RegisterDropdownTypes() {
  ComponentRegistry::Register<Dropdown>("Dropdown")
      .Field("interactable", &Selectable::interactable)
      .Field("captionText", &Dropdown::captionText)
      .Field("template", &Dropdown::templateObject)
      .Field("options", &Dropdown::options);
}

}  // namespace engine
