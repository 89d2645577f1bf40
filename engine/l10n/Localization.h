// Localization: the available languages, the current language and the
// localized texts, read from content (see README). Everything runs on the
// main thread; listeners hear every change of the current language.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Language {
  int code = 0;      // the platform's numbering: 10 English, 40 simplified Chinese
  std::string name;  // display name in the language itself ("简体中文")
  std::string file;  // resource path of its texts ("Localization/zh-Hans")
};

class Localization {
public:
  static constexpr int kEnglish = 10;
  static constexpr int kChineseSimplified = 40;
  static constexpr const char* kManifestPath = "Localization/Languages";
  // The key whose text in each language is that language's own name.
  static constexpr const char* kLanguageNameKey = "LanguageName";

  // In the manifest's order; read on first use.
  static const std::vector<Language>& AvailableLanguages();
  static const Language* FindLanguage(int code);
  static int fallbackLanguage();

  static int CurrentLanguage();
  // Makes `code` current and tells the listeners when it changed. An unknown
  // code selects the fallback language with a warning and returns false.
  static bool SetCurrentLanguage(int code);

  // The text of `key` in the current language (or in `language`); without
  // one, the fallback language's; without that, nullopt.
  static std::optional<std::string> Find(std::string_view key);
  static std::optional<std::string> Find(std::string_view key, int language);
  // Whether the current or the fallback language has `key`; asks quietly,
  // for texts that are optional (a variant of a text that may not exist).
  static bool Has(std::string_view key);
  // Find, or `otherwise` when no language has the key.
  static std::string Get(std::string_view key, std::string_view otherwise = {});
  static std::string Get(std::string_view key, int language, std::string_view otherwise = {});

  // Called after every change of the current language with the new code.
  static int AddLanguageChangedListener(std::function<void(int)> listener);
  static void RemoveLanguageChangedListener(int id);

  // Forgets what was read and goes back to the fallback language (tests,
  // and the engine's reset). Listeners stay.
  static void Reset();
  static void Install();
};

// A localized text resource: a key that resolves to one text per language.
struct LocalizedString {
  std::string key;
  std::string Resolve() const { return Localization::Get(key, key); }
  std::string Resolve(int language) const { return Localization::Get(key, language, key); }
};

}  // namespace engine
