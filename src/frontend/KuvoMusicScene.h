// The built-in song page of the main menu: a carousel of the unlocked
// built-in songs ("Song 1", "Song 2", … in catalogue order), the centred
// song's name and best grade, its preview playing, and the start button
// that spends a stamina point and leaves for the game.
//
// Lifecycle: each showing of the page rebuilds the list (a song unlocked in
// the shop appears), restores the carousel at `Global::g_KuvoSongIndex` and
// - once per showing - scrolls to the song played last (`g_SongId`).
//
// Keyboard: Left/Right move the carousel one song, Enter starts the centred
// song, Escape goes back to the rotating menu.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/DataRows.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/ui/Carousel.h"

namespace engine {
class AudioSource;
class Button;
class GameObject;
class Image;
class Text;
}  // namespace engine

class KuvoMusicScrollViewCell;

struct KuvoMusicCellDto {
  std::string Message;  // the song's name, shown on the cells beside the centred one
  Song theSong;
};

struct KuvoMusicScrollViewContext {
  std::function<void(KuvoMusicScrollViewCell*)> OnPressedCell;
  std::function<void(KuvoMusicScrollViewCell*)> OnSelectCell;
  int SelectedIndex = 0;
};

class KuvoMusicScrollViewCell : public engine::AnimatedCarouselCell<KuvoMusicCellDto, KuvoMusicScrollViewContext> {
public:
  // Process-wide: the carousel has jumped to the current song since it was
  // last shown.
  static inline bool IsEnbale = false;

  engine::ObjectRef<engine::Text> message;
  engine::ObjectRef<engine::GameObject> image;
  engine::ObjectRef<engine::Image> cover;  // "Cover": the song's picture
  engine::ObjectRef<engine::Button> button;
  KuvoMusicScrollViewContext* context = nullptr;
  bool isSelect = false;
  Song theSong;
  engine::ObjectRef<engine::GameObject> diffcults;

  void Awake() override;
  void Start() override;

  void SetContext(KuvoMusicScrollViewContext* c) override { context = c; }
  void UpdateContent(const KuvoMusicCellDto& itemData) override;
  void SetIsFristItem(bool isFrist) override;
  void ShowDiffcults(bool isShow);
  void OnPressedCell();
};

class KuvoMusicScrollView : public engine::CarouselView<KuvoMusicCellDto, KuvoMusicScrollViewContext> {
public:
  engine::ObjectRef<engine::Text> songNameText;
  engine::ObjectRef<engine::Text> songResultText;
  std::function<void(const Song&)> OnSongSelect;

  void OnDisable() override;

  void UpdateData(std::vector<KuvoMusicCellDto> data);
  void OnPressedCell(KuvoMusicScrollViewCell* cell);
  void OnSelectCell(KuvoMusicScrollViewCell* cell);
  // Scrolls by `steps` entries (the keyboard).
  void Step(int steps);
  // Shows the selected song's best at the difficulty and rules chosen now.
  void ShowBest();

protected:
  void OnBind() override;

private:
  int selectedSongId_ = 0;
};

class KuvoMusicScene : public engine::Behaviour {
public:
  static inline KuvoMusicScene* instance = nullptr;
  // Where the menu dancer stands while the page shows.
  static constexpr engine::Vector3 kDancerPagePlace{-6.5f, -1.8f, 0.0f};

  engine::ObjectRef<KuvoMusicScrollView> scrollView;
  std::optional<Song> selectSong;
  engine::ObjectRef<engine::AudioSource> audioSource;
  bool isMainDancerMove = true;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

  // The entries of the page: the unlocked songs in catalogue order.
  static std::vector<KuvoMusicCellDto> BuildEntries();

  void OnSelectCell(const Song& cellSong);
  void OnStarButtonClick();
  void OnBackButtonClick();
  void MoveDance();
};
