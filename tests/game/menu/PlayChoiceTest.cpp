// The difficulty and rules buttons of the song page: what they show, what
// they store, what the next game is launched with, and the best shown for
// the chosen combination.
#include "MenuFixture.h"
#include "data/BestResults.h"
#include "frontend/PlayChoicePanel.h"
#include "state/PlayChoice.h"

namespace {

constexpr const char* kDifficulty = "Canvas/PanelFancy/PlayChoice/ButtonDifficulty";
constexpr const char* kRules = "Canvas/PanelFancy/PlayChoice/ButtonRules";
constexpr const char* kBest = "Canvas/PanelFancy/Best/TextResult";

TEST_F(MenuTest, TheSongPageButtonsCycleTheDifficultyAndRulesAndTheNextGameTakesThem) {
  BestResults::Save({GameMode::Kuvo, 1, Difficulty::Hard, RuleSet::Precise}, ResultType::B, 80.0);
  LoadMenu();
  ASSERT_TRUE(OpenSongsPage());
  EXPECT_EQ(TextAt(std::string(kDifficulty) + "/Text"), "Difficulty: Normal");
  EXPECT_EQ(TextAt(std::string(kRules) + "/Text"), "Rules: Classic");
  EXPECT_EQ(TextAt(kBest), "—");

  struct Press {
    const char* button;
    const char* difficultyText;
    const char* rulesText;
    const char* best;  // song 1's best at that choice
  };
  const Press presses[] = {
      {kDifficulty, "Difficulty: Hard", "Rules: Classic", "—"},
      {kRules, "Difficulty: Hard", "Rules: Precise", "B"},
      {kDifficulty, "Difficulty: Easy", "Rules: Precise", "—"},
      {kDifficulty, "Difficulty: Normal", "Rules: Precise", "—"},
      {kDifficulty, "Difficulty: Hard", "Rules: Precise", "B"},
  };
  for (const Press& p : presses) {
    ASSERT_TRUE(engine::UI::Click(engine::GameObject::Find(p.button))) << p.button;
    Frames(1);
    EXPECT_EQ(TextAt(std::string(kDifficulty) + "/Text"), p.difficultyText);
    EXPECT_EQ(TextAt(std::string(kRules) + "/Text"), p.rulesText);
    EXPECT_EQ(TextAt(kBest), p.best) << p.difficultyText << ", " << p.rulesText;
  }
  // Kept as the player's setting and as the next game's launch state.
  EXPECT_EQ(PlayChoice::PreferredDifficulty(), Difficulty::Hard);
  EXPECT_EQ(PlayChoice::PreferredRules(), RuleSet::Precise);
  EXPECT_EQ(Global::g_Difficulty, Difficulty::Hard);
  EXPECT_EQ(Global::g_Rules, RuleSet::Precise);
  // A page opened later starts from the stored choice.
  Global::g_Difficulty = Difficulty::Normal;
  LoadMenu();
  ASSERT_TRUE(OpenSongsPage());
  EXPECT_EQ(TextAt(std::string(kDifficulty) + "/Text"), "Difficulty: Hard");
  EXPECT_EQ(Global::g_Difficulty, Difficulty::Hard);
}

}  // namespace
