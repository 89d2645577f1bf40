/*
 * Runs the shop page, where locked songs are unlocked by watching videos. ShopScene::Init collects
 * the locked songs into the carousel; the selected cell reports back through the carousel's
 * context, which starts its preview and updates the buy button. Pressing the button creates a
 * ShopBuy, which requests a video and, once rewarded, updates the song's row in the user database
 * and in Global::g_DictSongsUser. Its callbacks then rebuild the list or refresh the counter.
 * ShopPanel handles going back and hides the dancer while the page is open.
 */
#include "economy/ShopScene.h"

#include <cmath>

#include <fmt/format.h>

#include "data/DataService.h"
#include "economy/PhysicalManager.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontcommon/AudioManager.h"
#include "frontcommon/MenuKeys.h"
#include "frontcommon/Tip.h"
#include "gameplay/MainDancer.h"
#include "services/ADSDKManager.h"
#include "services/AnalyticsSDKManager.h"
#include "state/Global.h"

using engine::GameObject;
using engine::KeyCode;
using engine::Log;

namespace {

constexpr float kPressScrollSeconds = 0.4f;
constexpr float kKeyScrollSeconds = 0.25f;

}  // namespace

// ---------------------------------------------------------------- cell

void ShopScrollViewCell::Awake() {
  // The base class wakes first. References that are already set are kept; the searches below only
  // fill gaps, and the marks and the name are looked up under the image rather than the whole
  // cell.
  AnimatedCarouselCell::Awake();
  if (!image)
    if (GameObject* go = engine::FindDescendant(gameObject(), "Image")) image = engine::ObjectRef<GameObject>(go);
  if (!image) return;
  if (!button) button = engine::ObjectRef<engine::Button>(image->GetComponent<engine::Button>());
  if (GameObject* go = engine::FindDescendant(image.get(), "Diffcults")) diffcults = engine::ObjectRef<GameObject>(go);
  if (GameObject* go = engine::FindDescendant(image.get(), "TextName"))
    itemNameText = engine::ObjectRef<engine::Text>(go->GetComponent<engine::Text>());
}

void ShopScrollViewCell::Start() {
  AnimatedCarouselCell::Start();
  if (button) button->onClick.AddListener([this] { OnClickForPressedCell(); });
}

// Cells are reused for different entries, so each field is set anew. A shop item whose song is
// unknown gets an empty Song, which keeps the previous entry's song from lingering.
void ShopScrollViewCell::UpdateContent(const ShopCellDto& itemData) {
  theShop = itemData.theShop;
  if (itemNameText) itemNameText->text = theShop.itemName;
  auto song = Global::g_DictSongs.find(theShop.itemRelation);
  theSong = song != Global::g_DictSongs.end() ? song->second : Song{};
  ShowDiffcults(true);
  // Reported last because the listener reads theShop and theSong from this cell.
  if (context && isSelect && context->OnSelectCell) context->OnSelectCell(this);
}

void ShopScrollViewCell::ShowDiffcults(bool isShow) {
  if (!diffcults) return;
  diffcults->SetActive(isShow);
  if (!isShow) return;
  // The first `difficulty` marks are lit: a difficulty of 3 with five marks leaves indexes 0 to 2
  // active and turns 3 and 4 off. A difficulty above the number of marks lights them all.
  int i = 0;
  for (engine::Transform* mark : diffcults->transform()->children())
    mark->gameObject()->SetActive(i++ < theSong.difficulty);
}

void ShopScrollViewCell::OnClickForPressedCell() {
  if (!context) return;
  Log::Info(fmt::format("OnClickForPressedCell theShop:{},theSong{}", theShop.itemName, theSong.songName));
  if (context->OnPressedCell) context->OnPressedCell(this);
}

// ---------------------------------------------------------------- carousel

void ShopScrollView::OnBind() {
  // Cells know only the context, so these two hooks are their way back to the carousel: a press
  // scrolls to the cell, a selection is passed on to OnSongSelect.
  context.OnPressedCell = [this](ShopScrollViewCell* cell) { OnPressedCell(cell); };
  context.OnSelectCell = [this](ShopScrollViewCell* cell) { ScrollViewOnSelectCell(cell); };
}

void ShopScrollView::DoRefreshAll() {
  // Only hides the cells; they stay allocated, and the Refresh in UpdateData can fill them again.
  // DoClearAll is the one that clears them.
  for (engine::CarouselCellBase* cell : cells()) cell->SetVisible(false);
}

