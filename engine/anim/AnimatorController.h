// AnimatorController: the state machine an Animator runs, as data.
//
// Document ("<path>.controller.json"):
//   { "parameters": [ { "name": "speedF", "type": "float", "default": 1 },
//                     { "name": "Jump", "type": "trigger" } ],
//     "layers": [
//       { "name": "Base", "weight": 1, "default": "Run",
//         "states": [ { "name": "Run", "clip": "Dancer/Run", "length": 0.8, "loop": true },
//                     { "name": "Jump", "clip": { ...inline clip... }, "next": "Run" } ],
//         "transitions": [ { "from": "Run", "to": "Jump", "trigger": "Jump", "duration": 0.1 },
//                          { "from": "any", "to": "Miss", "trigger": "Miss" },
//                          { "from": "Jump", "to": "Land", "exitTime": 0.8,
//                            "conditions": [ { "parameter": "speedF", "mode": "greater", "threshold": 2 } ] } ] } ] }
//
// A state's length (seconds) and loop default to its clip's; a one-shot state
// that plays to its end goes on to its "next" state, or to the layer's
// default state. A trigger named by a transition but not listed among the
// parameters is declared by it. Transitions from "any" state are tried
// before those from the current state; the first whose conditions all hold
// is taken (at most one per layer per update).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/anim/AnimationClip.h"

namespace engine {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
  std::string name;
  int nameHash = 0;
  AnimatorParameterType type = AnimatorParameterType::Trigger;
  float defaultValue = 0.0f;  // bools and ints read it as 0/1 and integers
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
  int parameter = -1;  // index into the controller's parameters
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0.0f;
};

struct AnimatorTransition {
  static constexpr int kAnyState = -1;
  int from = kAnyState;
  int to = 0;
  std::vector<AnimatorCondition> conditions;
  float exitTime = -1.0f;  // normalised time the source state must reach; < 0: none
  float duration = 0.0f;   // cross-fade, seconds
  bool canTransitionToSelf = true;
};

struct AnimatorState {
  std::string name;
  int nameHash = 0;
  int fullPathHash = 0;  // of "Layer.State"
  std::shared_ptr<const AnimationClip> clip;
  float length = 1.0f;  // seconds of normalised time 0..1
  bool loop = false;
  float speed = 1.0f;
  int next = -1;  // state after a one-shot ends; -1: the layer's default
};

struct AnimatorLayer {
  std::string name;
  float defaultWeight = 1.0f;
  int defaultState = 0;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
  int FindState(int nameHash) const;
};

class AnimatorController {
public:
  std::string path;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayer> layers;

  int FindParameter(int nameHash) const;

  // Cached by path; none (and an error line) when missing or unusable.
  // Smaller faults (a transition to an unknown state, say) are reported and
  // the faulty part left out.
  static std::shared_ptr<const AnimatorController> Load(const std::string& path);
  static std::shared_ptr<AnimatorController> FromJson(const std::string& path, const nlohmann::json& doc);
  static void ClearCache();
};

// The hash Animator uses for names of states and parameters.
int AnimatorStringToHash(const std::string& name);

}  // namespace engine
