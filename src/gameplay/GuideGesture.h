// GuideGesture: the tutorial's gesture hint, a skeletal animation of a tap
// or a swipe that shows for two seconds of game time.
#pragma once
#include "data/DataRows.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace engine {
class SkeletonGraphic;
}

class GuideGesture : public engine::Behaviour {
public:
  static inline GuideGesture* instance = nullptr;
  static constexpr float kShowSeconds = 2.0f;

  engine::ObjectRef<engine::SkeletonGraphic> guideGesture;  // its child skeletal graphic
  float showTime = kShowSeconds;
  bool isShow = false;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Click, Rigth and Up play "click", "slide_r" and "slide_u"; any other
  // value is an error line.
  void ShowGuideGesture(GuideType guideType);
};
