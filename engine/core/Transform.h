// Transform: position, rotation and scale of a game object, and its place
// in the hierarchy. Local values are stored; world values are derived
// through the parent chain.
#pragma once
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Transform : public Component {
public:
  Transform() = default;
  // A copied transform starts without parent or children; the hierarchy
  // copy re-links them.
  Transform(const Transform& other)
      : Component(other),
        localPosition(other.localPosition),
        localRotation(other.localRotation),
        localScale(other.localScale) {}
  ~Transform() override = default;

  Vector3 localPosition;
  Quaternion localRotation;
  Vector3 localScale = Vector3::one();

  Vector3 position() const;
  void SetPosition(Vector3 world);
  Quaternion rotation() const;
  void SetRotation(Quaternion world);
  Vector3 localEulerAngles() const { return localRotation.eulerAngles(); }
  void SetLocalEulerAngles(Vector3 e) { localRotation = Quaternion::Euler(e); }
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
  Vector3 lossyScale() const;

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }

  void Translate(Vector3 delta, bool worldSpace = false);
  void Rotate(Vector3 eulerDegrees, bool worldSpace = false);
  void RotateAround(Vector3 point, Vector3 axis, float degrees);
  void LookAt(Vector3 target, Vector3 worldUp = Vector3::up());

  Transform* parent() const { return parent_; }
  // worldPositionStays keeps the world pose (the common default).
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  // A direct child by name, or a descendant by "a/b/c" path.
  Transform* Find(std::string_view nameOrPath) const;
  Transform* root() const;
  bool IsChildOf(const Transform* ancestor) const;

  // Local-to-world as a column-major 4x4 matrix (renderers use it).
  void LocalToWorldMatrix(float out[16]) const;

private:
  void WorldPose(Vector3& pos, Quaternion& rot, Vector3& scale) const;

  friend class GameObject;
  friend class World;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
};

}  // namespace engine
