// Dropdown: a control that shows its chosen option and, when pressed, a list
// of all options to choose from. The list is made from `templateObject` (an
// inactive child holding an "Item" with a Button and a Text) each time it
// opens, laid out top to bottom; choosing an item sets `value`, closes the
// list and calls onValueChanged with the new index when it changed.
#pragma once
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class GameObject;
class Text;

class Dropdown : public Selectable {
public:
  std::vector<std::string> options;
  ObjectRef<Text> captionText;
  ObjectRef<GameObject> templateObject;
  UIEvent<int> onValueChanged;

  int value() const { return value_; }
  // Clamped to the options; notifies when it changes.
  void SetValue(int index);
  void SetValueWithoutNotify(int index);
  void AddOptions(const std::vector<std::string>& more);
  void ClearOptions();
  void RefreshShownValue();

  void Show();
  void Hide();
  bool isShowingList() const { return static_cast<bool>(list_); }

  void Start() override { RefreshShownValue(); }
  void OnDisable() override { Hide(); }

  bool HandlesPointerEvent(EventTriggerType type) const override;
  bool OnPointerEvent(EventTriggerType type, PointerEventData& data) override;

private:
  int value_ = 0;
  ObjectRef<GameObject> list_;
};

// Registers Dropdown for documents (UI::Install does).
void RegisterDropdownTypes();

}  // namespace engine
