/*
 * Looks up texts by key and language, reading the content only when it is needed. LoadManifest
 * fills the language list once, and TableOf reads a language's file the first time its texts are
 * wanted. Find tries the requested language and then the fallback, Get adds a default to that, and
 * Has does the same search without logging a missing key. They share one State, which Reset clears
 * except for the listeners.
 */
#include "engine/l10n/Localization.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>

#include "engine/assets/Resources.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/Log.h"
#include "engine/l10n/LocalizedText.h"

namespace engine {

namespace {

// A table that could not be loaded stays empty with `read` set, so lookups move on to the fallback
// language without trying or reporting the file again.
struct Table {
  bool read = false;
  bool usable = false;  // read and well-formed
  // The transparent comparison lets find take a string_view without building a std::string.
  std::map<std::string, std::string, std::less<>> texts;
};

struct State {
  bool loaded = false;
  std::vector<Language> languages;
  int fallback = Localization::kEnglish;
  int current = Localization::kEnglish;
  std::map<int, Table> tables;
  // Warnings already given, so a missing key that is asked for every frame is logged once.
  std::set<std::string> warned;
  std::map<int, std::function<void(int)>> listeners;
  int nextListener = 1;
};

State& S() {
  static State state;
  return state;
}

void WarnOnce(const std::string& text) {
  if (S().warned.insert(text).second) Log::Warning(text);
}

std::string FileName(const std::string& resourcePath) { return resourcePath + ".json"; }

// What a game without a readable manifest still has: English.
std::vector<Language> BuiltInLanguages() { return {Language{Localization::kEnglish, "English", "Localization/en"}}; }

void LoadManifest() {
  State& s = S();
  if (s.loaded) return;
  // Set before the work starts, so a manifest that fails is not read and reported again on each
  // call.
  s.loaded = true;
  const std::string file = FileName(Localization::kManifestPath);
  auto text = Resources::LoadText(Localization::kManifestPath);
  // With exceptions turned off, malformed text gives a discarded value, which is tested below.
  nlohmann::json doc = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  std::string problem;
  if (!text)
    problem = "it is missing";
  else if (doc.is_discarded() || !doc.is_object() || !doc.contains("languages") || !doc["languages"].is_array())
    problem = "it is not a JSON object with a \"languages\" list";
  if (problem.empty()) {
    for (const auto& entry : doc["languages"]) {
      // is_object comes first because value() throws on anything else. A missing member becomes
      // null and so fails the type test like a wrong one.
      if (!entry.is_object() || !entry.value("code", nlohmann::json()).is_number_integer() ||
          !entry.value("file", nlohmann::json()).is_string()) {
        Log::Warning(
            fmt::format("l10n: {}: a language entry without a whole-number \"code\" and a \"file\" is skipped: {}",
                        file, entry.dump()));
        continue;
      }
      Language language;
      language.code = entry["code"].get<int>();
      language.file = "Localization/" + entry["file"].get<std::string>();
      // An entry without a name is shown by its code, such as "40".
      language.name = entry.value("name", std::to_string(language.code));
      if (Localization::FindLanguage(language.code)) {
        Log::Warning(fmt::format("l10n: {}: language {} is listed twice; the first entry holds", file, language.code));
        continue;
      }
      s.languages.push_back(std::move(language));
    }
    // A missing fallback, or one that is not a whole number, means English.
    const nlohmann::json fallback = doc.value("fallback", nlohmann::json(Localization::kEnglish));
    s.fallback = fallback.is_number_integer() ? fallback.get<int>() : Localization::kEnglish;
    if (s.languages.empty()) problem = "it lists no usable language";
  }
  if (!problem.empty()) {
    Log::Warning(fmt::format("l10n: the language list {} cannot be used ({}); only English is offered", file, problem));
    s.languages = BuiltInLanguages();
    s.fallback = Localization::kEnglish;
  }
  // From here on both codes name a listed language, which other functions rely on when they use
  // FindLanguage(s.fallback) without a null check. If the manifest lists only 40 and names no
  // fallback, the fallback goes from 10 to 40 and the current language follows.
  if (!Localization::FindLanguage(s.fallback)) s.fallback = s.languages.front().code;
  if (!Localization::FindLanguage(s.current)) s.current = s.fallback;
}

const Table& TableOf(int code) {
  State& s = S();
  // Find keeps a reference to one table while it asks for another. That works because inserting
  // into a std::map leaves references to its other entries valid.
  Table& table = s.tables[code];
  if (table.read) return table;
  table.read = true;
  const Language* language = Localization::FindLanguage(code);
  // An unknown code gets an empty table, so its lookups end in the fallback language.
  if (!language) return table;
  const std::string file = FileName(language->file);
  const Language* fallback = Localization::FindLanguage(s.fallback);
  const std::string instead =
      code == s.fallback ? "its texts are missing" : fmt::format("the {} texts are shown", fallback->name);
  auto text = Resources::LoadText(language->file);
  if (!text) {
    Log::Warning(fmt::format("l10n: the language file {} is missing; {}", file, instead));
    return table;
  }
  nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    Log::Warning(
        fmt::format("l10n: the language file {} is damaged (not a JSON object of key and text); {}", file, instead));
    return table;
  }
  for (const auto& [key, value] : doc.items()) {
    // Empty strings are left out as well, so such a key shows the fallback language's text instead
    // of a blank.
    if (value.is_string() && !value.get_ref<const std::string&>().empty())
      table.texts[key] = value.get<std::string>();
    else
      Log::Warning(fmt::format("l10n: {}: \"{}\" is not a text; it is left out", file, key));
  }
  table.usable = true;
  return table;
}

}  // namespace

