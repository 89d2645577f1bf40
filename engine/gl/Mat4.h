// Mat4: the 4x4 matrices the GL backend builds (view, projection, model),
// column-major like OpenGL and Transform::LocalToWorldMatrix.
//
// The engine's world is left-handed (x right, y up, z forward) and cameras
// look along their own +z; OpenGL's clip space expects a camera looking
// along -z. The view matrix therefore flips z after inverting the camera
// pose, which keeps every other convention of the scene untouched.
#pragma once
#include <array>
#include <cmath>

#include "engine/core/Math.h"

namespace engine::gl {

// Builds and applies 4x4 matrices for column vectors, so in a product the right-hand matrix acts
// first: projection * view * model takes a model point to clip space. Translation, Scale and
// Rotation overwrite cells of a default identity, and TRS and ViewFromPose are products of these.
// ViewFromPose leaves the camera looking along -z, which is the input Perspective and Ortho
// expect. NormalMatrix is derived from Inverse, and neither changes the matrix it is called on.
struct Mat4 {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Mat4 Identity() { return {}; }
  static Mat4 FromArray(const float* a) {
    Mat4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = a[i];
    return r;
  }
  // Columns lie one after another, so at(0, 3), the x translation, is m[12]. Neither index is
  // checked; both must be 0..3.
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
  const float* data() const { return m.data(); }

  Mat4 operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
      for (int row = 0; row < 4; ++row) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
        r.at(row, c) = s;
      }
    return r;
  }
  Vector3 TransformPoint(Vector3 p) const {
    float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
    float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
    float z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
    float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
    // Affine matrices give w = 1 and skip the division. A w near zero has no finite point, so the
    // undivided x, y, z come back instead.
    if (std::fabs(w) > 1e-12f && w != 1.0f) return {x / w, y / w, z / w};
    return {x, y, z};
  }
  Vector3 TransformDirection(Vector3 d) const {
    return {at(0, 0) * d.x + at(0, 1) * d.y + at(0, 2) * d.z, at(1, 0) * d.x + at(1, 1) * d.y + at(1, 2) * d.z,
            at(2, 0) * d.x + at(2, 1) * d.y + at(2, 2) * d.z};
  }
  // Homogeneous product, for clip-space tests.
  void TransformHomogeneous(Vector3 p, float out[4]) const {
    for (int r = 0; r < 4; ++r) out[r] = at(r, 0) * p.x + at(r, 1) * p.y + at(r, 2) * p.z + at(r, 3);
  }

  static Mat4 Translation(Vector3 t) {
    Mat4 r;
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
  }
  static Mat4 Scale(Vector3 s) {
    Mat4 r;
    r.at(0, 0) = s.x;
    r.at(1, 1) = s.y;
    r.at(2, 2) = s.z;
    return r;
  }
  // The formula holds for unit quaternions; another length would distort the result. A quarter
  // turn about y, (0, 0.707, 0, 0.707), gives at(0, 2) = 1 and at(2, 0) = -1, so forward +z turns
  // to +x.
  static Mat4 Rotation(Quaternion q) {
    Mat4 r;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    r.at(0, 0) = 1 - 2 * (y * y + z * z);
    r.at(0, 1) = 2 * (x * y - z * w);
    r.at(0, 2) = 2 * (x * z + y * w);
    r.at(1, 0) = 2 * (x * y + z * w);
    r.at(1, 1) = 1 - 2 * (x * x + z * z);
    r.at(1, 2) = 2 * (y * z - x * w);
    r.at(2, 0) = 2 * (x * z - y * w);
    r.at(2, 1) = 2 * (y * z + x * w);
    r.at(2, 2) = 1 - 2 * (x * x + y * y);
    return r;
  }
  // Scale acts first, then rotation, then translation: with s = 2 on each axis, no rotation and t
  // = (1, 0, 0), the point (1, 0, 0) lands at (3, 0, 0).
  static Mat4 TRS(Vector3 t, Quaternion q, Vector3 s) { return Translation(t) * Rotation(q) * Scale(s); }

  // Vertical field of view in degrees; maps view-space -z to depth [-1, 1].
  static Mat4 Perspective(float fovYDegrees, float aspect, float nearZ, float farZ) {
    Mat4 r;
    const float f = 1.0f / std::tan(fovYDegrees * kDeg2Rad * 0.5f);
    // Clears the identity's ones, because at(3, 3) must be 0 for w to become -z.
    r.m = {};
    r.at(0, 0) = f / aspect;
    r.at(1, 1) = f;
    // With near 1 and far 3 the two depth cells are -2 and -3: z = -1 gives -1 / 1 = -1, and z =
    // -3 gives 3 / 3 = 1. Equal distances would divide by zero.
    r.at(2, 2) = (farZ + nearZ) / (nearZ - farZ);
    r.at(2, 3) = 2 * farZ * nearZ / (nearZ - farZ);
    r.at(3, 2) = -1;
    return r;
  }
  // `halfHeight` is the orthographic size (half the visible height).
  static Mat4 Orthographic(float halfHeight, float aspect, float nearZ, float farZ) {
    return Ortho(-halfHeight * aspect, halfHeight * aspect, -halfHeight, halfHeight, nearZ, farZ);
  }
  static Mat4 Ortho(float l, float r_, float b, float t, float n, float f) {
    Mat4 r;
    // Each axis is scaled to a width of 2 and then shifted: l = 0 and r_ = 10 give 0.2 and -1, so
    // 0 maps to -1 and 10 to 1. Opposite bounds must differ.
    r.at(0, 0) = 2 / (r_ - l);
    r.at(1, 1) = 2 / (t - b);
    r.at(2, 2) = -2 / (f - n);
    r.at(0, 3) = -(r_ + l) / (r_ - l);
    r.at(1, 3) = -(t + b) / (t - b);
    r.at(2, 3) = -(f + n) / (f - n);
    return r;
  }
  // Inverse of a rigid pose (rotation + translation, no scale): the camera.
  static Mat4 ViewFromPose(Vector3 position, Quaternion rotation) {
    Mat4 invRot = Rotation(Quaternion::Inverse(rotation.normalized()));
    Mat4 flip = Scale({1, 1, -1});
    // Undoes the pose in reverse: move the camera to the origin, turn it back, then mirror z. A
    // point 5 units ahead of the camera ends at z = -5.
    return flip * invRot * Translation(-position);
  }

  // General inverse (cofactors); a singular matrix gives the identity.
  Mat4 Inverse() const {
    const float* a = m.data();
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // The limit is absolute, not relative to the size of the matrix: a uniform scale of 1e-7 has
    // determinant 1e-21 and counts as singular.
    if (std::fabs(det) < 1e-20f) return Identity();
    Mat4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
    return r;
  }
  // Upper 3x3 of the inverse transpose, for normals (column-major 9 floats).
  std::array<float, 9> NormalMatrix() const {
    // Normals need this when the scale is uneven: a scale of (2, 1, 1) gives factors (0.5, 1, 1),
    // which keeps them at right angles to the stretched surface. Their length changes, so they
    // need normalising afterwards. A singular matrix yields the identity here too.
    Mat4 it = Inverse();
    std::array<float, 9> n{};
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) n[c * 3 + r] = it.at(c, r);
    return n;
  }
};

}  // namespace engine::gl
