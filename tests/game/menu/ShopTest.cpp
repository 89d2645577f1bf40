/*
 * Opens the shop page from the menu ring and follows a locked song from its listing through
 * watched videos to its place in the song carousel. A press of the buy button plays a rewarded
 * video, its reward raises the song's count, and the count is saved before the song is unlocked at
 * its price. The tests compare three places that must agree: the page's text, the tables in Global
 * and the player's stored data. Ads must be started before a video is waited for. The last test
 * calls the purchase object directly, without a scene.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "MenuFixture.h"
#include "data/DataService.h"
#include "economy/ShopScene.h"
#include "engine/audio/AudioClip.h"
#include "engine/services/Analytics.h"
#include "frontcommon/AudioManager.h"

using engine::GameObject;
using engine::KeyCode;

namespace {

// Adds the steps for opening the shop and watching a video to the menu fixture, with readers for
// the listed songs, the stored counts and the attribution journal.
class ShopTest : public MenuTest {
protected:
  static constexpr const char* kBuy = "Canvas/PanelShop/ShopScene/ButtonBuy";
  static constexpr const char* kCount = "Canvas/PanelShop/ShopScene/ButtonBuy/ImageVedio/TextCount";

  void OpenShop() {
    LoadMenu();
    Kuvomenu::instance->SetMenu(Menu::Shop);
    Kuvomenu::instance->SetMenu(Menu::Shop);
    // The second SetMenu opens the page, but its selection comes frames later. A failed ASSERT
    // here leaves only this helper, so the calling test goes on and fails at its next check.
    ASSERT_TRUE(StepUntil([] { return ShopScene::instance && ShopScene::instance->selectSong; }, 60, "the shop page"));
  }
  void StartAds() {
    ADSDKManager::instance().ExcuteFun(ExcuteADType::INIT, BaseADModel{});
    // Short times keep a video within the waits below: 0.2 s to load against 600 frames, 1 s to
    // play against 300.
    engine::AdNetwork::settings().loadSeconds = 0.2f;
    engine::AdNetwork::settings().rewardedSeconds = 1.0f;
  }
  // One press of the buy button, its video watched to the end.
  bool WatchOneVideo() {
    if (!StepUntil([] { return engine::AdNetwork::IsRewardedVideoAvailable(); }, 600, "a video to watch")) return false;
    // Earlier rewards stay in the log, so a new one is recognised by the count rising above this
    // value, not by the line being present.
    const size_t rewards = log.Count("Video 激励成功");
    if (!engine::UI::Click(kBuy)) return false;
    // The overlay must be gone as well, so that the next press reaches the buy button.
    return StepUntil([&] { return log.Count("Video 激励成功") > rewards && !engine::AdNetwork::overlay().isShowing; },
                     60 * 5, "the video's reward");
  }
  static std::vector<int> Listed() {
    std::vector<int> ids;
    // Reads the carousel's data and not its cells, so items outside the view are included;
    // itemRelation is the id of the song for sale.
    for (const ShopCellDto& e : ShopScene::instance->scrollView->cellData) ids.push_back(e.theShop.itemRelation);
    return ids;
  }
  static int StoredVideos(int songId) {
    // Opens the player's data anew and read-only, so the answer is what was saved and not what
    // Global holds in memory.
    DataService user(Global::dataNameUser, DataService::Access::ReadOnly);
    return user.GetUserSongs().at(songId).videoTimes;
  }
  static std::vector<std::string> AttributionTokens() {
    std::vector<std::string> tokens;
    // The journal holds one JSON object per line. If there is no file yet the loop does not run
    // and the list is empty, which the tests read as "no event sent".
    std::ifstream in(engine::ServiceJournalPath("attribution"));
    for (std::string line; std::getline(in, line);) tokens.push_back(nlohmann::json::parse(line)["token"]);
    return tokens;
  }
};

TEST_F(ShopTest, TheShopCellsStandWhereTheirAnimationPutsThem) {
  OpenShop();
  ASSERT_TRUE(StepUntil([] { return !ShopScene::instance->scrollView->scrollPositionController->isMoving(); }, 60,
                        "the shop carousel at rest"));
  EXPECT_EQ(ExpectCellsWhereTheirAnimationPutsThem<ShopScrollViewCell>(*ShopScene::instance->scrollView), 2);
}

TEST_F(ShopTest, TheShopListsTheLockedSongsForSaleWithTheirCountAndPreview) {
  // Song 8 was unlocked already: it is not for sale any more.
  Global::g_DictSongsUser.at(8).locked = false;
  OpenShop();
  // Song 8 is dropped because its user row is unlocked, though its shop item still exists.
  EXPECT_EQ(Listed(), (std::vector<int>{7, 9}));
  EXPECT_EQ(ShopScene::instance->selectSong->theSong.id, 7);
  EXPECT_EQ(TextAt("Canvas/PanelShop/ShopScene/Carousel/ShopCell(Clone)/Image/TextName").empty(), false);
  EXPECT_EQ(TextAt(kCount), "0/3");
  engine::AudioSource* preview = ShopScene::instance->audioSource.get();
  ASSERT_TRUE(preview && preview->clip());
  EXPECT_NE(preview->clip()->name().find("StarlightDash_preview"), std::string::npos);
  EXPECT_FALSE(Active("Canvas/PanelShop/ShopScene/TextEmpty"));
  // Passes when there is no dancer at all as well as when she is inactive.
  EXPECT_FALSE(MainDancer::instance && MainDancer::instance->gameObject()->activeSelf()) << "the dancer makes room";
  // The next item: its own count and preview.
  Key(KeyCode::RightArrow);
  ASSERT_TRUE(StepUntil([] { return ShopScene::instance->selectSong->theSong.id == 9; }, 60, "song 9 centred"));
  // The total is the item's own price in videos, one for song 9 against three for song 7.
  EXPECT_EQ(TextAt(kCount), "0/1");
  EXPECT_NE(preview->clip()->name().find("MidnightRush_preview"), std::string::npos);
  // Back to the ring: music and dancer return.
  Key(KeyCode::Escape);
  EXPECT_TRUE(Active(kRing));
  EXPECT_TRUE(MainDancer::instance->gameObject()->activeSelf());
  EXPECT_TRUE(AudioManager::instance->MainCancasAu->isPlaying());
}

TEST_F(ShopTest, WithEverySongUnlockedTheShopShowsNoCellAndNoBuyButton) {
  for (auto& [id, row] : Global::g_DictSongsUser) row.locked = false;
  // OpenShop cannot be used here: it waits for a selected song, and an empty shop never has one.
  LoadMenu();
  Kuvomenu::instance->SetMenu(Menu::Shop);
  Kuvomenu::instance->SetMenu(Menu::Shop);
  Frames(2);
  EXPECT_TRUE(Listed().empty());
  EXPECT_TRUE(ShopScene::instance->scrollView->cells().empty());
  EXPECT_FALSE(Active(kBuy));
  EXPECT_TRUE(Active("Canvas/PanelShop/ShopScene/TextEmpty"));
}

TEST_F(ShopTest, ThreeVideosUnlockASongOfThreeOnceAndItJoinsTheSongCarousel) {
  StartAds();
  OpenShop();
  ASSERT_EQ(ShopScene::instance->selectSong->theSong.id, 7);
  ASSERT_TRUE(WatchOneVideo());
  EXPECT_TRUE(log.Contains("点击购买按钮"));
  EXPECT_TRUE(log.Contains("解锁歌曲 Starlight Dash"));
  EXPECT_EQ(TextAt(kCount), "1/3");
  EXPECT_EQ(StoredVideos(7), 1) << "each video is saved at once";
  // One video of three leaves the song locked, so it stays listed; it goes only with the third.
  EXPECT_EQ(Listed(), (std::vector<int>{7, 8, 9}));
  ASSERT_TRUE(WatchOneVideo());
  EXPECT_EQ(TextAt(kCount), "2/3");
  EXPECT_TRUE(AttributionTokens().empty());
  ASSERT_TRUE(WatchOneVideo());
  // Unlocked: saved, gone from the shop, the tip, one attribution event.
  EXPECT_EQ(StoredVideos(7), 3);
  EXPECT_FALSE(Global::g_DictSongsUser.at(7).locked);
  EXPECT_EQ(Listed(), (std::vector<int>{8, 9}));
  EXPECT_TRUE(Active(kTipOk));
  // Exactly one event for three videos: it belongs to the unlock and not to each reward.
  EXPECT_EQ(AttributionTokens(), std::vector<std::string>{"UnlockSong_StarlightDash"});
  ASSERT_TRUE(engine::UI::Click(kTipOk));
  // The song page now has it, as its seventh song.
  ASSERT_TRUE(engine::UI::Click("Canvas/PanelShop/ButtonBack"));
  // The shop is still in front on the ring, so this call turns to Kuvo and the later one opens the
  // page.
  Kuvomenu::instance->SetMenu(Menu::Kuvo);
  Frames(30);
  Kuvomenu::instance->SetMenu(Menu::Kuvo);
  Frames(1);
  const auto& entries = Carousel()->cellData;
  // The seven songs open from the start plus the new one. Catalogue order puts it between 6 and
  // 10, at index 6, and not at the end.
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[6].theSong.id, 7);
  EXPECT_EQ(entries[6].Message, "Starlight Dash") << "the cell names its song";
}

TEST_F(ShopTest, TheCountOfWatchedVideosSurvivesARestart) {
  StartAds();
  OpenShop();
  ASSERT_TRUE(WatchOneVideo());
  ASSERT_TRUE(WatchOneVideo());
  // A new run: the catalogue is read again from the player's files.
  engine::ResetEngineState();
  // Emptied so that the count checked below can come only from the files.
  Global::g_DictSongsUser.clear();
  ASSERT_TRUE(CatalogueLoader::LoadDatas());
  EXPECT_EQ(Global::g_DictSongsUser.at(7).videoTimes, 2);
  EXPECT_TRUE(Global::g_DictSongsUser.at(7).locked);
  OpenShop();
  EXPECT_EQ(TextAt(kCount), "2/3");
}

TEST_F(ShopTest, AVideoClosedEarlyCountsNothing) {
  StartAds();
  OpenShop();
  ASSERT_TRUE(StepUntil([] { return engine::AdNetwork::IsRewardedVideoAvailable(); }, 600, "a video to watch"));
  ASSERT_TRUE(engine::UI::Click(kBuy));
  // Twenty frames are a third of a second, well inside the one-second video, so closing it now
  // comes before the reward.
  Frames(20);
  engine::AdNetwork::Close();
  Frames(30);
  EXPECT_TRUE(log.Contains("Video 被关闭"));
  EXPECT_FALSE(log.Contains("Video 激励成功"));
  EXPECT_EQ(TextAt(kCount), "0/3");
  EXPECT_EQ(StoredVideos(7), 0);
}

TEST_F(ShopTest, UnlockRequestsForOtherItemsOrWithoutAnUnlockRowDoNothing) {
  auto buy = std::make_shared<ShopBuy>();
  int unlocked = 0, watched = 0;
  buy->OnSongUnLock = [&] { ++unlocked; };
  buy->OnWatchVideo = [&] { ++watched; };
  // wantBuyShop has not been set yet.
  EXPECT_FALSE(buy->Buy(false)) << "nothing to buy";
  Shop role = Global::g_DictShops.at(4);
  ASSERT_EQ(role.itemType, ShopType::Role);
  buy->wantBuyShop = role;
  EXPECT_FALSE(buy->Buy(false));
  Shop odd = role;
  // A value outside the enumeration, as a bad data row could hold; it must be refused and logged
  // with its number.
  odd.itemType = static_cast<ShopType>(7);
  buy->wantBuyShop = odd;
  EXPECT_FALSE(buy->Buy(false));
  EXPECT_TRUE(log.Contains("物品类型不在范围内， type = 7"));
  Shop orphan = Global::g_DictShops.at(1);
  // No user row exists for 999, so there is nothing to unlock and the call must return false
  // without adding one.
  orphan.itemRelation = 999;
  buy->wantBuyShop = orphan;
  EXPECT_FALSE(buy->DoSongUnlock());
  // A price of 0 or 1 unlocks on the first video.
  Shop cheap = Global::g_DictShops.at(1);
  // The first video makes the count 1, which already reaches a price of 0, so the song unlocks at
  // once.
  cheap.videoTimes = 0;
  buy->wantBuyShop = cheap;
  EXPECT_TRUE(buy->DoSongUnlock());
  EXPECT_EQ(unlocked, 1);
  // An unlocking video reports the unlock alone; the other callback is for videos that leave the
  // song locked.
  EXPECT_EQ(watched, 0);
  EXPECT_FALSE(Global::g_DictSongsUser.at(7).locked);
}

}  // namespace
