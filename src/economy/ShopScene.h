// The shop page of the main menu: a carousel of the locked songs for sale,
// each previewed when centred, and a buy button that plays a rewarded video
// per press. Every video counts towards the song's price ("1/3"), and the
// count is saved to the player's database before anything is shown, so a
// game killed right after a video loses nothing; the last video unlocks the
// song, which leaves the shop and appears in the built-in song carousel.
//
// ShopPanel is the page container (back button, menu dancer out of the
// way); ShopScene the carousel page; ShopBuy one unlock request, kept alive
// by its video's hooks until the video ends.
//
// Keyboard: Left/Right move the carousel, Enter watches a video for the
// centred song, Escape goes back to the rotating menu.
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
class Text;
}  // namespace engine

class ShopScrollViewCell;

struct ShopCellDto {
  Shop theShop;
};

struct ShopScrollViewContext {
  std::function<void(ShopScrollViewCell*)> OnPressedCell;
  std::function<void(ShopScrollViewCell*)> OnSelectCell;
  int SelectedIndex = 0;
};

class ShopScrollViewCell : public engine::AnimatedCarouselCell<ShopCellDto, ShopScrollViewContext> {
public:
  engine::ObjectRef<engine::Text> itemNameText;  // "TextName" under image
  engine::ObjectRef<engine::GameObject> image;
  engine::ObjectRef<engine::Button> button;
  ShopScrollViewContext* context = nullptr;
  bool isSelect = false;
  Shop theShop;
  Song theSong;
  engine::ObjectRef<engine::GameObject> diffcults;  // "Diffcults" under image

  void Awake() override;
  void Start() override;

  void SetContext(ShopScrollViewContext* c) override { context = c; }
  void UpdateContent(const ShopCellDto& itemData) override;
  void SetIsFristItem(bool isFrist) override { isSelect = isFrist; }
  void ShowDiffcults(bool isShow);
  void OnClickForPressedCell();
};

class ShopScrollView : public engine::CarouselView<ShopCellDto, ShopScrollViewContext> {
public:
  std::function<void(ShopScrollViewCell*)> OnSongSelect;

  void DoRefreshAll();
  void DoClearAll();
  void UpdateData(std::vector<ShopCellDto> data);
  void OnPressedCell(ShopScrollViewCell* cell);
  void ScrollViewOnSelectCell(ShopScrollViewCell* cell);
  void Step(int steps);

protected:
  void OnBind() override;
};

// Made with std::make_shared: its video's hooks keep it alive.
class ShopBuy : public std::enable_shared_from_this<ShopBuy> {
public:
  std::optional<Shop> wantBuyShop;
  std::function<void()> OnSongUnLock;
  std::function<void()> OnWatchVideo;

  // Starts what the item's price asks for; always false (nothing is bought
  // on the spot). The argument is not used.
  bool Buy(bool isNeedPay);
  void WatchVideo();
  // Counts one watched video, saves it, and unlocks the song at its price.
  bool DoSongUnlock();
};

class ShopScene : public engine::Behaviour {
public:
  static inline ShopScene* instance = nullptr;

  engine::ObjectRef<ShopScrollView> scrollView;
  engine::ObjectRef<engine::Button> buyButton;     // "ButtonBuy"
  engine::ObjectRef<engine::GameObject> videoObj;  // "ImageVedio" of the buy button
  engine::ObjectRef<engine::Text> videoCountText;  // "TextCount" of "ImageVedio"
  engine::ObjectRef<ShopScrollViewCell> selectSong;
  engine::ObjectRef<engine::AudioSource> audioSource;
  engine::ObjectRef<engine::GameObject> emptyText;  // "TextEmpty": shown when nothing is for sale

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

  // The entries: song items whose song is still locked, in catalogue order.
  static std::vector<ShopCellDto> BuildEntries();

  void Init();
  void OnSelectCell(ShopScrollViewCell* cellItem);
  void UpdateBuyButtonInfo(bool isShow);
  void OnBuyButtonClick();

private:
  int previewSongId_ = -1;
};

class ShopPanel : public engine::Behaviour {
public:
  void Awake() override;
  // The dancer makes room for the carousel on every showing, not only the first.
  void OnEnable() override;
  void Update() override;

  void SetDanceActive(bool isShow);
  void OnBackButtonClick();

  // The rest of what the back does after the page (the ring back, the menu
  // music), handed in by the menu that holds the page: the page sits below
  // the menus and cannot reach them. Without it the back only hides the page.
  std::function<void(engine::GameObject* page)> onBackToMenu;
};
