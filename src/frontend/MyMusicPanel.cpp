#include "frontend/MyMusicPanel.h"

#include <cmath>

#include <fmt/format.h>

#include "data/SongResult.h"
#include "economy/PhysicalManager.h"
#include "engine/assets/Prefab.h"
#include "engine/audio/AudioClipRequest.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollArea.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontend/MainCanvas.h"
#include "frontend/MusicLibrary.h"
#include "frontend/MusicPageParts.h"
#include "frontend/ShowSongName.h"
#include "frontend/Tip.h"
#include "gameplay/MainDancer.h"
#include "state/Global.h"

using engine::Log;
using engine::Vector3;

namespace {

engine::Button* ButtonIn(engine::GameObject* root, std::string_view name) {
  engine::GameObject* go = engine::FindDescendant(root, name);
  return go ? go->GetComponent<engine::Button>() : nullptr;
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

// ---------------------------------------------------------------- MyMusicItem

void MyMusicItem::Awake() {
  if (engine::GameObject* go = engine::FindDescendant(gameObject(), "SongNameText"))
    songNameText = engine::ObjectRef<ShowSongName>(go->GetComponent<ShowSongName>());
  if (engine::GameObject* go = engine::FindDescendant(gameObject(), "TextResult"))
    textResult = engine::ObjectRef<engine::Text>(go->GetComponent<engine::Text>());
  if (!songNameText || !textResult) Log::Error("MyMusicItem: the entry needs SongNameText and TextResult");
  if (auto* button = GetComponent<engine::Button>()) button->onClick.AddListener([this] { OnItemButtonClick(); });
}

void MyMusicItem::OnItemButtonClick() {
  if (OnItemClick) OnItemClick(listIndex);
}

std::string MyMusicItem::SongName() const { return songNameText ? songNameText->Text() : std::string(); }

void MyMusicItem::SetSongName(const std::string& songName) {
  if (songNameText) songNameText->SetText(songName);
  if (textResult) textResult->text = MySongResult::GetResultWithSongName(theMySong.id);
}

void MyMusicItem::ItemIsCenter(bool isCenter) {
  if (!songNameText) return;
  if (isCenter) {
    songNameText->DoTextMove();
    return;
  }
  songNameText->DoTextStopMove();
  // At rest a long name shows its beginning: the label goes back to the
  // width of its window (the scroll had made it as wide as the text).
  if (songNameText->nameText)
    if (auto* label = songNameText->nameText->GetComponent<engine::RectTransform>())
      label->SetSize({songNameText->parentWidth, label->rect().height});
}

// ---------------------------------------------------------------- MyMusicScrollView

void MyMusicScrollView::Awake() {
  Dir = ScrollDir::Vertical;
  if (!content ||
      !(content->GetComponent<engine::VerticalLayoutGroup>() || content->GetComponent<engine::GridLayoutGroup>()))
    Log::Error("MyMusicScrollView: the list content has no layout component");
}

void MyMusicScrollView::OnEnable() { Init(); }

void MyMusicScrollView::OnDisable() { DeleteAllItem(); }

void MyMusicScrollView::Init() {
  _curCenterChildIndex = 0;
  _lastCenterChildIndex = 0;
  _childrenPos.clear();
  centerIndex = 0;
  DeleteAllItem();
  AddAllItem();
  InitPostion();
}

void MyMusicScrollView::DeleteAllItem() {
  for (auto& item : myMusicItemList)
    if (item) engine::Object::Destroy(item.get());
  myMusicItemList.clear();
  if (placeholder_) engine::Object::Destroy(placeholder_.get());
  placeholder_ = {};
}

void MyMusicScrollView::AddAllItem() {
  engine::Transform* parent = transform()->parent();
  engine::Transform* start = parent ? parent->Find("ButtonStart") : nullptr;
  if (Global::g_DictMySongs.empty()) {
    if (emptyTemplate && parent)
      placeholder_ = engine::ObjectRef<engine::GameObject>(engine::Instantiate(emptyTemplate, parent));
    if (start) start->gameObject()->SetActive(false);
    return;
  }
  if (start) start->gameObject()->SetActive(true);
  if (!itemTemplate || !content) {
    Log::Error("MyMusicScrollView: no entry template or content to hold the entries");
    return;
  }
  int listIndex = 0;
  for (const auto& [id, song] : Global::g_DictMySongs) {
    engine::GameObject* go = engine::Instantiate(itemTemplate, content->transform());
    MyMusicItem* item = go ? go->GetComponent<MyMusicItem>() : nullptr;
    if (!item) {
      Log::Error("MyMusicScrollView: the entry template has no MyMusicItem");
      if (go) engine::Object::Destroy(go);
      return;
    }
    item->theMySong = song;
    item->SetSongName(song.songName);
    item->songPath = song.songLoadPath;
    item->ItemIndex = song.id;
    item->listIndex = listIndex++;
    item->OnItemClick = [this](int index) { SetCenterChild(index); };
    myMusicItemList.emplace_back(go);
  }
}

void MyMusicScrollView::InitPostion() {
  _childrenPos.clear();
  if (Dir == ScrollDir::Vertical && content) {
    if (auto* list = content->GetComponent<engine::VerticalLayoutGroup>()) {
      for (size_t i = 0; i < myMusicItemList.size(); ++i) {
        auto* rt = myMusicItemList[i] ? myMusicItemList[i]->GetComponent<engine::RectTransform>() : nullptr;
        const float h = rt ? rt->rect().height : 0.0f;
        _childrenPos.push_back((list->spacing + h) * static_cast<float>(i));
      }
      list->SetLayout();
    } else if (auto* grid = content->GetComponent<engine::GridLayoutGroup>()) {
      auto* own = GetComponent<engine::RectTransform>();
      const float viewHeight = own ? own->rect().height : 0.0f;
      float pos = grid->cellSize.y * 0.5f - viewHeight * 0.5f;
      for (size_t i = 0; i < myMusicItemList.size(); ++i) {
        _childrenPos.push_back(pos);
        pos += grid->cellSize.y + grid->spacing.y;
      }
      grid->SetLayout();
    } else {
      Log::Error("MyMusicScrollView: a vertical list needs a vertical list layout or a grid layout");
    }
  } else if (Dir != ScrollDir::Vertical) {
    Log::Error("MyMusicScrollView: only the vertical direction is laid out");
  }
  if (!myMusicItemList.empty() && !_childrenPos.empty()) {
    SetCenterChild(centerIndex);
    _isChangeCenter = true;
  }
}

void MyMusicScrollView::SetCenterChild(int index) {
  if (index < 0 || index >= static_cast<int>(_childrenPos.size())) return;
  _curCenterChildIndex = index;
  _isCentering = true;
  _isScaling = true;
  _targetPos = _childrenPos[static_cast<size_t>(index)];
  if (_curCenterChildIndex != _lastCenterChildIndex) _isChangeCenter = true;
}

MyMusicScrollView::ClosestChild MyMusicScrollView::FindClosestChildPos(float currentPos) const {
  ClosestChild best;
  float bestDistance = 0.0f;
  for (size_t i = 0; i < _childrenPos.size(); ++i) {
    const float d = std::fabs(_childrenPos[i] - currentPos);
    if (best.index < 0 || d < bestDistance) {  // equal distances keep the lower index
      best = {_childrenPos[i], static_cast<int>(i)};
      bestDistance = d;
    }
  }
  return best;
}

void MyMusicScrollView::OnBeginDrag() {
  _curCenterChildIndex = -1;
  _isCentering = false;
}

void MyMusicScrollView::OnDrag() {
  if (myMusicItemList.empty()) return;
  _isScaling = true;
  const ClosestChild closest = FindClosestChildPos(ContentOffset());
  _targetPos = closest.position;
  _curCenterChildIndex = closest.index;
  _isChangeCenter = true;
}

void MyMusicScrollView::OnEndDrag() {
  if (myMusicItemList.empty()) return;
  const ClosestChild closest = FindClosestChildPos(ContentOffset());
  _targetPos = closest.position;
  _curCenterChildIndex = closest.index;
  _isCentering = true;
  if (_curCenterChildIndex != _lastCenterChildIndex) _isChangeCenter = true;
}

float MyMusicScrollView::ContentOffset() const { return content ? content->anchoredPosition().y : 0.0f; }

void MyMusicScrollView::SetContentOffset(float offset) {
  if (!content) return;
  engine::Vector2 p = content->anchoredPosition();
  p.y = offset;
  content->SetAnchoredPosition(p);
}

void MyMusicScrollView::Update() {
  if (_isChangeCenter) {
    const int cur = _curCenterChildIndex;
    if (cur >= 0 && cur < static_cast<int>(myMusicItemList.size()) && myMusicItemList[static_cast<size_t>(cur)] &&
        _centerChanged)
      _centerChanged(myMusicItemList[static_cast<size_t>(cur)]->GetComponent<MyMusicItem>());
    _isChangeCenter = false;
    _lastCenterChildIndex = centerIndex = cur;
  }
  const float dt = engine::Time::deltaTime;
  if (_isScaling) {
    const float t = engine::Mathf::Clamp01(ScaleSpeed * dt);
    for (size_t i = 0; i < myMusicItemList.size(); ++i) {
      engine::GameObject* go = myMusicItemList[i].get();
      if (!go) continue;
      const Vector3 target = static_cast<int>(i) == _curCenterChildIndex ? CenterChildScale : NormalChildScale;
      Vector3& s = go->transform()->localScale;
      s = Vector3{Lerp(s.x, target.x, t), Lerp(s.y, target.y, t), Lerp(s.z, target.z, t)};
    }
  }
  if (_isCentering) {
    const float t = engine::Mathf::Clamp01(TransformSpeed * dt);
    const float offset = Lerp(ContentOffset(), _targetPos, t);
    SetContentOffset(offset);
    if (std::fabs(offset - _targetPos) < 0.01f) _isCentering = false;
  }
}

bool MyMusicScrollView::HandlesPointerEvent(engine::EventTriggerType type) const {
  using T = engine::EventTriggerType;
  return type == T::BeginDrag || type == T::Drag || type == T::EndDrag;
}

bool MyMusicScrollView::OnPointerEvent(engine::EventTriggerType type, engine::PointerEventData&) {
  using T = engine::EventTriggerType;
  if (!isActiveAndEnabled()) return false;
  if (type == T::BeginDrag) OnBeginDrag();
  if (type == T::Drag) OnDrag();
  if (type == T::EndDrag) OnEndDrag();
  return true;
}

// ---------------------------------------------------------------- MyMusicPanel

void MyMusicPanel::Awake() {
  if (auto* b = ButtonIn(gameObject(), "ButtonUpMusic")) b->onClick.AddListener([this] { OnUpMusicButtonClick(); });
  if (auto* b = ButtonIn(gameObject(), "ButtonBack")) b->onClick.AddListener([this] { OnBackButtonClick(); });
  if (auto* b = ButtonIn(gameObject(), "ButtonStart")) b->onClick.AddListener([this] { OnStarButtonClick(); });
  if (m_scrollView)
    m_scrollView->_centerChanged = [this](MyMusicItem* item) { OnCenterChange(item); };
  else
    Log::Error("MyMusicPanel: no list (m_scrollView) set");
}

void MyMusicPanel::Start() { MoveDance(); }

void MyMusicPanel::OnEnable() {
  if (!isMainDancerMove) {
    isMainDancerMove = true;
    MoveDance();
  }
}

void MyMusicPanel::OnDisable() { isMainDancerMove = false; }

void MyMusicPanel::Update() {
  // The keyboard: Up/Down (or Left/Right) move along the list, Enter starts,
  // Escape goes back; a dialog over the page takes the keys for itself.
  using engine::KeyCode;
  if (MusicPageParts::DialogOpen() || !m_scrollView) return;
  auto take = [](KeyCode key) { return MainCanvas::TakeKey(key); };
  const int cur = std::max(0, m_scrollView->_curCenterChildIndex);
  if (take(KeyCode::UpArrow) || take(KeyCode::LeftArrow))
    m_scrollView->SetCenterChild(cur - 1);
  else if (take(KeyCode::DownArrow) || take(KeyCode::RightArrow))
    m_scrollView->SetCenterChild(cur + 1);
  else if (!m_scrollView->myMusicItemList.empty() && take(KeyCode::Return))
    OnStarButtonClick();
  else if (take(KeyCode::I))
    OnUpMusicButtonClick();
  else if (take(KeyCode::Escape))
    OnBackButtonClick();
}

void MyMusicPanel::OnCenterChange(MyMusicItem* theItem) {
  if (!theItem) return;
  Log::Info(fmt::format("OnCenterChange theItem id :{}", theItem->theMySong.id));
  nowMySong = theItem->theMySong;
  if (oldItem.get() != theItem) {
    if (oldItem) oldItem->ItemIsCenter(false);
    oldItem = engine::ObjectRef<MyMusicItem>(theItem);
    theItem->ItemIsCenter(true);
  }
}

void MyMusicPanel::OnStarButtonClick() {
  if (isLoad) {
    Log::Info("正在加载中。。。");
    return;
  }
  if (nowMySong.id == 0) return;  // nothing is selected: the list is empty
  PhysicalManager* stamina = PhysicalManager::instance;
  if (stamina && !stamina->SubtractionPhysical(1)) {
    stamina->OpenGetPhysical();
    return;
  }
  if (!stamina) Log::Warning("MyMusicPanel: no stamina manager in this scene; the game costs nothing");
  StartCoroutine(LoadMusic(nowMySong.songLoadPath));
}

engine::Routine MyMusicPanel::LoadMusic(std::string songPath) {
  isLoad = true;
  const std::string address = "file://" + songPath;
  Log::Info("LoadMusic Ios filepath :" + address);
  std::shared_ptr<engine::AudioClipRequest> request = engine::AudioClipRequest::Start(address);
  co_await std::static_pointer_cast<engine::AsyncOperation>(request);
  if (!request->clip) {
    Log::Error(request->error);
    Log::Error("没有获取到音乐文件。。");
    isLoad = false;
    Tip tip;
    tip.Content = MusicLibrary::Say("MyMusic/CannotPlay", request->error);
    tip.Show();
    co_return;
  }
  Log::Info("LoadMusic is load");
  Global::gameAudioClip = request->clip;
  Global::gameMode = GameMode::My;
  Global::g_SongId = nowMySong.id;
  StartCoroutine(GoToGameScene());
}

engine::Routine MyMusicPanel::GoToGameScene() {
  std::shared_ptr<engine::AsyncOperation> load = engine::SceneManager::LoadSceneAsync("GameScene");
  if (!load) co_return;
  while (load->progress < 0.99f) co_await engine::NextFrame{};
}

void MyMusicPanel::OnUpMusicButtonClick() {
  gameObject()->SetActive(false);
  if (MainDancer::instance) MainDancer::instance->gameObject()->SetActive(false);
  MusicPageParts::ShowSibling(this, "PanelUpload");
}

void MyMusicPanel::OnBackButtonClick() {
  // The menu's own way back (the ring, the dancer in its place and set to
  // Main, the menu music), as every page of the menu leaves.
  if (MainCanvas::instance) {
    MainCanvas::instance->ReturnToMenu(gameObject());
    return;
  }
  gameObject()->SetActive(false);
  MusicPageParts::ShowMainMenu();
  if (MainDancer::instance) MainDancer::instance->SetAnimatorTringger(Menu::Main);
}

void MyMusicPanel::MoveDance() {
  if (MainDancer::instance) MainDancer::instance->SetAnimatorTringger(Menu::My);
}

void RegisterMyMusicPanelComponents() {
  using engine::ComponentRegistry;
  static bool registered = false;
  if (registered) return;
  registered = true;
  ComponentRegistry::Register<MyMusicPanel>("MyMusicPanel").Field("m_scrollView", &MyMusicPanel::m_scrollView);
  ComponentRegistry::Register<MyMusicScrollView>("MyMusicScrollView")
      .Field("TransformSpeed", &MyMusicScrollView::TransformSpeed)
      .Field("ScaleSpeed", &MyMusicScrollView::ScaleSpeed)
      .Field("CenterChildScale", &MyMusicScrollView::CenterChildScale)
      .Field("NormalChildScale", &MyMusicScrollView::NormalChildScale)
      .Field("content", &MyMusicScrollView::content)
      .Field("itemTemplate", &MyMusicScrollView::itemTemplate)
      .Field("emptyTemplate", &MyMusicScrollView::emptyTemplate);
  ComponentRegistry::Register<MyMusicItem>("MyMusicItem");
}
