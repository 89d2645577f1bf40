/*
 * Plays the chosen effect through AudioManager whenever the button on the same object is clicked.
 */
#include "frontcommon/ButtonSoundEff.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Selectable.h"

void ButtonSoundEff::Awake() {
  theButton = engine::ObjectRef<engine::Button>(GetComponent<engine::Button>());
  if (!theButton) {
    engine::Log::Warning("ButtonSoundEff: \"" + gameObject()->name + "\" has no button; no click sound");
    return;
  }
  theButton->onClick.AddListener([this] { OnClick(); });
}

void ButtonSoundEff::OnEnable() {
  // Without a button, Awake has only logged a warning, so the reference may be empty here.
  if (theButton) theButton->interactable = true;
}

void ButtonSoundEff::OnClick() { AudioManager::Play(songEff, 1.0f); }
