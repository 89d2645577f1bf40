/*
 * Turns stored local values into world values and back by walking the parent chain, and edits the
 * links of that chain. No world value is cached: reading one recomputes it from the ancestors, and
 * setting one converts it into the parent's space and writes only local fields, so a moved parent
 * carries its subtree with no further step. A link is held twice, as the child's parent pointer
 * and as an entry in the parent's child list, and SetParent changes both together. When a new
 * parent changes whether the object is active, SetParent hands over to World, which runs the
 * callbacks.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {

Vector3 Transform::lossyScale() const {
  // Scales multiply axis by axis and rotations between the levels are ignored, so the skew of a
  // turned child under an unevenly scaled parent does not show here. LocalToWorldMatrix does keep
  // it.
  return parent_ ? Vector3::Scale(parent_->lossyScale(), localScale) : localScale;
}

Quaternion Transform::rotation() const {
  return parent_ ? (parent_->rotation() * localRotation).normalized() : localRotation;
}

// The world position, rotation and scale together, from the root down: one
// step per level. Asked one by one through the parent (a parent's position
// needs its own parent's position, rotation and scale), a position cost work
// that grew with the square of the depth, and a game asks for thousands of
// them a frame. Each level's values come from the same expressions as
// rotation() and lossyScale(), so the results are the same to the bit.
void Transform::WorldPose(Vector3& pos, Quaternion& rot, Vector3& scale) const {
  if (!parent_) {
    pos = localPosition;
    rot = localRotation;
    scale = localScale;
    return;
  }
  // The three outputs hold the parent's pose after this call, and each line below still needs it:
  // position reads rotation and scale, rotation comes next, scale last. Parent at x 10 with scale
  // 2 and no turn, child at local x 1: 10 + 2 * 1 = 12.
  parent_->WorldPose(pos, rot, scale);
  pos = pos + rot * Vector3::Scale(scale, localPosition);
  rot = (rot * localRotation).normalized();
  scale = Vector3::Scale(scale, localScale);
}

Vector3 Transform::TransformPoint(Vector3 local) const {
  Vector3 pos, scale;
  Quaternion rot;
  WorldPose(pos, rot, scale);
  return pos + rot * Vector3::Scale(scale, local);
}

Vector3 Transform::position() const { return parent_ ? parent_->TransformPoint(localPosition) : localPosition; }

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  // Undoes TransformPoint in reverse order: the offset first, then the turn, then the scale. World
  // x 12 under a pose at x 10 with scale 2 gives (12 - 10) / 2 = 1.
  Vector3 d = Quaternion::Inverse(rotation()) * (world - position());
  Vector3 s = lossyScale();
  // An axis scaled to zero has lost its coordinate, so it reads 0 instead of infinity.
  auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
  return {div(d.x, s.x), div(d.y, s.y), div(d.z, s.z)};
}

void Transform::SetPosition(Vector3 world) { localPosition = parent_ ? parent_->InverseTransformPoint(world) : world; }

void Transform::SetRotation(Quaternion world) {
  localRotation = parent_ ? (Quaternion::Inverse(parent_->rotation()) * world).normalized() : world;
}

void Transform::Translate(Vector3 delta, bool worldSpace) {
  // A local delta is turned but not scaled: one unit forward is one world unit even on an object
  // of scale 2.
  SetPosition(position() + (worldSpace ? delta : rotation() * delta));
}

void Transform::Rotate(Vector3 e, bool worldSpace) {
  Quaternion q = Quaternion::Euler(e);
  // The side of the product picks the axes: q on the left turns about the world's, q on the right
  // about the object's own.
  if (worldSpace)
    SetRotation(q * rotation());
  else
    localRotation = (localRotation * q).normalized();
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float degrees) {
  Quaternion q = Quaternion::AngleAxis(degrees, axis);
  // Only the offset from the point is turned, so the distance to it stays. Half a turn about the y
  // axis through the origin takes x 1 to x -1.
  SetPosition(point + q * (position() - point));
  SetRotation((q * rotation()).normalized());
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
  Vector3 dir = target - position();
  // Nearer than about 1e-6 units there is no usable direction, so the rotation stays as it was.
  if (dir.sqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(dir, worldUp));
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) {
    Log::Error("Transform child out of bounds: " + std::to_string(index));
    return nullptr;
  }
  return children_[static_cast<size_t>(index)];
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& s = parent_->children_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& s = parent_->children_;
  s.erase(std::find(s.begin(), s.end(), this));
  // The list is one shorter by now, so its size is a valid index and means last. With three
  // siblings, index 5 becomes 2.
  index = std::clamp(index, 0, static_cast<int>(s.size()));
  s.insert(s.begin() + index, this);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // A loop in the parent chain would keep root(), IsChildOf and the recursive pose walks from
  // ending.
  if (newParent && (newParent == this || newParent->IsChildOf(this))) {
    Log::Error("SetParent: \"" + gameObject()->name + "\" cannot become a child of its own descendant");
    return;
  }
  // Activity and world pose are read while the old link still stands; after it changes they can't
  // be recovered.
  const bool wasActive = gameObject()->activeInHierarchy();
  Vector3 worldPos = position();
  Quaternion worldRot = rotation();
  Vector3 worldScale = lossyScale();
  if (parent_) {
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
  } else {
    // A root that gets a parent joins the parent's scene.
  }
  parent_ = newParent;
  if (newParent) {
    newParent->children_.push_back(this);
  } else {
    // Scene unloading looks at the handles of roots only, so a new root needs its own. It joins
    // the active scene, even when the tree it left was kept across loads.
    gameObject()->sceneHandle_ = World::Get().activeSceneHandle();
  }
  if (worldPositionStays) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::one();
    // World scale 6 under a parent of scale 2 becomes local 3. On an axis where the parent's scale
    // is zero the world value is kept as the local one.
    auto div = [](float a, float b) { return b != 0 ? a / b : a; };
    localScale = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
  }
  if (wasActive != gameObject()->activeInHierarchy()) World::Get().RefreshActivation(gameObject());
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty parts are skipped, so "a//b" means "a/b" and an empty path returns this transform.
    if (head.empty()) continue;
    const Transform* next = nullptr;
    // The first match in sibling order is taken with no way back: if two children are named "a"
    // and only the second has a "b", "a/b" finds nothing.
    for (Transform* child : current->children_)
      if (child->gameObject()->name == head && !child->gameObject()->destroyPending()) {
        next = child;
        break;
      }
    if (!next) return nullptr;
    current = next;
  }
  return const_cast<Transform*>(current);
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform* ancestor) const {
  // The walk starts at this transform, so it counts as a child of itself.
  for (const Transform* t = this; t; t = t->parent_)
    if (t == ancestor) return true;
  return false;
}

void Transform::LocalToWorldMatrix(float m[16]) const {
  // The terms below form a pure rotation only for a unit quaternion.
  Quaternion q = localRotation.normalized();
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  float local[16] = {(1 - 2 * (yy + zz)) * localScale.x,
                     2 * (xy + wz) * localScale.x,
                     2 * (xz - wy) * localScale.x,
                     0,
                     2 * (xy - wz) * localScale.y,
                     (1 - 2 * (xx + zz)) * localScale.y,
                     2 * (yz + wx) * localScale.y,
                     0,
                     2 * (xz + wy) * localScale.z,
                     2 * (yz - wx) * localScale.z,
                     (1 - 2 * (xx + yy)) * localScale.z,
                     0,
                     localPosition.x,
                     localPosition.y,
                     localPosition.z,
                     1};
  if (!parent_) {
    std::copy(local, local + 16, m);
    return;
  }
  float p[16];
  parent_->LocalToWorldMatrix(p);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      // Parent times local, with column c and row r stored at c * 4 + r.
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += p[k * 4 + r] * local[c * 4 + k];
      m[c * 4 + r] = sum;
    }
}

}  // namespace engine