void ShopScrollView::DoClearAll() { ClearCells(); }

void ShopScrollView::UpdateData(std::vector<ShopCellDto> data) {
  // The hooks have to be bound before Refresh, since updating a selected cell calls OnSelectCell
  // at once.
  EnsureBound();
  cellData = std::move(data);
  // Set even for an empty list, so the controller does not keep the old count. Only the redraw is
  // skipped then, and Init clears the cells.
  if (scrollPositionController) scrollPositionController->SetDataCount(DataCount());
  if (!cellData.empty()) Refresh();
}

void ShopScrollView::OnPressedCell(ShopScrollViewCell* cell) {
  if (!cell) return;
  if (scrollPositionController) scrollPositionController->ScrollTo(cell->DataIndex, kPressScrollSeconds);
  // Set before Refresh, so the redraw already works with the pressed entry as the selected one.
  context.SelectedIndex = cell->DataIndex;
  Refresh();
}

void ShopScrollView::ScrollViewOnSelectCell(ShopScrollViewCell* cell) {
  if (OnSongSelect) OnSongSelect(cell);
}

void ShopScrollView::Step(int steps) {
  if (DataCount() == 0 || !scrollPositionController) return;
  // Counts from the entry nearest to the current position, not from the target of a scroll still
  // under way: at 2.6 a step of 1 goes to 4, at 2.4 it goes to 3.
  const int from = static_cast<int>(std::lround(scrollPositionController->position()));
  scrollPositionController->ScrollTo(from + steps, kKeyScrollSeconds);
}

// ---------------------------------------------------------------- unlock request

bool ShopBuy::Buy(bool) {
  // The result is false on every path, even when a video was requested. Success is reported later,
  // through OnWatchVideo or OnSongUnLock.
  if (!wantBuyShop) return false;
  switch (wantBuyShop->itemType) {
    case ShopType::Role:
    case ShopType::Dance:
      return false;
    case ShopType::Song:
      if (wantBuyShop->priceType == PriceType::Vedio) WatchVideo();
      return false;
  }
  // Reached only by an itemType outside the three cases, since each of them returns.
  Log::Info(fmt::format("物品类型不在范围内， type = {}", static_cast<int32_t>(wantBuyShop->itemType)));
  return false;
}

void ShopBuy::WatchVideo() {
  ShowADModel model;
  model.adType = ADType::RewardVedio;
  model.posId = ALLADPara::RewardADUnlockMusic;
  model.adListener.onAdClick = [] { Log::Info("Video 被点击"); };
  model.adListener.onAdDismissed = [] { Log::Info("Video 被关闭"); };
  model.adListener.onAdPresent = [] { Log::Info("Video 展示"); };
  model.adListener.onAdWillPresent = [] { Log::Info("Video 将要展示"); };
  // The hooks own the request until the video is over; one video counts once,
  // however often the service repeats its reward.
  auto self = shared_from_this();
  // Shared by pointer so that copies of the hook see the same flag.
  auto counted = std::make_shared<bool>(false);
  model.adListener.onStimulateSuccess = [self, counted] {
    Log::Info("Video 激励成功");
    if (*counted) {
      Log::Warning("ShopBuy: a second reward for the same video; it is not counted again");
      return;
    }
    *counted = true;
    self->DoSongUnlock();
  };
  ADSDKManager::instance().ExcuteFun(ExcuteADType::SHOWAD, model);
}

bool ShopBuy::DoSongUnlock() {
  if (!wantBuyShop) return false;
  const Shop& item = *wantBuyShop;
  Log::Info("解锁歌曲 " + item.itemName);
  auto it = Global::g_DictSongsUser.find(item.itemRelation);
  if (it == Global::g_DictSongsUser.end()) return false;
  // Works on a copy, so the shared entry changes in one step below, after the attempt to save.
  UserSong row = it->second;
  row.videoTimes += 1;
  bool unlocked = false;
  // The video just watched is included: an item asking for 3 with 2 on record reaches 3 and
  // unlocks, while 1 on record becomes 2 and stays locked.
  if (row.videoTimes >= item.videoTimes) {
    row.locked = false;
    unlocked = true;
  }
  try {
    DataService(Global::dataNameUser).UpdateSingleData(row);
  } catch (const std::exception& e) {
    // The count still holds for this run; the player keeps what was watched.
    Log::Error(fmt::format("ShopBuy: the watched video of \"{}\" could not be saved: {}", item.itemName, e.what()));
  }
  // The memory entry has to be updated before the callbacks, because both read it: Init filters by
  // locked and UpdateBuyButtonInfo shows videoTimes.
  it->second = row;
  // One callback per video: the one that completes the count fires OnSongUnLock and not
  // OnWatchVideo as well.
  if (unlocked) {
    if (OnSongUnLock) OnSongUnLock();
    TrackAttributionEvent(item.eventName);
  } else if (OnWatchVideo) {
    OnWatchVideo();
  }
  return true;
}

