// SdlInputSource: the window's mouse, touch screen and keyboard as raw
// input events. The host hands it every SDL event it pumps (HandleEvent);
// Input collects what arrived when the frame begins (Poll).
//
// Conversions: positions become drawable pixels with y up (SDL counts
// window points from the top); touch fingers get small ids in the order
// they touch down; mouse events SDL makes up from touches are dropped so a
// finger is not counted twice.
//
// Desktop players get gestures on the keyboard. Each key is delivered as
// itself and also as the touch sequence a finger would make, so game code
// that reads touches needs nothing else:
//   Space, Enter  a tap       (down and up at the screen's centre)
//   Up arrow      a swipe up  (down, move up by a fifth of the screen, up)
//   Right arrow   a swipe right
// Escape is delivered as the key only (the game's "back").
#pragma once
#include <SDL_events.h>

#include <map>
#include <vector>

#include "engine/input/InputSource.h"

namespace engine {

class SdlInputSource final : public InputSource {
public:
  // The finger id the keyboard gestures use (SDL fingers count from 0).
  static constexpr int kKeyboardFingerId = 100;

  // Sizes of the window (in SDL's event units) and of its drawable (pixels).
  void SetWindowSize(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight);

  // True when the event was input and has been taken.
  bool HandleEvent(const SDL_Event& event);
  void Poll(double frameTime, std::vector<InputEvent>& out) override;

  // Gestures on the keyboard can be switched off (text entry, capture mode).
  bool keyboardGestures = true;

  // The key an SDL key code stands for; None for keys the game does not know.
  static KeyCode KeyFromSdl(SDL_Keycode key);

private:
  Vector2 FromWindow(float x, float y) const;
  Vector2 FromNormalized(float x, float y) const;
  void AddKeyboardGesture(KeyCode key);

  std::vector<InputEvent> pending_;
  std::map<SDL_FingerID, int> fingers_;
  int windowWidth_ = 1280, windowHeight_ = 720;
  int pixelWidth_ = 1280, pixelHeight_ = 720;
};

}  // namespace engine
