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
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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
  // The same with the result text already known (a list of thousands reads
  // the results once, not once per entry).
  void SetSongName(const std::string& name, const std::string& resultText);
  // The second line (artist, album, length) and the cover, when the entry
  // has places for them ("TextArtist", "Cover"); a missing file greys the
  // entry and says so in place of the result.
  void ShowDetails(const MySongInfo* info);
  void ItemIsCenter(bool isCenter);
};

// How the my-music page orders its songs.
enum class MySongSort : int32_t { Added = 0, Title = 1, Artist = 2, Grade = 3 };
inline constexpr int kMySongSortCount = 4;

// The ids of `songs` that match `query` (case-blind, in title or artist; ""
// matches all) in the order `sort` asks for; ties keep ascending id.
// `grades`: the best grade level of each song that has one (smaller is better).
std::vector<int32_t> MySongOrder(const std::map<int32_t, MySong>& songs, const std::map<int32_t, MySongInfo>& infos,
                                 const std::map<int32_t, int32_t>& grades, MySongSort sort, const std::string& query);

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

  // The songs shown, in order (ids); set by the page before Init, else
  // every song in id order.
  std::function<std::vector<int32_t>()> songOrder;
  // The ids in list order, as last built.
  const std::vector<int32_t>& shownSongs() const { return order_; }
  // Entries alive at a time around the centre: a library of thousands keeps
  // only these as objects (the others are slots), so it opens and scrolls at
  // full frame rate.
  static constexpr int kLiveAround = 10;
  // The entries alive now (slots that hold an object).
  size_t liveEntries() const;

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
  // Init for the same showing (a search, another order): the best results
  // already read are kept. `order`: the songs to show, when already known.
  void Refill(std::optional<std::vector<int32_t>> order = std::nullopt);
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
  bool Windowed() const { return order_.size() > static_cast<size_t>(2 * kLiveAround + 1); }
  // Makes the entries around `centre` and drops the others (windowed lists).
  void KeepAlive(int centre);
  bool MakeEntry(size_t index);
  void PlaceWindowed();
  engine::ObjectRef<engine::GameObject> placeholder_;
  std::vector<int32_t> order_;
  std::map<int32_t, std::string> resultTexts_;
  bool resultsRead_ = false;
  std::optional<std::vector<int32_t>> givenOrder_;
  int liveLow_ = 0, liveHigh_ = -1;
  float entryStep_ = 0.0f;  // entry height plus spacing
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

  // What the page shows of the library: typed search, order.
  std::string searchText;
  MySongSort sortBy = MySongSort::Added;

  void OnCenterChange(MyMusicItem* theItem);
  // Search, sort, remove, and what was dropped on the window.
  void SetSearch(std::string text);
  void NextSort();
  void RemoveCurrentSong();
  // Files and folders dropped on the window, found and read on a worker,
  // then added to the library; the notice says what came in.
  engine::Routine ImportDropped(std::vector<std::string> paths);
  // The list rebuilt from the library, the centre kept on `keepId` when shown.
  void Rebuild(int32_t keepId = 0);
  void OnStarButtonClick();
  engine::Routine LoadMusic(std::string songPath);
  engine::Routine GoToGameScene();
  void OnUpMusicButtonClick();
  void OnBackButtonClick();
  void MoveDance();

private:
  void ShowControls();
  void ShowNotice(const std::string& text);
  std::map<int32_t, int32_t> grades_;  // best grade level per song, read on showing
  // The drops' worker threads, joined when the page goes; a copy of the
  // page (from its template) starts with none.
  struct Workers {
    std::vector<std::thread> threads;
    Workers() = default;
    Workers(const Workers&) {}
    Workers& operator=(const Workers&) { return *this; }
    ~Workers() {
      for (std::thread& t : threads)
        if (t.joinable()) t.join();
    }
  };
  Workers dropWorkers_;
};

// Makes the three types known to scene and template documents. Idempotent.
void RegisterMyMusicPanelComponents();
