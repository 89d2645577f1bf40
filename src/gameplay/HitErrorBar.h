// HitErrorBar: the player's timing at a glance during play. A thin bar near
// the bottom of the screen, its centre the beat, shaded with the tier
// windows; each timed hit drops a tick left (early) or right (late) of the
// centre that fades over a few seconds, so a player sees a drift without
// reading a number. Beside the dancer's hit mark the tier of the last hit
// is named for a moment ("Perfect", "Great", "Good").
//
// It builds its own pieces under its object (a RectTransform on the game
// canvas) in Awake; nothing else is needed from the scene.
#pragma once
#include <optional>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "gameplay/HitJudge.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

class HitErrorBar : public engine::Behaviour {
public:
  static inline HitErrorBar* instance = nullptr;

  float width = 360.0f;    // canvas units for the whole Good window, early to late
  float tickLife = 3.0f;   // seconds a tick takes to fade
  float labelLife = 0.5f;  // seconds the tier name stays
  int maxTicks = 24;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // A performed hit: its tier, and its error in ms when the press was timed.
  void AddHit(HitTier tier, std::optional<float> errorMs);

  // For tests: ticks showing and the tier name shown (empty when none).
  int visibleTicks() const;
  std::string shownLabel() const;
  // Canvas x of the newest tick, relative to the bar's centre.
  float newestTickX() const;

private:
  struct Tick {
    engine::ObjectRef<engine::GameObject> obj;
    float age = -1.0f;
  };
  void PlaceLabel();
  std::vector<Tick> ticks_;
  int next_ = 0;
  int newest_ = -1;
  engine::ObjectRef<engine::Text> label_;
  float labelAge_ = -1.0f;
  HitTier labelTier_ = HitTier::Perfect;
};

// The player-visible name of a tier, from the language files.
std::string HitTierText(HitTier tier);
