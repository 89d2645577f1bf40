// PromptPlacement: puts the prompt where the player's eye already is, beside
// the dancer on the side of the figure it belongs to, and never over the
// dancer or the heads-up display. Each frame it tries, in order, the side
// towards the next figure, above the dancer, the far side and below, and
// takes the first place that lies inside the picture and clear of both; the
// prompt glides there, and jumps when a new prompt begins or when gliding
// would pass over the dancer. Scene content: the gap kept to the dancer and
// the glide rate.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"

class PromptPlacement : public engine::Behaviour {
public:
  engine::ObjectRef<engine::GameObject> prompt;  // scene: the prompt's object (a canvas rect)
  float gap = 24.0f;                             // canvas units between the dancer and the prompt
  float glide = 14.0f;                           // per second

  void LateUpdate() override;

private:
  float lastPromptTime_ = -1.0f;
  bool placed_ = false;
};
