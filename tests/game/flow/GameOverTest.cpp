/*
 * Checks how a finished game is graded, shown, stored and left again. One test calls
 * GameOver::Grade directly; the others load the result scene, step it frame by frame and read its
 * objects. A game reaches the scene through Global, so the mode and the ResultParameter have to be
 * set before loading, which Finish does. The screen then comes in stages, and the tests wait for a
 * stage with StepUntil before reading it. Results stored by one load are still there for the next
 * within a test, so the order of the games matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ComponentRegistration.h"
#include "FlowFixture.h"
#include "ResultSceneFixture.h"
#include "data/DataRows.h"
#include "data/SongResult.h"
#include "engine/anim/Animator.h"
#include "engine/assets/Prefab.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/SkeletonGraphic.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"
#include "gameplay/GameOver.h"
#include "state/Global.h"

using engine::GameObject;

namespace {

// The rows sit at the edges between grades. With 5 lives and 20 of 40 hits, a longest run of 10
// still earns C while 9 drops to D. A total of 0 must not break the hit ratio: 7 lives with no
// notes is an S. Lives outrank hits, so 0 or -1 lives give E even at 40 of 40.
TEST(GameOverGrade, FollowsTheLivesHitsAndLongestRunTable) {
  struct Case {
    int lives, total, hits, maxRun;
    ResultType grade;
  } cases[] = {
      {7, 40, 40, 40, ResultType::S}, {7, 40, 39, 20, ResultType::A}, {7, 0, 0, 0, ResultType::S},
      {5, 40, 30, 3, ResultType::B},  {5, 40, 20, 10, ResultType::C}, {5, 40, 20, 9, ResultType::D},
      {4, 0, 0, 12, ResultType::C},   {6, 10, 6, 2, ResultType::B},   {2, 40, 40, 12, ResultType::C},
      {2, 40, 40, 9, ResultType::D},  {1, 5, 0, 0, ResultType::D},    {0, 40, 40, 40, ResultType::E},
      {-1, 0, 0, 0, ResultType::E},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GameOver::Grade(c.lives, c.total, c.hits, c.maxRun), c.grade)
        << c.lives << " lives, " << c.hits << "/" << c.total << ", run " << c.maxRun;
}

class GameOverSceneTest : public ResultSceneTest {
protected:
  // Global is filled before the load because the scene reads it while loading. The ASSERTs need a
  // void function, and a failure leaves only Finish; the calling test carries on.
  void Finish(GameMode mode, int songId, int lives, int total, int hits, int maxRun) {
    Global::gameMode = mode;
    Global::resultParameter = ResultParameter{lives, total, hits, maxRun, songId, {}};
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GameOverScene"));
    ASSERT_NE(GameOver::instance, nullptr);
  }
  // False as well while the instance or the button is missing, so StepUntil can poll it from the
  // first frame.
  bool BackShown() const {
    GameOver* over = GameOver::instance;
    return over && over->backButton && over->backButton->gameObject()->activeInHierarchy();
  }
  // The child of the result panel of that name is on screen.
  static bool Shown(const std::string& name) {
    // A name that isn't found counts as hidden, just like an inactive object or one under an
    // inactive parent.
    GameObject* go = GameObject::Find("Canvas/PanelResult/" + name);
    return go && go->activeInHierarchy();
  }
  // Reads layer 0 and dereferences without a check, so the scene with its Dancer has to be loaded
  // first.
  static std::string DancerState() {
    auto* anim = GameObject::Find("Dancer")->GetComponent<engine::Animator>();
    return anim->GetCurrentAnimatorStateInfo(0).name;
  }
};

TEST_F(GameOverSceneTest, WonGameShowsItsNumbersCheersAndRevealsTheBadgeBeforeTheWayBack) {
  Finish(GameMode::Kuvo, 3, 7, 40, 40, 40);
  EXPECT_TRUE(log.Contains("playerLives = 7,comboTotal = 40,comboCount = 40,comboMax = 40"));
  EXPECT_FALSE(BackShown());
  Frames(1);
  GameOver* over = GameOver::instance;
  EXPECT_EQ(over->playLivesText->text, "7");
  EXPECT_EQ(over->comboText->text, "40");
  EXPECT_EQ(over->resultType, ResultType::S);
  ASSERT_TRUE(over->playLivesSG);
  // The lives animation on track 0 is a single run, not a loop; 7 lives play note07.
  auto entry = over->playLivesSG->AnimationState().GetCurrent(0);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->animationName, "note07");
  EXPECT_FALSE(entry->loop);
  Frames(2);
  EXPECT_EQ(DancerState(), "Victory");
  // 1 + 2 + 80 frames at 60 a second are 83 / 60, about 1.38 s, still before the grade appears.
  Frames(80);  // 1.4 s in
  EXPECT_FALSE(BackShown());
  EXPECT_EQ(over->imageResult->GetComponent<engine::Image>()->sprite, "Texture/GameResult/Blank");
  EXPECT_FALSE(Shown("TextNewBest")) << "nothing is said before the grade";
  EXPECT_FALSE(Shown("TextMaxCombo"));
  // The grade first, then "New best!" (a first result is one), then the
  // details and the buttons.
  auto* badge = over->imageResult->GetComponent<engine::Image>();
  ASSERT_TRUE(StepUntil([&] { return badge->sprite == "Texture/GameResult/S"; }, 20, "the grade"));
  EXPECT_FALSE(over->imageResult->GetComponent<engine::Animator>()->enabled());
  EXPECT_FALSE(Shown("TextNewBest")) << "the grade comes alone";
  // Each wait ends on the first frame that meets its condition, so the checks after it see that
  // stage before the next one has begun.
  ASSERT_TRUE(StepUntil([&] { return Shown("TextNewBest"); }, 40, "New best! after the grade"));
  EXPECT_FALSE(Shown("TextMaxCombo")) << "the details come after New best!";
  EXPECT_FALSE(BackShown());
  ASSERT_TRUE(StepUntil([&] { return BackShown(); }, 40, "the way back after the details"));
  for (const char* detail : {"TextPlayLives", "TextComBo", "TextMaxCombo", "SGPlayLives"})
    EXPECT_TRUE(Shown(detail)) << detail;
  EXPECT_TRUE(Shown("ButtonRetry")) << "a retry beside the way back";
}

TEST_F(GameOverSceneTest, LostGameHidesTheLivesAnimationAndMopes) {
  Finish(GameMode::Kuvo, 3, 0, 40, 12, 5);
  Frames(3);
  EXPECT_EQ(GameOver::instance->resultType, ResultType::E);
  // activeSelf reads the object's own flag, so a hidden parent can't make this pass.
  EXPECT_FALSE(GameOver::instance->playLivesSG->gameObject()->activeSelf());
  EXPECT_EQ(GameOver::instance->playLivesText->text, "0");
  EXPECT_EQ(DancerState(), "Fail");
}

// The result screen shows the dancer of play, whole and in the picture,
// hopping with its hands above its shoulders after a win, its torso bowed
// after a loss.
TEST_F(GameOverSceneTest, TheDancerOfPlayCheersOrMopesWholeInThePicture) {
  struct Case {
    int lives, hits;
    const char* state;
    bool cheers;
  } cases[] = {{7, 40, "Victory", true}, {0, 12, "Fail", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Finish(GameMode::Kuvo, 3, c.lives, 40, c.hits, 5);
    GameObject* dancer = GameObject::Find("Dancer");
    ASSERT_NE(dancer, nullptr);
    // The same figure as in play: every part of the play model, with its mesh.
    auto play = engine::Prefab::Load("Dancer/Dancer_State0");
    ASSERT_TRUE(play);
    GameObject* model = engine::Instantiate(play);
    // Pairs of object name and mesh, sorted so that the order of the hierarchy doesn't matter.
    // Duplicates are kept, so a part missing from a repeated set still shows up as a difference.
    auto parts = [](GameObject* root) {
      std::vector<std::pair<std::string, std::string>> out;
      for (auto* f : root->GetComponentsInChildren<engine::MeshFilter>())
        out.emplace_back(f->gameObject()->name, f->mesh);
      std::sort(out.begin(), out.end());
      return out;
    };
    EXPECT_EQ(parts(dancer), parts(model));
    // Two empty lists would also be equal; the minimum makes sure there was something to compare.
    EXPECT_GE(parts(dancer).size(), 20u);
    engine::Object::Destroy(model);

    const engine::Transform* root = dancer->transform();
    const engine::Transform* body = root->Find("Body");
    const engine::Transform* shoulder = root->Find("Body/ArmL");
    const engine::Transform* hand = root->Find("Body/ArmL/HandL");
    ASSERT_TRUE(body && shoulder && hand);
    // The resting height is taken before any frame is stepped, so hops are measured from it.
    const float ground = root->position().y;
    const engine::Camera* camera = engine::Camera::main();
    ASSERT_NE(camera, nullptr);
    Frames(2);
    EXPECT_EQ(DancerState(), c.state);
    // handsOver starts far below zero because hanging hands stay negative throughout; starting
    // from 0 would hide that from the check after a loss.
    float highest = 0.0f, handsOver = -1e9f, bow = 0.0f;
    for (int frame = 0; frame < 100; ++frame) {
      Frames(1);
      highest = std::max(highest, root->position().y - ground);
      handsOver = std::max(handsOver, hand->position().y - shoulder->position().y);
      // The y of the torso's up vector is the cosine of its tilt from the vertical: 0.966 gives
      // about 15 degrees. Without the clamp, a value rounded just past 1 would turn acos into NaN.
      bow = std::max(bow, std::acos(std::clamp(body->up().y, -1.0f, 1.0f)) * 57.2958f);
      for (auto* filter : dancer->GetComponentsInChildren<engine::MeshFilter>()) {
        // In the picture means in front of the camera, z above 0, with x and y between 0 and 1. It
        // is the origin of each part that is tested.
        const engine::Vector3 v = camera->WorldToViewportPoint(filter->transform()->position());
        ASSERT_TRUE(v.z > 0 && v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1)
            << filter->gameObject()->name << " leaves the picture at frame " << frame;
      }
    }
    // The figures are maxima over 100 frames. A win has to reach its limits only once, while the
    // upper limits after a loss hold for every frame.
    if (c.cheers) {
      EXPECT_GT(highest, 0.3f) << "hops";
      EXPECT_GT(handsOver, 0.0f) << "hands above the shoulders";
    } else {
      EXPECT_LT(highest, 0.01f) << "stays on the ground";
      EXPECT_LT(handsOver, 0.0f) << "arms hang";
      EXPECT_GT(bow, 15.0f) << "bows its torso";
    }
  }
}

// The rows run in order on song 4 and build on each other; the stored columns are what each table
// holds after that game. 5 lives with 30 of 40 store B, the E of 0 lives leaves it, and 7 lives
// with 40 of 40 raise it to S. The last row would also earn S, so the D staying in the My table
// shows that Guide didn't write there.
TEST_F(GameOverSceneTest, BestResultIsStoredOnlyWhenBetterInTheSongsOwnMode) {
  struct Game {
    GameMode mode;
    int lives, hits;
    ResultType storedKuvo;
    std::optional<ResultType> storedMy;
  } games[] = {
      {GameMode::Kuvo, 5, 30, ResultType::B, std::nullopt},    // first result
      {GameMode::Kuvo, 0, 30, ResultType::B, std::nullopt},    // worse: kept
      {GameMode::Kuvo, 7, 40, ResultType::S, std::nullopt},    // better: replaced
      {GameMode::My, 2, 10, ResultType::S, ResultType::D},     // imported songs keep their own table
      {GameMode::Guide, 7, 40, ResultType::S, ResultType::D},  // the tutorial stores nothing
  };
  for (const Game& g : games) {
    Finish(g.mode, 4, g.lives, 40, g.hits, 3);
    Frames(2);
    auto kuvo = SongResult::GetPlayResultWithSongName(4);
    ASSERT_TRUE(kuvo.has_value());
    EXPECT_EQ(kuvo->resultLevel, g.storedKuvo);
    auto my = MySongResult::GetPlayResultWithSongName(4);
    EXPECT_EQ(my.has_value(), g.storedMy.has_value());
    if (my && g.storedMy) {
      EXPECT_EQ(my->resultLevel, *g.storedMy);
    }
  }
}

// Loads the scene without Finish, so no result is handed over; the scene has to log that and keep
// running.
TEST_F(GameOverSceneTest, ResultSceneWithoutAFinishedGameStoresNothing) {
  Global::gameMode = GameMode::Kuvo;
  Global::g_SongId = 2;
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GameOverScene"));
  Frames(3);
  EXPECT_TRUE(log.Contains("no game result to show"));
  EXPECT_FALSE(SongResult::GetPlayResultWithSongName(0).has_value());
}

TEST_F(GameOverSceneTest, BackButtonReturnsToTheMainMenuAndAsksItToReopenItsPage) {
  Finish(GameMode::Kuvo, 3, 5, 40, 30, 3);
  // The button appears only with the last stage, so a click has to wait for it.
  ASSERT_TRUE(StepUntil([&] { return BackShown(); }, 200, "back button"));
  ASSERT_TRUE(engine::UI::Click("Canvas/PanelResult/ButtonBack"));
  EXPECT_TRUE(log.Contains("  OnBackButtonClick "));
  // Log and flag are checked before another frame is stepped: the click sets them at once, while
  // the scene change may take a few frames.
  EXPECT_TRUE(Global::isGameBack);
  ASSERT_TRUE(StepUntil([] { return GameObject::Find("MainSceneMarker") != nullptr; }, 5, "main menu"));
}

// The player's record of the game: its song, hits out of the figures, the
// longest run, and "New best!" only when the grade beats the stored one.
TEST_F(GameOverSceneTest, TheResultNamesTheSongHitsOutOfTheTotalTheLongestRunAndANewBest) {
  Song song;
  song.id = 3;
  song.songName = "Pixel Heart";
  // Set before the scene loads, which looks the title up by the song id given to Finish, here 3.
  Global::g_DictSongs[3] = song;
  auto text = [](const char* name) {
    return GameObject::Find(std::string("Canvas/PanelResult/") + name)->GetComponent<engine::Text>()->text;
  };
  auto newBest = [] {
    GameObject* go = GameObject::Find("Canvas/PanelResult/TextNewBest");
    return go && go->activeInHierarchy();
  };
  // Everything is read once the result has come in full, with the buttons.
  auto finish = [&](int lives, int total, int hits, int longest) {
    Finish(GameMode::Kuvo, 3, lives, total, hits, longest);
    return StepUntil([&] { return BackShown(); }, 60 * 3, "the whole result");
  };
  ASSERT_TRUE(finish(5, 40, 30, 12));  // B: nothing stored yet
  EXPECT_EQ(text("TextSongName"), "Pixel Heart");
  EXPECT_EQ(text("TextComBo"), "30");
  EXPECT_EQ(text("TextOutOf"), "of 40");
  EXPECT_EQ(text("TextMaxCombo"), "12");
  EXPECT_TRUE(newBest()) << "the first result of a song is its best";

  ASSERT_TRUE(finish(5, 40, 30, 12));  // B again
  EXPECT_FALSE(newBest()) << "the same grade is no new best";
  ASSERT_TRUE(finish(7, 40, 40, 40));  // S
  EXPECT_TRUE(newBest());
}

}  // namespace
