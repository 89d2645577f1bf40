#include "frontend/LanguageScrollView.h"

#include "engine/l10n/Localization.h"
#include "engine/prefs/PlayerPrefs.h"

void ApplyStoredLanguage() {
  engine::Localization::SetCurrentLanguage(
      engine::PlayerPrefs::GetInt(kLanguageSetting, engine::Localization::kEnglish));
}
