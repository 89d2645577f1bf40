/*
 * Lists the unlocked songs in a carousel, previews the selected one and starts a game with it.
 * Showing the page builds the entries and hands them to the scroll view, whose cells report back
 * through a shared context: a pressed cell asks for a scroll to itself, and the selected cell
 * passes its song up to the page. The page keeps that song in selectSong, plays its preview and,
 * on start, writes the choice into Global before leaving for GameScene. Global also brings the
 * last song and carousel position into the next showing.
 */
#include "frontend/KuvoMusicScene.h"

#include <cmath>

#include <fmt/format.h>

#include "data/SongResult.h"
#include "economy/PhysicalManager.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/l10n/Localization.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontcommon/AudioManager.h"
#include "frontcommon/MenuKeys.h"
#include "frontcommon/Tip.h"
#include "frontcommon/TransitionManager.h"
#include "frontend/MainCanvas.h"
#include "frontend/PlayChoicePanel.h"
#include "frontend/SongCover.h"
#include "gameplay/MainDancer.h"
#include "resources/ResourceManager.h"
#include "state/Global.h"

using engine::GameObject;
using engine::Input;
using engine::KeyCode;
using engine::Log;

namespace {

constexpr float kPressScrollSeconds = 0.4f;
constexpr float kKeyScrollSeconds = 0.25f;

}  // namespace

// ---------------------------------------------------------------- cell

void KuvoMusicScrollViewCell::Awake() {
  AnimatedCarouselCell::Awake();
  // References that are already set are kept; the search by child name fills just the empty ones.
  // The image has to be settled first, because the button and the difficulty marks are looked for
  // on it.
  if (!image)
    if (GameObject* go = engine::FindDescendant(gameObject(), "Image")) image = engine::ObjectRef<GameObject>(go);
  if (!message)
    if (GameObject* go = engine::FindDescendant(gameObject(), "Message"))
      message = engine::ObjectRef<engine::Text>(go->GetComponent<engine::Text>());
  if (!button && image) button = engine::ObjectRef<engine::Button>(image->GetComponent<engine::Button>());
  if (!cover)
    if (GameObject* go = engine::FindDescendant(gameObject(), "Cover"))
      cover = engine::ObjectRef<engine::Image>(go->GetComponent<engine::Image>());
  if (image)
    if (GameObject* go = engine::FindDescendant(image.get(), "Diffcults"))
      diffcults = engine::ObjectRef<GameObject>(go);
}

void KuvoMusicScrollViewCell::Start() {
  AnimatedCarouselCell::Start();
  if (button) button->onClick.AddListener([this] { OnPressedCell(); });
}

void KuvoMusicScrollViewCell::UpdateContent(const KuvoMusicCellDto& itemData) {
  if (message) message->text = itemData.Message;
  // Stored before the report below, since the scroll view reads the song out of the cell it is
  // handed.
  theSong = itemData.theSong;
  if (cover) cover->sprite = SongCover::BuiltIn(theSong.id);
  if (!context) return;
  // SetIsFristItem writes isSelect, so it has to run before this for the right branch to be taken.
  // The selected cell hides its own title because the scroll view puts the name in songNameText.
  if (isSelect) {
    if (context->OnSelectCell) context->OnSelectCell(this);
    if (message) message->gameObject()->SetActive(false);
    ShowDiffcults(true);
  } else {
    if (message) message->gameObject()->SetActive(true);
    ShowDiffcults(false);
  }
}

void KuvoMusicScrollViewCell::ShowDiffcults(bool isShow) {
  if (!diffcults) return;
  diffcults->SetActive(isShow);
  if (!isShow) return;
  int i = 0;
  // Lights as many marks as the difficulty, counted in child order: with difficulty 3, children 0
  // to 2 are on and the others off. A difficulty above the number of marks simply lights them all.
  for (engine::Transform* mark : diffcults->transform()->children())
    mark->gameObject()->SetActive(i++ < theSong.difficulty);
}

void KuvoMusicScrollViewCell::SetIsFristItem(bool isFrist) {
  // isFrist decides the selection alone; the jump below can be started by a visible cell that is
  // not the centred one.
  isSelect = isFrist;
  // Once per showing, the carousel goes to the song played last. A hidden
  // cell still holds the song it showed before, and an imported song's id
  // means nothing here.
  if (!IsEnbale && IsVisible() && Global::gameMode != GameMode::My && theSong.id == Global::g_SongId) {
    // Raised before the press, so a call that comes back here while the press is handled cannot
    // start a second jump.
    IsEnbale = true;
    OnPressedCell();
  }
}

void KuvoMusicScrollViewCell::OnPressedCell() {
  if (context && context->OnPressedCell) context->OnPressedCell(this);
}

