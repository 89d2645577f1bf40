// Camera: a view into the scene. Looks along its object's forward axis (+z),
// y up. Screen coordinates are pixels from the bottom-left corner of the
// screen; viewport coordinates run 0..1 over the camera's own rectangle; the
// z of both is the distance in front of the camera in world units.
#pragma once
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/render/Rect.h"

namespace engine {

enum class CameraClearFlags { Skybox = 0, SolidColor = 1, Depth = 2, Nothing = 3 };

class Camera : public Behaviour {
public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  bool orthographic = false;
  float orthographicSize = 5.0f;  // half the view's height in world units
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor = Color::FromBytes(49, 77, 121, 5);
  // Cameras are drawn in increasing depth; a later one draws over earlier ones.
  float depth = 0.0f;
  Rect rect{0, 0, 1, 1};  // normalised part of the screen
  int cullingMask = -1;

  // The first enabled camera whose object is tagged "MainCamera", or none.
  static Camera* main();
  // Enabled cameras in drawing order (depth, then age).
  static std::vector<Camera*> allCameras();

  Rect pixelRect() const;
  float aspect() const;

  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;

  // Column-major matrices for a GL backend: world to camera space with the
  // camera looking down −z (right-handed), and the GL clip projection.
  void WorldToCameraMatrix(float out[16]) const;
  void ProjectionMatrix(float out[16]) const;

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
