// Tween: drives a value from where it stands to a target over a duration.
//
//   auto t = Tween::LocalMoveX(label->transform(), -300.0f, 4.5f);
//   t->SetEase(Ease::Linear).SetLoops(-1, LoopType::Restart);
//   ...  t->Pause();  t->Restart();
//
// A tween starts playing when made and advances once per frame after Update
// (scaled time unless SetUpdate(true)), linearly unless given another ease.
// Start values are taken when it is made. After its last loop it stays where
// it ended, paused and reusable (Restart plays it again) until Kill, unless
// SetAutoKill(true). A tween whose target object is destroyed is killed
// without further calls. The handle may be dropped: the frame keeps a tween
// alive until it is killed.
#pragma once
#include <functional>
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Transform;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, OutBack };
enum class LoopType { Restart, Yoyo };

float Evaluate(Ease ease, float t);

class Tween {
public:
  using Handle = std::shared_ptr<Tween>;

  // `apply(t)` is called with the eased progress, 0 at the start, 1 at the end.
  static Handle Create(std::function<void(float)> apply, float duration, const Object* link = nullptr);
  static Handle To(std::function<float()> getter, std::function<void(float)> setter, float endValue, float duration,
                   const Object* link = nullptr);
  static Handle LocalMove(Transform* target, Vector3 endValue, float duration);
  static Handle LocalMoveX(Transform* target, float endValue, float duration);
  static Handle LocalMoveY(Transform* target, float endValue, float duration);
  static Handle LocalMoveZ(Transform* target, float endValue, float duration);
  static Handle Move(Transform* target, Vector3 endValue, float duration);
  static Handle Scale(Transform* target, Vector3 endValue, float duration);

  Tween& SetEase(Ease ease);
  // loops: how many passes in all; −1 repeats forever.
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  Tween& SetAutoKill(bool autoKill);
  Tween& SetUpdate(bool unscaledTime);
  // After the last pass (never for endless loops).
  Tween& OnComplete(std::function<void()> fn);
  // After every pass.
  Tween& OnStepComplete(std::function<void()> fn);

  void Play();  // resumes; nothing once complete (use Restart)
  void Pause();
  void Restart();   // back to the start values, playing
  void Rewind();    // back to the start values, paused
  void Complete();  // to the end at once, with its completion call
  void Kill(bool complete = false);

  bool IsPlaying() const { return playing_ && !killed_; }
  bool IsActive() const { return !killed_; }
  bool IsComplete() const { return complete_; }
  float duration() const { return duration_; }
  float elapsed() const { return elapsed_; }  // within the current pass
  int completedLoops() const { return completedLoops_; }

  // The frame's step; tweens made during it wait for the next one.
  static void UpdateAll(float scaledDt, float unscaledDt);
  static void KillAll();
  static int activeCount();

  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

private:
  Tween() = default;
  void Advance(float dt);
  void ApplyAt(float elapsedInPass);
  bool Linked() const { return !linked_ || (life_ && life_->object); }

  std::function<void(float)> apply_;
  float duration_ = 0.0f;
  Ease ease_ = Ease::Linear;
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  bool autoKill_ = false;
  bool unscaled_ = false;
  std::function<void()> onComplete_;
  std::function<void()> onStepComplete_;
  bool linked_ = false;
  std::shared_ptr<ObjectLife> life_;
  bool playing_ = true;
  bool complete_ = false;
  bool killed_ = false;
  float elapsed_ = 0.0f;
  int completedLoops_ = 0;
};

}  // namespace engine
