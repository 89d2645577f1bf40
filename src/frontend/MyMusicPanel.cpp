/*
 * Shows the imported songs as a scrolling list and starts, searches, sorts, removes and adds songs
 * from it. The panel supplies the list with an order of song ids built from the global song
 * tables, and the list turns those ids into entry objects, keeping just the ones near the centre
 * when it is windowed. Clicks, keys and drags set a target and flags, which the list's Update
 * turns into movement and a report of the new centre song. That report fills nowMySong, the
 * selection that starting and removing act on. After a change to the library the global tables
 * must be reloaded before the list is rebuilt, because the order and the entries are both read
 * from them.
 */
#include "frontend/MyMusicPanel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "data/DataService.h"
#include "data/SongResult.h"
#include "economy/PhysicalManager.h"
#include "engine/assets/Prefab.h"
#include "engine/audio/AudioClipRequest.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/WindowDrops.h"
#include "engine/l10n/LocalizedText.h"
#include "engine/platform/MusicFinder.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollArea.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontcommon/MenuKeys.h"
#include "frontcommon/Tip.h"
#include "frontend/MainCanvas.h"
#include "frontend/MusicLibrary.h"
#include "frontend/MusicPageParts.h"
#include "frontend/ShowSongName.h"
#include "frontend/SongCover.h"
#include "gameplay/MainDancer.h"
#include "state/Global.h"

using engine::Log;
using engine::Vector3;

namespace {

// Null both when no descendant has the name and when it has no Button, so one test at the call
// covers both and a scene without that button just leaves it unwired.
engine::Button* ButtonIn(engine::GameObject* root, std::string_view name) {
  engine::GameObject* go = engine::FindDescendant(root, name);
  return go ? go->GetComponent<engine::Button>() : nullptr;
}

// t is not limited here; a value above 1 would shoot past b, so the callers clamp it first.
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// "S" 1 … "E" 6; anything else after every grade.
int GradeRank(const std::string& grade) {
  static const std::string kOrder = "SABCDE";
  // The length test keeps a longer text from being ranked by its first letter. "S" is found at 0
  // and gives 1, "B" at 2 gives 3, and "SS" or an empty text gives 99.
  const size_t at = grade.size() == 1 ? kOrder.find(grade[0]) : std::string::npos;
  return at == std::string::npos ? 99 : static_cast<int>(at) + 1;
}

}  // namespace

// ---------------------------------------------------------------- order

