/*
 * Puts a hint into the label and takes it away again: ShowGuideText starts the countdown that
 * Update runs down while isShow is set.
 */
#include "gameplay/GuideText.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"

void GuideText::Awake() {
  instance = this;
  if (engine::Transform* t = transform()->Find("TextGuide"))
    textGuide = engine::ObjectRef<engine::Text>(t->gameObject()->GetComponent<engine::Text>());
  if (!textGuide) engine::Log::Warning("GuideText: no \"TextGuide\" label; hints are not shown");
}

void GuideText::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void GuideText::ShowGuideText(const std::string& content) {
  // Restarting the countdown gives a hint that replaces another its full time, not the remainder
  // of the old one.
  showTime = kShowSeconds;
  if (textGuide) {
    textGuide->gameObject()->SetActive(true);
    textGuide->text = content;
  }
  isShow = true;
}

void GuideText::Update() {
  if (!isShow) return;
  showTime -= engine::Time::deltaTime;
  if (showTime >= 0.0f) return;
  if (textGuide) {
    textGuide->text.clear();
    textGuide->gameObject()->SetActive(false);
  }
  isShow = false;
}