// ---------------------------------------------------------------- carousel

void KuvoMusicScrollView::OnBind() {
  context.OnPressedCell = [this](KuvoMusicScrollViewCell* cell) { OnPressedCell(cell); };
  context.OnSelectCell = [this](KuvoMusicScrollViewCell* cell) { OnSelectCell(cell); };
}

// Rearms the jump to the last played song for the next showing. The flag is static and shared by
// the cells, so one reset covers them together.
void KuvoMusicScrollView::OnDisable() { KuvoMusicScrollViewCell::IsEnbale = false; }

void KuvoMusicScrollView::UpdateData(std::vector<KuvoMusicCellDto> data) { UpdateContents(std::move(data)); }

void KuvoMusicScrollView::OnPressedCell(KuvoMusicScrollViewCell* cell) {
  if (!cell) return;
  if (scrollPositionController) scrollPositionController->ScrollTo(cell->DataIndex, kPressScrollSeconds);
  // The new index goes into the context before Refresh, so the cells are refreshed against the new
  // selection and not the old one.
  context.SelectedIndex = cell->DataIndex;
  Refresh();
}

void KuvoMusicScrollView::OnSelectCell(KuvoMusicScrollViewCell* cell) {
  if (!cell) return;
  if (songNameText) songNameText->text = cell->theSong.songName;
  selectedSongId_ = cell->theSong.id;
  ShowBest();
  if (OnSongSelect) OnSongSelect(cell->theSong);
}

void KuvoMusicScrollView::ShowBest() {
  // Until a cell has reported itself there may be no valid id; the text is then left as it stands.
  if (songResultText && selectedSongId_ > 0)
    songResultText->text = PlayChoicePanel::BestText(GameMode::Kuvo, selectedSongId_);
}

void KuvoMusicScrollView::Step(int steps) {
  if (DataCount() == 0 || !scrollPositionController) return;
  // Counts from the entry nearest to where the carousel is now, even in mid-scroll: at 2.6 a step
  // of 1 rounds to 3 and scrolls to 4.
  const int from = static_cast<int>(std::lround(scrollPositionController->position()));
  scrollPositionController->ScrollTo(from + steps, kKeyScrollSeconds);
}

// ---------------------------------------------------------------- page

void KuvoMusicScene::Awake() {
  instance = this;
  if (GameObject* go = engine::FindDescendant(gameObject(), "ButtonStart"))
    if (auto* b = go->GetComponent<engine::Button>()) b->onClick.AddListener([this] { OnStarButtonClick(); });
  if (GameObject* go = engine::FindDescendant(gameObject(), "ButtonBack"))
    if (auto* b = go->GetComponent<engine::Button>()) b->onClick.AddListener([this] { OnBackButtonClick(); });
  audioSource = engine::ObjectRef<engine::AudioSource>(GetComponent<engine::AudioSource>());
}

void KuvoMusicScene::OnDestroy() {
  // Another page may have taken over the pointer by the time this one is destroyed; that one must
  // stay registered.
  if (instance == this) instance = nullptr;
}

// Positions in this list count unlocked songs alone, in dictionary order. Unlocking a song can
// therefore shift what a saved carousel index points at, while the song id stays good.
std::vector<KuvoMusicCellDto> KuvoMusicScene::BuildEntries() {
  std::vector<KuvoMusicCellDto> entries;
  for (const auto& [id, song] : Global::g_DictSongs) {
    auto user = Global::g_DictSongsUser.find(id);
    // Every song has its unlock row; one without is shown rather than lost.
    if (user != Global::g_DictSongsUser.end() && user->second.locked) continue;
    // Cells beside the centred one show which song they hold.
    entries.push_back({song.songName, song});
  }
  return entries;
}

void KuvoMusicScene::OnEnable() {
  std::vector<KuvoMusicCellDto> entries = BuildEntries();
  if (scrollView) {
    scrollView->currentPosition = static_cast<float>(Global::g_KuvoSongIndex);
    if (!entries.empty()) {
      // The controller scrolls on from where the carousel now stands; set
      // first, so the jump to the last song that the list may start wins.
      if (auto* controller = scrollView->scrollPositionController.get()) {
        // The count has to be read here: the entries are moved away when the list goes in below.
        controller->SetDataCount(static_cast<int>(entries.size()));
        controller->SetPosition(scrollView->currentPosition);
      }
      // Set before the list goes in: the centred cell reports itself at once.
      scrollView->OnSongSelect = [this](const Song& song) { OnSelectCell(song); };
      scrollView->UpdateData(std::move(entries));
    } else {
      // With no entries no cell reports a song, so selectSong stays empty and a press on start
      // ends at its first check.
      scrollView->UpdateData({});
    }
  }
  if (AudioManager::instance) AudioManager::instance->StopMainCancasAu();
  // The dancer steps aside for the carousel on every showing, the first one
  // of a scene too (a game's return opens this page first).
  isMainDancerMove = true;
  MoveDance();
}