// ---------------------------------------------------------------- shop page

void ShopScene::Awake() {
  instance = this;
  audioSource = engine::ObjectRef<engine::AudioSource>(GetComponent<engine::AudioSource>());
  if (GameObject* go = engine::FindDescendant(gameObject(), "ButtonBuy")) {
    buyButton = engine::ObjectRef<engine::Button>(go->GetComponent<engine::Button>());
    if (GameObject* v = engine::FindDescendant(go, "ImageVedio")) {
      videoObj = engine::ObjectRef<GameObject>(v);
      if (GameObject* t = engine::FindDescendant(v, "TextCount"))
        videoCountText = engine::ObjectRef<engine::Text>(t->GetComponent<engine::Text>());
    }
  }
  if (buyButton)
    buyButton->onClick.AddListener([this] { OnBuyButtonClick(); });
  else
    Log::Warning("ShopScene: no \"ButtonBuy\"; nothing can be unlocked");
  if (GameObject* go = engine::FindDescendant(gameObject(), "TextEmpty")) emptyText = engine::ObjectRef<GameObject>(go);
}

void ShopScene::OnDestroy() {
  // A newer page may have taken over instance by now; only the page that still holds it clears it.
  if (instance == this) instance = nullptr;
}

std::vector<ShopCellDto> ShopScene::BuildEntries() {
  std::vector<ShopCellDto> entries;
  for (const auto& [id, item] : Global::g_DictShops) {
    if (item.itemType != ShopType::Song) continue;
    auto user = Global::g_DictSongsUser.find(item.itemRelation);
    // A song with no user row is left out as well, since DoSongUnlock would have no row to count
    // on.
    if (user == Global::g_DictSongsUser.end() || !user->second.locked) continue;
    entries.push_back({item});
  }
  return entries;
}

void ShopScene::OnEnable() { Init(); }

void ShopScene::Init() {
  std::vector<ShopCellDto> entries = BuildEntries();
  if (!scrollView) return;
  scrollView->DoRefreshAll();
  const bool empty = entries.empty();
  // Hooked up before UpdateData, whose redraw can report the selected cell immediately; set later,
  // the first song would get no preview and no counter.
  if (!empty) scrollView->OnSongSelect = [this](ShopScrollViewCell* cell) { OnSelectCell(cell); };
  scrollView->UpdateData(std::move(entries));
  if (emptyText) emptyText->SetActive(empty);
  if (empty) {
    scrollView->DoClearAll();
    // Dropped along with the cells, so a buy press cannot act on a song that has left the list.
    selectSong.reset();
    UpdateBuyButtonInfo(false);
    previewSongId_ = -1;
    if (audioSource) audioSource->Stop();
  }
  // Silences the menu's sound for the previews; OnDisable starts it again.
  if (AudioManager::instance) AudioManager::instance->StopMainCancasAu();
}

void ShopScene::OnDisable() {
  // Without this reset, reopening the page on the same song would find its id unchanged and play
  // nothing.
  previewSongId_ = -1;
  if (audioSource) audioSource->Stop();
  if (AudioManager::instance) AudioManager::instance->PlayMainCancasAu();
}

