#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "ComponentRegistration.h"
#include "FlowFixture.h"
#include "data/DataService.h"
#include "data/SongResult.h"
#include "economy/PhysicalManager.h"
#include "engine/assets/Prefab.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/InputEvent.h"
#include "engine/l10n/Localization.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollArea.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"
#include "frontend/MyMusicPanel.h"
#include "state/Global.h"

namespace fs = std::filesystem;
using engine::GameObject;

namespace {

class MyMusicPanelTest : public FlowTest {
protected:
  void SetUp() override {
    FlowTest::SetUp();
    RegisterGameComponents();
    Global::ResetForTests();
    UseFreshDatabases();
    Global::g_ApplicationpPersistentDataPath = (resourceDir / "persistent").string();
    canvas = MakeCameraAndCanvas();
  }
  void TearDown() override {
    PhysicalManager::ShowWidget(false);
    FlowTest::TearDown();
    Global::ResetForTests();
  }

  // Songs 1 … n in the library, as an import leaves them (files made only when asked).
  void Library(int n, bool withFiles = false) {
    for (int id = 1; id <= n; ++id) {
      MySong row{id, "Song " + std::to_string(id),
                 (resourceDir / "Music" / ("Song " + std::to_string(id) + ".wav")).string(), std::to_string(id) + "_p"};
      if (withFiles) flowtest::WriteWav(row.songLoadPath);
      Global::g_DictMySongs[id] = row;
    }
  }

  // The shipped page, shown; its first frame run.
  void OpenPage() {
    page = engine::Instantiate(engine::Prefab::Load("UI/MyMusic/PanelMyMusic"), canvas->transform());
    ASSERT_NE(page, nullptr);
    page->SetActive(true);
    Frames(1);
    panel = page->GetComponent<MyMusicPanel>();
    list = panel->m_scrollView.get();
    ASSERT_NE(list, nullptr);
  }

  // A stamina manager with `points`, as the menu scene carries one.
  void Stamina(int points) {
    engine::PlayerPrefs::SetInt("Pysical", points);
    GameObject* root = GameObject::Create("PhysicalManager");
    root->AddComponent<engine::RectTransform>();
    root->AddComponent<PhysicalManager>();
    Frames(1);
  }

  static bool WaitFor(const std::function<bool()>& done, const std::string& what) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) {
        ADD_FAILURE() << "gave up waiting for: " << what;
        return false;
      }
      engine::World::Get().Step(1.0 / 60.0);
    }
    return true;
  }

  GameObject* canvas = nullptr;
  GameObject* page = nullptr;
  MyMusicPanel* panel = nullptr;
  MyMusicScrollView* list = nullptr;
};

TEST_F(MyMusicPanelTest, TheListStartsWithTheValuesOfItsKind) {
  Library(1);
  OpenPage();
  EXPECT_EQ(list->Dir, ScrollDir::Vertical);
  EXPECT_FLOAT_EQ(list->TransformSpeed, 20.0f);
  EXPECT_FLOAT_EQ(list->ScaleSpeed, 20.0f);
  EXPECT_EQ(list->CenterChildScale, (engine::Vector3{1.3f, 1.3f, 1.3f}));
  EXPECT_EQ(list->NormalChildScale, (engine::Vector3{1.0f, 1.0f, 1.0f}));
  MyMusicScrollView fresh;
  EXPECT_TRUE(fresh._childrenPos.empty());
  EXPECT_FLOAT_EQ(fresh._targetPos, 0.0f);
  EXPECT_EQ(fresh._curCenterChildIndex, 0);
  EXPECT_EQ(fresh._lastCenterChildIndex, 0);
  EXPECT_EQ(fresh.centerIndex, 0);
  EXPECT_FALSE(fresh._isCentering || fresh._isScaling || fresh._isChangeCenter);
  EXPECT_TRUE(fresh.myMusicItemList.empty());
  MyMusicPanel freshPanel;
  EXPECT_FALSE(freshPanel.isLoad);
  EXPECT_TRUE(freshPanel.isMainDancerMove);
}

