// The shipped languages and texts: every label a scene or template localizes
// has its text in every language, and every language has every text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EngineFixture.h"
#include "engine/l10n/Localization.h"

namespace fs = std::filesystem;

namespace {

// Checks the shipped language tables against each other and against the scenes and prefabs that
// draw on them. The second test walks the content directory, parses each template and runs two
// recursive collectors over it: one gathers the language keys in use, the other the words typed in
// without a key. It then holds every offered language's table against those keys and against the
// English table, in both directions. The first test pins the order, codes and own names of the
// first two languages.
nlohmann::json ReadJson(const fs::path& file) {
  std::ifstream in(file);
  // With exceptions off, a missing or malformed file gives a discarded value, which is neither
  // object nor array. The is_object() assertions on the language tables rely on this.
  return nlohmann::json::parse(in, nullptr, false);
}

void CollectKeys(const nlohmann::json& j, std::set<std::string>& out) {
  if (j.is_object()) {
    if (j.value("type", "") == "LocalizedText" && j.contains("key") && j["key"].is_string())
      out.insert(j["key"].get<std::string>());
    for (const auto& [k, v] : j.items()) CollectKeys(v, out);
  } else if (j.is_array()) {
    for (const auto& v : j) CollectKeys(v, out);
  }
}

// A letter of a script (Latin with its accents, CJK and kana, Hangul), not
// a digit or a sign such as "−" or "×".
bool HasLetter(const std::string& text) {
  // Steps through the UTF-8 text one code point at a time: the lead byte sets the length n, and
  // the bounds checks keep a cut-off sequence from being read past the end. For example E7 AE 80
  // gives 0x7000 | 0xB80 | 0 = 0x7B80, a CJK letter, while E2 88 92 gives 0x2212, a minus sign
  // outside all the ranges.
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xF0 && i + 3 < text.size())
      cp = (c & 0x07u) << 18 | (text[i + 1] & 0x3Fu) << 12 | (text[i + 2] & 0x3Fu) << 6 | (text[i + 3] & 0x3Fu), n = 4;
    else if (c >= 0xE0 && i + 2 < text.size())
      cp = (c & 0x0Fu) << 12 | (text[i + 1] & 0x3Fu) << 6 | (text[i + 2] & 0x3Fu), n = 3;
    else if (c >= 0xC0 && i + 1 < text.size())
      cp = (c & 0x1Fu) << 6 | (text[i + 1] & 0x3Fu), n = 2;
    i += n;
    // Only ASCII reaches std::isalpha, so the locale can't affect the rest. 0xD7 and 0xF7 are ×
    // and ÷, which sit among the accented Latin letters.
    if (cp < 0x80 ? std::isalpha(static_cast<int>(cp)) != 0
                  : (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7) || (cp >= 0x3040 && cp <= 0x9FFF) ||
                        (cp >= 0xAC00 && cp <= 0xD7AF))
      return true;
  }
  return false;
}

// Labels whose text a scene or template types in: a label that carries no
// language key must show no word, because no language would ever change it.
// The game's own name is the same in every language, as is the pause sign.
void CollectUnkeyedWords(const nlohmann::json& j, const std::string& where, std::vector<std::string>& out) {
  if (j.is_object()) {
    if (j.contains("components") && j["components"].is_array()) {
      // Both are gathered over the whole component list before judging, so LocalizedText may stand
      // before or after Text.
      bool keyed = false;
      std::string typed;
      for (const auto& c : j["components"]) {
        if (!c.is_object()) continue;
        if (c.value("type", "") == "LocalizedText") keyed = true;
        if (c.value("type", "") == "Text" && c.contains("text") && c["text"].is_string())
          typed = c["text"].get<std::string>();
      }
      static const std::set<std::string> kSameInEveryLanguage = {"Kuvo", "KUVO", "II"};
      // size() counts bytes, so only a single ASCII character is let through; a lone Chinese
      // character takes three bytes and is still reported.
      const bool logoLetter = typed.size() == 1;
      const bool word = HasLetter(typed);
      if (!keyed && word && !logoLetter && !kSameInEveryLanguage.count(typed))
        out.push_back(where + ": \"" + j.value("name", "?") + "\" shows \"" + typed + "\"");
    }
    for (const auto& [k, v] : j.items()) CollectUnkeyedWords(v, where, out);
  } else if (j.is_array()) {
    for (const auto& v : j) CollectUnkeyedWords(v, where, out);
  }
}

class ShippedLanguages : public EngineTest {};

TEST_F(ShippedLanguages, EnglishAndSimplifiedChineseAreOfferedUnderTheirOwnNames) {
  const auto& languages = engine::Localization::AvailableLanguages();
  // Fatal, because the next lines index the first two entries.
  ASSERT_GE(languages.size(), 2u);
  EXPECT_EQ(languages[0].code, 10);
  EXPECT_EQ(languages[1].code, 40);
  EXPECT_EQ(engine::Localization::Get(engine::Localization::kLanguageNameKey, 10), "English");
  EXPECT_EQ(engine::Localization::Get(engine::Localization::kLanguageNameKey, 40), "简体中文");
  EXPECT_EQ(engine::Localization::fallbackLanguage(), 10);
}

TEST_F(ShippedLanguages, EveryLocalizedLabelHasItsTextInEveryLanguageAndNoLanguageLacksOne) {
  const fs::path content(KUVO_CONTENT_DIR);
  std::set<std::string> used;
  std::vector<std::string> unkeyed;
  for (const auto& entry : fs::recursive_directory_iterator(content))
    if (entry.path().string().ends_with(".scene.json") || entry.path().string().ends_with(".prefab.json")) {
      const nlohmann::json document = ReadJson(entry.path());
      CollectKeys(document, used);
      CollectUnkeyedWords(document, fs::relative(entry.path(), content).string(), unkeyed);
    }
  // Without this, a walk that found no templates would leave the key checks below with nothing to
  // test, and they would pass.
  EXPECT_GT(used.size(), 10u);
  for (const std::string& label : unkeyed) ADD_FAILURE() << label << " without a language key";

  const nlohmann::json english = ReadJson(content / "Resources/Localization/en.json");
  ASSERT_TRUE(english.is_object());
  for (const auto& language : engine::Localization::AvailableLanguages()) {
    SCOPED_TRACE(language.file);
    const nlohmann::json texts = ReadJson(content / "Resources" / (language.file + ".json"));
    ASSERT_TRUE(texts.is_object()) << "not a JSON object";
    for (const std::string& key : used) EXPECT_TRUE(texts.contains(key)) << "no text \"" << key << "\"";
    // This direction finds texts a language lacks; the loop below finds texts English lacks, and
    // empty ones.
    for (const auto& [key, value] : english.items()) EXPECT_TRUE(texts.contains(key)) << "no text \"" << key << "\"";
    for (const auto& [key, value] : texts.items()) {
      EXPECT_TRUE(english.contains(key)) << "\"" << key << "\" is not an English text";
      EXPECT_TRUE(value.is_string() && !value.get<std::string>().empty()) << key;
    }
  }
  // The streamed message is evaluated only on failure, so front() is not called on an empty log
  // when the check passes.
  EXPECT_FALSE(log.Contains("l10n:")) << log.Lines().front();
}

}  // namespace
