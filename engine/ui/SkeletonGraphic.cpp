/*
 * Plays named, timed animations on numbered tracks and writes the resulting pose to the transforms
 * at and below the graphic's object. Animation data is read from JSON, either a resource file
 * shared through a path-keyed cache or a value inside a document. Once per frame UpdateAll goes
 * through the enabled graphics, advances the state of those not frozen and applies the animation
 * current on track 0. Track changes only queue Start, Complete and End events; Drain hands them to
 * the handlers once the change is made, so a handler may itself start, queue or clear animations.
 * The state needs its data before anything can play, which AnimationState() arranges on first use.
 */
#include "engine/ui/SkeletonGraphic.h"

#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/assets/Resources.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {

// ---------------------------------------------------------------- data

namespace {

// Path to data, where a null value marks a path that failed to load. Being a function-local
// static, the map is built on first use.
std::map<std::string, std::shared_ptr<const SkeletonData>>& Cache() {
  static std::map<std::string, std::shared_ptr<const SkeletonData>> cache;
  return cache;
}

// Raw pointers, so the list relies on OnEnable and OnDisable keeping it in step with the live
// graphics.
std::vector<SkeletonGraphic*>& EnabledGraphics() {
  static std::vector<SkeletonGraphic*> list;
  return list;
}

}  // namespace

// With duplicate names the first one wins. The pointer leads into this object's own vector, so it
// is good only while the data is alive and its list unchanged.
const SkeletonAnimation* SkeletonData::FindAnimation(const std::string& name) const {
  for (const auto& a : animations)
    if (a.name == name) return &a;
  return nullptr;
}

// All or nothing: the first bad animation sets `error` and returns null, dropping those already
// read. An empty list is accepted, and so is a duration of 0. `path` is just stored as a label for
// messages; nothing is opened by it here.
std::shared_ptr<SkeletonData> SkeletonData::FromJson(const std::string& path, const nlohmann::json& doc,
                                                     std::string& error) {
  if (!doc.is_object() || !doc.contains("animations") || !doc["animations"].is_array()) {
    error = "needs \"animations\": [ { \"name\": ..., \"duration\": seconds } ]";
    return nullptr;
  }
  auto data = std::make_shared<SkeletonData>();
  data->path = path;
  for (const auto& a : doc["animations"]) {
    if (!a.is_object() || !a.contains("name") || !a["name"].is_string() || !a.contains("duration") ||
        !a["duration"].is_number() || a["duration"].get<float>() < 0.0f) {
      error = "an animation needs a \"name\" and a \"duration\" of zero seconds or more (got " + a.dump() + ")";
      return nullptr;
    }
    SkeletonAnimation animation{a["name"].get<std::string>(), a["duration"].get<float>(), nullptr};
    // The pose is optional. Without one the animation still runs its time and raises its events,
    // but moves no transform.
    if (a.contains("pose")) {
      std::string poseError;
      // A string names a clip to load; any other value is read as the clip itself, under the
      // animation's name.
      if (a["pose"].is_string()) {
        animation.pose = AnimationClip::Load(a["pose"].get<std::string>());
        if (!animation.pose) poseError = "no clip \"" + a["pose"].get<std::string>() + "\"";
      } else {
        animation.pose = AnimationClip::FromJson(animation.name, a["pose"], poseError);
      }
      if (!animation.pose) {
        error = "animation \"" + animation.name + "\": its pose cannot be used (" + poseError + ")";
        return nullptr;
      }
    }
    data->animations.push_back(std::move(animation));
  }
  return data;
}

std::shared_ptr<const SkeletonData> SkeletonData::Load(const std::string& path) {
  auto& cache = Cache();
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  std::shared_ptr<const SkeletonData> data;
  std::string error;
  // A failure is remembered too, so that broken data is reported once.
  if (const auto text = Resources::LoadText(path, ".skeleton.json")) {
    // The parser throws on malformed text. Catching it here turns that into the same logged null
    // result as a missing file or wrong content.
    try {
      data = FromJson(path, nlohmann::json::parse(*text), error);
    } catch (const std::exception& e) {
      error = std::string("not JSON (") + e.what() + ")";
    }
  } else {
    error = "no such file (looked for " + path + ".skeleton.json in the resource folders)";
  }
  if (!data) Log::Error(fmt::format("SkeletonData \"{}\": {}", path, error));
  cache[path] = data;
  return data;
}

// Also forgets remembered failures, so the next Load of a path reads it again. Data still held by
// a graphic stays alive through its shared pointer.
void SkeletonData::ClearCache() { Cache().clear(); }