namespace {

// ASCII letters folded; other characters (CJK, accented) compare as written.
std::string Folded(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // the bytes of non-ASCII UTF-8 text are where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Builds one key per song that matches the query, sorts the keys and returns just their ids.
// Neither map needs an entry for a song: without info the artist and date are empty, without a
// grade the song counts as 99. An empty query keeps every song.
std::vector<int32_t> MySongOrder(const std::map<int32_t, MySong>& songs, const std::map<int32_t, MySongInfo>& infos,
                                 const std::map<int32_t, int32_t>& grades, MySongSort sort, const std::string& query) {
  // Title and artist are held already folded, so the sort does not fold them again at each
  // comparison.
  struct Key {
    int32_t id;
    std::string title, artist, added;
    int32_t grade;
  };
  const std::string needle = Folded(query);
  std::vector<Key> keys;
  keys.reserve(songs.size());
  for (const auto& [id, song] : songs) {
    auto info = infos.find(id);
    Key k{id, Folded(song.songName), info == infos.end() ? std::string() : Folded(info->second.artist),
          info == infos.end() ? std::string() : info->second.addedAt, 99};
    if (auto g = grades.find(id); g != grades.end()) k.grade = g->second;
    // A song stays when the folded query occurs anywhere in its title or its artist; the album is
    // not searched. "ann" keeps both a title "Annie" and an artist "Joanna".
    if (!needle.empty() && k.title.find(needle) == std::string::npos && k.artist.find(needle) == std::string::npos)
      continue;
    keys.push_back(std::move(k));
  }
  // Each case returns as soon as its field differs and otherwise falls out of the switch to the id
  // comparison.
  auto by = [sort](const Key& a, const Key& b) {
    switch (sort) {
      case MySongSort::Title:
        if (a.title != b.title) return a.title < b.title;
        break;
      case MySongSort::Artist:
        // Songs without an artist after those with one.
        if (a.artist.empty() != b.artist.empty()) return !a.artist.empty();
        // Reached when both artists are empty or both are filled; two songs without an artist are
        // equal here and go on to their titles.
        if (a.artist != b.artist) return a.artist < b.artist;
        if (a.title != b.title) return a.title < b.title;
        break;
      case MySongSort::Grade:
        // Lower numbers come first, so a song without a result, at 99, stands after those with a
        // smaller level.
        if (a.grade != b.grade) return a.grade < b.grade;
        break;
      case MySongSort::Added:
        // In the order the songs came in (ids grow with it).
        if (a.added != b.added) return a.added < b.added;
        break;
    }
    // Ids are the map's keys and therefore unique, so no two songs compare equal and the same data
    // gives the same order on each rebuild.
    return a.id < b.id;
  };
  std::stable_sort(keys.begin(), keys.end(), by);
  std::vector<int32_t> ids;
  ids.reserve(keys.size());
  for (const Key& k : keys) ids.push_back(k.id);
  return ids;
}

// ---------------------------------------------------------------- MyMusicItem

void MyMusicItem::Awake() {
  // The texts are found by name among the descendants, so the template may nest them freely but
  // must keep these names. When one is missing the error is logged and the setters below skip it.
  if (engine::GameObject* go = engine::FindDescendant(gameObject(), "SongNameText"))
    songNameText = engine::ObjectRef<ShowSongName>(go->GetComponent<ShowSongName>());
  if (engine::GameObject* go = engine::FindDescendant(gameObject(), "TextResult"))
    textResult = engine::ObjectRef<engine::Text>(go->GetComponent<engine::Text>());
  if (!songNameText || !textResult) Log::Error("MyMusicItem: the entry needs SongNameText and TextResult");
  if (auto* button = GetComponent<engine::Button>()) button->onClick.AddListener([this] { OnItemButtonClick(); });
}

void MyMusicItem::OnItemButtonClick() {
  // listIndex and OnItemClick are read at the click, not when the listener is added, so MakeEntry
  // can fill them in after Awake.
  if (OnItemClick) OnItemClick(listIndex);
}

std::string MyMusicItem::SongName() const { return songNameText ? songNameText->Text() : std::string(); }

// Looks the result up by theMySong.id, so theMySong must be set first. The list uses the
// two-argument form instead, with results it has read in one go.
void MyMusicItem::SetSongName(const std::string& songName) {
  SetSongName(songName, MySongResult::GetResultWithSongName(theMySong.id));
}

void MyMusicItem::SetSongName(const std::string& songName, const std::string& resultText) {
  if (songNameText) songNameText->SetText(songName);
  if (textResult) textResult->text = resultText;
}

// Call it after theMySong is set, whose id picks the cover, and after SetSongName, because a
// missing song's notice replaces the result text written there. A null info is allowed: the detail
// line is empty and the song counts as present.
void MyMusicItem::ShowDetails(const MySongInfo* info) {
  if (engine::GameObject* go = engine::FindDescendant(gameObject(), "TextArtist"))
    if (auto* label = go->GetComponent<engine::Text>()) {
      std::string line;
      // The separator goes in just before a second or later non-empty part, so a song without an
      // album gives "Artist  ·  3:05" with no doubled dot.
      auto add = [&](const std::string& part) {
        if (part.empty()) return;
        if (!line.empty()) line += "  ·  ";
        line += part;
      };
      if (info) {
        add(info->artist);
        add(info->album);
        // Whole seconds, the rest cut off: 185900 ms gives 3 minutes and 185 % 60 = 5 seconds,
        // shown as "3:05". A length of 0 means unknown and is left out.
        if (info->durationMs > 0) add(fmt::format("{}:{:02}", info->durationMs / 60000, info->durationMs / 1000 % 60));
      }
      label->text = line;
    }
  if (engine::GameObject* go = engine::FindDescendant(gameObject(), "Cover")) {
    if (auto* image = go->GetComponent<engine::Image>())
      image->sprite = SongCover::Imported(theMySong.id, info ? info->coverPath : std::string());
    go->SetActive(true);
  }
  const bool missing = info && info->missing;
  if (missing && textResult) textResult->text = engine::Localization::Get("MyMusic/Missing", "File missing");
  // Greyed: the entry stays in its place and can be chosen and removed.
  if (auto* image = GetComponent<engine::Image>()) image->color.a = missing ? 0.45f : 0.9f;
  // Both colours are set, not just the grey one, so calling this again for a song that has come
  // back restores the white name.
  if (songNameText && songNameText->nameText)
    if (auto* label = songNameText->nameText->GetComponent<engine::Text>())
      label->color = missing ? engine::Color{0.6f, 0.62f, 0.68f, 1.0f} : engine::Color{1.0f, 1.0f, 1.0f, 1.0f};
}

// The centred entry scrolls its name; one that leaves the centre must be told so, or its label
// would keep the scrolled state. OnCenterChange makes the two calls as a pair.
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
  // Overrides whatever direction was set, since InitPostion lays out just the vertical one.
  Dir = ScrollDir::Vertical;
  if (!content ||
      !(content->GetComponent<engine::VerticalLayoutGroup>() || content->GetComponent<engine::GridLayoutGroup>()))
    Log::Error("MyMusicScrollView: the list content has no layout component");
}

void MyMusicScrollView::OnEnable() {
  // Each showing begins at the first song; Refill alone keeps centerIndex, which is how a rebuild
  // stays on a song.
  centerIndex = 0;
  Init();
}

// The entries exist only while the list is enabled; OnEnable builds them again from the current
// library.
void MyMusicScrollView::OnDisable() { DeleteAllItem(); }

void MyMusicScrollView::Init() {
  // Forces the best results to be read again, so a result won since the last showing appears.
  // Refill on its own reuses the texts already read, which keeps typing a search from reading the
  // database at each letter.
  resultsRead_ = false;
  Refill();
}

// Rebuilds the entries in the given order, or in the order AddAllItem finds itself. The caller may
// set centerIndex beforehand to choose the song to stay on; the old entries must go before the new
// slots are laid out.
void MyMusicScrollView::Refill(std::optional<std::vector<int32_t>> order) {
  givenOrder_ = std::move(order);
  _curCenterChildIndex = 0;
  _lastCenterChildIndex = 0;
  _childrenPos.clear();
  DeleteAllItem();
  AddAllItem();
  // A rebuild (a search, another order) may ask to stay on a song.
  if (centerIndex < 0 || centerIndex >= static_cast<int>(order_.size())) centerIndex = 0;
  InitPostion();
}

void MyMusicScrollView::DeleteAllItem() {
  for (auto& item : myMusicItemList)
    if (item) engine::Object::Destroy(item.get());
  myMusicItemList.clear();
  if (placeholder_) engine::Object::Destroy(placeholder_.get());
  placeholder_ = {};
  // A low of 0 with a high of -1 is the empty window: loops from liveLow_ to liveHigh_ then run
  // zero times.
  liveLow_ = 0;
  liveHigh_ = -1;
}

// Counts the slots that hold an object; for a windowed list this is smaller than the number of
// slots.
size_t MyMusicScrollView::liveEntries() const {
  size_t n = 0;
  for (const auto& item : myMusicItemList) n += item ? 1 : 0;
  return n;
}

// Makes the entry object for position index of order_ and stores it in the same slot of
// myMusicItemList, which must already be sized. False when the id is no longer in the library or
// the template cannot give an entry; the slot then stays empty.
bool MyMusicScrollView::MakeEntry(size_t index) {
  const int32_t id = order_[index];
  auto song = Global::g_DictMySongs.find(id);
  if (song == Global::g_DictMySongs.end()) return false;
  engine::GameObject* go = engine::Instantiate(itemTemplate, content->transform());
  MyMusicItem* item = go ? go->GetComponent<MyMusicItem>() : nullptr;
  if (!item) {
    Log::Error("MyMusicScrollView: the entry template has no MyMusicItem");
    if (go) engine::Object::Destroy(go);
    return false;
  }
  // Set before the calls below, because ShowDetails takes the cover by this song's id.
  item->theMySong = song->second;
  auto result = resultTexts_.find(id);
  item->SetSongName(song->second.songName,
                    result != resultTexts_.end() ? result->second : engine::Localization::Get("Grade/None", "None"));
  auto info = Global::g_DictMySongInfos.find(id);
  item->ShowDetails(info == Global::g_DictMySongInfos.end() ? nullptr : &info->second);
  item->songPath = song->second.songLoadPath;
  // ItemIndex carries the song's id while listIndex carries the position in the list. Clicks
  // centre by position, so the two must not be swapped: song 42 may stand at position 3.
  item->ItemIndex = song->second.id;
  item->listIndex = static_cast<int>(index);
  item->OnItemClick = [this](int i) { SetCenterChild(i); };
  // The centre entry starts at its full size instead of growing into it over the next frames.
  if (static_cast<int>(index) == _curCenterChildIndex) go->transform()->localScale = CenterChildScale;
  myMusicItemList[index] = engine::ObjectRef<engine::GameObject>(go);
  return true;
}

void MyMusicScrollView::AddAllItem() {
  engine::Transform* parent = transform()->parent();
  engine::Transform* start = parent ? parent->Find("ButtonStart") : nullptr;
  // Three sources in turn: an order handed to Refill, the songOrder callback, or the map itself,
  // which runs by ascending id.
  if (givenOrder_) {
    order_ = std::move(*givenOrder_);
    // A given order serves one rebuild; the next Refill without one asks songOrder again.
    givenOrder_.reset();
  } else if (songOrder) {
    order_ = songOrder();
  } else {
    order_.clear();
    for (const auto& [id, song] : Global::g_DictMySongs) order_.push_back(id);
  }
  // Tests the library, not order_: the placeholder is for a player with no songs at all. A search
  // without a match leaves an empty list and just hides the start button below.
  if (Global::g_DictMySongs.empty()) {
    if (emptyTemplate && parent)
      placeholder_ = engine::ObjectRef<engine::GameObject>(engine::Instantiate(emptyTemplate, parent));
    if (start) start->gameObject()->SetActive(false);
    return;
  }
  if (start) start->gameObject()->SetActive(!order_.empty());
  if (!itemTemplate || !content) {
    Log::Error("MyMusicScrollView: no entry template or content to hold the entries");
    return;
  }
  // The best results of every song in one read, not one per entry.
  if (!resultsRead_) try {
      resultTexts_.clear();
      // Set before the read, so when the database fails the warning is logged once and later
      // refills do not try again until Init resets it.
      resultsRead_ = true;
      DataService db(Global::dataNameUser);
      for (const MySongResult& r : db.ReadFullTable<MySongResult>()) {
        // A song may have several rows and the best grade wins: "B" (3) followed by "A" (2) ends
        // as "A". A text that is no grade ranks 99 and gives way to a real one.
        auto [it, added] = resultTexts_.emplace(r.songId, r.result);
        if (!added && GradeRank(r.result) < GradeRank(it->second)) it->second = r.result;
      }
    } catch (const std::exception& e) {
      Log::Warning(fmt::format("my music: the best results could not be read: {}", e.what()));
    }
  // One empty slot per song, since MakeEntry writes by position. A windowed list leaves most of
  // them empty and InitPostion fills the ones near the centre.
  myMusicItemList.assign(order_.size(), {});
  if (!Windowed()) {
    for (size_t i = 0; i < order_.size(); ++i)
      if (!MakeEntry(i)) return;
    liveLow_ = 0;
    liveHigh_ = static_cast<int>(order_.size()) - 1;
  }
}

// Moves the window of live entries to kLiveAround places on each side of centre, cut off at the
// ends of the list. If kLiveAround were 10, a move from centre 0 to 6 would change the window from
// 0..10 to 0..16: nothing is destroyed and entries 11 to 16 are made.
void MyMusicScrollView::KeepAlive(int centre) {
  const int n = static_cast<int>(order_.size());
  const int lo = std::max(0, centre - kLiveAround), hi = std::min(n - 1, centre + kLiveAround);
  // Walks the old window, which is why liveLow_ and liveHigh_ may be changed only after both
  // loops.
  for (int i = liveLow_; i <= liveHigh_; ++i) {
    if (i >= lo && i <= hi) continue;
    auto& slot = myMusicItemList[static_cast<size_t>(i)];
    if (slot) engine::Object::Destroy(slot.get());
    slot = {};
  }
  // Filled slots are passed over, so an entry in both windows keeps its object, its scale and its
  // scrolling name.
  for (int i = lo; i <= hi; ++i)
    if (!myMusicItemList[static_cast<size_t>(i)]) MakeEntry(static_cast<size_t>(i));
  liveLow_ = lo;
  liveHigh_ = hi;
  // New entries come in at the template's own position and must be placed before they are seen.
  PlaceWindowed();
}

// The layout groups place children one after another; a windowed list
// places each live entry where its slot is.
void MyMusicScrollView::PlaceWindowed() {
  for (int i = liveLow_; i <= liveHigh_; ++i) {
    engine::GameObject* go = myMusicItemList[static_cast<size_t>(i)].get();
    auto* rt = go ? go->GetComponent<engine::RectTransform>() : nullptr;
    if (!rt) continue;
    const engine::Rect r = rt->rect();
    Vector3 p = go->transform()->localPosition;
    // r is relative to the entry's pivot, so its middle is subtracted to put the middle of the
    // entry, not the pivot, on the wanted point. With a step of 90, entry 3 has its middle at y =
    // -270; a height of 80 and a pivot on the bottom edge make that p.y = -310.
    p.x = -(r.x + r.width * 0.5f);
    p.y = -entryStep_ * static_cast<float>(i) - (r.y + r.height * 0.5f);
    go->transform()->localPosition = p;
  }
}

// Fills _childrenPos with the content offset that centres each entry, then asks for centerIndex.
// Clicks, keys and dragging all choose from _childrenPos, so it must match order_ position by
// position.
void MyMusicScrollView::InitPostion() {
  _childrenPos.clear();
  if (Windowed() && Dir == ScrollDir::Vertical && content) {
    // Every entry is as tall as the template's: the positions follow from
    // the index without an object per song.
    float spacing = 0.0f;
    if (auto* list = content->GetComponent<engine::VerticalLayoutGroup>()) spacing = list->spacing;
    // Entry 0 is made first just to measure its height.
    MakeEntry(0);
    auto* rt = myMusicItemList[0] ? myMusicItemList[0]->GetComponent<engine::RectTransform>() : nullptr;
    entryStep_ = (rt ? rt->rect().height : 0.0f) + spacing;
    // Positions cover the whole list although few entries exist, so a drag or jump can aim at a
    // song with no object yet. A height of 80 and a spacing of 10 give 0, 90, 180 and so on.
    for (size_t i = 0; i < order_.size(); ++i) _childrenPos.push_back(entryStep_ * static_cast<float>(i));
    // The window now holds exactly the measured entry, so KeepAlive can destroy it when the centre
    // is too far away to keep it.
    liveLow_ = liveHigh_ = 0;
    KeepAlive(centerIndex);
    SetCenterChild(centerIndex);
    // SetCenterChild raises this only when the index differs from the last one, and Refill has set
    // both to 0. Without it a rebuilt list resting on the first song would not report its new
    // entry.
    _isChangeCenter = true;
    return;
  }
  if (Dir == ScrollDir::Vertical && content) {
    if (auto* list = content->GetComponent<engine::VerticalLayoutGroup>()) {
      for (size_t i = 0; i < myMusicItemList.size(); ++i) {
        auto* rt = myMusicItemList[i] ? myMusicItemList[i]->GetComponent<engine::RectTransform>() : nullptr;
        const float h = rt ? rt->rect().height : 0.0f;
        // Works from one height for the whole list: position i is i steps of that height plus the
        // spacing.
        _childrenPos.push_back((list->spacing + h) * static_cast<float>(i));
      }
      list->SetLayout();
    } else if (auto* grid = content->GetComponent<engine::GridLayoutGroup>()) {
      auto* own = GetComponent<engine::RectTransform>();
      const float viewHeight = own ? own->rect().height : 0.0f;
      // The offset that brings the middle of a cell to the middle of the view. With cells of 100,
      // a spacing of 10 and a view of 600 the entries get 50 - 300 = -250, then -140, then -30;
      // the position advances one row per entry, as in a single column.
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

// Only sets the goal; Update moves and scales over the following frames. An index outside the list
// is ignored, so callers may pass cur - 1 at the top or cur + 1 at the bottom without checking.
void MyMusicScrollView::SetCenterChild(int index) {
  if (index < 0 || index >= static_cast<int>(_childrenPos.size())) return;
  _curCenterChildIndex = index;
  _isCentering = true;
  _isScaling = true;
  _targetPos = _childrenPos[static_cast<size_t>(index)];
  // Centring the song that was last reported moves the list back to it without a second report.
  if (_curCenterChildIndex != _lastCenterChildIndex) _isChangeCenter = true;
}

// With positions 0, 90 and 180 an offset of 130 is 130, 40 and 50 away, so index 1 is returned.
// The scan covers the full list, also songs without a live entry. An empty list gives the default
// ClosestChild.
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

// Stops the easing so it does not pull against the pointer. The index -1 stands for no centre
// until OnDrag finds one.
void MyMusicScrollView::OnBeginDrag() {
  _curCenterChildIndex = -1;
  _isCentering = false;
}

// Follows the nearest song while the pointer moves the content. Centring stays off, so _targetPos
// is noted but does not pull the list yet. The change flag is raised at each step, and
// OnCenterChange filters repeats of the same entry before touching its scrolling.
void MyMusicScrollView::OnDrag() {
  if (myMusicItemList.empty()) return;
  _isScaling = true;
  const ClosestChild closest = FindClosestChildPos(ContentOffset());
  _targetPos = closest.position;
  _curCenterChildIndex = closest.index;
  _isChangeCenter = true;
}

// Looks for the nearest song once more, since the content may have moved after the last drag
// event, and then lets Update ease the list onto it.
void MyMusicScrollView::OnEndDrag() {
  if (myMusicItemList.empty()) return;
  const ClosestChild closest = FindClosestChildPos(ContentOffset());
  _targetPos = closest.position;
  _curCenterChildIndex = closest.index;
  _isCentering = true;
  if (_curCenterChildIndex != _lastCenterChildIndex) _isChangeCenter = true;
}

float MyMusicScrollView::ContentOffset() const { return content ? content->anchoredPosition().y : 0.0f; }

// Changes the vertical offset alone; the content keeps its x.
void MyMusicScrollView::SetContentOffset(float offset) {
  if (!content) return;
  engine::Vector2 p = content->anchoredPosition();
  p.y = offset;
  content->SetAnchoredPosition(p);
}

// The window is moved before the centre is reported, since the report hands out the centre's entry
// object and a jump beyond the window would find an empty slot. Scaling comes next and movement
// last.
void MyMusicScrollView::Update() {
  // A windowed list keeps the entries around the centre alive; it moves
  // its window once the centre nears the window's edge.
  if (Windowed() && _curCenterChildIndex >= 0 &&
      ((_curCenterChildIndex < liveLow_ + kLiveAround / 2 && liveLow_ > 0) ||
       (_curCenterChildIndex > liveHigh_ - kLiveAround / 2 && liveHigh_ < static_cast<int>(order_.size()) - 1)))
    KeepAlive(_curCenterChildIndex);
  if (_isChangeCenter) {
    const int cur = _curCenterChildIndex;
    if (cur >= 0 && cur < static_cast<int>(myMusicItemList.size()) && myMusicItemList[static_cast<size_t>(cur)] &&
        _centerChanged)
      _centerChanged(myMusicItemList[static_cast<size_t>(cur)]->GetComponent<MyMusicItem>());
    _isChangeCenter = false;
    // centerIndex follows the reported centre, so a later Refill without another wish stays at the
    // same place. Should it be -1 from a drag, Refill turns it into 0.
    _lastCenterChildIndex = centerIndex = cur;
  }
  const float dt = engine::Time::deltaTime;
  if (_isScaling) {
    // The share of the remaining way covered in this frame. A speed of 8 at 0.016 s gives 0.128;
    // after a stall of 0.5 s it would be 4, and the clamp to 1 lands on the target instead of
    // beyond it.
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
    // Each frame covers a fraction of what is left, so the offset comes ever nearer without a
    // natural end; within 0.01 it counts as arrived.
    if (std::fabs(offset - _targetPos) < 0.01f) _isCentering = false;
  }
}

bool MyMusicScrollView::HandlesPointerEvent(engine::EventTriggerType type) const {
  using T = engine::EventTriggerType;
  // Names just the drag events, the ones OnPointerEvent acts on.
  return type == T::BeginDrag || type == T::Drag || type == T::EndDrag;
}

bool MyMusicScrollView::OnPointerEvent(engine::EventTriggerType type, engine::PointerEventData&) {
  using T = engine::EventTriggerType;
  // A hidden or disabled list reports the event as not handled; its entries are gone by then.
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
  if (auto* b = ButtonIn(gameObject(), "ButtonSort")) b->onClick.AddListener([this] { NextSort(); });
  if (auto* b = ButtonIn(gameObject(), "ButtonRemove")) b->onClick.AddListener([this] { RemoveCurrentSong(); });
  if (m_scrollView) {
    m_scrollView->_centerChanged = [this](MyMusicItem* item) { OnCenterChange(item); };
    // Reads sortBy and searchText when it is called, so changing one of them and rebuilding is
    // enough. Both Rebuild and a Refill without a given order come through here.
    m_scrollView->songOrder = [this] {
      // The results are read from the database on each call, but only for the one sort that needs
      // them.
      if (sortBy == MySongSort::Grade) {
        grades_.clear();
        try {
          DataService db(Global::dataNameUser);
          for (const MySongResult& r : db.ReadFullTable<MySongResult>()) {
            auto [it, added] = grades_.emplace(r.songId, static_cast<int32_t>(r.resultLevel));
            // Of several rows for a song the lowest level stays: 3 followed by 1 gives 1, and
            // MySongOrder puts lower levels first.
            if (!added) it->second = std::min(it->second, static_cast<int32_t>(r.resultLevel));
          }
        } catch (const std::exception& e) {
          // grades_ is then empty, each song counts as 99 and the list falls back to the order of
          // ids.
          Log::Warning(fmt::format("my music: the best results could not be read: {}", e.what()));
        }
      }
      return MySongOrder(Global::g_DictMySongs, Global::g_DictMySongInfos, grades_, sortBy, searchText);
    };
  } else {
    Log::Error("MyMusicPanel: no list (m_scrollView) set");
  }
}

void MyMusicPanel::Start() { MoveDance(); }

void MyMusicPanel::OnEnable() {
  // An empty selection marks the next centre report as the first of this showing, on which
  // OnCenterChange writes the controls again with the finished list.
  nowMySong = {};
  ShowControls();
  // True while the page is shown and cleared in OnDisable, so the dancer is sent to its place once
  // per showing.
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
  // Returns before drops and typed text are taken as well, so while a dialog is open this page
  // consumes neither them nor the keys.
  if (MusicPageParts::DialogOpen() || !m_scrollView) return;
  auto take = [](KeyCode key) { return MenuKeys::Take(key); };
  // Files or folders dropped on the window join the library.
  if (std::vector<std::string> dropped = engine::WindowDrops::TakeDrops(); !dropped.empty())
    StartCoroutine(ImportDropped(std::move(dropped)));
  // Typing searches: every letter narrows the list at once.
  std::string typed = engine::WindowDrops::TakeText();
  // Enter, Tab, Backspace and Escape can arrive as control characters and are handled as keys
  // below. The unsigned cast matters: as negative chars the bytes of "é" would also be below 0x20
  // and be erased.
  typed.erase(std::remove_if(typed.begin(), typed.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
              typed.end());
  if (!typed.empty()) SetSearch(searchText + typed);
  // During a drag the centre can be -1; it is taken as 0 here, so Down goes to the second song.
  const int cur = std::max(0, m_scrollView->_curCenterChildIndex);
  if (take(KeyCode::UpArrow) || take(KeyCode::LeftArrow)) {
    m_scrollView->SetCenterChild(cur - 1);
  } else if (take(KeyCode::DownArrow) || take(KeyCode::RightArrow)) {
    m_scrollView->SetCenterChild(cur + 1);
  } else if (!m_scrollView->myMusicItemList.empty() && take(KeyCode::Return)) {  // Space types a search
    OnStarButtonClick();
  } else if (take(KeyCode::Backspace)) {
    // One character off the end, not one byte of it.
    std::string text = searchText;
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    // The loop above has removed the trailing bytes of the form 10xxxxxx, so this takes the
    // character's first byte. "aé" is 61 C3 A9: the loop drops A9, this drops C3 and "a" remains.
    // An ASCII letter is a single byte and goes here directly.
    if (!text.empty()) text.pop_back();
    SetSearch(text);
  } else if (take(KeyCode::Tab)) {
    NextSort();
  } else if (take(KeyCode::Delete)) {
    RemoveCurrentSong();
  } else if (take(KeyCode::F5)) {
    OnUpMusicButtonClick();
  } else if (take(KeyCode::Escape)) {
    // The first Escape clears a search, the next one leaves the page.
    if (!searchText.empty())
      SetSearch({});
    else
      OnBackButtonClick();
  }
}

void MyMusicPanel::ShowNotice(const std::string& text) {
  if (engine::GameObject* go = engine::FindDescendant(gameObject(), "TextNotice")) {
    // Needed because ImportDropped hides the line while it works.
    go->SetActive(true);
    if (auto* label = go->GetComponent<engine::Text>()) label->text = text;
  }
}

// Writes the labels and buttons from the library, the search and the list as last built, so it
// must run after a Refill to give the right answer about matches.
void MyMusicPanel::ShowControls() {
  auto label = [this](std::string_view labelName) -> engine::Text* {
    engine::GameObject* go = engine::FindDescendant(gameObject(), labelName);
    return go ? go->GetComponent<engine::Text>() : nullptr;
  };
  const bool any = !Global::g_DictMySongs.empty();
  const size_t shown = m_scrollView ? m_scrollView->shownSongs().size() : 0;
  if (auto* t = label("TextSearch")) {
    if (searchText.empty())
      t->text = any ? engine::Localization::Get("MyMusic/SearchHint") : std::string();
    else if (shown == 0)
      t->text = MusicLibrary::Say("MyMusic/NoMatch", searchText);
    else
      t->text = MusicLibrary::Say("MyMusic/Search", searchText);
  }
  // Indexed by the number of the sort, so the keys must stand in the order of MySongSort's values.
  static constexpr const char* kSortKeys[kMySongSortCount] = {"MyMusic/SortAdded", "MyMusic/SortTitle",
                                                              "MyMusic/SortArtist", "MyMusic/SortGrade"};
  if (auto* t = label("TextSort"))
    t->text = MusicLibrary::Say("MyMusic/Sort", engine::Localization::Get(kSortKeys[static_cast<int>(sortBy)]));
  if (auto* t = label("TextCount"))
    t->text = any ? MusicLibrary::Say("MyMusic/Count", Global::g_DictMySongs.size()) : "";
  // Depends on the library, not on the search: the buttons stay when a search finds nothing.
  for (const char* buttonName : {"ButtonSort", "ButtonRemove"})
    if (engine::GameObject* go = engine::FindDescendant(gameObject(), buttonName)) go->SetActive(any);
  // With songs in the library the import is a re-scan of the folder.
  if (engine::GameObject* up = engine::FindDescendant(gameObject(), "ButtonUpMusic"))
    if (engine::GameObject* text = engine::FindDescendant(up, "Text"))
      if (auto* localized = text->GetComponent<engine::LocalizedText>()) {
        const char* key = any ? "MyMusic/Rescan" : "MyMusic/Import";
        // Refreshes only on a real change of key, since this method runs after each rebuild.
        if (localized->key != key) {
          localized->key = key;
          localized->Refresh();
        }
      }
}

// Computes the order once and hands it to Refill, because songOrder may read the database. The
// list stays on keepId; 0, or a song the order does not contain, leads to the first entry. For ids
// 4, 7, 9 and keepId 7 the centre is 1.
void MyMusicPanel::Rebuild(int32_t keepId) {
  if (!m_scrollView) return;
  std::vector<int32_t> order = m_scrollView->songOrder ? m_scrollView->songOrder() : std::vector<int32_t>{};
  int centre = 0;
  if (keepId != 0)
    if (auto it = std::find(order.begin(), order.end(), keepId); it != order.end())
      centre = static_cast<int>(it - order.begin());
  // Set before Refill, which takes its starting position from it.
  m_scrollView->centerIndex = centre;
  // An empty list sends no centre report, so the old selection would stay and starting or removing
  // would act on a song that is not shown.
  if (order.empty()) nowMySong = {};
  m_scrollView->Refill(std::move(order));
  ShowControls();
}

void MyMusicPanel::SetSearch(std::string text) {
  // Backspace on an empty search ends here, without rebuilding the list.
  if (text == searchText) return;
  searchText = std::move(text);
  Rebuild(nowMySong.id);
}

void MyMusicPanel::NextSort() {
  // Goes around: after the last sort the remainder is 0 and the first one returns.
  sortBy = static_cast<MySongSort>((static_cast<int>(sortBy) + 1) % kMySongSortCount);
  Rebuild(nowMySong.id);
}

void MyMusicPanel::RemoveCurrentSong() {
  if (nowMySong.id == 0 || MusicPageParts::DialogOpen()) return;
  // A copy, because the answer comes later and the song asked about must be the one removed,
  // whatever is selected by then.
  const MySong song = nowMySong;
  Tip tip;
  tip.Mode = 2;
  tip.Content = MusicLibrary::Say("MyMusic/RemoveAsk", song.songName);
  // The panel may be destroyed before the answer; the reference then tests false, where a plain
  // this would dangle.
  engine::ObjectRef<MyMusicPanel> self(this);
  tip.OnOKClick = [self, song] {
    if (!self) return;
    try {
      DataService db(Global::dataNameUser);
      // The global tables are reloaded before Rebuild further down, which takes its order from
      // them; otherwise the removed song would be listed again. After an exception the list is
      // left as it was.
      if (MusicLibrary::Remove(db, song.id)) MusicLibrary::Reload(db);
    } catch (const std::exception& e) {
      Log::Error(fmt::format("my music: {} could not be removed: {}", song.songName, e.what()));
      return;
    }
    // The neighbour takes the removed song's place in the list.
    const std::vector<int32_t>& shown = self->m_scrollView->shownSongs();
    // The list has not been rebuilt yet, so shown still contains the removed song and its
    // neighbours. From 4, 7, 9 removing 7 gives 9, removing 9 gives 7, and removing a sole song
    // gives 0. The id is copied out because Rebuild replaces the list that shown refers to.
    int32_t next = 0;
    if (auto it = std::find(shown.begin(), shown.end(), song.id); it != shown.end())
      next = it + 1 != shown.end() ? *(it + 1) : (it != shown.begin() ? *(it - 1) : 0);
    self->nowMySong = {};
    self->Rebuild(next);
    self->ShowNotice(MusicLibrary::Say("MyMusic/Removed", song.songName));
  };
  tip.Show();
}

namespace {

// What a drop found: the files read (tags, stamps) and what was left out.
struct DropWork {
  std::vector<std::string> paths;
  std::map<std::string, std::string> known;
  std::vector<LibraryFileRead> reads;
  std::vector<ImportSkipped> skipped;
  // Hands the work over: the worker fills reads and skipped and stores true with release, and the
  // coroutine touches them only after loading true with acquire.
  std::atomic<bool> done{false};
};

// A dropped folder is walked like the music folder (by content); a dropped
// file is looked at by content too. Runs on a worker: a large folder must
// not hold the frames.
void FindAndReadDropped(DropWork& work) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const std::string& dropped : work.paths) {
    std::error_code ec;
    // Resolves links and relative parts and fails for a path that does not exist, which is then
    // listed as unreadable under the name it was dropped with.
    const fs::path p = fs::canonical(dropped, ec);
    if (ec) {
      work.skipped.push_back({dropped, "unreadable"});
      continue;
    }
    if (fs::is_directory(p, ec)) {
      engine::MusicScan scan = engine::MusicFinder::Find(p);
      files.insert(files.end(), scan.paths.begin(), scan.paths.end());
      for (const engine::SkippedFile& f : scan.skipped)
        work.skipped.push_back({f.path, engine::SkipReasonName(f.reason)});
      continue;
    }
    engine::SkipReason reason{};
    if (engine::MusicFinder::IsMusicFile(p, nullptr, &reason))
      files.push_back(p.string());
    else
      work.skipped.push_back({p.string(), engine::SkipReasonName(reason)});
  }
  // The known stamps let unchanged songs pass with just their stamp, so dropping a folder that is
  // already imported reads few tags.
  LibraryReader reader(files, work.known);
  for (size_t i = 0; i < reader.size(); ++i) {
    while (!reader.Ready(i)) std::this_thread::yield();
    // Copied, since the reader and its results end with this function. Waiting for entry i in turn
    // keeps the order of files, whichever worker finishes first.
    work.reads.push_back(reader.Get(i));
  }
}

}  // namespace

// Reads the dropped files on a worker, waits across frames, then merges them and rebuilds the list
// on the main thread. The paths are taken by value because the coroutine goes on after its caller
// has returned.
engine::Routine MyMusicPanel::ImportDropped(std::vector<std::string> paths) {
  // A drop only adds: nothing that was there before is marked missing.
  auto work = std::make_shared<DropWork>();
  work->paths = std::move(paths);
  try {
    DataService db(Global::dataNameUser);
    work->known = MusicLibrary::KnownStamps(db.GetMySongs(), db.GetMySongInfos());
  } catch (const std::exception& e) {
    // known stays empty then, so the files are read in full instead of being passed over as
    // unchanged.
    Log::Warning(fmt::format("my music: the song library could not be read: {}", e.what()));
  }
  // The notice line comes back with the result (steps wait for it).
  if (engine::GameObject* notice = engine::FindDescendant(gameObject(), "TextNotice")) notice->SetActive(false);
  try {
    // The lambda holds its own share of work, so the data lives until the thread is done even if
    // the coroutine ends earlier.
    dropWorkers_.threads.emplace_back([work] {
      FindAndReadDropped(*work);
      work->done.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    FindAndReadDropped(*work);  // no thread to spare: read them now
    work->done.store(true, std::memory_order_release);
  }
  // A named awaitable: GCC 12 destroys a lambda temporary inside co_await twice.
  DropWork* pending = work.get();
  // The plain pointer is good for the whole wait because work, in the coroutine's frame, keeps the
  // object alive.
  engine::Until ready{[pending] { return pending->done.load(std::memory_order_acquire); }};
  co_await ready;
  for (const ImportSkipped& s : work->skipped) Log::Info(fmt::format("my music: skipped {} ({})", s.path, s.reason));
  std::string notice;
  int32_t first = 0;
  if (!work->reads.empty()) {
    try {
      DataService db(Global::dataNameUser);
      // The ids before the import, to tell new songs from old ones afterwards.
      const auto before = db.GetMySongs();
      const LibraryImportResult result = MusicLibrary::Import(db, work->reads, false);
      MusicLibrary::Reload(db);
      // The map runs by ascending id, so first becomes the lowest new id. A song that was only
      // found again keeps its id, does not count as new and leaves first at 0.
      for (const auto& [id, song] : Global::g_DictMySongs)
        if (!before.count(id) && first == 0) first = id;
      Log::Info(fmt::format("my music: {} added from a drop ({} back)", result.added, result.reattached));
      notice = MusicLibrary::Say("MyMusic/Dropped", result.added + result.reattached);
    } catch (const std::exception& e) {
      Log::Error(fmt::format("my music: the dropped songs could not be saved: {}", e.what()));
    }
  } else {
    notice = engine::Localization::Get("MyMusic/DroppedNothing");
  }
  if (const std::string report = SkippedReport(work->skipped); !report.empty()) notice += "  " + report;
  // A search left standing could hide the songs that were just added.
  searchText.clear();
  // Goes to the first new song, or stays on the selected one when nothing new came in or saving
  // failed.
  Rebuild(first != 0 ? first : nowMySong.id);
  ShowNotice(notice);
}

// Called from the list's Update, during a drag repeatedly with the same entry. It keeps the
// selection current and passes the scrolling of the name from the old centre entry to the new one.
void MyMusicPanel::OnCenterChange(MyMusicItem* theItem) {
  if (!theItem) return;
  Log::Info(fmt::format("OnCenterChange theItem id :{}", theItem->theMySong.id));
  const bool firstReport = nowMySong.id == 0;
  nowMySong = theItem->theMySong;
  // The controls speak of the list as it was built on this showing.
  if (firstReport) ShowControls();
  if (oldItem.get() != theItem) {
    // The old entry may be gone after a rebuild or a move of the window, so the reference is
    // tested before it is used.
    if (oldItem) oldItem->ItemIsCenter(false);
    oldItem = engine::ObjectRef<MyMusicItem>(theItem);
    theItem->ItemIsCenter(true);
  }
}

// The stamina is taken last, after the tests for a running load, an empty selection and a missing
// file, so a refused start costs nothing.
void MyMusicPanel::OnStarButtonClick() {
  if (isLoad) {
    Log::Info("正在加载中。。。");
    return;
  }
  if (nowMySong.id == 0) return;  // nothing is selected: the list is empty
  // The missing mark dates from the last import, so the disk is asked too: a file that has come
  // back since then plays without a new scan.
  if (auto info = Global::g_DictMySongInfos.find(nowMySong.id); info != Global::g_DictMySongInfos.end() &&
                                                                info->second.missing &&
                                                                !std::filesystem::exists(nowMySong.songLoadPath)) {
    // No stamina for a song whose file is not there; the player is told.
    Tip tip;
    tip.Content = MusicLibrary::Say("MyMusic/MissingTip", nowMySong.songLoadPath);
    tip.Show();
    return;
  }
  PhysicalManager* stamina = PhysicalManager::instance;
  // With too little stamina the page offers more and does not start.
  if (stamina && !stamina->SubtractionPhysical(1)) {
    stamina->OpenGetPhysical();
    return;
  }
  if (!stamina) Log::Warning("MyMusicPanel: no stamina manager in this scene; the game costs nothing");
  StartCoroutine(LoadMusic(nowMySong.songLoadPath));
}

engine::Routine MyMusicPanel::LoadMusic(std::string songPath) {
  // Stays true after a successful load, so more clicks are refused while the game scene comes up;
  // only a failure clears it and lets the player try again.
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
  // Set after the clip is known to be there, so a failed load leaves the previous song, mode and
  // id untouched.
  Global::gameAudioClip = request->clip;
  Global::gameMode = GameMode::My;
  Global::g_SongId = nowMySong.id;
  StartCoroutine(GoToGameScene());
}

// Starts the scene load and looks at its progress once per frame, ending at 0.99. No load
// operation ends it at once.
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
  // Without a MainCanvas the page hides itself, shows the rotating menu and resets the dancer on
  // its own.
  gameObject()->SetActive(false);
  MusicPageParts::ShowMainMenu();
  if (MainDancer::instance) MainDancer::instance->SetAnimatorTringger(Menu::Main);
}

void MyMusicPanel::MoveDance() {
  if (MainDancer::instance) MainDancer::instance->SetAnimatorTringger(Menu::My);
}

void RegisterMyMusicPanelComponents() {
  using engine::ComponentRegistry;
  // Makes repeated calls harmless: the second and later ones return without registering again.
  static bool registered = false;
  if (registered) return;
  registered = true;
  ComponentRegistry::Register<MyMusicPanel>("MyMusicPanel").Field("m_scrollView", &MyMusicPanel::m_scrollView);
  // Only values and templates are registered; the callbacks songOrder and _centerChanged are set
  // in code by MyMusicPanel::Awake.
  ComponentRegistry::Register<MyMusicScrollView>("MyMusicScrollView")
      .Field("TransformSpeed", &MyMusicScrollView::TransformSpeed)
      .Field("ScaleSpeed", &MyMusicScrollView::ScaleSpeed)
      .Field("CenterChildScale", &MyMusicScrollView::CenterChildScale)
      .Field("NormalChildScale", &MyMusicScrollView::NormalChildScale)
      .Field("content", &MyMusicScrollView::content)
      .Field("itemTemplate", &MyMusicScrollView::itemTemplate)
      .Field("emptyTemplate", &MyMusicScrollView::emptyTemplate);
  // Has no fields to register: Awake finds the entry's texts by name and MakeEntry fills in the
  // rest.
  ComponentRegistry::Register<MyMusicItem>("MyMusicItem");
}
