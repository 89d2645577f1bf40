/*
 * These widgets show a song's name and carry its audio into play. The label measures its text
 * against its window and runs one endless tween, which is paused and restarted rather than
 * rebuilt. Audio takes two routes: SongItem::SelectSongClick leaves the clip in Global and loads
 * GameScene, where StartButton can pass it to GameManager, while SongItem::LoadMusic reads a
 * device file and hands the clip to GameManager directly.
 */
#include "frontend/ShowSongName.h"

#include <fmt/format.h>

#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontend/UploadPanel.h"
#include "gameplay/GameManager.h"
#include "resources/ResourceManager.h"
#include "state/Global.h"

using engine::GameObject;
using engine::Log;

// ---------------------------------------------------------------- ShowSongName

void ShowSongName::Awake() {
  // The label is a child; the component's own rectangle is the window it
  // scrolls through.
  for (engine::Transform* child : transform()->children()) {
    if (auto* text = child->gameObject()->GetComponentInChildren<engine::Text>(true)) {
      nameText = engine::ObjectRef<engine::Text>(text);
      break;
    }
  }
  if (!nameText) {
    Log::Error("not text in ShowSongName");
  } else {
    textObj = engine::ObjectRef<GameObject>(nameText->gameObject());
  }
  // Measured once; DoTextMove uses this width both to decide whether to scroll and to place the
  // two ends of the path.
  if (auto* rt = GetComponent<engine::RectTransform>()) parentWidth = rt->rect().width;
}

void ShowSongName::OnDestroy() {
  // The tween moves the label's transform and loops forever, so it must be ended before the label
  // goes.
  if (tweener) tweener->Kill();
  tweener.reset();
}

std::string ShowSongName::Text() const { return nameText ? nameText->text : std::string(); }

void ShowSongName::SetText(const std::string& text) {
  if (nameText) nameText->text = text;
}

void ShowSongName::DoTextMove() {
  // The tween loops endlessly and is not auto-killed, so a later call rewinds the existing one
  // instead of putting a second on the same label.
  if (tweener && tweener->IsActive()) {
    tweener->Restart();
    return;
  }
  if (!nameText) return;
  const float w = nameText->preferredWidth();
  if (!mustMove && w <= parentWidth) return;
  engine::Transform* label = nameText->transform();
  // The label must be as wide as its text, or the scroll would clip it.
  if (auto* rt = nameText->GetComponent<engine::RectTransform>()) rt->SetSize({w, rt->rect().height});
  // The path runs from just outside the right edge to just outside the left, for a centred label.
  // With w = 300 and parentWidth = 200 it goes from x = 250 to -250 in 300 * 0.03 = 9 seconds; at
  // 250 the label's left edge is at 100, the window's right edge.
  label->localPosition.x = (w + parentWidth) / 2.0f;
  tweener = engine::Tween::LocalMoveX(label, -(w + parentWidth) / 2.0f, w * kSecondsPerUnit);
  tweener->SetEase(engine::Ease::Linear).SetLoops(-1, engine::LoopType::Restart).SetAutoKill(false);
}

void ShowSongName::DoTextStopMove() {
  // Without a tween the label never moved, so its position needs no reset.
  if (!tweener) return;
  tweener->Pause();
  if (nameText) nameText->transform()->localPosition = engine::Vector3{0.0f, 0.0f, 0.0f};
}

// ---------------------------------------------------------------- StartButton

void StartButton::Start() {
  if (auto* b = GetComponent<engine::Button>()) b->onClick.AddListener([this] { OnStarButtonClick(); });
}

void StartButton::OnStarButtonClick() {
  // The clip is the one a menu stored in Global, as SelectSongClick and SceneButton::PlaySong do.
  if (GameManager::instance) GameManager::instance->SetMusicClipAndGameStar(Global::gameAudioClip);
  gameObject()->SetActive(false);
}

// ---------------------------------------------------------------- SongItem

void SongItem::Awake() {
  songItemButton = engine::ObjectRef<engine::Button>(GetComponent<engine::Button>());
  if (engine::Transform* t = transform()->Find("SongText"))
    songNameText = engine::ObjectRef<engine::Text>(t->gameObject()->GetComponent<engine::Text>());
  if (engine::Transform* t = transform()->Find("TextResult"))
    songResult = engine::ObjectRef<engine::Text>(t->gameObject()->GetComponent<engine::Text>());
  if (songItemButton) songItemButton->onClick.AddListener([this] { SelectSongClick(); });
}

std::string SongItem::SongName() const { return songNameText ? songNameText->text : std::string(); }

void SongItem::SetSongName(const std::string& songName) {
  if (songNameText) songNameText->text = songName;
}

void SongItem::SelectSongClick() {
  // The clip is kept after the first success, so later clicks skip the load; after a failure it
  // stays null and the next click tries again.
  if (!audioClip) audioClip = ResourceManager::_instance()->getResourceAudio(songPath, false);
  if (!audioClip) {
    Log::Error("没有获取到音乐文件。。");
    return;
  }
  Global::gameAudioClip = audioClip;
  // The load is started by LoadSceneAsync itself; the coroutine only reports its progress.
  StartCoroutine(LogLoadProgress(engine::SceneManager::LoadSceneAsync("GameScene")));
}

engine::Routine SongItem::LogLoadProgress(std::shared_ptr<engine::AsyncOperation> async) {
  // Logs once a frame; a null operation ends the loop at once.
  while (async && !async->isDone && async->progress < 0.99f) {
    Log::Info(fmt::format("async.progress {}", async->progress));
    co_await engine::NextFrame{};
  }
}

engine::Routine SongItem::LoadMusic(std::string filepath) {
  // The address form serves the log lines only; the clip is loaded from the plain path.
  const std::string address = "file://" + filepath;
  Log::Info("LoadMusic Ios filepath :" + address);
  co_await engine::NextFrame{};
  std::shared_ptr<engine::AudioClip> clip = engine::AudioClip::Load(filepath);
  if (!clip) {
    Log::Error(fmt::format("{}: the file could not be read as audio", address));
    co_return;
  }
  Log::Info("uwr  is load");
  Log::Info(" use audio clip");
  // The hand-over comes before hiding the browser, because hiding it also destroys its listed
  // entries in FindMusic::OnDisable.
  if (GameManager::instance) GameManager::instance->SetMusicClipAndGameStar(clip);
  // The chosen song plays: the browser it was chosen in has done its part.
  if (FindMusic::instance) FindMusic::instance->gameObject()->SetActive(false);
}
