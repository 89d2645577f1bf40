/*
 * Converts points between world, viewport and pixel space, builds the GL matrices and tracks which
 * cameras are enabled. The screen conversions chain through viewport space, and both perspective
 * directions derive the half view size from depth and field of view. Enable and disable callbacks
 * maintain one shared list of raw pointers, which the static lookups read. Without a transform, a
 * camera acts as if it sat unrotated at the world origin.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"

namespace engine {

namespace {

std::vector<Camera*>& EnabledCameras() {
  static std::vector<Camera*> cameras;  // in the order they were enabled
  return cameras;
}

// Keeps divisors at least 1e-7 from zero while preserving their sign, so -1e-9 becomes -1e-7 and
// zero becomes +1e-7.
float NonZero(float v) { return std::fabs(v) < 1e-7f ? (v < 0 ? -1e-7f : 1e-7f) : v; }

}  // namespace

void Camera::OnEnable() {
  // The search keeps a repeated enable from listing the camera twice.
  auto& list = EnabledCameras();
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Camera::OnDisable() {
  // The list doesn't own its cameras, so an entry left behind could dangle.
  auto& list = EnabledCameras();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Camera* Camera::main() {
  // Enable order decides between several tagged cameras, not depth; one awaiting destruction is
  // passed over.
  for (Camera* c : EnabledCameras())
    if (c->gameObject() && c->gameObject()->CompareTag("MainCamera") && !c->gameObject()->destroyPending()) return c;
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  // Sorting a copy preserves the enable order that main() depends on, and the stable sort keeps
  // that order among equal depths.
  std::vector<Camera*> out = EnabledCameras();
  std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  return out;
}

Rect Camera::pixelRect() const {
  const auto w = static_cast<float>(Screen::width);
  const auto h = static_cast<float>(Screen::height);
  return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

float Camera::aspect() const {
  const Rect r = pixelRect();
  return r.height > 0 ? r.width / r.height : 1.0f;
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  const Transform* t = transform();
  const Vector3 local = t ? Quaternion::Inverse(t->rotation()) * (world - t->position()) : world;
  float halfH = orthographicSize;
  // With a 60 degree view at z = 10, halfH is about 5.77, so local y = 5.77 maps to viewport y =
  // 1. Behind the camera halfH turns negative, which mirrors x and y.
  if (!orthographic) halfH = NonZero(local.z) * std::tan(fieldOfView * 0.5f * kDeg2Rad);
  const float halfW = halfH * aspect();
  return {local.x / NonZero(halfW) * 0.5f + 0.5f, local.y / NonZero(halfH) * 0.5f + 0.5f, local.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
  float halfH = orthographicSize;
  // At z = 0 a perspective view has no extent, so every x and y gives the camera's own position.
  if (!orthographic) halfH = viewport.z * std::tan(fieldOfView * 0.5f * kDeg2Rad);
  const float halfW = halfH * aspect();
  const Vector3 local{(viewport.x - 0.5f) * 2.0f * halfW, (viewport.y - 0.5f) * 2.0f * halfH, viewport.z};
  const Transform* t = transform();
  return t ? t->position() + t->rotation() * local : local;
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
  const Rect r = pixelRect();
  return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
  const Rect r = pixelRect();
  return {(s.x - r.x) / NonZero(r.width), (s.y - r.y) / NonZero(r.height), s.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

void Camera::WorldToCameraMatrix(float out[16]) const {
  const Transform* t = transform();
  const Quaternion q = t ? t->rotation() : Quaternion::identity();
  const Vector3 p = t ? t->position() : Vector3{};
  const Vector3 r = q * Vector3::right();
  const Vector3 u = q * Vector3::up();
  const Vector3 f = q * Vector3::forward();
  // Rows: right, up, −forward (GL cameras look down −z).
  const float m[4][4] = {{r.x, r.y, r.z, -Vector3::Dot(r, p)},
                         {u.x, u.y, u.z, -Vector3::Dot(u, p)},
                         {-f.x, -f.y, -f.z, Vector3::Dot(f, p)},
                         {0, 0, 0, 1}};
  // Transposes the rows into column-major order, which puts the translation in out[12] to out[14].
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) out[col * 4 + row] = m[row][col];
}

void Camera::ProjectionMatrix(float out[16]) const {
  for (int i = 0; i < 16; ++i) out[i] = 0.0f;
  const float n = nearClipPlane;
  const float f = farClipPlane;
  const float a = aspect();
  if (orthographic) {
    // Size 5 with aspect 2 gives scales of 0.1 across and 0.2 up.
    out[0] = 1.0f / NonZero(orthographicSize * a);
    out[5] = 1.0f / NonZero(orthographicSize);
    out[10] = -2.0f / NonZero(f - n);
    out[14] = -(f + n) / NonZero(f - n);
    out[15] = 1.0f;
  } else {
    const float cot = 1.0f / NonZero(std::tan(fieldOfView * 0.5f * kDeg2Rad));
    out[0] = cot / NonZero(a);
    out[5] = cot;
    out[10] = (f + n) / NonZero(n - f);
    // Copies negated camera-space z into w, so the later divide by w shrinks distant points; depth
    // then runs from -1 at the near plane to 1 at the far plane.
    out[11] = -1.0f;
    out[14] = 2.0f * f * n / NonZero(n - f);
  }
}

}  // namespace engine