// Null clears the reference, a string goes through the cache, and any other value is parsed in
// place.
void SkeletonDataRef::ReadJson(const nlohmann::json& j, SkeletonDataRef& out, LoadContext& ctx) {
  if (j.is_null()) {
    out.asset.reset();
  } else if (j.is_string()) {
    out.asset = SkeletonData::Load(j.get<std::string>());
    if (!out.asset) ctx.Fail("field \"skeletonData\": \"" + j.get<std::string>() + "\" cannot be used");
  } else {
    std::string error;
    // Inline data does not enter the cache; its made-up path serves to name it in messages.
    out.asset = SkeletonData::FromJson(ctx.documentName + "#skeletonData", j, error);
    if (!out.asset) ctx.Fail("field \"skeletonData\": " + error);
  }
}

// Maps track time to a time within the animation. With a length of 2 and a track time of 5, a loop
// gives 1 and a single play holds at 2; a loop at exactly 2 is back at 0. A length of 0 is
// answered first because fmod by zero gives NaN.
float TrackEntry::AnimationTime() const {
  if (animationEnd <= 0.0f) return 0.0f;
  return loop ? std::fmod(trackTime, animationEnd) : std::min(trackTime, animationEnd);
}

// ---------------------------------------------------------------- state

void SkeletonAnimationState::SetData(std::shared_ptr<const SkeletonData> data, std::string ownerName) {
  data_ = std::move(data);
  owner_ = std::move(ownerName);
}

// Creates the track and any lower ones on demand. `track` must not be negative, which callers
// ensure by going through MakeEntry first.
SkeletonAnimationState::Track& SkeletonAnimationState::TrackAt(int track) {
  if (static_cast<int>(tracks_.size()) <= track) tracks_.resize(static_cast<size_t>(track) + 1);
  return tracks_[static_cast<size_t>(track)];
}

// Checks the request and builds an entry without touching any track, so a refused request leaves
// current playback as it was.
std::shared_ptr<TrackEntry> SkeletonAnimationState::MakeEntry(int track, const std::string& name, bool loop) {
  if (track < 0) {
    Log::Error(fmt::format("SkeletonGraphic \"{}\": track {} does not exist", owner_, track));
    return nullptr;
  }
  if (!data_) {
    Log::Error(fmt::format("SkeletonGraphic \"{}\" has no skeleton data: cannot play \"{}\"", owner_, name));
    return nullptr;
  }
  const SkeletonAnimation* a = data_->FindAnimation(name);
  if (!a) {
    Log::Error(fmt::format("SkeletonGraphic \"{}\": no animation \"{}\" in \"{}\"", owner_, name, data_->path));
    return nullptr;
  }
  auto e = std::make_shared<TrackEntry>();
  e->trackIndex = track;
  e->animationName = a->name;
  e->animationEnd = a->duration;
  e->loop = loop;
  return e;
}

// `carried` is the time by which the start was overshot, so that chained animations do not lose a
// fraction of a frame at each change.
void SkeletonAnimationState::Begin(Track& t, std::shared_ptr<TrackEntry> entry, float carried) {
  entry->trackTime = carried;
  t.current = entry;
  events_.push_back({EventKind::Start, entry});
}

// Replaces what plays and drops what is queued; queued entries vanish without events. End of the
// old entry is queued before Start of the new one. Drain normally runs before the entry is
// returned, so a Start handler set on the result comes too late, unless this call was made from
// inside another handler.
std::shared_ptr<TrackEntry> SkeletonAnimationState::SetAnimation(int track, const std::string& name, bool loop) {
  auto entry = MakeEntry(track, name, loop);
  if (!entry) return nullptr;
  Track& t = TrackAt(track);
  t.queue.clear();
  t.waited = 0.0f;
  if (t.current) events_.push_back({EventKind::End, t.current});
  Begin(t, entry, 0.0f);
  Drain();
  return entry;
}

// Queues behind the last entry of the track. The stored delay is compared with the track time of
// the entry before it, not with the time since this call; on an empty track it is a plain wait
// from now. A delay of zero or less counts back from the end of that previous entry.
std::shared_ptr<TrackEntry> SkeletonAnimationState::AddAnimation(int track, const std::string& name, bool loop,
                                                                 float delay) {
  auto entry = MakeEntry(track, name, loop);
  if (!entry) return nullptr;
  Track& t = TrackAt(track);
  const std::shared_ptr<TrackEntry> last = !t.queue.empty() ? t.queue.back() : t.current;
  if (!last) {
    entry->delay = std::max(0.0f, delay);
    if (entry->delay <= 0.0f) {
      Begin(t, entry, 0.0f);
      Drain();
    } else {
      t.waited = 0.0f;
      t.queue.push_back(entry);
    }
    return entry;
  }
  if (delay <= 0.0f) {
    // When the last entry next completes a pass (its first, if still queued).
    float end = last->animationEnd;
    // A loop of length 2 at track time 5 gives floor(2.5) + 1 = 3 passes, so end is 6; a delay of
    // -0.5 then makes the change at 5.5.
    if (last->loop && last == t.current && end > 0.0f) end *= std::floor(last->trackTime / end) + 1.0f;
    delay = std::max(0.0f, end + delay);
  }
  entry->delay = delay;
  t.queue.push_back(entry);
  return entry;
}

