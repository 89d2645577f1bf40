/*
 * Plays a whole song from start to result with the AutoPlayer in the player's place. The bot acts
 * before each frame, and the run ends when the game sets Global::resultParameter.
 */
#include <gtest/gtest.h>

#include <iostream>

#include "GameSceneFixture.h"
#include "engine/core/SceneManager.h"
#include "gameplay/AutoPlayer.h"
#include "gameplay/DancerController.h"
#include "gameplay/GameManager.h"
#include "gameplay/PlayerLive.h"
#include "state/Global.h"

namespace {

class GameSessionTest : public GameSceneTest {};

TEST_F(GameSessionTest, TheBotHitsEveryFigureOfASong) {
  std::vector<float> beats;
  // From 2.0 to 27.5 s in steps of 0.75: 35 beats, all within the 30 s song.
  for (float t = 2.0f; t < 28.0f; t += 0.75f) beats.push_back(t);
  MakeSong(1, 30.0f, beats);
  LoadGame();
  AutoPlayer bot;
  // Leaves 5 s beyond the song's length for the result to appear, then gives up.
  for (int i = 0; i < 60 * 35 && !Global::resultParameter; ++i) {
    bot.Step();
    Frames(1);
  }
  if (getenv("GP_DUMP"))
    for (auto& l : log.Lines())
      if (l != "is phone input") std::cerr << l << "\n";
  ASSERT_TRUE(Global::resultParameter.has_value()) << "the game did not end";
  EXPECT_GT(Global::resultParameter->comboTotal, 20);
  // Equal counts mean that no figure was missed, and the 7 lives are those the game starts with.
  EXPECT_EQ(Global::resultParameter->comboCount, Global::resultParameter->comboTotal);
  EXPECT_EQ(Global::resultParameter->playerLives, 7);
}

}  // namespace