void KuvoMusicScene::OnDisable() {
  isMainDancerMove = false;
  // Forgetting the song lets the next showing play its preview again; otherwise the same id would
  // be turned away at the top of OnSelectCell.
  selectSong.reset();
  if (audioSource) audioSource->Stop();
}

void KuvoMusicScene::MoveDance() {
  if (!MainDancer::instance) return;
  MainDancer::instance->SetAnimatorTringger(Menu::Kuvo);
  MainDancer::instance->transform()->localPosition = kDancerPagePlace;
}

void KuvoMusicScene::OnSelectCell(const Song& cellSong) {
  // The selected cell reports itself again on each content update, so without this check a refresh
  // would restart the preview from the beginning.
  if (selectSong && selectSong->id == cellSong.id) return;
  selectSong = cellSong;
  Log::Info(fmt::format("song page: {} \"{}\", best {}", cellSong.id, cellSong.songName,
                        SongResult::GetResultWithSongName(cellSong.id)));
  const std::string preview = "TestSong/" + cellSong.testSong;
  std::shared_ptr<engine::AudioClip> clip = engine::Resources::LoadAudioClip(preview);
  if (!clip) {
    Log::Warning(fmt::format("KuvoMusicScene: no preview \"{}\" for song {}", preview, cellSong.id));
    // The song stays selected and can still be started; only the preview of the song before it has
    // to be silenced.
    if (audioSource) audioSource->Stop();
    return;
  }
  if (!audioSource) return;
  audioSource->SetClip(clip);
  audioSource->Play();
}

void KuvoMusicScene::OnBackButtonClick() {
  if (MainCanvas::instance)
    MainCanvas::instance->ReturnToMenu(gameObject());
  else
    gameObject()->SetActive(false);
}

void KuvoMusicScene::OnStarButtonClick() {
  if (!selectSong) {
    // Nothing to play (every song locked): no point is spent on nothing.
    Log::Warning("KuvoMusicScene: start pressed with no song selected");
    return;
  }
  // Without a PhysicalManager the game starts at no cost. When the point is refused, the offer
  // opens and the globals keep their old values.
  if (PhysicalManager::instance && !PhysicalManager::instance->SubtractionPhysical(1)) {
    PhysicalManager::instance->OpenGetPhysical();
    return;
  }
  std::shared_ptr<engine::AudioClip> clip =
      ResourceManager::_instance()->getResourceAudio(selectSong->songLoadPath, false);
  if (!clip) {
    Log::Error("没有获取到音乐文件。。");
    Tip tip;
    std::string text = engine::Localization::Get("Songs/CannotLoad", "\"{0}\" could not be loaded.");
    // Only the first placeholder is replaced, and a translation that lacks one is shown as it is.
    if (const size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, selectSong->songName);
    tip.Content = text;
    tip.Mode = 1;
    tip.Show();
    return;
  }
  const float position = scrollView ? scrollView->currentPosition : 0.0f;
  Global::g_KuvoSongIndex = static_cast<int32_t>(position);
  Global::gameAudioClip = clip;
  Global::gameMode = GameMode::Kuvo;
  // Besides naming the song to play, this id is what the cells compare with on the next showing to
  // find the one to jump to.
  Global::g_SongId = selectSong->id;
  if (audioSource) audioSource->Stop();
  if (MainDancer::instance) MainDancer::instance->gameObject()->SetActive(false);
  if (TransitionManager::instance)
    TransitionManager::instance->ShowOutScene(TransitionManager::MainCameraTransform(), "GameScene");
  else
    TransitionManager::GoToScene("GameScene");
}

void KuvoMusicScene::Update() {
  // Checked before any key is taken, so a press meant for the offer neither moves the carousel nor
  // starts a song behind it.
  if (PhysicalManager::instance && PhysicalManager::instance->getPhysicalPanel &&
      PhysicalManager::instance->getPhysicalPanel->activeInHierarchy())
    return;  // the offer in front takes the keys
  if (!scrollView) return;
  // The chain acts on one key per frame, with the arrows ahead of start and start ahead of back.
  if (MenuKeys::Take(KeyCode::RightArrow))
    scrollView->Step(1);
  else if (MenuKeys::Take(KeyCode::LeftArrow))
    scrollView->Step(-1);
  else if (MenuKeys::TakePress())
    OnStarButtonClick();
  else if (MenuKeys::Take(KeyCode::Escape))
    OnBackButtonClick();
}