std::shared_ptr<TrackEntry> SkeletonAnimationState::GetCurrent(int track) const {
  return track >= 0 && track < static_cast<int>(tracks_.size()) ? tracks_[static_cast<size_t>(track)].current : nullptr;
}

// Raises End for the current entry; queued ones go silently. The track itself remains, empty, so
// other track numbers do not shift.
void SkeletonAnimationState::ClearTrack(int track) {
  if (track < 0 || track >= static_cast<int>(tracks_.size())) return;
  Track& t = tracks_[static_cast<size_t>(track)];
  t.queue.clear();
  t.waited = 0.0f;
  if (t.current) events_.push_back({EventKind::End, t.current});
  t.current.reset();
  Drain();
}

// Handlers run in the Drain at the end, never inside the loop, so tracks_ cannot be resized while
// `t` refers into it. A track makes at most one change of entry per call.
void SkeletonAnimationState::Update(float dt) {
  const float d = dt * timeScale;
  for (size_t i = 0; i < tracks_.size(); ++i) {
    Track& t = tracks_[i];
    if (!t.current) {
      if (t.queue.empty()) continue;
      // Nothing plays yet, so the wait is timed here instead of on a previous entry. A wait of
      // 0.55 against a delay of 0.5 starts the entry at 0.05.
      t.waited += d;
      if (t.waited < t.queue.front()->delay) continue;
      auto next = t.queue.front();
      t.queue.pop_front();
      const float carried = t.waited - next->delay;
      t.waited = 0.0f;
      Begin(t, next, carried);
      continue;
    }
    const auto cur = t.current;
    cur->trackTime += d * cur->timeScale;
    // Passes finished since the entry began: a loop of length 2 at time 5 has 2, a single play has
    // 1 once its end is reached. A zero-length animation counts as one pass, looped or not, which
    // avoids dividing by zero.
    const int passes = cur->animationEnd > 0.0f
                           ? (cur->loop ? static_cast<int>(std::floor(cur->trackTime / cur->animationEnd))
                                        : (cur->trackTime >= cur->animationEnd ? 1 : 0))
                           : 1;
    // One Complete per pass, even when a long frame spans several. The guard caps a call at 1000;
    // completedPasses remembers how far it got, so the rest follow in later updates.
    for (int guard = 0; cur->completedPasses < passes && guard < 1000; ++guard) {
      ++cur->completedPasses;
      events_.push_back({EventKind::Complete, cur});
    }
    // Checked after the passes, so Complete comes before End, and End before the next Start. At
    // track time 2.03 with a delay of 2 the next entry begins at 0.03.
    if (!t.queue.empty() && cur->trackTime >= t.queue.front()->delay) {
      auto next = t.queue.front();
      t.queue.pop_front();
      events_.push_back({EventKind::End, cur});
      Begin(t, next, cur->trackTime - next->delay);
    }
  }
  Drain();
}

// A call made from within a handler returns at once, and the outer loop delivers the events it
// added, in order. The size is therefore read afresh each round, and the event is copied because
// the list may grow and move; the copy also keeps the entry alive. An entry's own handler runs
// before the state's.
void SkeletonAnimationState::Drain() {
  if (draining_) return;
  draining_ = true;
  for (size_t i = 0; i < events_.size(); ++i) {
    const Event e = events_[i];  // handlers may add events
    auto fire = [&](const std::function<void(TrackEntry&)>& fn) {
      if (fn) fn(*e.entry);
    };
    switch (e.kind) {
      case EventKind::Start:
        fire(e.entry->Start);
        fire(Start);
        break;
      case EventKind::Complete:
        fire(e.entry->Complete);
        fire(Complete);
        break;
      case EventKind::End:
        fire(e.entry->End);
        fire(End);
        break;
    }
  }
  events_.clear();
  draining_ = false;
}

// ---------------------------------------------------------------- graphic

SkeletonGraphic::SkeletonGraphic(const SkeletonGraphic& other)
    : Graphic(other),
      skeletonData(other.skeletonData),
      startingAnimation(other.startingAnimation),
      startingLoop(other.startingLoop),
      timeScale(other.timeScale),
      unscaledTime(other.unscaledTime),
      freeze(other.freeze) {}