void ShopScene::OnSelectCell(ShopScrollViewCell* cellItem) {
  if (!cellItem) return;
  selectSong = engine::ObjectRef<ShopScrollViewCell>(cellItem);
  // The centred cell reports itself on every redraw while the carousel
  // moves; its preview starts once and plays on.
  if (previewSongId_ != cellItem->theSong.id) {
    // Recorded before loading, so a missing clip is looked for and warned about once per
    // selection, not on every redraw.
    previewSongId_ = cellItem->theSong.id;
    const std::string preview = "TestSong/" + cellItem->theSong.testSong;
    std::shared_ptr<engine::AudioClip> clip = engine::Resources::LoadAudioClip(preview);
    if (!clip) {
      Log::Warning(fmt::format("ShopScene: no preview \"{}\" for song {}", preview, cellItem->theSong.id));
      // Otherwise the previous song's preview would play on under the new selection.
      if (audioSource) audioSource->Stop();
    } else if (audioSource) {
      audioSource->SetClip(clip);
      audioSource->Play();
    }
  }
  UpdateBuyButtonInfo(true);
}

void ShopScene::UpdateBuyButtonInfo(bool isShow) {
  if (buyButton) buyButton->gameObject()->SetActive(isShow);
  if (!isShow || !selectSong) return;
  if (videoObj) videoObj->SetActive(true);
  const Shop& item = selectSong->theShop;
  auto user = Global::g_DictSongsUser.find(selectSong->theSong.id);
  // Read from the user table on each call, because the cell's copies do not hold the watched
  // count. One video watched of three shows as "1/3"; a song without a row shows 0.
  const int watched = user != Global::g_DictSongsUser.end() ? user->second.videoTimes : 0;
  if (videoCountText) videoCountText->text = fmt::format("{}/{}", watched, item.videoTimes);
}

void ShopScene::OnBuyButtonClick() {
  Log::Info("点击购买按钮");
  if (!selectSong) {
    Log::Warning("ShopScene: buy pressed with no song selected");
    return;
  }
  auto buy = std::make_shared<ShopBuy>();
  // Copied from the cell now, so the request stays with this song even if the carousel moves on
  // while the video plays.
  buy->wantBuyShop = selectSong->theShop;
  engine::ObjectRef<ShopScene> self(this);
  buy->OnSongUnLock = [self] {
    // Rebuilds the list without the unlocked song. The tip is shown even when the page has been
    // destroyed in the meantime.
    if (self) self->Init();
    Tip tip;
    tip.tipsName = TipsType::UnlockMusic;
    tip.Mode = 1;
    tip.Show();
  };
  buy->OnWatchVideo = [self] {
    if (self) self->UpdateBuyButtonInfo(true);
  };
  buy->Buy(false);
}

void ShopScene::Update() {
  if (PhysicalManager::instance && PhysicalManager::instance->getPhysicalPanel &&
      PhysicalManager::instance->getPhysicalPanel->activeInHierarchy())
    return;  // the offer in front takes the keys
  if (!scrollView) return;
  // One action per frame at most, with the arrows ahead of the press. TakePress comes before the
  // button tests, so a press is taken even when the button is missing or disabled.
  if (MenuKeys::Take(KeyCode::RightArrow))
    scrollView->Step(1);
  else if (MenuKeys::Take(KeyCode::LeftArrow))
    scrollView->Step(-1);
  else if (MenuKeys::TakePress() && buyButton && buyButton->IsInteractable())
    OnBuyButtonClick();
}

// ---------------------------------------------------------------- page container

void ShopPanel::Awake() {
  if (GameObject* go = engine::FindDescendant(gameObject(), "ButtonBack"))
    if (auto* b = go->GetComponent<engine::Button>()) b->onClick.AddListener([this] { OnBackButtonClick(); });
}

void ShopPanel::OnEnable() { SetDanceActive(false); }

void ShopPanel::Update() {
  // While the stamina dialog is up, Escape belongs to it; otherwise one key press could close the
  // page behind it.
  if (PhysicalManager::instance && PhysicalManager::instance->getPhysicalPanel &&
      PhysicalManager::instance->getPhysicalPanel->activeInHierarchy())
    return;
  if (MenuKeys::Take(KeyCode::Escape)) OnBackButtonClick();
}

void ShopPanel::SetDanceActive(bool isShow) {
  if (MainDancer::instance) MainDancer::instance->gameObject()->SetActive(isShow);
}

void ShopPanel::OnBackButtonClick() {
  // The owner's callback decides how to leave and receives this object; without one the page just
  // switches itself off.
  if (onBackToMenu)
    onBackToMenu(gameObject());
  else
    gameObject()->SetActive(false);
  // Undoes the hiding done in OnEnable, whichever way the page was left above.
  SetDanceActive(true);
}
