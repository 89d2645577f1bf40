// HitFeedback: what a player sees of each judgement, beside the dancer: a
// ring that bursts outwards on a hit, a cross that shakes on a miss, and a
// row of pips, one per dancer state, that fills as the dancer climbs and pops
// when the state changes. Language-free marks, so no text needs translating.
//
// The marks follow the dancer's place on the screen while they fade. With
// reduced flashing on, the marks keep their shapes but stay dimmer.
#pragma once
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"

class HitFeedback : public engine::Behaviour {
public:
  static inline HitFeedback* instance = nullptr;

  engine::ObjectRef<engine::GameObject> hitMark;  // scene: an image, or a group of images
  engine::ObjectRef<engine::GameObject> missMark;
  engine::ObjectRef<engine::GameObject> statePips;  // scene: one image child per dancer state
  float hitTime = 0.35f;                            // seconds a mark takes to fade
  float missTime = 0.55f;
  float popTime = 0.4f;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Called for every judged figure (the dancer's combo count).
  void ShowJudgement(bool hit);

  // For tests and probes: seconds since the mark appeared, negative when hidden.
  float hitAge() const { return hitAge_; }
  float missAge() const { return missAge_; }
  int shownState() const { return shownState_; }

private:
  void Follow(engine::GameObject* mark);
  void Fade(engine::GameObject* mark, float age, float length, bool hit);
  void UpdatePips();

  float hitAge_ = -1.0f;
  float missAge_ = -1.0f;
  float popAge_ = -1.0f;
  int shownState_ = -1;
  float dim_ = 1.0f;
};
