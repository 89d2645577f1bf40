/*
 * Plays an animator controller on an object: each layer is a state machine whose clips are sampled
 * and blended into local transforms. The controller is only read here; what changes during play
 * sits in run_, which EnsureReady builds on first need and SetController marks as stale. Each
 * frame UpdateAll calls Update, which picks transitions, advances the times, uses up triggers and
 * then lets Apply write the pose. Parameter setters, Play and cross-fades change run_ alone, so
 * the pose follows at the next Update.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine {

// Null means no controller and reports nothing. A path or inline object that cannot be used leaves
// none and reports a failure, while a value of any other type reports a failure and leaves the
// previous controller in place.
void AnimatorControllerRef::ReadJson(const nlohmann::json& j, AnimatorControllerRef& out, LoadContext& ctx) {
  if (j.is_null()) {
    out.asset.reset();
  } else if (j.is_string()) {
    out.asset = AnimatorController::Load(j.get<std::string>());
    if (!out.asset) ctx.Fail("field \"controller\": the controller \"" + j.get<std::string>() + "\" cannot be used");
  } else if (j.is_object()) {
    out.asset = AnimatorController::FromJson(ctx.documentName + "#controller", j);
    if (!out.asset) ctx.Fail("field \"controller\": the inline controller cannot be used");
  } else {
    ctx.Fail("field \"controller\" needs a controller path or an inline controller");
  }
}

namespace {

// These pointers own nothing. OnEnable adds and OnDisable removes them, so OnDisable has to run
// before an animator is destroyed.
std::vector<Animator*>& EnabledAnimators() {
  static std::vector<Animator*> list;
  return list;
}

std::string ObjectName(const Component* c) { return c->gameObject() ? c->gameObject()->name : std::string("?"); }

// The order must match AnimatedProperty, because poses are indexed by that enum.
std::array<float, kAnimatedPropertyCount> ReadPose(const Transform* t) {
  const Vector3 p = t->localPosition;
  const Vector3 e = t->localEulerAngles();
  const Vector3 s = t->localScale;
  return {p.x, p.y, p.z, e.x, e.y, e.z, s.x, s.y, s.z};
}

}  // namespace

// ---------------------------------------------------------------- set-up

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  controller_.asset = std::move(controller);
  // The curve tables still point into the old controller's clips, so they must be rebuilt before
  // the next sample. The rebuild also discards parameter values and layer weights set so far.
  run_.ready = false;
}

bool Animator::SetController(const std::string& path) {
  auto c = AnimatorController::Load(path);
  // A failed load leaves the current controller playing.
  if (!c) return false;
  SetController(std::move(c));
  return true;
}

// Const, so that getters called before Awake can trigger the build as well. Binding records the
// rest pose, which makes the object's pose at this moment the one that unkeyed values fall back
// to.
bool Animator::EnsureReady() const {
  if (run_.ready) return true;
  if (!controller_.asset) return false;
  ResetStates();
  Bind();
  run_.ready = true;
  return true;
}

// Sets parameters and layers to their starting values without touching the bindings. Triggers
// start unset whatever default the controller gives, and layer 0 has full weight whatever its
// default weight.
void Animator::ResetStates() const {
  const AnimatorController& c = *controller_.asset;
  run_.values.assign(c.parameters.size(), 0.0f);
  for (size_t i = 0; i < c.parameters.size(); ++i)
    if (c.parameters[i].type != AnimatorParameterType::Trigger) run_.values[i] = c.parameters[i].defaultValue;
  run_.layers.assign(c.layers.size(), LayerRun{});
  for (size_t l = 0; l < c.layers.size(); ++l) {
    run_.layers[l].state = c.layers[l].defaultState;
    run_.layers[l].weight = l == 0 ? 1.0f : c.layers[l].defaultWeight;
  }
}

// Works in two passes over the clips. The first makes one binding per distinct path and notes its
// animated properties; the second fills curves[layer][state][binding][property] with pointers,
// null where a state has no curve. These pointers stay usable only while the controller's clips
// live.
void Animator::Bind() const {
  const AnimatorController& c = *controller_.asset;
  run_.bindings.clear();
  auto bindingOf = [&](const std::string& path) -> size_t {
    for (size_t i = 0; i < run_.bindings.size(); ++i)
      if (run_.bindings[i].path == path) return i;
    Binding b;
    b.path = path;
    if (Transform* self = transform()) {
      Transform* target = path.empty() ? self : self->Find(path);
      // A path that leads nowhere still gets a binding, without a target, so that Apply can look
      // for it again later.
      if (target) {
        b.target = ObjectRef<Transform>(target);
        b.rest = ReadPose(target);
      }
    }
    run_.bindings.push_back(std::move(b));
    return run_.bindings.size() - 1;
  };
  // First every path, so that the tables below have their final width.
  for (const AnimatorLayer& layer : c.layers)
    for (const AnimatorState& state : layer.states)
      if (state.clip)
        for (const AnimationCurve& curve : state.clip->curves) {
          Binding& b = run_.bindings[bindingOf(curve.path)];
          // Marked for the whole animator, not per state: Apply also writes this property while
          // the current state does not key it, which brings it back to its rest value.
          b.animated[static_cast<size_t>(curve.property)] = true;
        }
  run_.curves.assign(c.layers.size(), {});
  for (size_t l = 0; l < c.layers.size(); ++l) {
    const AnimatorLayer& layer = c.layers[l];
    run_.curves[l].assign(layer.states.size(), CurveTable(run_.bindings.size()));
    for (size_t s = 0; s < layer.states.size(); ++s) {
      CurveTable& table = run_.curves[l][s];
      for (auto& row : table) row.fill(nullptr);
      if (!layer.states[s].clip) continue;
      // If one clip has two curves for the same path and property, the later one replaces the
      // earlier.
      for (const AnimationCurve& curve : layer.states[s].clip->curves)
        table[bindingOf(curve.path)][static_cast<size_t>(curve.property)] = &curve;
    }
  }
}

// Starts over completely. The new rest pose is whatever the object shows now, even if an animation
// put it there.
void Animator::Rebind() {
  run_.ready = false;
  EnsureReady();
}

void Animator::Awake() { EnsureReady(); }

void Animator::OnEnable() {
  auto& list = EnabledAnimators();
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
  // Restarts the states but keeps the bindings, because binding again would take the pose left by
  // the last animation as the rest pose.
  if (run_.resetOnEnable && run_.ready) ResetStates();
  run_.resetOnEnable = false;
}

void Animator::OnDisable() {
  auto& list = EnabledAnimators();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  run_.resetOnEnable = !keepAnimatorStateOnDisable;
}

void Animator::UpdateAll(float scaledDt, float unscaledDt) {
  // Iterating over a copy lets the enabled list change during the loop. The check below skips
  // animators that are gone or disabled by the time their turn comes; one enabled meanwhile waits
  // for the next call.
  std::vector<ObjectRef<Animator>> list(EnabledAnimators().begin(), EnabledAnimators().end());
  for (auto& ref : list)
    if (Animator* a = ref.get(); a && a->isActiveAndEnabled())
      a->Update(a->updateMode == UpdateMode::UnscaledTime ? unscaledDt : scaledDt);
}

// ---------------------------------------------------------------- parameters

void Animator::WarnOnce(int key, const std::string& text) const {
  if (std::find(run_.warnedNames.begin(), run_.warnedNames.end(), key) != run_.warnedNames.end()) return;
  run_.warnedNames.push_back(key);
  Log::Warning(text);
}

// Gives the index into run_.values, or -1 after a warning when there is no controller, no such
// parameter or one of another type. On -1 the setters do nothing and the getters return false or
// zero.
int Animator::Parameter(int hash, AnimatorParameterType type, const std::string& nameForLog) const {
  const std::string label = nameForLog.empty() ? fmt::format("#{}", hash) : "\"" + nameForLog + "\"";
  if (!EnsureReady()) {
    WarnOnce(0, fmt::format("Animator on \"{}\" has no controller: parameter {} is ignored", ObjectName(this), label));
    return -1;
  }
  const int i = controller_.asset->FindParameter(hash);
  if (i < 0) {
    WarnOnce(hash, fmt::format("Animator on \"{}\": parameter {} does not exist", ObjectName(this), label));
    return -1;
  }
  if (controller_.asset->parameters[static_cast<size_t>(i)].type != type) {
    WarnOnce(hash, fmt::format("Animator on \"{}\": parameter {} is of another type", ObjectName(this), label));
    return -1;
  }
  return i;
}

// The trigger stays set until a taken transition that tests it uses it up, ResetTrigger clears it
// or the states are reset. Setting it twice before then counts once.
void Animator::SetTrigger(int hash, const std::string& nameForLog) {
  if (int i = Parameter(hash, AnimatorParameterType::Trigger, nameForLog); i >= 0)
    run_.values[static_cast<size_t>(i)] = 1.0f;
}

void Animator::ResetTrigger(const std::string& parameter) {
  if (int i = Parameter(StringToHash(parameter), AnimatorParameterType::Trigger, parameter); i >= 0)
    run_.values[static_cast<size_t>(i)] = 0.0f;
}

void Animator::SetBool(const std::string& parameter, bool value) {
  if (int i = Parameter(StringToHash(parameter), AnimatorParameterType::Bool, parameter); i >= 0)
    run_.values[static_cast<size_t>(i)] = value ? 1.0f : 0.0f;
}

bool Animator::GetBool(const std::string& parameter) const {
  const int i = Parameter(StringToHash(parameter), AnimatorParameterType::Bool, parameter);
  return i >= 0 && run_.values[static_cast<size_t>(i)] != 0.0f;
}

void Animator::SetFloat(const std::string& parameter, float value) {
  if (int i = Parameter(StringToHash(parameter), AnimatorParameterType::Float, parameter); i >= 0)
    run_.values[static_cast<size_t>(i)] = value;
}

float Animator::GetFloat(const std::string& parameter) const {
  const int i = Parameter(StringToHash(parameter), AnimatorParameterType::Float, parameter);
  return i >= 0 ? run_.values[static_cast<size_t>(i)] : 0.0f;
}

// All parameter types share one float array, so integers are kept exactly up to 16777216 in
// magnitude.
void Animator::SetInteger(const std::string& parameter, int value) {
  if (int i = Parameter(StringToHash(parameter), AnimatorParameterType::Int, parameter); i >= 0)
    run_.values[static_cast<size_t>(i)] = static_cast<float>(value);
}

int Animator::GetInteger(const std::string& parameter) const {
  const int i = Parameter(StringToHash(parameter), AnimatorParameterType::Int, parameter);
  return i >= 0 ? static_cast<int>(run_.values[static_cast<size_t>(i)]) : 0;
}

// ---------------------------------------------------------------- states

void Animator::Enter(LayerRun& run, int state, float normalizedTime, float fade) {
  if (fade > 0.0f) {
    // The old state and time must be copied before they are overwritten below, as the source goes
    // on playing from there.
    run.fromState = run.state;
    run.fromTime = run.time;
    run.fadeElapsed = 0.0f;
    run.fadeDuration = fade;
  } else {
    run.fromState = -1;
  }
  run.state = state;
  run.time = normalizedTime;
  // Without this, a one-shot entered again would count as finished at the next update.
  run.ended = false;
}

void Animator::Play(const std::string& stateName, int layer, float normalizedTime) {
  PlayHash(StringToHash(stateName), layer, normalizedTime, stateName);
}

void Animator::Play(int stateHash, int layer, float normalizedTime) { PlayHash(stateHash, layer, normalizedTime, {}); }

void Animator::PlayHash(int hash, int layer, float normalizedTime, const std::string& nameForLog) {
  const std::string label = nameForLog.empty() ? fmt::format("#{}", hash) : "\"" + nameForLog + "\"";
  if (!EnsureReady()) {
    WarnOnce(0, fmt::format("Animator on \"{}\" has no controller: Play({}) is ignored", ObjectName(this), label));
    return;
  }
  const AnimatorController& c = *controller_.asset;
  if (layer >= static_cast<int>(c.layers.size())) {
    Log::Warning(fmt::format("Animator.Play on \"{}\": there is no layer {}", ObjectName(this), layer));
    return;
  }
  bool found = false;
  for (size_t l = 0; l < c.layers.size(); ++l) {
    // A negative layer means every layer that has the state; a layer without it is passed over.
    if (layer >= 0 && static_cast<int>(l) != layer) continue;
    const int s = c.layers[l].FindState(hash);
    if (s < 0) continue;
    found = true;
    LayerRun& run = run_.layers[l];
    // With kKeepTime a layer already in the state plays on undisturbed, including a running fade.
    // An explicit time restarts the state even if it is the current one.
    if (normalizedTime == kKeepTime) {
      if (run.state != s) Enter(run, s, 0.0f, 0.0f);
    } else {
      Enter(run, s, normalizedTime, 0.0f);
    }
  }
  if (!found)
    Log::Warning(fmt::format("Animator.Play on \"{}\": no state {}{}", ObjectName(this), label,
                             layer >= 0 ? fmt::format(" in layer {}", layer) : std::string()));
}

// Unlike Play, this ignores a missing controller silently. Fading into the current state is
// allowed and blends its old time with the new one.
void Animator::CrossFadeInFixedTime(const std::string& stateName, float seconds, int layer, float normalizedTime) {
  if (!EnsureReady()) return;
  const int hash = StringToHash(stateName);
  const AnimatorController& c = *controller_.asset;
  bool found = false;
  for (size_t l = 0; l < c.layers.size(); ++l) {
    if (layer >= 0 && static_cast<int>(l) != layer) continue;
    const int s = c.layers[l].FindState(hash);
    if (s < 0) continue;
    found = true;
    // A negative duration becomes zero, which Enter treats as an immediate switch.
    Enter(run_.layers[l], s, normalizedTime, std::max(0.0f, seconds));
  }
  if (!found) Log::Warning(fmt::format("Animator.CrossFade on \"{}\": no state \"{}\"", ObjectName(this), stateName));
}

bool Animator::ConditionsHold(const AnimatorTransition& t, const LayerRun& run) const {
  // A negative exitTime means there is none. Otherwise it is compared with a time that is not
  // wrapped for loops, so 2.5 waits for two and a half rounds, and once reached it stays reached
  // until the state is entered anew.
  if (t.exitTime >= 0.0f && run.time < t.exitTime) return false;
  // All conditions must hold. A transition with none depends on its exit time alone, or holds at
  // once without one.
  for (const AnimatorCondition& cond : t.conditions) {
    const float v = run_.values[static_cast<size_t>(cond.parameter)];
    bool ok = false;
    switch (cond.mode) {
      case AnimatorConditionMode::If:
        ok = v != 0.0f;
        break;
      case AnimatorConditionMode::IfNot:
        ok = v == 0.0f;
        break;
      case AnimatorConditionMode::Greater:
        ok = v > cond.threshold;
        break;
      case AnimatorConditionMode::Less:
        ok = v < cond.threshold;
        break;
      case AnimatorConditionMode::Equals:
        ok = v == cond.threshold;
        break;
      case AnimatorConditionMode::NotEqual:
        ok = v != cond.threshold;
        break;
    }
    if (!ok) return false;
  }
  return true;
}

void Animator::Update(float dt) {
  if (!EnsureReady()) return;
  const AnimatorController& c = *controller_.asset;
  const float d = dt * speed;
  // Triggers are cleared after the layer loop, so that one trigger can move several layers in the
  // same update.
  std::vector<int> consumed;
  for (size_t l = 0; l < c.layers.size(); ++l) {
    const AnimatorLayer& layer = c.layers[l];
    LayerRun& run = run_.layers[l];

    const AnimatorTransition* taken = nullptr;
    // Transitions from any state go first, then those from the current state. Within a pass the
    // first in the list that holds wins, and a layer takes at most one per update.
    for (int pass = 0; pass < 2 && !taken; ++pass) {
      for (const AnimatorTransition& t : layer.transitions) {
        const bool fromHere = pass == 0 ? t.from == AnimatorTransition::kAnyState : t.from == run.state;
        if (!fromHere) continue;
        // Otherwise a condition that stays true, such as a bool, would restart the target state at
        // each update.
        if (pass == 0 && !t.canTransitionToSelf && t.to == run.state) continue;
        if (!ConditionsHold(t, run)) continue;
        taken = &t;
        break;
      }
    }
    if (taken) {
      for (const AnimatorCondition& cond : taken->conditions)
        if (c.parameters[static_cast<size_t>(cond.parameter)].type == AnimatorParameterType::Trigger)
          consumed.push_back(cond.parameter);
      Enter(run, taken->to, 0.0f, taken->duration);
    } else if (run.ended && d > 0.0f) {
      // The one-shot state played to its end in an earlier update: go on,
      // keeping the time it overran. A one-shot default holds its last pose.
      const AnimatorState& done = layer.states[static_cast<size_t>(run.state)];
      const int next = done.next >= 0 ? done.next : layer.defaultState;
      if (next != run.state) {
        const AnimatorState& to = layer.states[static_cast<size_t>(next)];
        // A one-shot of length 0.5 and speed 1 that stands at 1.1 overran by 0.05 seconds. A next
        // state of length 1 and speed 2 then starts at 0.1. The small floor avoids a division by
        // zero when the finished state's speed is 0.
        const float overSeconds =
            std::max(0.0f, run.time - 1.0f) * done.length / std::max(1e-6f, std::fabs(done.speed));
        Enter(run, next, overSeconds * std::fabs(to.speed) / to.length, 0.0f);
      }
    }

    const AnimatorState& state = layer.states[static_cast<size_t>(run.state)];
    // Time counts in rounds of the state: 0.5 seconds at speed 1 and length 2 add 0.25. A state
    // entered just above already gets the full step.
    run.time += d * state.speed / state.length;
    // The flag is acted on in a later update, so this one still shows the last pose, as Sample
    // clamps the time to 1.
    if (!state.loop && d > 0.0f && run.time >= 1.0f) run.ended = true;
    if (run.fromState >= 0) {
      const AnimatorState& from = layer.states[static_cast<size_t>(run.fromState)];
      run.fromTime += d * from.speed / from.length;
      // The fade runs on the animator's speed but not the state's: speed 2 halves its duration,
      // speed 0 halts it, and a negative speed still moves it forward.
      run.fadeElapsed += std::fabs(d);
      if (run.fadeElapsed >= run.fadeDuration) run.fromState = -1;
    }
  }
  for (int p : consumed) run_.values[static_cast<size_t>(p)] = 0.0f;
  Apply();
}

// ---------------------------------------------------------------- pose

float Animator::Sample(int layer, int state, float time, size_t binding, int property, bool& keyed) const {
  const AnimationCurve* curve =
      run_.curves[static_cast<size_t>(layer)][static_cast<size_t>(state)][binding][static_cast<size_t>(property)];
  keyed = curve != nullptr;
  if (!curve) return 0.0f;
  const AnimatorState& s = controller_.asset->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(state)];
  // Subtracting the floor also wraps times played backwards: -0.25 becomes 0.75. One-shots hold
  // their first or last pose outside 0 to 1.
  float t = s.loop ? time - std::floor(time) : std::clamp(time, 0.0f, 1.0f);
  // A curve exists only where the state has a clip, so s.clip is set here.
  return curve->Evaluate(t * s.clip->length);
}

// Blends the fade's two states. A side without a curve uses the rest value, so with rest 0, a
// source at 10 and an unkeyed target, a quarter of the fade gives 7.5.
float Animator::LayerValue(int layer, size_t binding, int property, bool& keyed) const {
  const LayerRun& run = run_.layers[static_cast<size_t>(layer)];
  bool toKeyed = false;
  const float to = Sample(layer, run.state, run.time, binding, property, toKeyed);
  if (run.fromState < 0 || run.fadeDuration <= 0.0f) {
    keyed = toKeyed;
    return to;
  }
  bool fromKeyed = false;
  const float from = Sample(layer, run.fromState, run.fromTime, binding, property, fromKeyed);
  keyed = toKeyed || fromKeyed;
  const float rest = run_.bindings[binding].rest[static_cast<size_t>(property)];
  const float f = std::clamp(run.fadeElapsed / run.fadeDuration, 0.0f, 1.0f);
  const float a = fromKeyed ? from : rest;
  const float b = toKeyed ? to : rest;
  return a + (b - a) * f;
}

// Writes the pose for each bound object. Every animated property starts at its rest value, and the
// layers that key it then cover it in order.
void Animator::Apply() {
  for (size_t bi = 0; bi < run_.bindings.size(); ++bi) {
    Binding& b = run_.bindings[bi];
    if (!b.target) {
      // The child may have been made after the animator bound.
      Transform* self = transform();
      Transform* target = self ? (b.path.empty() ? self : self->Find(b.path)) : nullptr;
      if (!target) {
        if (!b.warned)
          Log::Warning(
              fmt::format("Animator on \"{}\": its clips key \"{}\", which is not below it", ObjectName(this), b.path));
        // One warning per path, while the search goes on in later updates.
        b.warned = true;
        continue;
      }
      b.target = ObjectRef<Transform>(target);
      b.rest = ReadPose(target);
    }
    Transform* t = b.target.get();
    // Starts from the present pose, so that components no clip keys keep their value when the
    // whole vector is written back.
    std::array<float, kAnimatedPropertyCount> pose = ReadPose(t);
    bool anyPos = false, anyEuler = false, anyScale = false;
    for (int p = 0; p < kAnimatedPropertyCount; ++p) {
      if (!b.animated[static_cast<size_t>(p)]) continue;
      float value = b.rest[static_cast<size_t>(p)];
      for (size_t l = 0; l < run_.layers.size(); ++l) {
        const float w = l == 0 ? 1.0f : Mathf::Clamp01(run_.layers[l].weight);
        if (w <= 0.0f) continue;
        bool keyed = false;
        const float v = LayerValue(static_cast<int>(l), bi, p, keyed);
        if (!keyed) continue;
        // Higher layers pull the value towards their own by weight: 10 below and 20 at weight 0.25
        // give 12.5.
        value = l == 0 ? v : value + (v - value) * w;
      }
      pose[static_cast<size_t>(p)] = value;
      anyPos = anyPos || p <= 2;
      anyEuler = anyEuler || (p >= 3 && p <= 5);
      anyScale = anyScale || p >= 6;
    }
    // Groups without an animated component are left alone, so other code can drive them.
    if (anyPos) t->localPosition = Vector3{pose[0], pose[1], pose[2]};
    if (anyEuler) t->localRotation = Quaternion::Euler(pose[3], pose[4], pose[5]);
    if (anyScale) t->localScale = Vector3{pose[6], pose[7], pose[8]};
  }
}

// ---------------------------------------------------------------- queries

int Animator::layerCount() const { return EnsureReady() ? static_cast<int>(controller_.asset->layers.size()) : 0; }

std::string Animator::GetLayerName(int layer) const {
  // layerCount builds the run state if needed and gives 0 without a controller, so this range
  // check also guards the access below. The other layer queries rely on the same.
  if (layer < 0 || layer >= layerCount()) return {};
  return controller_.asset->layers[static_cast<size_t>(layer)].name;
}

int Animator::GetLayerIndex(const std::string& layerName) const {
  for (int l = 0; l < layerCount(); ++l)
    if (controller_.asset->layers[static_cast<size_t>(l)].name == layerName) return l;
  return -1;
}

float Animator::GetLayerWeight(int layer) const {
  if (layer < 0 || layer >= layerCount()) {
    WarnOnce(-1000 - layer, fmt::format("Animator on \"{}\": there is no layer {}", ObjectName(this), layer));
    return 0.0f;
  }
  return layer == 0 ? 1.0f : run_.layers[static_cast<size_t>(layer)].weight;
}

void Animator::SetLayerWeight(int layer, float weight) {
  if (layer < 0 || layer >= layerCount()) {
    WarnOnce(-1000 - layer, fmt::format("Animator on \"{}\": there is no layer {}", ObjectName(this), layer));
    return;
  }
  // Layer 0 keeps full weight, and a request to change it is ignored without a warning.
  if (layer > 0) run_.layers[static_cast<size_t>(layer)].weight = Mathf::Clamp01(weight);
}

// During a fade this describes the state being entered, as Enter switches run.state at the start.
// A bad layer gives default info and one warning.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  AnimatorStateInfo info;
  if (layer < 0 || layer >= layerCount()) {
    WarnOnce(-1000 - layer, fmt::format("Animator on \"{}\": there is no layer {}", ObjectName(this), layer));
    return info;
  }
  const AnimatorLayer& l = controller_.asset->layers[static_cast<size_t>(layer)];
  const LayerRun& run = run_.layers[static_cast<size_t>(layer)];
  const AnimatorState& s = l.states[static_cast<size_t>(run.state)];
  info.name = s.name;
  info.layerName = l.name;
  info.shortNameHash = s.nameHash;
  info.fullPathHash = s.fullPathHash;
  // Not wrapped or clamped: a looping state in its third round reports a value between 2 and 3.
  info.normalizedTime = run.time;
  info.length = s.length;
  info.speed = s.speed;
  info.loop = s.loop;
  return info;
}

bool Animator::IsInTransition(int layer) const {
  return layer >= 0 && layer < layerCount() && run_.layers[static_cast<size_t>(layer)].fromState >= 0;
}

// A missing controller or a layer out of range gives false without a warning.
bool Animator::HasState(int layer, int stateHash) const {
  return layer >= 0 && layer < layerCount() &&
         controller_.asset->layers[static_cast<size_t>(layer)].FindState(stateHash) >= 0;
}

}  // namespace engine
