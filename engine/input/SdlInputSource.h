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
//
// Gamepads come through SDL's game-controller layer: the source opens every
// controller SDL reports (at start and when one is plugged in later) and
// closes it when it goes; its buttons (and the left stick, as the D-pad)
// arrive as gamepad events (see Gamepad.h). A controller pulled out while a
// button is held lets go of it.
#pragma once
#include <SDL_events.h>
#include <SDL_gamecontroller.h>

#include <map>
#include <vector>

#include "engine/input/InputSource.h"

namespace engine {

class SdlInputSource final : public InputSource {
public:
  // Sizes of the window (in SDL's event units) and of its drawable (pixels).
  void SetWindowSize(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight);

  SdlInputSource();
  ~SdlInputSource() override;
  SdlInputSource(const SdlInputSource&) = delete;
  SdlInputSource& operator=(const SdlInputSource&) = delete;

  // True when the event was input and has been taken.
  bool HandleEvent(const SDL_Event& event);
  // Controllers open now.
  int gamepadCount() const { return static_cast<int>(pads_.size()); }
  void Poll(double frameTime, std::vector<InputEvent>& out) override;

  // The key an SDL key code stands for; None for keys the game does not know.
  static KeyCode KeyFromSdl(SDL_Keycode key);

private:
  Vector2 FromWindow(float x, float y) const;
  Vector2 FromNormalized(float x, float y) const;

  struct Pad {
    SDL_GameController* controller = nullptr;
    std::vector<GamepadButton> held;  // buttons (and stick directions) down now
  };
  void PadButton(Pad& pad, GamepadButton button, bool down);
  void PadStick(Pad& pad, GamepadButton less, GamepadButton more, float value);

  bool controllersUp_ = false;  // SDL's game-controller layer is initialised
  std::map<SDL_JoystickID, Pad> pads_;
  std::vector<InputEvent> pending_;
  std::map<SDL_FingerID, int> fingers_;
  int windowWidth_ = 1280, windowHeight_ = 720;
  int pixelWidth_ = 1280, pixelHeight_ = 720;
};

}  // namespace engine
