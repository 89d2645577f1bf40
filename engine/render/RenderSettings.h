// RenderSettings: the look of a scene as a whole, placed as a component on
// any object of the scene: ambient light (a sky and a ground colour that
// lit surfaces blend by how much they face up), distance fog, and the sky
// gradient cameras with the "Skybox" clear flag show. Without one, scenes
// get a soft neutral ambient, no fog and a sky made from the camera's
// background colour.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace engine {

class RenderSettings : public Behaviour {
public:
  Color ambientSkyColor = Color(0.45f, 0.48f, 0.55f);
  Color ambientGroundColor = Color(0.18f, 0.17f, 0.2f);
  bool fog = false;
  Color fogColor = Color(0.1f, 0.1f, 0.15f);
  float fogStartDistance = 30.0f;
  float fogEndDistance = 120.0f;
  Color skyTopColor = Color(0.05f, 0.05f, 0.12f);
  Color skyHorizonColor = Color(0.25f, 0.2f, 0.35f);

  // The settings of the active scene: the first enabled component, or none.
  static RenderSettings* current();

  void OnEnable() override;
  void OnDisable() override;

  static void RegisterType();
};

}  // namespace engine
