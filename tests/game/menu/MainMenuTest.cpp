/*
 * Drives the loaded main menu through taps, keys and stepped frames, then checks which page is
 * active, what it shows and what it leaves in Global for the next scene. The menu tests load the
 * scene first, turn the ring or open a page, and step frames until an animation, scroll or scene
 * change has settled before they read positions. Catalogue rows and the stored point count are
 * changed before LoadMenu, because the pages are built from them. The log serves as a second
 * witness for steps that leave no visible trace. The last group builds a small canvas of its own
 * and tests the scrolling song name without the menu.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "MenuFixture.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Tween.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/render/Thumbnail.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "frontcommon/AudioManager.h"
#include "frontend/LogoScene.h"
#include "frontend/ShowSongName.h"

using engine::GameObject;
using engine::KeyCode;

namespace {

// The ring's entries in their order round it.
const Menu kRing[] = {Menu::Kuvo, Menu::My, Menu::Shop, Menu::Back};

// The names follow from the distance round the ring, taken forward and modulo 4: one step gives
// the plain entry name, two steps add "Space", three steps (one backward) add "Re". With Shop (2)
// in front and Kuvo (0) tapped, the distance is (0 - 2 + 4) % 4 = 2, hence "SpaceKuvo". An entry
// added to kRing changes these distances and needs a new table.
TEST(KuvomenuTriggers, FollowTheTableOfTurns) {
  // Rows: the entry in front; columns: the entry tapped ("" opens it).
  const char* const table[4][4] = {
      {"", "My", "SpaceShop", "ReBack"},
      {"ReKuvo", "", "Shop", "SpaceBack"},
      {"SpaceKuvo", "ReMy", "", "Back"},
      {"Kuvo", "SpaceMy", "ReShop", ""},
  };
  for (int front = 0; front < 4; ++front)
    for (int tapped = 0; tapped < 4; ++tapped)
      EXPECT_EQ(Kuvomenu::TriggerFor(kRing[front], kRing[tapped]), table[front][tapped])
          << MenuName(kRing[front]) << " in front, " << MenuName(kRing[tapped]) << " tapped";
  // The ring closes on itself: the last entry is followed by the first, and the first is preceded
  // by the last.
  EXPECT_EQ(Kuvomenu::Next(Menu::Back), Menu::Kuvo);
  EXPECT_EQ(Kuvomenu::Previous(Menu::Kuvo), Menu::Back);
}

// The entry drawn lowest on the ring is the one in front.
std::string FrontEntry() {
  std::string best;
  float lowest = 1e9f;
  // Entries that are not found are skipped, and an empty string comes back when none is found. The
  // comparison is strict, so of two entries at the same height the earlier one in kRing wins; the
  // answer is therefore meaningful once a turn has finished, not halfway through it.
  for (Menu m : kRing) {
    GameObject* go = GameObject::Find(std::string("Canvas/MenuRoot/Kuvomenu/") + MenuName(m));
    if (go && go->transform()->localPosition.y < lowest) {
      lowest = go->transform()->localPosition.y;
      best = MenuName(m);
    }
  }
  return best;
}

// Taps go through the UI click path, so the buttons' wiring is tested along with the ring logic.
// Two things are compared after each turn: nowMenu, the logical entry, and FrontEntry, the place
// the animation really moved the objects to.
TEST_F(MenuTest, TappingAnEntryTurnsTheRingToItAndTappingTheFrontOneOpensIt) {
  LoadMenu();
  ASSERT_TRUE(Kuvomenu::instance);
  EXPECT_EQ(Kuvomenu::instance->animMenu->speed, 1.5f);
  EXPECT_EQ(FrontEntry(), "Kuvo");
  // Every turn of the table, played on the shipped ring: the tapped entry ends in front.
  Menu front = Menu::Kuvo;
  // The order is chosen so that each tap starts from the entry the previous one brought forward.
  // The twelve taps cover the 4 x 3 ordered pairs of different entries once each, beginning Kuvo
  // to Shop, Shop to My. The last one ends on Kuvo, which the tap after the loop relies on.
  for (Menu tapped : {Menu::Shop, Menu::My, Menu::Back, Menu::Kuvo, Menu::My, Menu::Shop, Menu::Back, Menu::Shop,
                      Menu::Kuvo, Menu::Back, Menu::My, Menu::Kuvo}) {
    SCOPED_TRACE(Kuvomenu::TriggerFor(front, tapped));
    // Inside the fixture's tests kRing is the fixture's path string, which hides the array of the
    // same name above; FrontEntry, a free function, sees the array.
    ASSERT_TRUE(engine::UI::Click(std::string(kRing) + "/" + MenuName(tapped)));
    // The turn has to play out before the heights are read; a shorter wait could catch the entries
    // between two places.
    Frames(60);
    EXPECT_EQ(Kuvomenu::instance->nowMenu, tapped);
    EXPECT_EQ(FrontEntry(), MenuName(tapped));
    front = tapped;
  }
  EXPECT_TRUE(log.Contains(" .... OnShopClick ...."));
  // Twelve turns must not have opened a page: the ring is still up before the front entry is
  // tapped.
  EXPECT_TRUE(Active(kRing));
  // The front entry again: its page opens and the ring goes.
  ASSERT_TRUE(engine::UI::Click(std::string(kRing) + "/Kuvo"));
  Frames(1);
  EXPECT_TRUE(Active(kSongsPage));
  EXPECT_FALSE(Active(kRing));
  EXPECT_EQ(Global::mainMenu, Menu::Kuvo);
}

TEST_F(MenuTest, ConfirmingTheShopLeavesThePageToReopenAfterAGameAlone) {
  LoadMenu();
  // The first call turns the ring to My and the second, now naming the front entry, opens its
  // page. No frames are needed in between, since the choice depends on nowMenu and not on where
  // the animation has got to.
  Kuvomenu::instance->SetMenu(Menu::My);
  Kuvomenu::instance->SetMenu(Menu::My);
  EXPECT_EQ(Global::mainMenu, Menu::My);
  EXPECT_TRUE(Active("Canvas/PanelMyMusic"));
  // Back to the ring, then the shop.
  ASSERT_TRUE(engine::UI::Click("Canvas/PanelMyMusic/ButtonBack"));
  EXPECT_TRUE(Active(kRing));
  Kuvomenu::instance->SetMenu(Menu::Shop);
  Kuvomenu::instance->SetMenu(Menu::Shop);
  EXPECT_TRUE(Active("Canvas/PanelShop"));
  // Opening the shop leaves the earlier My in place. This value decides which page opens when the
  // player returns from a game, so the shop must not overwrite it.
  EXPECT_EQ(Global::mainMenu, Menu::My);
  // A value outside the ring is logged and does nothing.
  MainCanvas::instance->SelectMenu(Menu::Main);
  EXPECT_TRUE(log.Contains(" menu is Main"));
}

TEST_F(MenuTest, TheSongListHoldsTheUnlockedSongsInCatalogueOrderUnderTheirNames) {
  // No scene is loaded here: the list is built straight from the song tables, so this checks the
  // filter and order apart from the carousel.
  const std::vector<KuvoMusicCellDto> entries = KuvoMusicScene::BuildEntries();
  std::vector<int> ids;
  for (size_t i = 0; i < entries.size(); ++i) {
    ids.push_back(entries[i].theSong.id);
    EXPECT_EQ(entries[i].Message, entries[i].theSong.songName);
    EXPECT_FALSE(entries[i].Message.empty());
  }
  // The shipped catalogue sells songs 7, 8 and 9 in the shop.
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 10}));
}

TEST_F(MenuTest, WithEverySongLockedTheCarouselIsEmptyAndStartSpendsNothing) {
  // The rows are locked before the menu loads, so the page never sees an unlocked song.
  for (auto& [id, row] : Global::g_DictSongsUser) row.locked = true;
  LoadMenu();
  ASSERT_TRUE(engine::UI::Click(std::string(kRing) + "/Kuvo"));
  Frames(5);
  // The carousel may keep cell objects without data, so visibility is tested and not their number;
  // the loop also passes when there are no cells.
  for (auto* cell : Carousel()->cells()) EXPECT_FALSE(cell->IsVisible());
  EXPECT_FALSE(KuvoMusicScene::instance->selectSong);
  ASSERT_TRUE(engine::UI::Click(kStart));
  Frames(2);
  // With no song selected, Start must stop before it takes a point, so the full 20 remain.
  EXPECT_EQ(PhysicalManager::instance->Physical(), 20);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "MainScene");
}

TEST_F(MenuTest, TheCentredSongsPreviewPlaysAndItsNameAndBestGradeShow) {
  LoadMenu();
  ASSERT_TRUE(OpenSongsPage());
  // The pointer is kept for the whole test: the page changes the clip on the same source, so later
  // checks through it see the new song.
  engine::AudioSource* preview = KuvoMusicScene::instance->audioSource.get();
  ASSERT_TRUE(preview && preview->clip());
  EXPECT_TRUE(preview->isPlaying());
  EXPECT_NE(preview->clip()->name().find("NeonRunner_preview"), std::string::npos) << preview->clip()->name();
  EXPECT_EQ(TextAt("Canvas/PanelFancy/SongName/Text"), "Neon Runner");
  EXPECT_EQ(TextAt("Canvas/PanelFancy/Best/TextResult"), "—") << "a song never played has no best yet";
  // The cell beside the centred one names its song.
  std::vector<std::string> sideLabels;
  // Cells are reused objects, so a hidden one may hold an old song and is left out. With the first
  // song centred there is nothing on its other side, which is why exactly one label is expected.
  for (auto* base : Carousel()->cells())
    if (auto* cell = dynamic_cast<KuvoMusicScrollViewCell*>(base); cell && cell->IsVisible() && cell->message)
      if (cell->theSong.id != CentredSongId()) sideLabels.push_back(cell->message->text);
  EXPECT_EQ(sideLabels, std::vector<std::string>{"Sunset Groove"});
  ASSERT_TRUE(AudioManager::instance && AudioManager::instance->MainCancasAu);
  EXPECT_FALSE(AudioManager::instance->MainCancasAu->isPlaying()) << "the menu music gives way to the preview";
  // The next song: its preview, its name.
  Key(KeyCode::RightArrow);
  // Both conditions are needed. The centred id follows the nearest position and so changes about
  // halfway through the scroll, while the carousel is still moving.
  ASSERT_TRUE(StepUntil([] { return CentredSongId() == 2 && !Carousel()->scrollPositionController->isMoving(); }, 60,
                        "song 2 in the centre"));
  // One more frame lets the page take over the new selection before its clip and name are read.
  Frames(1);
  EXPECT_NE(preview->clip()->name().find("SunsetGroove_preview"), std::string::npos) << preview->clip()->name();
  EXPECT_EQ(TextAt("Canvas/PanelFancy/SongName/Text"), "Sunset Groove");
}

TEST_F(MenuTest, EverySongCellShowsItsSongsOwnCoverAsTheCarouselGoesRound) {
  LoadMenu();
  ASSERT_TRUE(OpenSongsPage());
  std::map<int, std::string> covers;  // song id -> the picture its cell showed
  // Each pass looks at the cells first and then moves on by one. With seven entries the centre is
  // at positions 0 to 6 when the covers are read, so each song has been centred once by the end.
  for (int step = 0; step < static_cast<int>(KuvoMusicScene::BuildEntries().size()); ++step) {
    for (auto* base : Carousel()->cells()) {
      auto* cell = dynamic_cast<KuvoMusicScrollViewCell*>(base);
      if (!cell || !cell->IsVisible()) continue;
      ASSERT_TRUE(cell->cover) << "a cell without a cover";
      EXPECT_TRUE(cell->cover->gameObject()->activeInHierarchy());
      // A song seen again as a neighbour overwrites its earlier entry, so the map grows by song
      // and not by sighting.
      covers[cell->theSong.id] = cell->cover->sprite;
    }
    Key(KeyCode::RightArrow);
    ASSERT_TRUE(StepUntil([] { return !Carousel()->scrollPositionController->isMoving(); }, 60, "the next song"));
  }
  ASSERT_EQ(covers.size(), KuvoMusicScene::BuildEntries().size()) << "every song was shown";
  std::set<std::string> distinct;
  for (const auto& [id, sprite] : covers) {
    EXPECT_EQ(sprite, "UI/Covers/Song" + std::to_string(id)) << "song " << id << " shows a stand-in";
    // The sprite name carries no extension, so the lookup is told which one to try; finding the
    // file and decoding it are checked separately to tell a missing picture from a broken one.
    auto file = engine::Resources::FindFile(sprite, {".png"});
    ASSERT_TRUE(file) << sprite;
    EXPECT_TRUE(engine::IsReadablePicture(file->string())) << *file;
    distinct.insert(sprite);
  }
  EXPECT_EQ(distinct.size(), covers.size());
}

TEST_F(MenuTest, TheSongCellsStandWhereTheirAnimationPutsThemAtRestAfterAScrollAndWhenShownAgain) {
  LoadMenu();
  ASSERT_TRUE(OpenSongsPage());
  // The helper compares the cells' places and returns how many it checked. The count matters:
  // without it, a carousel that showed nothing would pass.
  EXPECT_EQ(ExpectCellsWhereTheirAnimationPutsThem<KuvoMusicScrollViewCell>(*Carousel()), 2)
      << "the first song and the next; nothing before the first";
  Key(KeyCode::RightArrow);
  ASSERT_TRUE(StepUntil([] { return CentredSongId() == 2 && !Carousel()->scrollPositionController->isMoving(); }, 60,
                        "song 2 in the centre"));
  // With song 2 centred there is a neighbour on both sides, so three cells are checked where there
  // were two.
  EXPECT_EQ(ExpectCellsWhereTheirAnimationPutsThem<KuvoMusicScrollViewCell>(*Carousel()), 3);
  // Back to the ring and in again (the page opens on the first song): the
  // re-shown cells are laid out afresh.
  ASSERT_TRUE(engine::UI::Click(kSongsBack));
  Frames(30);
  ASSERT_TRUE(OpenSongsPage());
  EXPECT_EQ(CentredSongId(), 1);
  EXPECT_EQ(ExpectCellsWhereTheirAnimationPutsThem<KuvoMusicScrollViewCell>(*Carousel()), 2);
}

TEST_F(MenuTest, StartSpendsAPointStoresTheTruncatedPositionAndLeavesForTheGame) {
  LoadMenu();
  ASSERT_TRUE(OpenSongsPage());
  // The player lets go between songs 3 and 4: the carousel is at 2.7, which
  // centres the fourth song.
  Carousel()->scrollPositionController->snapEnable = false;
  // Snapping was switched off just before, as it would otherwise pull 2.7 to a whole position and
  // hide the difference between rounding and truncating.
  Carousel()->scrollPositionController->SetPosition(2.7f);
  Frames(1);
  ASSERT_EQ(CentredSongId(), 4);
  ASSERT_TRUE(engine::UI::Click(kStart));
  EXPECT_TRUE(log.Contains("减少1点体力"));
  // One game costs one point: 20 - 1 = 19.
  EXPECT_EQ(PhysicalManager::instance->Physical(), 19);
  // Index and id deliberately disagree here. 2.7 rounds to 3, and entry 3 is song 4, which is
  // stored as the id; truncated it is 2, where song 3 stands. A return to the page has to
  // reconcile the two, so neither can be derived from the other.
  EXPECT_EQ(Global::g_KuvoSongIndex, 2) << "the position, truncated";
  EXPECT_EQ(Global::g_SongId, 4);
  EXPECT_EQ(Global::gameMode, GameMode::Kuvo);
  ASSERT_TRUE(Global::gameAudioClip);
  // The globals above are set at the click, but the scene changes only after the transition, hence
  // the wait.
  EXPECT_TRUE(StepUntil([] { return engine::SceneManager::GetActiveScene().name == "GameScene"; }, 120,
                        "the game scene after the transition"));
}

TEST_F(MenuTest, WithoutStaminaStartOpensTheOfferAndNothingElseChanges) {
  // Stored before the menu loads, so the manager starts with no points. The key must match the
  // game's spelling letter for letter, or the test would run with other points.
  engine::PlayerPrefs::SetInt("Pysical", 0);
  LoadMenu();
  ASSERT_TRUE(OpenSongsPage());
  Key(KeyCode::RightArrow);
  // Only the id is waited for; the carousel may still be moving when Return is pressed.
  ASSERT_TRUE(StepUntil([] { return CentredSongId() == 2; }, 60, "song 2 in the centre"));
  Key(KeyCode::Return);
  EXPECT_TRUE(log.Contains("体力不足 ！！！"));
  EXPECT_TRUE(Active("PhysicalManager/PanelGetPhysical"));
  // Song 2 is centred, so an id of 1 shows that the refused start stored nothing.
  EXPECT_EQ(Global::g_SongId, 1);
  EXPECT_EQ(Global::g_KuvoSongIndex, 0);
  EXPECT_FALSE(Global::gameAudioClip);
  // Enough frames for a transition begun by mistake to show itself; checking at once would prove
  // little.
  Frames(60);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "MainScene");
  // Keys go to the offer while it is up: Escape does not leave the page.
  EXPECT_TRUE(Active(kSongsPage));
}

TEST_F(MenuTest, ASongWhoseAudioIsMissingIsLoggedAndTheTipSaysSoWithoutLeaving) {
  // Changed before the menu loads, and only the full song's path: the page still opens on song 1,
  // and the failure comes at Start.
  Global::g_DictSongs.at(1).songLoadPath = "Music/NoSuchSong";
  LoadMenu();
  ASSERT_TRUE(OpenSongsPage());
  ASSERT_TRUE(engine::UI::Click(kStart));
  EXPECT_TRUE(log.Contains("没有获取到音乐文件。。"));
  ASSERT_TRUE(Active(kTipOk)) << "the player is told";
  EXPECT_NE(TextAt("Canvas/TipsPanel(Clone)/TipsText").find("Neon Runner"), std::string::npos);
  // The point is taken before the audio is looked for, so the count is 19 although no game begins.
  EXPECT_EQ(PhysicalManager::instance->Physical(), 19) << "the point stays spent";
  Frames(60);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "MainScene");
  ASSERT_TRUE(engine::UI::Click(kTipOk));
  EXPECT_FALSE(Active(kTipOk));
}

TEST_F(MenuTest, ComingBackFromAGameReopensItsPageWithTheSongPlayedLastCentred) {
  struct Case {
    Menu page;
    const char* open;
  } cases[] = {{Menu::Kuvo, kSongsPage}, {Menu::My, "Canvas/PanelMyMusic"}};
  // Each pass sets the flag again, because loading the menu uses it up.
  for (const Case& c : cases) {
    SCOPED_TRACE(MenuName(c.page));
    Global::isGameBack = true;
    Global::mainMenu = c.page;
    // Song 4 was started with the carousel let go at 2.7.
    Global::g_SongId = 4;
    Global::g_KuvoSongIndex = 2;
    LoadMenu();
    EXPECT_TRUE(Active(c.open));
    EXPECT_FALSE(Active(kRing));
    // Cleared on use; left set, the next ordinary load would open a page in place of the ring.
    EXPECT_FALSE(Global::isGameBack);
    EXPECT_EQ(Kuvomenu::instance->nowMenu, c.page);
  }
  // The song page starts at the stored place and scrolls on to the song.
  Global::isGameBack = true;
  // Song id 4 and index 2 are not set again: this load relies on the values left by the loop
  // above.
  Global::mainMenu = Menu::Kuvo;
  LoadMenu();
  // The page begins at index 2, which is song 3, and scrolls one place on to song 4; the wait
  // covers that movement.
  ASSERT_TRUE(StepUntil([] { return CentredSongId() == 4 && !Carousel()->scrollPositionController->isMoving(); }, 120,
                        "song 4 centred"));
  EXPECT_EQ(TextAt("Canvas/PanelFancy/SongName/Text"), "City Lights");
  // Back on the ring, the ring shows the page's entry in front.
  Key(KeyCode::Escape);
  EXPECT_TRUE(Active(kRing));
  Frames(30);
  EXPECT_EQ(FrontEntry(), "Kuvo");
}

TEST_F(MenuTest, TheKeyboardTurnsTheRingOpensPagesAndGoesBackOnePageAtATime) {
  LoadMenu();
  // The presses walk the ring from Kuvo: right to My, left to Kuvo, left past the start to Back,
  // and right past the end to Kuvo, where Return opens the song page.
  Key(KeyCode::RightArrow);
  EXPECT_EQ(Kuvomenu::instance->nowMenu, Menu::My);
  Key(KeyCode::LeftArrow);
  Key(KeyCode::LeftArrow);
  EXPECT_EQ(Kuvomenu::instance->nowMenu, Menu::Back);
  Key(KeyCode::RightArrow);
  Key(KeyCode::Return);
  EXPECT_TRUE(Active(kSongsPage));
  ASSERT_TRUE(MainDancer::instance);
  // The song page moves the dancer aside, and leaving it must put her back at the place checked
  // below, or the ring would show her displaced.
  EXPECT_EQ(MainDancer::instance->transform()->localPosition, KuvoMusicScene::kDancerPagePlace);
  Key(KeyCode::Escape);
  EXPECT_FALSE(Active(kSongsPage));
  EXPECT_TRUE(Active(kRing));
  EXPECT_EQ(MainDancer::instance->transform()->localPosition, (engine::Vector3{5.2f, -1.4f, 0.0f}));
  EXPECT_TRUE(AudioManager::instance->MainCancasAu->isPlaying());
  // The my-music page goes back on Escape too.
  Kuvomenu::instance->SetMenu(Menu::My);
  // SetMenu only turned the ring, since another entry was in front; Return then opens the entry
  // now there.
  Key(KeyCode::Return);
  EXPECT_TRUE(Active("Canvas/PanelMyMusic"));
  Key(KeyCode::Escape);
  EXPECT_TRUE(Active(kRing));
  // And the shop page, whose back the menu hands it.
  Kuvomenu::instance->SetMenu(Menu::Shop);
  Key(KeyCode::Return);
  EXPECT_TRUE(Active("Canvas/PanelShop"));
  Key(KeyCode::Escape);
  EXPECT_FALSE(Active("Canvas/PanelShop"));
  EXPECT_TRUE(Active(kRing));
  EXPECT_TRUE(AudioManager::instance->MainCancasAu->isPlaying());
  // From the ring, Escape leaves for the title.
  Key(KeyCode::Escape);
  // The menu is hidden at the key press, well before the title scene becomes active.
  EXPECT_FALSE(Active("Canvas/MenuRoot"));
  EXPECT_TRUE(StepUntil([] { return engine::SceneManager::GetActiveScene().name == "GameLogoScene"; }, 120,
                        "the title after the transition"));
}

// Back on the title after the main menu: the incoming transition hides the
// title's canvas, yet the title reloads the catalogue as it is built, before
// its first frame, not only once the transition shows the canvas again.
TEST_F(MenuTest, BackOnTheTitleTheLoaderChainRunsAsTheTitleIsBuilt) {
  LoadMenu();
  Global::isGamePlaying = true;  // the entrance ran: a return plays the incoming half
  auto loaderRuns = [this] {
    size_t n = 0;
    // rfind with position 0 can match only at the start of the line, so this counts lines that
    // begin with the text and ignores those that merely contain it.
    for (const std::string& line : log.Lines()) n += line.rfind("加载器成功:CopyFileLoader", 0) == 0 ? 1 : 0;
    return n;
  };
  // Loader lines may be in the log already, so later counts are compared with this one and not
  // with zero.
  const size_t before = loaderRuns();
  size_t atBuild = 0;
  bool titleAwake = false, canvasShown = true;
  // The callback takes its readings while the scene is being loaded, which a check after StepUntil
  // could not do, since frames have run by then. It writes to locals of this test by reference and
  // so must not outlive it.
  const int listener = engine::SceneManager::AddLoadedListener([&](const engine::Scene& scene) {
    if (scene.name != "GameLogoScene") return;
    atBuild = loaderRuns();
    titleAwake = LogoScene::instance != nullptr;
    // Find returning null is taken as the sign that the canvas is hidden.
    canvasShown = engine::GameObject::Find("Canvas") != nullptr;
  });
  Key(KeyCode::Escape);
  const bool arrived = StepUntil([] { return engine::SceneManager::GetActiveScene().name == "GameLogoScene"; }, 120,
                                 "the title after the transition");
  // Removed before the assertion on arrival: a failed ASSERT returns from the test at once and
  // would leave a listener holding references to dead locals.
  engine::SceneManager::RemoveLoadedListener(listener);
  ASSERT_TRUE(arrived);
  EXPECT_FALSE(canvasShown) << "the incoming half hides the canvas";
  EXPECT_TRUE(titleAwake) << "the title component woke with its scene";
  // Exactly one more run: none would mean the title waits for its canvas, two that it loads twice.
  EXPECT_EQ(atBuild, before + 1) << "the catalogue and first-run copy ran before the title's first frame";
}

TEST_F(MenuTest, TheStaminaWidgetShowsOnTheMenuAndGoesWithIt) {
  LoadMenu();
  ASSERT_TRUE(PhysicalManager::instance);
  EXPECT_TRUE(PhysicalManager::instance->widgetShown());
  EXPECT_EQ(TextAt("PhysicalManager/PhysicalBar/TextPhysical"), "20");
  ASSERT_TRUE(OpenSongsPage());
  EXPECT_TRUE(PhysicalManager::instance->widgetShown()) << "on the pages too";
  // Loaded directly, without a transition, so one frame is enough for the widget to follow the
  // scene.
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GameLogoScene"));
  Frames(1);
  ASSERT_TRUE(PhysicalManager::instance) << "the manager outlives the menu";
  EXPECT_FALSE(PhysicalManager::instance->widgetShown());
  LoadMenu();
  EXPECT_TRUE(PhysicalManager::instance->widgetShown());
  // The first load meets no earlier manager; the second meets the one that outlived the menu, so
  // the line appears once over both loads.
  EXPECT_EQ(log.Count("instance != this"), 1u);
}

TEST_F(MenuTest, TheMenuDancerDances) {
  LoadMenu();
  ASSERT_TRUE(MainDancer::instance && MainDancer::instance->animDancer);
  // The dancer starts idle and picks a dance after a while, so up to 720 frames, twelve seconds at
  // 60 a second, are allowed.
  ASSERT_TRUE(StepUntil([] { return MainDancer::instance->animDancer->GetCurrentAnimatorStateInfo(0).name != "Idle"; },
                        60 * 12, "a dance"));
  // Only the prefix is compared, so whichever of the dances was picked passes.
  EXPECT_EQ(MainDancer::instance->animDancer->GetCurrentAnimatorStateInfo(0).name.rfind("dance0", 0), 0u);
}

// Builds a 300-wide box with a text label under a canvas, which is as much as the scrolling name
// needs. Make returns the component ready to be started with DoTextMove, and X reads the label's
// offset from the box's centre, so 0 means at rest.
class ShowSongNameTest : public EngineTest {
protected:
  ShowSongName* Make(const std::string& name, bool mustMove = false) {
    RegisterMenuComponents();
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<engine::RectTransform>();
    canvas->AddComponent<engine::Canvas>();
    GameObject* box = GameObject::Create("SongName");
    box->transform()->SetParent(canvas->transform());
    box->AddComponent<engine::RectTransform>()->sizeDelta = {300, 60};
    GameObject* label = GameObject::Create("Text");
    label->transform()->SetParent(box->transform());
    label->AddComponent<engine::RectTransform>()->sizeDelta = {300, 60};
    auto* text = label->AddComponent<engine::Text>();
    text->fontSize = 40;
    text->text = name;
    // Added last, once the sized box and its label exist, so that the component can find both.
    auto* s = box->AddComponent<ShowSongName>();
    s->mustMove = mustMove;
    return s;
  }
  static float X(ShowSongName* s) { return s->nameText->transform()->localPosition.x; }
};

TEST_F(ShowSongNameTest, ALongNameScrollsFromRightToLeftAndRestarts) {
  ShowSongName* s = Make("A Very Long Song Name That Never Fits");
  EXPECT_EQ(s->Text(), "A Very Long Song Name That Never Fits");
  ASSERT_FLOAT_EQ(s->parentWidth, 300.0f);
  const float w = s->nameText->preferredWidth();
  // The rest of the test needs a name wider than its box; a name that fits would not scroll.
  ASSERT_GT(w, 300.0f);
  s->DoTextMove();
  ASSERT_TRUE(s->tweener);
  // The label is placed by its centre, so it starts with its left edge on the box's right edge.
  // For a width of 600 that is 600 / 2 + 300 / 2 = 450, and the pass takes 600 * 0.03 = 18
  // seconds.
  EXPECT_FLOAT_EQ(X(s), (w + 300.0f) / 2.0f);
  EXPECT_NEAR(s->tweener->duration(), w * 0.03f, 1e-4f);
  const float pass = s->tweener->duration();
  // At 60 frames a second, pass * 30 frames are half the duration: 540 frames for a pass of 18
  // seconds. The path is symmetric about the centre, so the label should then be near 0.
  Frames(static_cast<int>(pass * 30.0f));  // half a pass
  EXPECT_NEAR(X(s), 0.0f, w * 0.05f) << "linear: half way at half time";
  Frames(static_cast<int>(pass * 30.0f) + 3);  // past the end: it started over at the right
  // A few frames into the second pass the label has moved slightly left of its start, so a margin
  // of a tenth of its width is allowed. A tween that had stopped at the end would be far to the
  // left.
  EXPECT_GT(X(s), (w + 300.0f) / 2.0f - w * 0.1f);
  EXPECT_TRUE(s->tweener->IsPlaying());
  s->DoTextStopMove();
  EXPECT_FLOAT_EQ(X(s), 0.0f);
  // Time passes to show that stopping pauses the tween; resetting the position alone would let it
  // move on.
  Frames(10);
  EXPECT_FLOAT_EQ(X(s), 0.0f) << "paused";
  s->DoTextMove();  // the same animation again, from the start
  EXPECT_TRUE(s->tweener->IsPlaying());
  EXPECT_FLOAT_EQ(X(s), (w + 300.0f) / 2.0f);
}

TEST_F(ShowSongNameTest, AShortNameStaysStillUnlessItMustMove) {
  ShowSongName* still = Make("Short");
  still->DoTextMove();
  EXPECT_FALSE(still->tweener);
  EXPECT_FLOAT_EQ(X(still), 0.0f);
  // Clears the first canvas so the second Make starts afresh; the pointer from the first must not
  // be used after this.
  engine::ResetEngineState();
  ShowSongName* moving = Make("Short", true);
  moving->DoTextMove();
  ASSERT_TRUE(moving->tweener);
  EXPECT_GT(X(moving), 0.0f);
}

TEST_F(ShowSongNameTest, AMissingLabelIsAnErrorLine) {
  RegisterMenuComponents();
  GameObject* box = GameObject::Create("Empty");
  // The box has no text child, so starting the scroll must end in a log line and not in a null
  // access.
  box->AddComponent<ShowSongName>()->DoTextMove();
  EXPECT_TRUE(log.Contains("not text in ShowSongName"));
}

}  // namespace
