/*
 * Counts hits in a row, keeps the longest run and shows the count until a timer runs out. The
 * timer only hides the display; the count itself goes on until RestoreContinuousImpact or Init
 * zeroes it.
 */
#include "gameplay/ContinuousImpact.h"

#include <algorithm>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"

void ContinuousImpact::Awake() { instance = this; }

void ContinuousImpact::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void ContinuousImpact::Init() {
  num = 0;
  numMax = 0;
}

void ContinuousImpact::AddContinuousImpact() {
  showTime = 2.0f;
  isShow = true;
  num += 1;
  numMax = std::max(numMax, num);
  if (!showNum) return;
  showNum->SetActive(true);
  // The argument true also finds a text on an inactive child.
  if (auto* text = showNum->GetComponentInChildren<engine::Text>(true)) text->text = std::to_string(num);
  if (auto* anim = showNum->GetComponent<engine::Animator>()) anim->SetTrigger("IsTrigger");
}

void ContinuousImpact::RestoreContinuousImpact() {
  num = 0;
  if (showNum && showNum->activeSelf()) showNum->SetActive(false);
}

void ContinuousImpact::Update() {
  if (!isShow) return;
  // Scaled time, so a paused game keeps the counter up.
  showTime -= engine::Time::deltaTime;
  if (showTime < 0.0f) {
    if (showNum) showNum->SetActive(false);
    isShow = false;
    showTime = 2.0f;
  }
}
