// The content the game ships, played as it ships: the real scene documents
// and templates, the build's catalogue and songs. Component tests build their
// own templates, so a field lost from a shipped document only shows here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GameSceneFixture.h"
#include "data/CatalogueLoader.h"
#include "data/DataRows.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameRevive.h"
#include "gameplay/HeadlessPlay.h"
#include "gameplay/PlayerLive.h"
#include "state/Global.h"

namespace fs = std::filesystem;

namespace {

// The resource folders the game ships: the repository's content and the
// build's generated media (test folders are left out, so they cannot hide a
// missing file).
std::vector<fs::path> ShippedRoots() {
  return {fs::path(KUVO_GENERATED_DIR) / "Resources", fs::path(KUVO_CONTENT_DIR) / "Resources"};
}

// A resource path names a file of that stem in one of the shipped folders,
// whatever its extension (".prefab.json", ".controller.json", ".png", ".ogg"...).
bool ShippedResourceExists(const std::string& path) {
  for (const fs::path& root : ShippedRoots()) {
    const fs::path file = root / path;
    std::error_code ec;
    if (!fs::is_directory(file.parent_path(), ec)) continue;
    for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
      const std::string name = entry.path().filename().string();
      const std::string stem = file.filename().string();
      if (name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 && name[stem.size()] == '.') return true;
    }
  }
  return false;
}

// Every value of a document that is written as a resource path ("UI/LiveMoveEff",
// "LineDance/Animators/Guide"), with where it stands. References to objects of
// the same document ({"ref": ...}), shader names and the keys of localized
// texts (checked against the language files by the localization tests) are not resources.
void CollectResourcePaths(const nlohmann::json& j, const std::string& where,
                          std::vector<std::pair<std::string, std::string>>& out) {
  static const std::regex kPath("^[A-Za-z0-9_]+(/[A-Za-z0-9_]+)+$");
  if (j.is_object()) {
    for (const auto& [key, value] : j.items()) {
      if (key == "ref" || key == "shader" || key == "key") continue;
      CollectResourcePaths(value, where + "." + key, out);
    }
  } else if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i) CollectResourcePaths(j[i], where + "[" + std::to_string(i) + "]", out);
  } else if (j.is_string() && std::regex_match(j.get<std::string>(), kPath)) {
    out.emplace_back(where, j.get<std::string>());
  }
}

std::vector<fs::path> ShippedDocuments() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(KUVO_CONTENT_DIR) / "Scenes"))
    if (entry.path().string().ends_with(".scene.json")) files.push_back(entry.path());
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(KUVO_CONTENT_DIR) / "Resources"))
    if (entry.path().string().ends_with(".prefab.json")) files.push_back(entry.path());
  return files;
}

TEST(ShippedDocuments, EveryResourceAShippedSceneOrTemplateNamesExists) {
  const auto files = ShippedDocuments();
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    std::ifstream in(file);
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << file << " is not JSON";
    std::vector<std::pair<std::string, std::string>> paths;
    CollectResourcePaths(doc, file.filename().string(), paths);
    for (const auto& [where, path] : paths)
      EXPECT_TRUE(ShippedResourceExists(path)) << where << " names \"" << path << "\", which is not shipped";
  }
}

// Collects every "text" a document's labels start with.
void CollectTexts(const nlohmann::json& j, std::vector<std::string>& out) {
  if (j.is_object()) {
    for (const auto& [key, value] : j.items()) {
      if (key == "text" && value.is_string()) out.push_back(value.get<std::string>());
      CollectTexts(value, out);
    }
  } else if (j.is_array()) {
    for (const auto& value : j) CollectTexts(value, out);
  }
}

TEST(ShippedDocuments, NoLabelShowsTheNameOfAScene) {
  std::vector<std::string> sceneNames;
  for (const auto& entry : fs::directory_iterator(fs::path(KUVO_CONTENT_DIR) / "Scenes")) {
    const std::string file = entry.path().filename().string();
    if (file.ends_with(".scene.json")) sceneNames.push_back(file.substr(0, file.size() - 11));
  }
  ASSERT_FALSE(sceneNames.empty());
  for (const fs::path& file : ShippedDocuments()) {
    std::ifstream in(file);
    std::vector<std::string> texts;
    CollectTexts(nlohmann::json::parse(in, nullptr, false), texts);
    for (const std::string& text : texts)
      for (const std::string& scene : sceneNames)
        EXPECT_EQ(text.find(scene), std::string::npos) << file.filename() << " shows \"" << text << "\"";
  }
}

