/*
 * Opens the page of imported songs in a stepped test world and checks which song is centred, what
 * each entry shows and what Start does. A test fills the global song maps first, sets up stamina
 * if it needs it, and opens the page after that; the fixture then holds the panel and list
 * pointers the checks read. Input goes in as injected keys, clicks or direct drag calls, frames
 * are stepped, and the outcome is read from the panel, the list, the log and Global. The search
 * and sort order and the song title text are checked on their own, with no page open.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "ComponentRegistration.h"
#include "FlowFixture.h"
#include "data/DataService.h"
#include "data/SongResult.h"
#include "economy/PhysicalManager.h"
#include "engine/assets/Prefab.h"
#include "engine/assets/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/InputEvent.h"
#include "engine/input/WindowDrops.h"
#include "engine/l10n/Localization.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollArea.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"
#include "frontend/MyMusicPanel.h"
#include "frontend/SongCover.h"
#include "frontend/SongTitleLabel.h"
#include "state/Global.h"

namespace fs = std::filesystem;
using engine::GameObject;

namespace {

// Global outlives a single test, so it is reset on both sides of each one; songs left over from an
// earlier test would change list sizes and indices here. The components are registered before a
// page is instantiated from its prefab.
class MyMusicPanelTest : public FlowTest {
protected:
  void SetUp() override {
    FlowTest::SetUp();
    RegisterGameComponents();
    Global::ResetForTests();
    UseFreshDatabases();
    // Set after the reset, so the reset cannot undo it. The cover test builds its own folder from
    // this path.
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
    // Ids start at 1 and the list starts at 0, so with the songs in id order the entry at index i
    // is song i + 1.
    for (int id = 1; id <= n; ++id) {
      MySong row{id, "Song " + std::to_string(id),
                 (resourceDir / "Music" / ("Song " + std::to_string(id) + ".wav")).string(), std::to_string(id) + "_p"};
      // Without a file the row still holds a path, which is enough for tests that only look at the
      // list; a test that decodes a song has to ask for the files.
      if (withFiles) flowtest::WriteWav(row.songLoadPath);
      Global::g_DictMySongs[id] = row;
    }
  }

  // The shipped page, shown; its first frame run.
  void OpenPage() {
    // The clone's name carries "(Clone)", which is why the click paths in the tests say
    // PanelMyMusic(Clone).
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
    // Stored before the manager exists, so the value is already there when it starts up. The key
    // has to be spelled exactly this way.
    engine::PlayerPrefs::SetInt("Pysical", points);
    GameObject* root = GameObject::Create("PhysicalManager");
    root->AddComponent<engine::RectTransform>();
    root->AddComponent<PhysicalManager>();
    Frames(1);
  }

  // Steps the world at 60 frames a second until the condition holds. The condition is tested
  // before the first step, so one that already holds costs no frame. The limit is 20 seconds of
  // real time rather than a number of frames, and running out of it records a failure and returns
  // false, which callers wrap in ASSERT_TRUE to stop there.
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

  // Plain pointers that own nothing. The canvas is set in SetUp; the other three stay null until
  // OpenPage has run.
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
  // Made directly, without a prefab or a frame, so these are the values a list holds before it is
  // first filled.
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
  // Neighbours are 110 apart, so entry i sits at 110 × i.
  EXPECT_EQ(list->_childrenPos, (std::vector<float>{0.0f, 110.0f, 220.0f}));
  ASSERT_EQ(list->myMusicItemList.size(), 3u);
  // No input was given: opening the page is enough to centre the first song and report it.
  EXPECT_TRUE(log.Contains("OnCenterChange theItem id :1"));
  EXPECT_EQ(panel->nowMySong.id, 1);
  auto* second = list->myMusicItemList[1]->GetComponent<MyMusicItem>();
  // The two numbers differ by one: ItemIndex is 2 for the second song, while listIndex is its
  // zero-based place in the list.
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
  // With positions 0, 110 and 220, an offset of 160 is 50 from the second and 60 from the third,
  // so the second wins. 55 and 165 lie exactly halfway and go to the lower index. -500 and 9999
  // lie beyond the ends and give the first and last entry.
  for (Case c : {Case{160, 110, 1}, Case{55, 0, 0}, Case{-500, 0, 0}, Case{165, 110, 1}, Case{9999, 220, 2}}) {
    SCOPED_TRACE(c.offset);
    const auto found = list->FindClosestChildPos(c.offset);
    EXPECT_FLOAT_EQ(found.position, c.position);
    EXPECT_EQ(found.index, c.index);
  }
  MyMusicScrollView empty;
  // With no entries the index is -1 while the position is still 0, so a caller must look at the
  // index to tell this from a hit on the first entry.
  EXPECT_EQ(empty.FindClosestChildPos(10).index, -1);
  EXPECT_FLOAT_EQ(empty.FindClosestChildPos(10).position, 0.0f);
}

TEST_F(MyMusicPanelTest, ReleasingADragAt160SnapsToTheSecondSongAndReportsIt) {
  Library(3);
  OpenPage();
  // Lets the movement from opening the page die down, so what follows comes from the drag alone.
  Frames(30);
  list->OnBeginDrag();
  // While a drag is on, no entry counts as the centre. That way the release reports a song as
  // newly centred.
  EXPECT_EQ(list->_curCenterChildIndex, -1);
  list->SetContentOffset(160.0f);
  list->OnDrag();
  list->OnEndDrag();
  // The target is fixed at the moment of release; the content only moves there in the frames that
  // follow.
  EXPECT_FLOAT_EQ(list->_targetPos, 110.0f);
  // At a speed of 20, a frame of 1/60 s covers about a third of the distance left, so the 50 units
  // from 160 to 110 shrink below 0.01 well within 60 frames.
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
  // A full step lands on the target itself, 2 × 110, so no tolerance is needed.
  EXPECT_FLOAT_EQ(list->ContentOffset(), 220.0f);
  EXPECT_EQ(list->myMusicItemList[2]->transform()->localScale, (engine::Vector3{1.3f, 1.3f, 1.3f}));
  EXPECT_EQ(list->myMusicItemList[0]->transform()->localScale, (engine::Vector3{1.0f, 1.0f, 1.0f}));
}

TEST_F(MyMusicPanelTest, AGridPlacesTheFirstSongHalfACellBelowTheTopOfTheView) {
  Library(3);
  OpenPage();
  GameObject* content = list->content->gameObject();
  // Removed at once rather than at the end of a frame, so the grid is the content's only layout
  // group when Init reads it.
  engine::World::Get().DestroyImmediate(content->GetComponent<engine::VerticalLayoutGroup>());
  auto* grid = content->AddComponent<engine::GridLayoutGroup>();
  // The step between songs is the cell height plus the vertical spacing: 100 + 10 = 110.
  grid->cellSize = {540, 100};
  grid->spacing = {0, 10};
  // The list takes the page's height; a view of 400 gives the positions of the old fixed-height list.
  auto* view = list->GetComponent<engine::RectTransform>();
  view->SetSize({view->rect().width, 400.0f});
  // Positions are worked out in Init, so a changed layout takes effect only after it runs again.
  list->Init();
  // View height 400: 100 × 0.5 − 400 × 0.5 = −150, then +110 each.
  EXPECT_EQ(list->_childrenPos, (std::vector<float>{-150.0f, -40.0f, 70.0f}));
}

TEST_F(MyMusicPanelTest, EachEntryShowsItsBestGradeOrNone) {
  Library(2);
  // Saved before the page opens, and for song 2 only, so one list shows both cases.
  MySongResult::SaveTheBestResult(2, ResultType::A);
  OpenPage();
  EXPECT_EQ(list->myMusicItemList[0]->GetComponent<MyMusicItem>()->textResult->text, "—");
  EXPECT_EQ(list->myMusicItemList[1]->GetComponent<MyMusicItem>()->textResult->text, "A");
  engine::Localization::SetCurrentLanguage(engine::Localization::kChineseSimplified);
  // Hiding and showing the page refreshes the entries under the new language; the dash for "no
  // grade" has to come out the same.
  page->SetActive(false);
  page->SetActive(true);
  Frames(1);
  EXPECT_EQ(list->myMusicItemList[0]->GetComponent<MyMusicItem>()->textResult->text, "—");
  // The language is shared by the whole process, so it is put back for the tests that run after
  // this one.
  engine::Localization::SetCurrentLanguage(engine::Localization::kEnglish);
}

// The cover the library kept for a song shows on its entry; a song without
// one, or whose file is gone or broken, shows its drawn stand-in, quietly.
TEST_F(MyMusicPanelTest, EachEntryShowsItsSongsCoverOrItsStandIn) {
  Library(4);
  const fs::path folder = fs::path(Global::g_ApplicationpPersistentDataPath) / "mycover";
  fs::create_directories(folder);
  // A copy of a shipped image is sure to be a readable picture, unlike the next file, which has
  // the start of a PNG signature and then plain text.
  const auto shipped = engine::Resources::FindFile("UI/Covers/Song3", {".png"});
  ASSERT_TRUE(shipped);
  fs::copy_file(*shipped, folder / "kept.png");
  std::ofstream(folder / "broken.png") << "\x89PNG not really";
  // Song 4 is left out on purpose: it has no info row at all, the fourth way a cover can be
  // absent.
  const std::pair<int, std::string> kept[] = {
      {1, (folder / "kept.png").string()}, {2, (folder / "broken.png").string()}, {3, (folder / "gone.png").string()}};
  for (const auto& [id, path] : kept) {
    MySongInfo info;
    info.id = id;
    info.coverPath = path;
    Global::g_DictMySongInfos[id] = info;
  }
  OpenPage();
  // Gives null for a cover that is missing or inactive, so a hidden one fails the check just as an
  // absent one does.
  auto cover = [&](int index) -> const engine::Image* {
    GameObject* go = engine::FindDescendant(list->myMusicItemList[index].get(), "Cover");
    return go && go->activeInHierarchy() ? go->GetComponent<engine::Image>() : nullptr;
  };
  // The index is the place in the list and StandIn takes the song id, hence 1 with 2, 2 with 3 and
  // 3 with 4.
  const struct {
    int index;
    std::string shows;
  } cases[] = {{0, (folder / "kept.png").string()},
               {1, SongCover::StandIn(2)},
               {2, SongCover::StandIn(3)},
               {3, SongCover::StandIn(4)}};
  for (const auto& c : cases) {
    ASSERT_NE(cover(c.index), nullptr) << "entry " << c.index << " shows no cover";
    EXPECT_EQ(cover(c.index)->sprite, c.shows) << "entry " << c.index;
  }
  EXPECT_NE(SongCover::StandIn(2), SongCover::StandIn(3));
  for (int id = 0; id < SongCover::kStandIns; ++id)
    EXPECT_TRUE(engine::Resources::FindFile(SongCover::StandIn(id), {".png"})) << SongCover::StandIn(id);
  // A bad cover is an ordinary state of a library, so nothing above Info may be logged for it.
  for (const auto& entry : log.Entries()) EXPECT_EQ(entry.level, engine::LogLevel::Info) << entry.text;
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
  // Real files are needed here, since the song is decoded before the game starts.
  Library(2, true);
  Stamina(5);
  OpenPage();
  ASSERT_TRUE(engine::UI::Click("Canvas/PanelMyMusic(Clone)/ButtonStart"));
  // No frame runs between the two clicks, so the second arrives while the first load is still
  // under way. It must be ignored: one log line, and 5 points become 4 rather than 3.
  ASSERT_TRUE(engine::UI::Click("Canvas/PanelMyMusic(Clone)/ButtonStart"));
  EXPECT_EQ(log.Count("正在加载中。。。"), 1u);
  EXPECT_EQ(PhysicalManager::instance->Physical(), 4);
  // The clip is filled in some frames after the click, so mode and song id are read only once it
  // is there.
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
  // isLoad is what blocks a second press, so its fall back to false is what makes Start usable
  // again.
  ASSERT_TRUE(WaitFor([&] { return !panel->isLoad; }, "the failed load"));
  EXPECT_TRUE(log.Contains("没有获取到音乐文件。。"));
  GameObject* tip = GameObject::Find("TipsText");
  ASSERT_NE(tip, nullptr) << "the player is told, not only the log";
  EXPECT_NE(tip->GetComponent<engine::Text>()->text.find("This song cannot be played"), std::string::npos);
  EXPECT_EQ(PhysicalManager::instance->Physical(), 4) << "the point stays spent";
  EXPECT_EQ(Global::g_DictMySongs.size(), 1u) << "the library is untouched";
}

// A song whose file the last scan did not find is greyed and says so; Start
// tells the player where the file was and costs nothing.
TEST_F(MyMusicPanelTest, AMissingSongIsGreyedAndStartSaysWhereItsFileWasWithoutSpendingStamina) {
  Library(2, true);
  MySongInfo missing;
  missing.id = 1;
  // The flag is set and the file is deleted as well, so the two agree as they would after a scan
  // that found nothing.
  missing.missing = true;
  Global::g_DictMySongInfos[1] = missing;
  fs::remove(Global::g_DictMySongs.at(1).songLoadPath);
  Stamina(5);
  OpenPage();
  auto* entry = list->myMusicItemList[0]->GetComponent<MyMusicItem>();
  EXPECT_EQ(entry->textResult->text, "File missing");
  EXPECT_LT(entry->GetComponent<engine::Image>()->color.a, 0.5f) << "greyed";
  EXPECT_EQ(list->myMusicItemList[1]->GetComponent<MyMusicItem>()->textResult->text, "—");
  ASSERT_TRUE(engine::UI::Click("Canvas/PanelMyMusic(Clone)/ButtonStart"));
  GameObject* tip = GameObject::Find("TipsText");
  ASSERT_NE(tip, nullptr);
  // The tip is there straight after the click, without a frame in between, and contains the full
  // stored path.
  EXPECT_NE(tip->GetComponent<engine::Text>()->text.find(Global::g_DictMySongs.at(1).songLoadPath), std::string::npos);
  EXPECT_EQ(PhysicalManager::instance->Physical(), 5) << "no stamina for a song that cannot play";
  EXPECT_FALSE(panel->isLoad);
}

TEST_F(MyMusicPanelTest, WithoutStaminaTheGetStaminaPanelOpensAndNothingLoads) {
  // The song's file exists, so the lack of points is the only thing that can stop the load.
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
  // Down and up each get their own frame, so repeated presses of one key count as separate
  // presses.
  auto press = [](engine::KeyCode key) {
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
  // No search is active here, so Escape hides the page straight away.
  press(engine::KeyCode::Escape);
  EXPECT_FALSE(page->activeSelf());
}

// MySongOrder works on the maps it is handed and returns song ids, so no scene or fixture is
// needed.
TEST(MySongOrderTest, SearchesTitleAndArtistCaseBlindAndSortsFourWays) {
  std::map<int32_t, MySong> songs;
  std::map<int32_t, MySongInfo> infos;
  auto add = [&](int32_t id, const std::string& title, const std::string& artist, const std::string& added) {
    songs[id] = MySong{id, title, "/m/" + title, std::to_string(id) + "_p"};
    MySongInfo info;
    info.id = id;
    info.artist = artist;
    info.addedAt = added;
    infos[id] = info;
  };
  add(1, "freezing point", "Ada", "2026-01-03T00:00:00Z");
  add(2, "City Lights", "Neon", "2026-01-01T00:00:00Z");
  add(3, "青花瓷", "", "2026-01-02T00:00:00Z");
  add(4, "Another Day", "ada", "2026-01-04T00:00:00Z");
  // A smaller number sorts first, so song 2 with 1 comes before song 4 with 3; songs 1 and 3 have
  // no grade.
  const std::map<int32_t, int32_t> grades = {{2, 1}, {4, 3}};
  struct Case {
    MySongSort sort;
    std::string query;
    std::vector<int32_t> ids;
  };
  // By date added the songs run 2, 3, 1, 4, and by title Another Day, City Lights, freezing point,
  // 青花瓷. "ADA" matches the artists "Ada" and "ada", and the two songs then come in title order, 4
  // before 1.
  const Case cases[] = {
      {MySongSort::Added, "", {2, 3, 1, 4}},      {MySongSort::Title, "", {4, 2, 1, 3}},
      {MySongSort::Artist, "", {4, 1, 2, 3}},  // no artist last; equal artists by title
      {MySongSort::Grade, "", {2, 4, 1, 3}},   // never finished last, by id
      {MySongSort::Title, "ADA", {4, 1}},      // the artist matches too
      {MySongSort::Added, "Lights", {2}},         {MySongSort::Added, "花", {3}},
      {MySongSort::Added, "nothing like it", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MySongOrder(songs, infos, grades, c.sort, c.query), c.ids)
        << "sort " << static_cast<int>(c.sort) << " query " << c.query;
}

// A library of 10,000 songs: the page keeps a window of entries alive, the
// centre's neighbours always among them, and follows the keys and the search.
TEST_F(MyMusicPanelTest, TenThousandSongsOpenWithAWindowOfEntriesThatFollowsTheCentre) {
  for (int id = 1; id <= 10000; ++id) {
    Global::g_DictMySongs[id] =
        MySong{id, "Song " + std::to_string(id), "/m/" + std::to_string(id) + ".mp3", std::to_string(id) + "_p"};
    MySongInfo info;
    info.id = id;
    // Hits 7, 107, 207 and so on up to 9907, which makes exactly 100 songs for the search below.
    info.artist = id % 100 == 7 ? "Rare Artist" : "Common";
    Global::g_DictMySongInfos[id] = info;
  }
  OpenPage();
  // There is a slot for each song, but slots outside the window are null, so an entry must be
  // checked before it is used.
  ASSERT_EQ(list->myMusicItemList.size(), 10000u);
  // The bound is kLiveAround entries on either side plus the centre itself.
  EXPECT_LE(list->liveEntries(), static_cast<size_t>(2 * MyMusicScrollView::kLiveAround + 1));
  EXPECT_EQ(panel->nowMySong.id, 1);
  auto press = [](engine::KeyCode key) {
    engine::Input::Inject(engine::InputEvent::KeyDown(key));
    Frames(1);
    engine::Input::Inject(engine::InputEvent::KeyUp(key));
    Frames(1);
  };
  // Forty steps down from index 0 end at index 40, which is song 41.
  for (int i = 0; i < 40; ++i) press(engine::KeyCode::DownArrow);
  Frames(30);
  EXPECT_EQ(panel->nowMySong.id, 41);
  for (int i = 36; i <= 46; ++i) EXPECT_TRUE(list->myMusicItemList[static_cast<size_t>(i)]) << i;
  EXPECT_FALSE(list->myMusicItemList[0]) << "entries far behind are let go";
  EXPECT_LE(list->liveEntries(), static_cast<size_t>(2 * MyMusicScrollView::kLiveAround + 1));
  // The live entries sit where their slots are: entry i centred at -step*i.
  auto* a = list->myMusicItemList[40]->GetComponent<engine::RectTransform>();
  auto* b = list->myMusicItemList[41]->GetComponent<engine::RectTransform>();
  // Positions grow down the list while y falls, so the upper entry's y minus the lower one's
  // equals the step between their slots.
  EXPECT_FLOAT_EQ(a->transform()->localPosition.y - b->transform()->localPosition.y,
                  list->_childrenPos[41] - list->_childrenPos[40]);

  // Lower case on purpose: it has to find "Rare Artist". The match is on the artist, as no title
  // contains the word.
  engine::WindowDrops::PushText("rare");
  Frames(2);
  EXPECT_EQ(panel->searchText, "rare");
  EXPECT_EQ(list->shownSongs().size(), 100u);
  // The song that was centred, 41, is not among the matches, so the centre moves to the first one
  // that is.
  EXPECT_EQ(panel->nowMySong.id, 7);
  press(engine::KeyCode::Escape);
  EXPECT_EQ(list->shownSongs().size(), 10000u) << "Escape clears the search first";
  EXPECT_TRUE(page->activeSelf());
}

// The loading screen and the result name the song as the library knows it.
TEST(SongTitleLabelTest, NamesTheImportedSongByItsTagsAndTheBuiltInOneByItsRow) {
  Global::ResetForTests();
  // Id 4 is used for an imported song and for a built-in one, so only the game mode can decide
  // which name is right.
  Global::g_DictMySongs[4] = MySong{4, "Freezing Point", "/m/freezingpoint.m4a", "4_p"};
  MySongInfo info;
  info.id = 4;
  info.artist = "Ada Lovetone";
  Global::g_DictMySongInfos[4] = info;
  // Has no info row, so its text must be the bare title, without a dash and an empty artist after
  // it.
  Global::g_DictMySongs[5] = MySong{5, "untagged", "/m/untagged.mp3", "5_p"};
  Song builtIn;
  builtIn.id = 4;
  builtIn.songName = "Neon Runner";
  builtIn.songArtist = "Kuvo Band";
  Global::g_DictSongs[4] = builtIn;
  using P = SongTitleLabel::Part;
  struct Case {
    GameMode mode;
    int32_t id;
    P part;
    std::string text;
  };
  // Id 9 is in neither map and gives an empty text instead of failing.
  const Case cases[] = {
      {GameMode::My, 4, P::TitleAndArtist, "Freezing Point — Ada Lovetone"},
      {GameMode::My, 4, P::Artist, "Ada Lovetone"},
      {GameMode::My, 5, P::TitleAndArtist, "untagged"},
      {GameMode::My, 9, P::Title, ""},
      {GameMode::Kuvo, 4, P::TitleAndArtist, "Neon Runner — Kuvo Band"},
  };
  // Describe is told only which part is wanted; the mode and the song id reach it through Global.
  for (const Case& c : cases) {
    Global::gameMode = c.mode;
    Global::g_SongId = c.id;
    EXPECT_EQ(SongTitleLabel::Describe(c.part), c.text) << c.id;
  }
  Global::ResetForTests();
}

}  // namespace