// Hands the data over when the state has none yet, so code may play animations before Awake has
// run. Once the state has data, assigning another skeletonData is not picked up here.
SkeletonAnimationState& SkeletonGraphic::AnimationState() {
  if (!state_.data() && skeletonData.asset) state_.SetData(skeletonData.asset, gameObject() ? gameObject()->name : "?");
  return state_;
}

// Uses track 0, the one that poses the transforms. An empty startingAnimation leaves the track
// idle.
void SkeletonGraphic::Awake() {
  SkeletonAnimationState& s = AnimationState();
  if (!startingAnimation.empty()) s.SetAnimation(0, startingAnimation, startingLoop);
}

// The search keeps the list free of duplicates; a graphic listed twice would advance twice per
// frame.
void SkeletonGraphic::OnEnable() {
  auto& list = EnabledGraphics();
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void SkeletonGraphic::OnDisable() {
  auto& list = EnabledGraphics();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Walks a copy made of object references, since event handlers may enable, disable or destroy
// graphics meanwhile. A graphic enabled during the walk waits for the next frame, and one disabled
// during it is skipped.
void SkeletonGraphic::UpdateAll(float scaledDt, float unscaledDt) {
  std::vector<ObjectRef<SkeletonGraphic>> list(EnabledGraphics().begin(), EnabledGraphics().end());
  for (auto& ref : list) {
    SkeletonGraphic* g = ref.get();
    // A frozen graphic keeps both its time and its last pose, and raises no events from here.
    if (!g || g->freeze || !g->isActiveAndEnabled()) continue;
    g->AnimationState().Update((g->unscaledTime ? unscaledDt : scaledDt) * g->timeScale);
    g->ApplyPose();
  }
}

// Other tracks advance and raise events but do not pose. Transforms without a curve in the current
// pose keep the values they have.
void SkeletonGraphic::ApplyPose() {
  const SkeletonData* data = state_.data();
  const std::shared_ptr<TrackEntry> entry = state_.GetCurrent(0);
  if (!data || !entry) return;
  const SkeletonAnimation* animation = data->FindAnimation(entry->animationName);
  if (!animation || !animation->pose) return;
  const float t = entry->AnimationTime();
  for (const AnimationCurve& curve : animation->pose->curves) {
    // An empty path means the graphic's own object. A path that finds nothing is skipped, so a
    // pose may name parts this object lacks.
    Transform* bone = curve.path.empty() ? transform() : transform()->Find(curve.path);
    if (!bone) continue;
    const float v = curve.Evaluate(t);
    const int p = static_cast<int>(curve.property);
    // Depends on the numeric order of AnimatedProperty: position first, then Euler angles with x
    // at 3, then scale with x at 6. Each curve drives one axis, so the vector is read, changed in
    // that axis and written back.
    if (p <= static_cast<int>(AnimatedProperty::PositionZ)) {
      Vector3 pos = bone->localPosition;
      (p == 0 ? pos.x : p == 1 ? pos.y : pos.z) = v;
      bone->localPosition = pos;
    } else if (p <= static_cast<int>(AnimatedProperty::EulerZ)) {
      Vector3 e = bone->localEulerAngles();
      (p == 3 ? e.x : p == 4 ? e.y : e.z) = v;
      bone->SetLocalEulerAngles(e);
    } else {
      Vector3 sc = bone->localScale;
      (p == 6 ? sc.x : p == 7 ? sc.y : sc.z) = v;
      bone->localScale = sc;
    }
  }
}

// The names are the keys used in documents; the inherited color and raycastTarget are listed here
// as well.
void RegisterSkeletonGraphicTypes() {
  ComponentRegistry::Register<SkeletonGraphic>("SkeletonGraphic")
      .Field("skeletonData", &SkeletonGraphic::skeletonData)
      .Field("startingAnimation", &SkeletonGraphic::startingAnimation)
      .Field("startingLoop", &SkeletonGraphic::startingLoop)
      .Field("timeScale", &SkeletonGraphic::timeScale)
      .Field("unscaledTime", &SkeletonGraphic::unscaledTime)
      .Field("freeze", &SkeletonGraphic::freeze)
      .Field("color", &Graphic::color)
      .Field("raycastTarget", &Graphic::raycastTarget);
  // Both frame times are passed on because each graphic chooses between them by its unscaledTime.
  World::Get().AddSystem(FramePhase::AfterUpdate,
                         [] { SkeletonGraphic::UpdateAll(Time::deltaTime, Time::unscaledDeltaTime); });
}

}  // namespace engine
