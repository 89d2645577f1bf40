// DancerOnScreen: where the player sees the dancer, and what of the game's
// own picture lies over it. The dancer's model is a hierarchy of primitives;
// each visible part is projected as its box, so a raised arm or a roll
// counts as it is drawn. The heads-up display and the prompt are the
// canvas's graphics that sit over the scene during play: the hearts, the
// state pips, the hit counter, the song progress, the pause button and the
// prompt.
//
// Screen space is pixels from the bottom-left corner, as the camera and the
// canvas give it; the same measure serves the framing probe, the prompt's
// placement and the screenshot notes.
#pragma once
#include <optional>
#include <vector>

#include "engine/render/Rect.h"

namespace engine {
class Camera;
class GameObject;
}  // namespace engine

struct DancerOnScreen {
  // One box per visible part of the model, in screen pixels.
  std::vector<engine::Rect> parts;
  // All parts together.
  engine::Rect bounds;

  // The share of the picture's height the dancer takes, only what lies
  // inside the picture counted.
  float HeightShare(float screenWidth, float screenHeight) const;
  // Whether any part lies under one of `areas`.
  bool CoveredBy(const std::vector<engine::Rect>& areas) const;
};

// The dancer's model (the object and its children with mesh renderers) as
// `camera` shows it; nullopt when no part is drawn or a part lies behind the
// camera's near plane (then there is nothing sensible to measure).
std::optional<DancerOnScreen> MeasureDancer(const engine::Camera& camera, const engine::GameObject& model);

// The current dancer model of the game scene, or null.
engine::GameObject* CurrentDancerModel();

// The screen areas of the heads-up display's visible graphics over the game
// scene; with `withPrompt`, the prompt's too.
std::vector<engine::Rect> HudAreas(bool withPrompt = true);
// The prompt's area while it shows (with its parts as animated now), else nullopt.
std::optional<engine::Rect> PromptArea();

bool Overlap(const engine::Rect& a, const engine::Rect& b);
