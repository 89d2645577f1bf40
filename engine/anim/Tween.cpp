/*
 * Steps values from a start to an end over time and hands the eased progress to a callback. Create
 * puts each tween in a shared registry, and UpdateAll advances the registered tweens once per
 * call, then drops the killed ones. Advance counts finished passes, ApplyAt turns the time within
 * a pass into progress, and Evaluate shapes that progress. The transform helpers differ only in
 * what their callback writes, and they take their start value at creation. Callbacks may kill,
 * pause or create tweens in the middle of a step, so the flags are checked again after they run.
 */
#include "engine/anim/Tween.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"

namespace engine {

// Maps progress to eased progress. The input is clamped to 0..1, but the result may leave that
// range: OutBack at t = 0.5 gives about 1.088, which is why the vector tweens use LerpUnclamped.
float Evaluate(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2.0f - t);
    case Ease::InOutQuad:
      // Two mirrored halves that meet at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
      return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic: {
      const float u = 1.0f - t;
      return 1.0f - u * u * u;
    }
    case Ease::InOutCubic:
      return t < 0.5f ? 4.0f * t * t * t : 1.0f - 4.0f * (1.0f - t) * (1.0f - t) * (1.0f - t);
    case Ease::OutBack: {
      // With u running from -1 to 0 the curve starts at 1 - c3 + c1 = 0, so c3 has to stay c1 + 1.
      const float c1 = 1.70158f, c3 = c1 + 1.0f, u = t - 1.0f;
      return 1.0f + c3 * u * u * u + c1 * u * u;
    }
  }
  // Reached only by a value outside the enum, which then runs linearly.
  return t;
}

namespace {

// Holds a reference to each tween, so one whose handle the caller dropped keeps running until it
// is killed and swept out.
std::vector<Tween::Handle>& Registry() {
  static std::vector<Tween::Handle> tweens;
  return tweens;
}

// A target that is none gives a tween that is already dead, so that chained
// set-up calls on it stay harmless.
Tween::Handle Dead(const char* what) {
  Log::Error(std::string("Tween.") + what + ": the target is none");
  // Create registers this tween too; the sweep at the end of UpdateAll removes it.
  auto t = Tween::Create([](float) {}, 0.0f);
  t->Kill();
  return t;
}

}  // namespace

Tween::Handle Tween::Create(std::function<void(float)> apply, float duration, const Object* link) {
  Handle t(new Tween());
  t->apply_ = std::move(apply);
  // A negative duration becomes 0, which ApplyAt treats as already at the end.
  t->duration_ = std::max(0.0f, duration);
  if (link) {
    t->linked_ = true;
    // Holds the shared life record rather than the object, so Linked() can still ask after the
    // object is gone.
    t->life_ = link->life();
  }
  Registry().push_back(t);
  return t;
}

Tween::Handle Tween::To(std::function<float()> getter, std::function<void(float)> setter, float endValue,
                        float duration, const Object* link) {
  // Read once, here: later changes to the value do not shift the start. Without a getter the start
  // is 0. From 2 to 10, progress 0.25 sets 4.
  const float start = getter ? getter() : 0.0f;
  return Create(
      [setter = std::move(setter), start, endValue](float t) {
        if (setter) setter(start + (endValue - start) * t);
      },
      duration, link);
}

Tween::Handle Tween::LocalMove(Transform* target, Vector3 endValue, float duration) {
  if (!target) return Dead("LocalMove");
  const Vector3 start = target->localPosition;
  // The callback asks the reference for the target at each call instead of keeping the raw
  // pointer, which could outlive the object.
  ObjectRef<Transform> ref(target);
  return Create(
      [ref, start, endValue](float t) {
        if (Transform* tr = ref.get()) tr->localPosition = Vector3::LerpUnclamped(start, endValue, t);
      },
      duration, target);
}

