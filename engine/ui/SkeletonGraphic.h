// SkeletonGraphic: the user-interface skeletal animation stand-in. The
// skeleton data names its animations and their durations; the animation
// state plays them on numbered tracks, queues follow-ups, and reports when
// an animation starts, completes a pass and ends.
//
// Skeleton data ("<path>.skeleton.json", or inline in the "skeletonData" field):
//   { "animations": [ { "name": "into", "duration": 1.2 }, { "name": "stand", "duration": 2.0 } ] }
// An animation may carry a "pose": a clip (AnimationClip's form, inline or
// by path) over the graphic's child objects, its bones. Each frame the
// graphic poses its bones from the animation current on track 0, at that
// entry's animation time, so the animation is seen and not only timed.
//
// Track contract:
//   SetAnimation(track, name, loop) replaces what the track plays at once
//     (the old entry ends, queued ones are dropped).
//   AddAnimation(track, name, loop, delay) queues after the last entry: it
//     starts `delay` seconds after that entry started, or for delay ≤ 0 when
//     that entry next completes a pass, plus delay (an empty track starts it
//     after `delay`).
//   Complete fires each time an entry finishes a pass (once for a one-shot,
//   which then holds its last frame); End when it is replaced or cleared;
//   Start when it becomes current. Callbacks run after the step that caused
//   them, entry callbacks before the state's, and may set new animations.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/ui/Graphic.h"

namespace engine {

class LoadContext;

class AnimationClip;

struct SkeletonAnimation {
  std::string name;
  float duration = 0.0f;                      // seconds
  std::shared_ptr<const AnimationClip> pose;  // or none: timing only
};

class SkeletonData {
public:
  std::string path;
  std::vector<SkeletonAnimation> animations;
  const SkeletonAnimation* FindAnimation(const std::string& name) const;

  // Cached by path; none (and an error line) when missing or malformed.
  static std::shared_ptr<const SkeletonData> Load(const std::string& path);
  static std::shared_ptr<SkeletonData> FromJson(const std::string& path, const nlohmann::json& doc, std::string& error);
  static void ClearCache();
};

struct TrackEntry {
  int trackIndex = 0;
  std::string animationName;
  float animationEnd = 0.0f;  // the animation's duration
  bool loop = false;
  float delay = 0.0f;      // see AddAnimation
  float trackTime = 0.0f;  // seconds since it became current
  float timeScale = 1.0f;
  int completedPasses = 0;
  std::function<void(TrackEntry&)> Start, Complete, End;

  bool IsComplete() const { return trackTime >= animationEnd; }
  // Time within the animation (wrapped for loops, held at the end otherwise).
  float AnimationTime() const;
};

class SkeletonAnimationState {
public:
  std::function<void(TrackEntry&)> Start, Complete, End;
  float timeScale = 1.0f;

  // None (and an error line) for an animation the skeleton lacks.
  std::shared_ptr<TrackEntry> SetAnimation(int track, const std::string& name, bool loop);
  std::shared_ptr<TrackEntry> AddAnimation(int track, const std::string& name, bool loop, float delay);
  std::shared_ptr<TrackEntry> GetCurrent(int track) const;
  void ClearTrack(int track);
  void Update(float dt);

  void SetData(std::shared_ptr<const SkeletonData> data, std::string ownerName);
  const SkeletonData* data() const { return data_.get(); }

private:
  enum class EventKind { Start, Complete, End };
  struct Event {
    EventKind kind;
    std::shared_ptr<TrackEntry> entry;
  };
  struct Track {
    std::shared_ptr<TrackEntry> current;
    std::deque<std::shared_ptr<TrackEntry>> queue;
    float waited = 0.0f;  // time an empty track has waited for its first queued entry
  };
  std::shared_ptr<TrackEntry> MakeEntry(int track, const std::string& name, bool loop);
  Track& TrackAt(int track);
  void Begin(Track& t, std::shared_ptr<TrackEntry> entry, float carried);
  void Drain();

  std::shared_ptr<const SkeletonData> data_;
  std::string owner_;
  std::vector<Track> tracks_;
  std::vector<Event> events_;
  bool draining_ = false;
};

// A document field naming skeleton data by path or holding it inline.
struct SkeletonDataRef {
  std::shared_ptr<const SkeletonData> asset;
  static void ReadJson(const nlohmann::json& j, SkeletonDataRef& out, LoadContext& ctx);
};

class SkeletonGraphic : public Graphic {
public:
  SkeletonGraphic() = default;
  SkeletonGraphic(const SkeletonGraphic& other);

  SkeletonDataRef skeletonData;
  // Played looping-or-not on track 0 when the graphic wakes.
  std::string startingAnimation;
  bool startingLoop = false;
  float timeScale = 1.0f;
  bool unscaledTime = false;
  bool freeze = false;

  SkeletonAnimationState& AnimationState();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // Every enabled graphic, for the frame's update.
  static void UpdateAll(float scaledDt, float unscaledDt);
  // Sets the bones to the pose of track 0's current animation.
  void ApplyPose();

private:
  SkeletonAnimationState state_;
};

// Registers SkeletonGraphic for documents and plugs the graphics' update
// into the frame after Update, behind the tweens and animators (UI::Install
// does, after Animation::Install).
void RegisterSkeletonGraphicTypes();

}  // namespace engine
