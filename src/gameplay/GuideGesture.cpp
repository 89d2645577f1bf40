/*
 * Shows one tutorial gesture at a time on a child skeletal graphic and hides it when its countdown
 * runs out. ShowGuideGesture starts the animation and the countdown, Update runs it down, and
 * isShow tells them whether a hint is active. Without a graphic the countdown still runs but
 * nothing is drawn.
 */
#include "gameplay/GuideGesture.h"

#include <string>

#include "engine/core/EnumNames.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/SkeletonGraphic.h"

namespace {

constexpr engine::EnumName<GuideType> kGuideTypeNames[] = {
    {GuideType::Text, "Text"},   {GuideType::ChangeUp, "ChangeUp"}, {GuideType::ChangeDown, "ChangeDown"},
    {GuideType::Click, "Click"}, {GuideType::Rigth, "Rigth"},       {GuideType::Up, "Up"},
    {GuideType::End, "End"}};

std::string GuideTypeName(GuideType type) { return engine::NameOf(type, kGuideTypeNames); }

}  // namespace

void GuideGesture::Awake() {
  instance = this;
  guideGesture =
      engine::ObjectRef<engine::SkeletonGraphic>(gameObject()->GetComponentInChildren<engine::SkeletonGraphic>(true));
  if (!guideGesture) engine::Log::Warning("GuideGesture: no skeletal graphic among the children; no gesture hints");
}

void GuideGesture::Start() {
  // A hint requested before Start has already set isShow and must stay visible.
  if (guideGesture && !isShow) guideGesture->gameObject()->SetActive(false);
}

void GuideGesture::OnDestroy() {
  // A later instance may have registered itself in Awake; its pointer must survive this one's
  // destruction.
  if (instance == this) instance = nullptr;
}

void GuideGesture::ShowGuideGesture(GuideType guideType) {
  const char* animation = nullptr;
  switch (guideType) {
    case GuideType::Click:
      animation = "click";
      break;
    case GuideType::Rigth:
      animation = "slide_r";
      break;
    case GuideType::Up:
      animation = "slide_u";
      break;
    default:
      engine::Log::Error("不存在的手势 ：" + GuideTypeName(guideType));
      // Leaves before the countdown is touched, so a hint already showing keeps its remaining
      // time.
      return;
  }
  showTime = kShowSeconds;
  if (guideGesture) {
    guideGesture->gameObject()->SetActive(true);
    guideGesture->AnimationState().SetAnimation(0, animation, false);
  }
  isShow = true;
}

void GuideGesture::Update() {
  if (!isShow) return;
  showTime -= engine::Time::deltaTime;
  // Exactly zero still shows: with frames of 0.5 s, the fourth brings 2.0 to 0.0 and the fifth
  // hides the hint.
  if (showTime >= 0.0f) return;
  if (guideGesture) guideGesture->gameObject()->SetActive(false);
  isShow = false;
}
