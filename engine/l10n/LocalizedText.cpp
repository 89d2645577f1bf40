/*
 * Swaps the string of the Text beside it for the translation of key, leaving it alone when key,
 * label or translation is missing.
 */
#include "engine/l10n/LocalizedText.h"

#include "engine/core/GameObject.h"
#include "engine/l10n/Localization.h"
#include "engine/ui/Text.h"

namespace engine {

void LocalizedText::OnEnable() {
  Refresh();
  // A nonzero id means already subscribed, so repeated enables register one listener.
  if (!listener_) listener_ = Localization::AddLanguageChangedListener([this](int) { Refresh(); });
}

void LocalizedText::OnDisable() {
  // A hidden label catches up when it is shown again (OnEnable).
  if (listener_) Localization::RemoveLanguageChangedListener(listener_);
  listener_ = 0;
}

void LocalizedText::OnDestroy() { OnDisable(); }

void LocalizedText::Refresh() {
  if (key.empty()) return;
  auto* label = GetComponent<Text>();
  if (!label) return;
  if (auto text = Localization::Find(key)) label->text = *text;
}

}  // namespace engine
