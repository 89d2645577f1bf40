// The shipped languages and texts: every label a scene or template localizes
// has its text in every language, and every language has every text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "EngineFixture.h"
#include "engine/l10n/Localization.h"

namespace fs = std::filesystem;

namespace {

// Exceptions are switched off, so a missing or broken file gives a discarded value. That is not an
// object, and the caller's is_object() check reports it as a test failure.
nlohmann::json ReadJson(const fs::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in, nullptr, false);
}

// Walks the whole tree, since labels can be nested at any depth, and goes on into a matching
// object as well. The set keeps a key shared by several labels once.
void CollectKeys(const nlohmann::json& j, std::set<std::string>& out) {
  if (j.is_object()) {
    if (j.value("type", "") == "LocalizedText" && j.contains("key") && j["key"].is_string())
      out.insert(j["key"].get<std::string>());
    for (const auto& [k, v] : j.items()) CollectKeys(v, out);
  } else if (j.is_array()) {
    for (const auto& v : j) CollectKeys(v, out);
  }
}

class ShippedLanguages : public EngineTest {};

TEST_F(ShippedLanguages, EnglishAndSimplifiedChineseAreOfferedUnderTheirOwnNames) {
  const auto& languages = engine::Localization::AvailableLanguages();
  // Must hold before the two entries are indexed below; their order is checked along with their
  // codes.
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
  for (const auto& entry : fs::recursive_directory_iterator(content))
    if (entry.path().string().ends_with(".scene.json") || entry.path().string().ends_with(".prefab.json"))
      CollectKeys(ReadJson(entry.path()), used);
  // Guards against an empty pass: if the walk found no labels, the checks over used would succeed
  // without testing anything.
  EXPECT_GT(used.size(), 10u);

  const nlohmann::json english = ReadJson(content / "Resources/Localization/en.json");
  ASSERT_TRUE(english.is_object());
  for (const auto& language : engine::Localization::AvailableLanguages()) {
    SCOPED_TRACE(language.file);
    const nlohmann::json texts = ReadJson(content / "Resources" / (language.file + ".json"));
    ASSERT_TRUE(texts.is_object()) << "not a JSON object";
    for (const std::string& key : used) EXPECT_TRUE(texts.contains(key)) << "no text \"" << key << "\"";
    // Together with the reverse check below, this makes each language's keys equal to the English
    // ones: a text missing on either side fails, and so does an empty or non-string value.
    for (const auto& [key, value] : english.items()) EXPECT_TRUE(texts.contains(key)) << "no text \"" << key << "\"";
    for (const auto& [key, value] : texts.items()) {
      EXPECT_TRUE(english.contains(key)) << "\"" << key << "\" is not an English text";
      EXPECT_TRUE(value.is_string() && !value.get<std::string>().empty()) << key;
    }
  }
  // The message is built only when the check fails, and then the log holds at least one line, so
  // front() has something to return.
  EXPECT_FALSE(log.Contains("l10n:")) << log.Lines().front();
}

}  // namespace