namespace {
// Writes a single component and leaves the other two alone, so an X and a Y tween can run on one
// target together. LocalMove writes the whole vector and would overwrite them.
Tween::Handle MoveAxis(Transform* target, int axis, float endValue, float duration, const char* what) {
  if (!target) return Dead(what);
  const float start = axis == 0   ? target->localPosition.x
                      : axis == 1 ? target->localPosition.y
                                  : target->localPosition.z;
  ObjectRef<Transform> ref(target);
  return Tween::Create(
      [ref, axis, start, endValue](float t) {
        Transform* tr = ref.get();
        if (!tr) return;
        const float v = start + (endValue - start) * t;
        (axis == 0 ? tr->localPosition.x : axis == 1 ? tr->localPosition.y : tr->localPosition.z) = v;
      },
      duration, target);
}
}  // namespace

Tween::Handle Tween::LocalMoveX(Transform* target, float endValue, float duration) {
  return MoveAxis(target, 0, endValue, duration, "LocalMoveX");
}
Tween::Handle Tween::LocalMoveY(Transform* target, float endValue, float duration) {
  return MoveAxis(target, 1, endValue, duration, "LocalMoveY");
}
Tween::Handle Tween::LocalMoveZ(Transform* target, float endValue, float duration) {
  return MoveAxis(target, 2, endValue, duration, "LocalMoveZ");
}

Tween::Handle Tween::Move(Transform* target, Vector3 endValue, float duration) {
  if (!target) return Dead("Move");
  // Start and end go through position() and SetPosition, not the localPosition field that
  // LocalMove uses.
  const Vector3 start = target->position();
  ObjectRef<Transform> ref(target);
  return Create(
      [ref, start, endValue](float t) {
        if (Transform* tr = ref.get()) tr->SetPosition(Vector3::LerpUnclamped(start, endValue, t));
      },
      duration, target);
}

Tween::Handle Tween::Scale(Transform* target, Vector3 endValue, float duration) {
  if (!target) return Dead("Scale");
  const Vector3 start = target->localScale;
  ObjectRef<Transform> ref(target);
  return Create(
      [ref, start, endValue](float t) {
        if (Transform* tr = ref.get()) tr->localScale = Vector3::LerpUnclamped(start, endValue, t);
      },
      duration, target);
}

Tween& Tween::SetEase(Ease ease) {
  ease_ = ease;
  return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
  // Any negative count becomes -1 (endless) and 0 becomes 1, so loops_ is never 0 and "loops_ > 0"
  // means a finite tween.
  loops_ = loops < 0 ? -1 : std::max(1, loops);
  loopType_ = type;
  return *this;
}
Tween& Tween::SetAutoKill(bool autoKill) {
  autoKill_ = autoKill;
  return *this;
}
Tween& Tween::SetUpdate(bool unscaledTime) {
  unscaled_ = unscaledTime;
  return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
  onComplete_ = std::move(fn);
  return *this;
}
Tween& Tween::OnStepComplete(std::function<void()> fn) {
  onStepComplete_ = std::move(fn);
  return *this;
}

// Sets the value for a time within the current pass. It relies on completedLoops_ and complete_
// being up to date, so callers change those first.
void Tween::ApplyAt(float elapsedInPass) {
  if (!apply_ || !Linked()) return;
  // Avoids dividing by zero: a tween of no length is at its end.
  float raw = duration_ > 0.0f ? elapsedInPass / duration_ : 1.0f;
  // The pass being played: after the last one completes, that last one.
  const int pass = complete_ ? std::max(0, completedLoops_ - 1) : completedLoops_;
  // Odd passes run backwards. A two-pass yoyo ends with completedLoops_ 2, so pass is 1 and the
  // raw progress 1 becomes 0: it finishes at its start value.
  if (loopType_ == LoopType::Yoyo && pass % 2 == 1) raw = 1.0f - raw;
  apply_(Evaluate(ease_, raw));
}

void Tween::Play() {
  if (killed_ || complete_) return;
  playing_ = true;
}

void Tween::Pause() { playing_ = false; }

