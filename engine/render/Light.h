// Light: a light source for the scene's lit materials.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace engine {

enum class LightType { Directional = 0, Point = 1, Spot = 2 };

class Light : public Behaviour {
public:
  LightType type = LightType::Directional;
  Color color = Color::white();
  float intensity = 1.0f;
  float range = 10.0f;      // point and spot lights, world units
  float spotAngle = 30.0f;  // degrees, full cone
  bool shadows = false;
};

}  // namespace engine