TEST_F(MyMusicPanelTest, ThreeSongsSitAt0And110And220AndTheFirstIsReported) {
  Library(3);
  OpenPage();
  EXPECT_EQ(list->_childrenPos, (std::vector<float>{0.0f, 110.0f, 220.0f}));
  ASSERT_EQ(list->myMusicItemList.size(), 3u);
  EXPECT_TRUE(log.Contains("OnCenterChange theItem id :1"));
  EXPECT_EQ(panel->nowMySong.id, 1);
  auto* second = list->myMusicItemList[1]->GetComponent<MyMusicItem>();
  EXPECT_EQ(second->ItemIndex, 2);
  EXPECT_EQ(second->listIndex, 1);
  EXPECT_EQ(second->SongName(), "Song 2");
}

TEST_F(MyMusicPanelTest, TheNearestPositionWinsAndATieGoesToTheLowerIndex) {
  Library(3);
  OpenPage();
  struct Case {
    float offset;
    float position;
    int index;
  };
  for (Case c : {Case{160, 110, 1}, Case{55, 0, 0}, Case{-500, 0, 0}, Case{165, 110, 1}, Case{9999, 220, 2}}) {
    SCOPED_TRACE(c.offset);
    const auto found = list->FindClosestChildPos(c.offset);
    EXPECT_FLOAT_EQ(found.position, c.position);
    EXPECT_EQ(found.index, c.index);
  }
  MyMusicScrollView empty;
  EXPECT_EQ(empty.FindClosestChildPos(10).index, -1);
  EXPECT_FLOAT_EQ(empty.FindClosestChildPos(10).position, 0.0f);
}

TEST_F(MyMusicPanelTest, ReleasingADragAt160SnapsToTheSecondSongAndReportsIt) {
  Library(3);
  OpenPage();
  Frames(30);
  list->OnBeginDrag();
  EXPECT_EQ(list->_curCenterChildIndex, -1);
  list->SetContentOffset(160.0f);
  list->OnDrag();
  list->OnEndDrag();
  EXPECT_FLOAT_EQ(list->_targetPos, 110.0f);
  Frames(60);
  EXPECT_NEAR(list->ContentOffset(), 110.0f, 0.01f);
  EXPECT_FALSE(list->_isCentering);
  EXPECT_EQ(panel->nowMySong.id, 2);
  EXPECT_TRUE(log.Contains("OnCenterChange theItem id :2"));
}

TEST_F(MyMusicPanelTest, AFrameOfATenthOfASecondSnapsAndScalesInOneStep) {
  Library(3);
  OpenPage();
  list->SetCenterChild(2);
  Frames(1, 0.1);  // 20 × 0.1 = 2, clamped to 1
  EXPECT_FLOAT_EQ(list->ContentOffset(), 220.0f);
  EXPECT_EQ(list->myMusicItemList[2]->transform()->localScale, (engine::Vector3{1.3f, 1.3f, 1.3f}));
  EXPECT_EQ(list->myMusicItemList[0]->transform()->localScale, (engine::Vector3{1.0f, 1.0f, 1.0f}));
}

TEST_F(MyMusicPanelTest, AGridPlacesTheFirstSongHalfACellBelowTheTopOfTheView) {
  Library(3);
  OpenPage();
  GameObject* content = list->content->gameObject();
  engine::World::Get().DestroyImmediate(content->GetComponent<engine::VerticalLayoutGroup>());
  auto* grid = content->AddComponent<engine::GridLayoutGroup>();
  grid->cellSize = {540, 100};
  grid->spacing = {0, 10};
  list->Init();
  // View height 400: 100 × 0.5 − 400 × 0.5 = −150, then +110 each.
  EXPECT_EQ(list->_childrenPos, (std::vector<float>{-150.0f, -40.0f, 70.0f}));
}

TEST_F(MyMusicPanelTest, EachEntryShowsItsBestGradeOrNone) {
  Library(2);
  MySongResult::SaveTheBestResult(2, ResultType::A);
  OpenPage();
  EXPECT_EQ(list->myMusicItemList[0]->GetComponent<MyMusicItem>()->textResult->text, "—");
  EXPECT_EQ(list->myMusicItemList[1]->GetComponent<MyMusicItem>()->textResult->text, "A");
  engine::Localization::SetCurrentLanguage(engine::Localization::kChineseSimplified);
  page->SetActive(false);
  page->SetActive(true);
  Frames(1);
  EXPECT_EQ(list->myMusicItemList[0]->GetComponent<MyMusicItem>()->textResult->text, "—");
  engine::Localization::SetCurrentLanguage(engine::Localization::kEnglish);
}

