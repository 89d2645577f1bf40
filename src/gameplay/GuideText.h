// GuideText: the tutorial's hint line. A hint shows for two seconds of game
// time and then clears itself.
#pragma once
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace engine {
class Text;
}

class GuideText : public engine::Behaviour {
public:
  static inline GuideText* instance = nullptr;
  static constexpr float kShowSeconds = 2.0f;

  engine::ObjectRef<engine::Text> textGuide;  // child "TextGuide"
  float showTime = kShowSeconds;
  bool isShow = false;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  void ShowGuideText(const std::string& content);
};
