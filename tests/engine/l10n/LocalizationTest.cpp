/*
 * Writes small language files into a temporary resource folder and checks which text Localization
 * returns from them, with English behind whatever is missing or damaged. Localization and the
 * resource roots are static, so the fixture swaps the roots, resets Localization to make it read
 * the new files, and undoes both afterwards. Tests that change a file on disk must call Reset
 * again before they look up a text. Labels are tested through real components, which follow a
 * language change without being asked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "EngineFixture.h"
#include "RunProcess.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/l10n/Localization.h"
#include "engine/l10n/LocalizedText.h"
#include "engine/ui/Text.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A resource folder of its own: a manifest of three languages and their files.
class LocalizationTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    saved = Resources::roots();
    dir = MakeTempDir("kuvo-l10n-");
    // The codes are deliberately out of numeric order, so a sorted list would fail the order test.
    // The Chinese file lacks Title/Quit, the gap that the fallback test relies on.
    Write("Languages.json", R"({"fallback": 10, "languages": [
        {"code": 10, "name": "English", "file": "en"},
        {"code": 40, "name": "简体中文", "file": "zh"},
        {"code": 14, "name": "Français", "file": "fr"}]})");
    Write("en.json", R"({"LanguageName": "English", "Title/Start": "Start", "Title/Quit": "Quit"})");
    Write("zh.json", R"({"LanguageName": "简体中文", "Title/Start": "开始游戏"})");
    Write("fr.json", R"({"LanguageName": "Français", "Title/Start": "Jouer", "Title/Quit": "Quitter"})");
    Resources::SetRoots({dir});
    // Comes after SetRoots, so that whatever is loaded next comes from the new folder.
    Localization::Reset();
  }
  void TearDown() override {
    // The roots go back before the reset, so a later load cannot pick up this test's folder, which
    // is deleted next.
    Resources::SetRoots(saved);
    Localization::Reset();
    fs::remove_all(dir);
    EngineTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(dir) / "Localization");
    // An existing file is replaced. The stream is a temporary that closes at the end of the
    // statement, so the text is on disk before anything reads it.
    std::ofstream(fs::path(dir) / "Localization" / name) << text;
  }
  // The label's own text is set before the localizing component is added, since it is what must
  // remain for a key no language has. Refresh is called by hand because the key is assigned only
  // after the component exists.
  static Text* Label(const std::string& key, const std::string& own) {
    GameObject* go = GameObject::Create("Label");
    auto* text = go->AddComponent<Text>();
    text->text = own;
    auto* localized = go->AddComponent<LocalizedText>();
    localized->key = key;
    localized->Refresh();
    return text;
  }
  std::vector<fs::path> saved;
  std::string dir;
};

TEST_F(LocalizationTest, LanguagesComeInTheListsOrderAndTextsInTheCurrentLanguage) {
  const auto& languages = Localization::AvailableLanguages();
  ASSERT_EQ(languages.size(), 3u);
  EXPECT_EQ(languages[0].code, 10);
  EXPECT_EQ(languages[1].name, "简体中文");
  EXPECT_EQ(languages[2].code, 14);
  EXPECT_EQ(Localization::CurrentLanguage(), 10);
  EXPECT_EQ(Localization::Get("Title/Start"), "Start");
  EXPECT_TRUE(Localization::SetCurrentLanguage(40));
  EXPECT_EQ(Localization::Get("Title/Start"), "开始游戏");
  // Asks for French while Chinese is current: a code passed to Get picks the language for that
  // call alone.
  EXPECT_EQ(Localization::Get("Title/Start", 14), "Jouer");
  EXPECT_EQ(LocalizedString{Localization::kLanguageNameKey}.Resolve(14), "Français");
}

TEST_F(LocalizationTest, AnUnknownCodeSelectsEnglish) {
  // Leaves English first, so that the return to code 10 is a visible change. The call reports
  // failure and still changes the language.
  Localization::SetCurrentLanguage(40);
  EXPECT_FALSE(Localization::SetCurrentLanguage(77));
  EXPECT_EQ(Localization::CurrentLanguage(), 10);
  EXPECT_TRUE(log.Contains("l10n: no language has the code 77; English is used"));
}

TEST_F(LocalizationTest, AGapInALanguageShowsEnglishAndNamesTheFileAndKeyOnce) {
  Localization::SetCurrentLanguage(40);
  // Looked up twice on purpose: both calls must give the English text, but the warning may appear
  // only once.
  EXPECT_EQ(Localization::Get("Title/Quit"), "Quit");
  EXPECT_EQ(Localization::Get("Title/Quit"), "Quit");
  EXPECT_EQ(log.Count("l10n: Localization/zh.json has no text \"Title/Quit\"; the English text is shown"), 1u);
  // A key no language has: the caller's own text.
  EXPECT_EQ(Localization::Get("Title/Credits", "Credits"), "Credits");
  // Find gives nothing for such a key, while Get above has the caller's text to fall back on.
  EXPECT_FALSE(Localization::Find("Title/Credits"));
}

TEST_F(LocalizationTest, AMissingOrDamagedLanguageFileFallsBackToEnglishWithAWarningNamingIt) {
  // No file, JSON that is cut off, and JSON that is valid but an array where an object is needed.
  // The last two share one warning.
  struct Case {
    const char* content;  // nullptr: no file
    const char* warning;
  } cases[] = {
      {nullptr, "l10n: the language file Localization/zh.json is missing; the English texts are shown"},
      {R"({"Title/Start": "开始)", "l10n: the language file Localization/zh.json is damaged"},
      {R"(["开始游戏"])", "l10n: the language file Localization/zh.json is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    fs::remove(fs::path(dir) / "Localization" / "zh.json");
    if (c.content) Write("zh.json", c.content);
    Localization::Reset();
    // Cleared for each case, because the two damaged files give the same message and an old line
    // would satisfy the check.
    log.Clear();
    EXPECT_TRUE(Localization::SetCurrentLanguage(40));  // still offered
    // The label's own text is empty, so Start can only have come from the English file.
    Text* label = Label("Title/Start", "");
    EXPECT_EQ(label->text, "Start");
    EXPECT_TRUE(log.Contains(c.warning)) << (log.Lines().empty() ? "" : log.Lines().front());
    // The gap is the file's, reported once, not once per text.
    EXPECT_EQ(Localization::Get("Title/Quit"), "Quit");
    EXPECT_FALSE(log.Contains("has no text"));
  }
  // A text that is not a string is left out, the rest of the file holds.
  Write("zh.json", R"({"Title/Start": 5, "Title/Quit": "退出"})");
  // The Chinese file was already read in the loop, so without this the new content would not be
  // seen.
  Localization::Reset();
  Localization::SetCurrentLanguage(40);
  EXPECT_EQ(Localization::Get("Title/Quit"), "退出");
  EXPECT_EQ(Localization::Get("Title/Start"), "Start");
  EXPECT_TRUE(log.Contains("l10n: Localization/zh.json: \"Title/Start\" is not a text; it is left out"));
}

TEST_F(LocalizationTest, WithoutAUsableLanguageListOnlyEnglishIsOffered) {
  // The cast gives nullptr the type of the other entries. Without it the list has no single
  // element type and the loop does not compile. The null entry stands for a missing manifest, and
  // the others are valid JSON with unusable content. en.json stays in place throughout, so English
  // still has its texts.
  for (const char* manifest :
       {static_cast<const char*>(nullptr), "{\"languages\": 3}", "{\"languages\": [{\"code\": \"x\"}]}"}) {
    fs::remove(fs::path(dir) / "Localization" / "Languages.json");
    if (manifest) Write("Languages.json", manifest);
    Localization::Reset();
    log.Clear();
    ASSERT_EQ(Localization::AvailableLanguages().size(), 1u);
    EXPECT_EQ(Localization::AvailableLanguages()[0].code, 10);
    EXPECT_EQ(Localization::Get("Title/Start"), "Start");
    EXPECT_TRUE(log.Contains("l10n: the language list Localization/Languages.json cannot be used")) << manifest;
  }
}

TEST_F(LocalizationTest, ALocalizedLabelFollowsEveryChangeAtOnceAndAHiddenOneCatchesUp) {
  Text* start = Label("Title/Start", "Start!");
  Text* unknown = Label("Title/Credits", "Credits");
  Text* hidden = Label("Title/Start", "");
  hidden->gameObject()->SetActive(false);
  EXPECT_EQ(start->text, "Start");
  EXPECT_EQ(unknown->text, "Credits");  // no language has it: the label's own text stays
  Localization::SetCurrentLanguage(40);
  EXPECT_EQ(start->text, "开始游戏");
  Localization::SetCurrentLanguage(14);
  EXPECT_EQ(start->text, "Jouer");
  // The inactive label slept through both changes and still shows its first text. Activating it
  // goes straight to the current language and never shows the Chinese in between.
  EXPECT_EQ(hidden->text, "Start");
  hidden->gameObject()->SetActive(true);
  EXPECT_EQ(hidden->text, "Jouer");
  // A destroyed label no longer listens.
  Object::Destroy(start->gameObject());
  // Destruction is completed by the frame, so the language change below comes when the label is
  // really gone and must not reach it.
  Frames(1);
  Localization::SetCurrentLanguage(10);
  EXPECT_EQ(unknown->text, "Credits");
}

}  // namespace
