// ButtonSoundEff: gives the button it sits on a click sound.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "frontcommon/AudioManager.h"

namespace engine {
class Button;
}

class ButtonSoundEff : public engine::Behaviour {
public:
  engine::ObjectRef<engine::Button> theButton;
  SongEff songEff = SongEff::CommonButton;  // scene setting per button

  void Awake() override;
  // A button switched off while its panel was hidden works again when shown.
  void OnEnable() override;
  void OnClick();
};