class ShippedContent : public GameSceneTest {
protected:
  void SetUp() override {
    GameSceneTest::SetUp();
    if (!fs::exists(engine::Application::packagePath() / "Base"))
      GTEST_SKIP() << "the build's catalogue and songs are not generated";
    ASSERT_TRUE(CatalogueLoader::StartUp());
    ASSERT_FALSE(Global::g_DictSongs.empty());
  }

  // Steps until the song plays; a song without a prepared analysis file is
  // analysed on a worker, so that wait is bounded by real time.
  bool WaitUntilPlaying(HeadlessPlay& play) {
    return StepUntilRealTime(
        [&] { return (GameManager::instance && GameManager::instance->isPlay) || play.finished(); }, 120.0,
        "the song to play", [&] { play.BeforeFrame(); });
  }

  // Every error line logged so far, one per line. The death trigger's
  // diagnostic is an error line by design whenever a figure is missed.
  std::string ErrorLines() const {
    std::string out;
    for (const auto& entry : log.Entries())
      if (entry.level == engine::LogLevel::Error && entry.text != " You Die ") out += entry.text + "\n";
    return out;
  }
};

TEST_F(ShippedContent, AnAutoplayedSongReachesItsGradeWithoutAnErrorLine) {
  PlayOptions options;
  options.songId = Global::g_DictSongs.begin()->first;
  options.autoplay = true;
  HeadlessPlay play(options);
  ASSERT_TRUE(play.Begin());
  ASSERT_TRUE(WaitUntilPlaying(play));
  ASSERT_TRUE(StepUntil(
      [&] {
        play.BeforeFrame();
        return play.finished();
      },
      60 * 400, "the graded result"));
  ASSERT_TRUE(play.grade()) << play.Summary();
  EXPECT_EQ(ErrorLines(), "");
}

TEST_F(ShippedContent, AnIdleGameShowsTheLifeEffectsAndReachesTheReviveOfferWithoutAnErrorLine) {
  PlayOptions options;
  options.songId = Global::g_DictSongs.begin()->first;
  HeadlessPlay play(options);
  ASSERT_TRUE(play.Begin());
  ASSERT_TRUE(WaitUntilPlaying(play));
  // No input: every figure is missed. The revive offer is left unanswered,
  // so only frames are stepped from here.
  bool removeShown = false;
  bool moveShown = false;
  auto offered = [] {
    return GameRevive::instance && GameRevive::instance->hasStarted() && GameRevive::instance->isShown();
  };
  ASSERT_TRUE(StepUntil(
      [&] {
        removeShown = removeShown || engine::GameObject::Find("Canvas/LiveRemoveEff(Clone)") != nullptr;
        moveShown = moveShown || engine::GameObject::Find("Canvas/LiveMoveEff(Clone)") != nullptr;
        return offered();
      },
      60 * 120, "the revive offer after seven lost lives"));
  EXPECT_EQ(PlayerLive::instance->totalLive, 0);
  EXPECT_TRUE(removeShown) << "losing a life showed no life-removed effect";
  EXPECT_TRUE(moveShown) << "losing a life showed no life-moved effect";
  EXPECT_EQ(ErrorLines(), "");
}

TEST_F(ShippedContent, TheTutorialPlaysToTheTitleWithoutAnErrorLine) {
  PlayOptions options;
  options.tutorial = true;
  HeadlessPlay play(options);
  ASSERT_TRUE(play.Begin());
  ASSERT_TRUE(StepUntil(
      [&] {
        play.BeforeFrame();
        return play.finished();
      },
      60 * 120, "the title scene after the tutorial"));
  EXPECT_EQ(play.Summary(), "tutorial: finished GuidePlay=1");
  EXPECT_EQ(ErrorLines(), "");
}

}  // namespace
