// Language selection: the language panel's list (LanguageScrollView), its
// entries (LanguageItem) and the dropdown variant (LocalizationDropdown),
// over the localization package of the engine. The player's choice is the
// setting "Language" (a language code, default 10 = English), applied at
// every start.
#pragma once

// Makes the stored "Language" the current language; an unknown code gives
// English for this run and the setting is left as it is.
void ApplyStoredLanguage();
inline constexpr const char* kLanguageSetting = "Language";