void Tween::Restart() {
  if (killed_) {
    Log::Warning("Tween.Restart: the tween was killed");
    return;
  }
  // The counters are cleared before ApplyAt, or a yoyo stopped in an odd pass would be placed at
  // the wrong end.
  elapsed_ = 0.0f;
  completedLoops_ = 0;
  complete_ = false;
  playing_ = true;
  ApplyAt(0.0f);
}

void Tween::Rewind() {
  if (killed_) return;
  elapsed_ = 0.0f;
  completedLoops_ = 0;
  complete_ = false;
  playing_ = false;
  ApplyAt(0.0f);
}

void Tween::Complete() {
  if (killed_ || complete_) return;
  // An endless tween has no last pass, so the one under way is counted as finished; ApplyAt then
  // takes its direction from that pass.
  completedLoops_ = loops_ > 0 ? loops_ : completedLoops_ + 1;
  complete_ = true;
  playing_ = false;
  elapsed_ = duration_;
  ApplyAt(duration_);
  if (onComplete_) onComplete_();
  if (autoKill_) Kill();
}

void Tween::Kill(bool complete) {
  if (killed_) return;
  // Must come before killed_ is set, because Complete does nothing on a killed tween.
  if (complete) Complete();
  killed_ = true;
  playing_ = false;
}

void Tween::Advance(float dt) {
  if (!playing_ || killed_ || complete_) return;
  if (!Linked()) {
    Kill();
    return;
  }
  elapsed_ += dt;
  // Each pass that this step finishes; an endless tween of no length stops
  // after one pass per frame rather than spinning. Frame times summed in
  // floats fall a hair short of a round duration, hence the slack.
  constexpr float kSlack = 1e-4f;
  // One long step can finish several passes: with duration 1 and elapsed_ 2.5, two passes end and
  // 0.5 is left. The guard also stops a duration shorter than the slack, where even elapsed_ 0
  // meets the condition.
  for (int guard = 0; elapsed_ >= duration_ - kSlack && guard < 10000; ++guard) {
    ++completedLoops_;
    const bool last = loops_ > 0 && completedLoops_ >= loops_;
    if (last) {
      // The final state is set before the callbacks, so they see a complete tween and may call
      // Restart.
      complete_ = true;
      playing_ = false;
      elapsed_ = duration_;
      ApplyAt(duration_);
      if (onStepComplete_) onStepComplete_();
      if (onComplete_ && !killed_) onComplete_();
      if (autoKill_) Kill();
      return;
    }
    // The slack can end a pass slightly early, which would leave a negative remainder; it is held
    // at 0.
    elapsed_ = std::max(0.0f, elapsed_ - duration_);
    if (onStepComplete_) onStepComplete_();
    // The step callback may have killed, paused or completed the tween, and then no further pass
    // may be counted.
    if (killed_ || !playing_ || complete_ || duration_ <= 0.0f) break;
  }
  if (!killed_ && !complete_) ApplyAt(std::min(elapsed_, duration_));
}

void Tween::UpdateAll(float scaledDt, float unscaledDt) {
  auto& reg = Registry();
  // Callbacks may create tweens, and the push could reallocate the registry under the loop. The
  // copy also keeps the handles alive if a callback calls KillAll.
  const std::vector<Handle> snapshot = reg;
  for (const Handle& t : snapshot)
    if (!t->killed_) t->Advance(t->unscaled_ ? unscaledDt : scaledDt);
  reg.erase(std::remove_if(reg.begin(), reg.end(), [](const Handle& t) { return t->killed_; }), reg.end());
}

void Tween::KillAll() {
  // Kill without completion runs no callbacks, so the registry cannot change during this loop.
  for (const Handle& t : Registry()) t->Kill();
  Registry().clear();
}

int Tween::activeCount() {
  int n = 0;
  for (const Handle& t : Registry()) n += t->killed_ ? 0 : 1;
  return n;
}

}  // namespace engine
