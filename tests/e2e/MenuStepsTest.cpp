// The main menu and the shop played from the title by a player's steps on
// the real game, headless, with the player's files checked afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "E2eFiles.h"
#include "RunProcess.h"
#include "StepFileFixture.h"

namespace fs = std::filesystem;

namespace {

class MenuSteps : public StepFileTest {
protected:
  void SetUp() override {
    StepFileTest::SetUp();
    TutorialDone();
  }
};

TEST_F(MenuSteps, SongTwoPlayedFromTheSongPageReturnsThereWithItsBestGradeAndOneStaminaLess) {
  ProcessResult r = Run("PlaySongTwoFromTheMenu.steps", "--autoplay");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json settings = Settings();
  ASSERT_FALSE(settings.is_discarded());
  EXPECT_EQ(settings["ints"]["Pysical"], 19);
  // The stamina timer runs from the paid game on.
  ASSERT_TRUE(settings["strings"].contains("PysicalTime"));
  EXPECT_NE(settings["strings"]["PysicalTime"], "0");
}

TEST_F(MenuSteps, SongSevenUnlockedWithThreeVideosJoinsTheSongPageAndStaysUnlocked) {
  ProcessResult r = Run("UnlockSongSevenInTheShop.steps");
  ASSERT_EQ(r.status, 0) << r.err;
  // A second run on the same files: the song is on the song page from the start.
  const std::string again = data + "/again.steps";
  std::ofstream(again) << "wait-for Canvas/LogoButtons/ButtonStart 30\n"
                          "click Canvas/LogoButtons/ButtonStart\n"
                          "wait-for Canvas/MenuRoot/Kuvomenu/Shop 10\n"
                          "click Canvas/MenuRoot/Kuvomenu/Shop\nwait 0.8\nclick Canvas/MenuRoot/Kuvomenu/Shop\n"
                          "wait-for Canvas/PanelShop/ShopScene/ButtonBuy 5\nwait 0.5\n"
                          "expect-text Desert Wind\n"
                          "expect-text 0/2\nquit\n";
  ProcessResult second =
      RunProcess(kKuvo + " --headless --steps " + ShellQuote(again) + " --data-dir " + ShellQuote(data + "/d"));
  EXPECT_EQ(second.status, 0) << second.err;
}

}  // namespace
