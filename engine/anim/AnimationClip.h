// AnimationClip: keyframes of transform values of the animated object and
// its descendants, addressed by path from the animated object ("" is the
// object itself, "Body/ArmL" a grandchild). Values between keys are linear;
// before the first key and after the last the nearest key holds.
//
// Document ("<path>.anim.json", or inline where a clip is expected):
//   { "length": 1.0, "loop": true,
//     "curves": [ { "path": "Body/ArmL", "property": "localEulerAngles.z",
//                   "keys": [[0, 0], [0.5, 45], [1, 0]] },
//                 { "path": "", "property": "localPosition",
//                   "keys": [[0, [0, 0, 0]], [1, [0, 1, 0]]] } ] }
// Properties: localPosition, localEulerAngles, localScale, each whole (keys
// hold [x, y, z]) or one component (".x", ".y", ".z"). `length` defaults to
// the last key's time.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace engine {

enum class AnimatedProperty {
  PositionX,
  PositionY,
  PositionZ,
  EulerX,
  EulerY,
  EulerZ,
  ScaleX,
  ScaleY,
  ScaleZ,
};
inline constexpr int kAnimatedPropertyCount = 9;

struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
};

struct AnimationCurve {
  std::string path;
  AnimatedProperty property = AnimatedProperty::PositionX;
  std::vector<Keyframe> keys;  // in time order
  float Evaluate(float time) const;
};

class AnimationClip {
public:
  std::string name;
  float length = 1.0f;
  bool loop = false;
  std::vector<AnimationCurve> curves;

  // Cached by path; none (and an error line) when missing or malformed.
  static std::shared_ptr<const AnimationClip> Load(const std::string& path);
  // `error` receives why a document cannot be used (none returned then).
  static std::shared_ptr<AnimationClip> FromJson(const std::string& name, const nlohmann::json& doc,
                                                 std::string& error);
  static void ClearCache();
};

}  // namespace engine