const std::vector<Language>& Localization::AvailableLanguages() {
  LoadManifest();
  return S().languages;
}

// Does not load the manifest, because LoadManifest itself calls it while filling the list; before
// that it finds nothing. The pointer leads into the language list and is not valid after Reset.
const Language* Localization::FindLanguage(int code) {
  for (const Language& l : S().languages)
    if (l.code == code) return &l;
  return nullptr;
}

int Localization::fallbackLanguage() {
  LoadManifest();
  return S().fallback;
}

int Localization::CurrentLanguage() {
  LoadManifest();
  return S().current;
}

bool Localization::SetCurrentLanguage(int code) {
  LoadManifest();
  State& s = S();
  const bool known = FindLanguage(code) != nullptr;
  if (!known)
    Log::Warning(fmt::format("l10n: no language has the code {}; {} is used", code, FindLanguage(s.fallback)->name));
  // With 40 current and 10 as fallback, asking for 99 makes 10 current, calls the listeners with
  // 10 and returns false.
  const int next = known ? code : s.fallback;
  if (next == s.current) return known;
  s.current = next;
  // Loops over a copy so that a listener may add or remove listeners. One removed during the loop
  // is still called this time.
  auto listeners = s.listeners;
  for (auto& [id, fn] : listeners) fn(next);
  return known;
}

std::optional<std::string> Localization::Find(std::string_view key) { return Find(key, CurrentLanguage()); }

std::optional<std::string> Localization::Find(std::string_view key, int language) {
  LoadManifest();
  State& s = S();
  const Table& own = TableOf(language);
  if (auto it = own.texts.find(key); it != own.texts.end()) return it->second;
  if (language != s.fallback) {
    const Table& fallback = TableOf(s.fallback);
    if (auto it = fallback.texts.find(key); it != fallback.texts.end()) {
      // A damaged file has been reported already; a gap in a good one is named.
      if (own.usable && FindLanguage(language))
        WarnOnce(fmt::format("l10n: {} has no text \"{}\"; the {} text is shown",
                             FileName(FindLanguage(language)->file), key, FindLanguage(s.fallback)->name));
      return it->second;
    }
  }
  // Reached when the fallback language lacks the key too, or was itself the language asked for.
  WarnOnce(fmt::format("l10n: no language has the text \"{}\"", key));
  return std::nullopt;
}

bool Localization::Has(std::string_view key) {
  LoadManifest();
  State& s = S();
  const Table& own = TableOf(CurrentLanguage());
  if (own.texts.find(key) != own.texts.end()) return true;
  const Table& fallback = TableOf(s.fallback);
  return fallback.texts.find(key) != fallback.texts.end();
}

std::string Localization::Get(std::string_view key, std::string_view otherwise) {
  return Get(key, CurrentLanguage(), otherwise);
}

std::string Localization::Get(std::string_view key, int language, std::string_view otherwise) {
  auto text = Find(key, language);
  return text ? *text : std::string(otherwise);
}

int Localization::AddLanguageChangedListener(std::function<void(int)> listener) {
  const int id = S().nextListener++;
  S().listeners[id] = std::move(listener);
  return id;
}

void Localization::RemoveLanguageChangedListener(int id) { S().listeners.erase(id); }

void Localization::Reset() {
  State& s = S();
  // The listeners and the id counter outlive the reset, so ids already handed out stay valid and
  // are not given to someone else. The listeners are not called here.
  auto listeners = std::move(s.listeners);
  const int nextListener = s.nextListener;
  s = State{};
  s.listeners = std::move(listeners);
  s.nextListener = nextListener;
}

void Localization::Install() {
  // Keeps repeated calls from registering the component twice.
  static bool installed = false;
  if (installed) return;
  installed = true;
  ComponentRegistry::Register<LocalizedText>("LocalizedText").Field("key", &LocalizedText::key);
}

}  // namespace engine
