// Animator: runs an AnimatorController on a game object and poses the
// object's descendants from the clips of the current states.
//
// Update contract (once per frame after Update, or by Update(dt) from code):
//   1. Per layer: a one-shot state that reached its end in an earlier update
//      goes on to its next state (the layer default unless the state names
//      one), carrying the time it overran; then the first transition whose
//      conditions hold is taken (triggers it uses are consumed after every
//      layer has looked at them, so one trigger can move several layers).
//   2. Time advances by dt × speed × the state's speed / the state's length.
//   3. Every property any clip of the controller keys is written: layer 0
//      from its clip (or the property's value when the animator bound), each
//      higher layer blended over it by its weight where its clip keys it.
// Play(state, layer, normalizedTime) switches at once; the pose follows at the
// next update, and Update(0) applies it straight away. A transition with a
// duration cross-fades; the destination is the current state from its start.
// Disabling the animator keeps the pose; enabling it again starts from the
// default states and parameters (unless keepAnimatorStateOnDisable).
#pragma once
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace engine {

class LoadContext;

struct AnimatorStateInfo {
  std::string name;
  std::string layerName;
  int shortNameHash = 0;
  int fullPathHash = 0;
  // 0 at the start, 1 at the end of the first pass; keeps growing while a
  // looping state loops.
  float normalizedTime = 0.0f;
  float length = 0.0f;  // seconds
  float speed = 1.0f;
  bool loop = false;
  // The state's name, or "Layer.State".
  bool IsName(const std::string& n) const { return n == name || n == layerName + "." + name; }
};

// A document field naming a controller by path or holding one inline.
struct AnimatorControllerRef {
  std::shared_ptr<const AnimatorController> asset;
  static void ReadJson(const nlohmann::json& j, AnimatorControllerRef& out, LoadContext& ctx);
};

class Animator : public Behaviour {
public:
  enum class UpdateMode { Normal = 0, UnscaledTime = 1 };
  static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

  float speed = 1.0f;
  UpdateMode updateMode = UpdateMode::Normal;
  bool keepAnimatorStateOnDisable = false;

  static int StringToHash(const std::string& name) { return AnimatorStringToHash(name); }

  const AnimatorController* runtimeAnimatorController() const { return controller_.asset.get(); }
  void SetController(std::shared_ptr<const AnimatorController> controller);
  // Loads "<path>.controller.json"; false (and an error line) when it cannot.
  bool SetController(const std::string& path);

  void SetTrigger(const std::string& parameter) { SetTrigger(StringToHash(parameter), parameter); }
  void SetTrigger(int hash) { SetTrigger(hash, {}); }
  void ResetTrigger(const std::string& parameter);
  void SetBool(const std::string& parameter, bool value);
  bool GetBool(const std::string& parameter) const;
  void SetFloat(const std::string& parameter, float value);
  float GetFloat(const std::string& parameter) const;
  void SetInteger(const std::string& parameter, int value);
  int GetInteger(const std::string& parameter) const;

  // layer −1: every layer that has the state. normalizedTime kKeepTime:
  // from the start, unless the layer already plays that state.
  void Play(const std::string& stateName, int layer = -1, float normalizedTime = kKeepTime);
  void Play(int stateHash, int layer = -1, float normalizedTime = kKeepTime);
  void CrossFadeInFixedTime(const std::string& stateName, float seconds, int layer = -1, float normalizedTime = 0.0f);

  // Advances by dt seconds (× speed) and applies the pose. The animation
  // system drives it, so the frame-callback Update stays the empty default.
  using Behaviour::Update;
  void Update(float dt);

  int layerCount() const;
  std::string GetLayerName(int layer) const;
  int GetLayerIndex(const std::string& layerName) const;
  // The base layer always weighs 1.
  float GetLayerWeight(int layer) const;
  void SetLayerWeight(int layer, float weight);
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  bool IsInTransition(int layer) const;
  bool HasState(int layer, int stateHash) const;

  // Takes the present transform values as the rest pose and restarts from
  // the default states.
  void Rebind();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // Every enabled animator, for the frame's update.
  static void UpdateAll(float scaledDt, float unscaledDt);

private:
  friend struct Animation;
  struct LayerRun {
    int state = 0;
    float time = 0.0f;  // normalised
    bool ended = false;
    int fromState = -1;  // cross-fading from, or −1
    float fromTime = 0.0f;
    float fadeElapsed = 0.0f;
    float fadeDuration = 0.0f;
    float weight = 1.0f;
  };
  struct Binding {
    std::string path;
    ObjectRef<Transform> target;
    std::array<float, kAnimatedPropertyCount> rest{};
    std::array<bool, kAnimatedPropertyCount> animated{};
    bool warned = false;
  };
  // Per layer, per state, per binding: the curve of each property or null.
  using CurveTable = std::vector<std::array<const AnimationCurve*, kAnimatedPropertyCount>>;
  // The running state machine; a copied animator starts afresh.
  struct Runtime {
    Runtime() = default;
    Runtime(const Runtime&) {}
    Runtime& operator=(const Runtime&) { return *this; }
    bool ready = false;
    bool resetOnEnable = false;
    std::vector<float> values;  // parameter values (bools and triggers 0/1)
    std::vector<LayerRun> layers;
    std::vector<Binding> bindings;
    std::vector<std::vector<CurveTable>> curves;  // [layer][state]
    std::vector<int> warnedNames;
  };

  bool EnsureReady() const;
  void Bind() const;
  void ResetStates() const;
  void PlayHash(int hash, int layer, float normalizedTime, const std::string& nameForLog);
  void SetTrigger(int hash, const std::string& nameForLog);
  int Parameter(int hash, AnimatorParameterType type, const std::string& nameForLog) const;
  void WarnOnce(int key, const std::string& text) const;
  bool ConditionsHold(const AnimatorTransition& t, const LayerRun& run) const;
  static void Enter(LayerRun& run, int state, float normalizedTime, float fade);
  void Apply();
  float Sample(int layer, int state, float time, size_t binding, int property, bool& keyed) const;
  float LayerValue(int layer, size_t binding, int property, bool& keyed) const;

  AnimatorControllerRef controller_;
  mutable Runtime run_;
};

}  // namespace engine
