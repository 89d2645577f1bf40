// The my-music page of the main menu: the songs the player imported, in a
// vertical list that snaps the nearest entry to the middle and enlarges it.
// The centred entry is the selected song; Start spends a stamina point,
// decodes the song's file (off the main thread) and enters the game scene in
// My mode; "ButtonUpMusic" opens the import page, "ButtonBack" the ring menu.
//
// MyMusicPanel: the page and its buttons. MyMusicScrollView: the list with
// its own snapping over a free-moving scroll area (a ScrollRect on the same
// object, whose content holds the entries under a vertical list or grid
// layout). MyMusicItem: one entry ("SongNameText", a scrolling name label,
// and "TextResult", the best grade or "None" / "无").
//
// Lifecycle: the list rebuilds its entries every time it is shown and
// destroys them (and the empty-list placeholder) when hidden. The page moves
// the menu dancer once per showing (on Start, then on each later showing).
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "data/DataRows.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/ui/PointerEvents.h"

namespace engine {
class Button;
class Prefab;
class RectTransform;
class Text;
}  // namespace engine

class ShowSongName;
class MyMusicItem;

enum class ScrollDir : int32_t { Vertical = 0, Horizontal = 1 };

class MyMusicItem : public engine::Behaviour {
public:
  MySong theMySong;
  std::string songPath;
  int32_t ItemIndex = 0;
  int listIndex = 0;
  std::function<void(int)> OnItemClick;
  engine::ObjectRef<ShowSongName> songNameText;  // "SongNameText"
  engine::ObjectRef<engine::Text> textResult;    // "TextResult"

  void Awake() override;
  void OnItemButtonClick();

  std::string SongName() const;
  // Shows the name and the song's best result.
  void SetSongName(const std::string& name);
  void ItemIsCenter(bool isCenter);
};

class MyMusicScrollView : public engine::Behaviour, public engine::PointerHandler {
public:
  ScrollDir Dir = ScrollDir::Vertical;
  float TransformSpeed = 20.0f;
  float ScaleSpeed = 20.0f;
  engine::Vector3 CenterChildScale{1.3f, 1.3f, 1.3f};
  engine::Vector3 NormalChildScale{1.0f, 1.0f, 1.0f};
  std::vector<float> _childrenPos;
  float _targetPos = 0.0f;
  int _curCenterChildIndex = 0;
  int _lastCenterChildIndex = 0;
  int centerIndex = 0;
  bool _isCentering = false;
  bool _isScaling = false;
  bool _isChangeCenter = false;
  std::vector<engine::ObjectRef<engine::GameObject>> myMusicItemList;
  std::function<void(MyMusicItem*)> _centerChanged;

  // Set in the scene.
  engine::ObjectRef<engine::RectTransform> content;  // the scroll area's content
  std::shared_ptr<engine::Prefab> itemTemplate;      // one entry
  std::shared_ptr<engine::Prefab> emptyTemplate;     // shown next to the list when it is empty

  struct ClosestChild {
    float position = 0.0f;
    int index = -1;
  };

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  void Init();
  void DeleteAllItem();
  void AddAllItem();
  void InitPostion();
  void SetCenterChild(int index);
  ClosestChild FindClosestChildPos(float currentPos) const;

  void OnBeginDrag();
  void OnDrag();
  void OnEndDrag();

  // The content's offset along the scroll direction.
  float ContentOffset() const;
  void SetContentOffset(float offset);

  bool HandlesPointerEvent(engine::EventTriggerType type) const override;
  bool OnPointerEvent(engine::EventTriggerType type, engine::PointerEventData& data) override;

private:
  engine::ObjectRef<engine::GameObject> placeholder_;
};

class MyMusicPanel : public engine::Behaviour {
public:
  engine::ObjectRef<MyMusicScrollView> m_scrollView;
  MySong nowMySong;
  bool isLoad = false;
  engine::ObjectRef<MyMusicItem> oldItem;
  bool isMainDancerMove = true;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  void OnCenterChange(MyMusicItem* theItem);
  void OnStarButtonClick();
  engine::Routine LoadMusic(std::string songPath);
  engine::Routine GoToGameScene();
  void OnUpMusicButtonClick();
  void OnBackButtonClick();
  void MoveDance();
};

// Makes the three types known to scene and template documents. Idempotent.
void RegisterMyMusicPanelComponents();
