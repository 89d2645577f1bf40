// SdlInputSource: the window's mouse, touch screen and keyboard as raw
// input events. The host hands it every SDL event it pumps (HandleEvent);
// Input collects what arrived when the frame begins (Poll).
//
// Conversions: positions become drawable pixels with y up (SDL counts
// window points from the top); touch fingers get small ids in the order
// they touch down; mouse events SDL makes up from touches are dropped so a
// finger is not counted twice.
//
// Keys are delivered as themselves; Input makes the gestures of the keyboard
// (Input::SetKeyboardGestures) from whatever source a key comes.
#pragma once
#include <SDL_events.h>

#include <map>
#include <vector>

#include "engine/input/InputSource.h"

namespace engine {

class SdlInputSource final : public InputSource {
public:
  // Sizes of the window (in SDL's event units) and of its drawable (pixels).
  void SetWindowSize(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight);

  // True when the event was input and has been taken.
  bool HandleEvent(const SDL_Event& event);
  void Poll(double frameTime, std::vector<InputEvent>& out) override;

  // The key an SDL key code stands for; None for keys the game does not know.
  static KeyCode KeyFromSdl(SDL_Keycode key);

private:
  Vector2 FromWindow(float x, float y) const;
  Vector2 FromNormalized(float x, float y) const;

  std::vector<InputEvent> pending_;
  std::map<SDL_FingerID, int> fingers_;
  int windowWidth_ = 1280, windowHeight_ = 720;
  int pixelWidth_ = 1280, pixelHeight_ = 720;
};

}  // namespace engine