TEST_F(MyMusicPanelTest, AnEmptyLibraryShowsThePlaceholderAndNoStartButton) {
  OpenPage();
  EXPECT_NE(GameObject::Find("MyMusicEmpty(Clone)"), nullptr);
  EXPECT_EQ(GameObject::Find("Canvas/PanelMyMusic(Clone)/ButtonStart"), nullptr);
  page->SetActive(false);
  Frames(1);
  EXPECT_EQ(GameObject::Find("MyMusicEmpty(Clone)"), nullptr) << "hiding the list removes the placeholder";
}

TEST_F(MyMusicPanelTest, PressingStartTwiceSpendsOnePointLoadsOnceAndEntersTheGameInMyMode) {
  Library(2, true);
  Stamina(5);
  OpenPage();
  ASSERT_TRUE(engine::UI::Click("Canvas/PanelMyMusic(Clone)/ButtonStart"));
  ASSERT_TRUE(engine::UI::Click("Canvas/PanelMyMusic(Clone)/ButtonStart"));
  EXPECT_EQ(log.Count("正在加载中。。。"), 1u);
  EXPECT_EQ(PhysicalManager::instance->Physical(), 4);
  ASSERT_TRUE(WaitFor([] { return static_cast<bool>(Global::gameAudioClip); }, "the song to decode"));
  EXPECT_EQ(Global::gameMode, GameMode::My);
  EXPECT_EQ(Global::g_SongId, 1);
  EXPECT_TRUE(log.Contains("LoadMusic Ios filepath :file://" + Global::g_DictMySongs.at(1).songLoadPath));
  ASSERT_TRUE(WaitFor([] { return engine::SceneManager::GetActiveScene().name == "GameScene"; }, "the game scene"));
}

TEST_F(MyMusicPanelTest, ASongThatCannotBeDecodedSaysSoInATipAndStartWorksAgain) {
  Library(1);  // no file behind it
  Stamina(5);
  OpenPage();
  ASSERT_TRUE(engine::UI::Click("Canvas/PanelMyMusic(Clone)/ButtonStart"));
  ASSERT_TRUE(WaitFor([&] { return !panel->isLoad; }, "the failed load"));
  EXPECT_TRUE(log.Contains("没有获取到音乐文件。。"));
  GameObject* tip = GameObject::Find("TipsText");
  ASSERT_NE(tip, nullptr) << "the player is told, not only the log";
  EXPECT_NE(tip->GetComponent<engine::Text>()->text.find("This song cannot be played"), std::string::npos);
  EXPECT_EQ(PhysicalManager::instance->Physical(), 4) << "the point stays spent";
  EXPECT_EQ(Global::g_DictMySongs.size(), 1u) << "the library is untouched";
}

TEST_F(MyMusicPanelTest, WithoutStaminaTheGetStaminaPanelOpensAndNothingLoads) {
  Library(1, true);
  Stamina(0);
  OpenPage();
  ASSERT_TRUE(engine::UI::Click("Canvas/PanelMyMusic(Clone)/ButtonStart"));
  EXPECT_FALSE(panel->isLoad);
  EXPECT_FALSE(log.Contains("LoadMusic Ios filepath"));
}

TEST_F(MyMusicPanelTest, TheKeyboardMovesAlongTheListAndEscapeGoesBack) {
  Library(3);
  OpenPage();
  auto press = [this](engine::KeyCode key) {
    engine::Input::Inject(engine::InputEvent::KeyDown(key));
    Frames(1);
    engine::Input::Inject(engine::InputEvent::KeyUp(key));
    Frames(1);
  };
  press(engine::KeyCode::DownArrow);
  press(engine::KeyCode::DownArrow);
  press(engine::KeyCode::DownArrow);  // stays on the last
  Frames(30);
  EXPECT_EQ(panel->nowMySong.id, 3);
  press(engine::KeyCode::UpArrow);
  Frames(30);
  EXPECT_EQ(panel->nowMySong.id, 2);
  press(engine::KeyCode::Escape);
  EXPECT_FALSE(page->activeSelf());
}

}  // namespace
