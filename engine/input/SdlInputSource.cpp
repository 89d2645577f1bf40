/*
 * Translates SDL events into the engine's InputEvents. HandleEvent converts one SDL event at a
 * time and queues the result in pending_; Poll later hands the queue over in arrival order. Mouse
 * and touch positions are converted with the sizes last given to SetWindowSize. Gamepad buttons
 * and the left stick both go through PadButton, whose held list per pad turns repeated reports
 * into single down and up events. Dropped files and typed text bypass the queue and go to
 * WindowDrops.
 */
#include "engine/input/SdlInputSource.h"

#include <SDL.h>
#include <SDL_touch.h>

#include <algorithm>
#include <optional>
#include <string>

#include "engine/core/Log.h"

#include "engine/input/WindowDrops.h"

namespace engine {

// Sizes below 1 are raised to 1 because FromWindow divides by the window size, which must not be
// zero.
void SdlInputSource::SetWindowSize(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight) {
  windowWidth_ = std::max(windowWidth, 1);
  windowHeight_ = std::max(windowHeight, 1);
  pixelWidth_ = std::max(pixelWidth, 1);
  pixelHeight_ = std::max(pixelHeight, 1);
}

// Scales window units to drawable pixels and flips y. With a 1280x720 window and a 2560x1440
// drawable both scales are 2, so (100, 20) becomes (200, 1400).
Vector2 SdlInputSource::FromWindow(float x, float y) const {
  const float sx = static_cast<float>(pixelWidth_) / static_cast<float>(windowWidth_);
  const float sy = static_cast<float>(pixelHeight_) / static_cast<float>(windowHeight_);
  return {x * sx, (static_cast<float>(windowHeight_) - y) * sy};
}

// SDL gives finger positions as fractions of the window, counted from the top left. Clamping keeps
// a finger at the rim inside the drawable; at 1280x720, (0.25, 0.1) becomes (320, 648).
Vector2 SdlInputSource::FromNormalized(float x, float y) const {
  return {std::clamp(x, 0.0f, 1.0f) * static_cast<float>(pixelWidth_),
          (1.0f - std::clamp(y, 0.0f, 1.0f)) * static_cast<float>(pixelHeight_)};
}

// Letters, digits and function keys are mapped by their distance from the first of the run, so
// KeyCode must list each run consecutively and in SDL's order: SDLK_c is 2 past SDLK_a and becomes
// KeyCode::A + 2.
KeyCode SdlInputSource::KeyFromSdl(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_SPACE:
      return KeyCode::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KeyCode::Return;
    case SDLK_ESCAPE:
    // SDL reports Android's back button with this code, so it acts as Escape.
    case SDLK_AC_BACK:
      return KeyCode::Escape;
    case SDLK_BACKSPACE:
      return KeyCode::Backspace;
    case SDLK_TAB:
      return KeyCode::Tab;
    case SDLK_DELETE:
      return KeyCode::Delete;
    case SDLK_UP:
      return KeyCode::UpArrow;
    case SDLK_DOWN:
      return KeyCode::DownArrow;
    case SDLK_RIGHT:
      return KeyCode::RightArrow;
    case SDLK_LEFT:
      return KeyCode::LeftArrow;
    case SDLK_INSERT:
      return KeyCode::Insert;
    case SDLK_HOME:
      return KeyCode::Home;
    case SDLK_END:
      return KeyCode::End;
    case SDLK_PAGEUP:
      return KeyCode::PageUp;
    case SDLK_PAGEDOWN:
      return KeyCode::PageDown;
    case SDLK_RSHIFT:
      return KeyCode::RightShift;
    case SDLK_LSHIFT:
      return KeyCode::LeftShift;
    case SDLK_RCTRL:
      return KeyCode::RightControl;
    case SDLK_LCTRL:
      return KeyCode::LeftControl;
    case SDLK_RALT:
      return KeyCode::RightAlt;
    case SDLK_LALT:
      return KeyCode::LeftAlt;
    // None makes HandleEvent take the key without queuing anything.
    default:
      return KeyCode::None;
  }
}

SdlInputSource::SdlInputSource() {
  // A failure here only costs the gamepads; mouse, touch and keys work without this subsystem. The
  // flag keeps the destructor from quitting a subsystem that was not started.
  controllersUp_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!controllersUp_) Log::Warning(std::string("input: no gamepads: ") + SDL_GetError());
}

SdlInputSource::~SdlInputSource() {
  // Controllers are closed while the subsystem that owns them is still running.
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
  pads_.clear();
  if (controllersUp_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlInputSource::PadButton(Pad& pad, GamepadButton button, bool down) {
  const auto at = std::find(pad.held.begin(), pad.held.end(), button);
  // A report that agrees with the held list changes nothing and is dropped. Past this line a
  // release has a valid `at` to erase.
  if (down == (at != pad.held.end())) return;
  if (down) {
    pad.held.push_back(button);
    pending_.push_back(InputEvent::PadDown(button));
  } else {
    pad.held.erase(at);
    pending_.push_back(InputEvent::PadUp(button));
  }
}

// `less` is the direction of negative values and `more` that of positive ones. Both are tested on
// each reading, so a jump from one side to the other lets go of the old direction and presses the
// new one in the same call.
void SdlInputSource::PadStick(Pad& pad, GamepadButton less, GamepadButton more, float value) {
  // Held directions let go only well back towards the middle.
  auto held = [&](GamepadButton b) { return std::find(pad.held.begin(), pad.held.end(), b) != pad.held.end(); };
  PadButton(pad, less, held(less) ? value < -kStickRelease : value < -kStickPress);
  PadButton(pad, more, held(more) ? value > kStickRelease : value > kStickPress);
}

// Input that is recognised but ignored, such as an unmapped key, still returns true; false leaves
// the event to the host.
bool SdlInputSource::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return true;
      // -1 stands for a button other than these three, which is taken without an event.
      int button = -1;
      if (e.button.button == SDL_BUTTON_LEFT) button = 0;
      if (e.button.button == SDL_BUTTON_RIGHT) button = 1;
      if (e.button.button == SDL_BUTTON_MIDDLE) button = 2;
      if (button < 0) return true;
      Vector2 p = FromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      pending_.push_back(e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::MouseDown(button, p)
                                                       : InputEvent::MouseUp(button, p));
      return true;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
      pending_.push_back(
          InputEvent::MouseMove(FromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))));
      return true;
    case SDL_FINGERDOWN: {
      // Finds the lowest id not in use. If fingers 0 and 1 are down and 0 lifts, the next finger
      // gets 0 again, not 2.
      int id = 0;
      while (std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& f) { return f.second == id; })) ++id;
      fingers_[e.tfinger.fingerId] = id;
      pending_.push_back(InputEvent::TouchDown(id, FromNormalized(e.tfinger.x, e.tfinger.y)));
      return true;
    }
    case SDL_FINGERMOTION: {
      auto it = fingers_.find(e.tfinger.fingerId);
      // A finger that is not in the map, for instance one cancelled when focus was lost, is
      // ignored until it touches down anew.
      if (it != fingers_.end())
        pending_.push_back(InputEvent::TouchMove(it->second, FromNormalized(e.tfinger.x, e.tfinger.y)));
      return true;
    }
    case SDL_FINGERUP: {
      auto it = fingers_.find(e.tfinger.fingerId);
      if (it != fingers_.end()) {
        pending_.push_back(InputEvent::TouchUp(it->second, FromNormalized(e.tfinger.x, e.tfinger.y)));
        // Erasing the entry frees the small id for the next touch.
        fingers_.erase(it);
      }
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      KeyCode key = KeyFromSdl(e.key.keysym.sym);
      if (key == KeyCode::None) return true;
      if (e.type == SDL_KEYDOWN) {
        // SDL repeats the key-down event while a key is held; only the first one counts as a
        // press.
        if (e.key.repeat) return true;
        pending_.push_back(InputEvent::KeyDown(key));
      } else {
        pending_.push_back(InputEvent::KeyUp(key));
      }
      return true;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* controller = SDL_GameControllerOpen(e.cdevice.which);
      if (!controller) {
        Log::Warning(std::string("input: a gamepad could not be opened: ") + SDL_GetError());
        return true;
      }
      // In the added event `which` is a device index, but the removed, button and axis events
      // carry the instance id. The pad is therefore stored under the instance id.
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
      if (pads_.count(id)) {
        // SDL counts opens of the same controller, so this gives back the extra one and leaves the
        // stored pad open.
        SDL_GameControllerClose(controller);  // already open (reported again at start)
        return true;
      }
      pads_[id].controller = controller;
      const char* name = SDL_GameControllerName(controller);
      Log::Info(std::string("input: gamepad connected: ") + (name ? name : "unnamed"));
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = pads_.find(e.cdevice.which);
      if (it == pads_.end()) return true;
      // Loops over a copy because PadButton erases from the held list as it goes.
      for (GamepadButton b : std::vector<GamepadButton>(it->second.held)) PadButton(it->second, b, false);
      SDL_GameControllerClose(it->second.controller);
      pads_.erase(it);
      Log::Info("input: gamepad disconnected");
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      auto it = pads_.find(e.cbutton.which);
      if (it == pads_.end()) return true;
      // Stays empty for buttons without a mapping, which are then taken without an event.
      std::optional<GamepadButton> button;
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A:
          button = GamepadButton::A;
          break;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_BACK:
          button = GamepadButton::B;
          break;
        case SDL_CONTROLLER_BUTTON_START:
          button = GamepadButton::Start;
          break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
          button = GamepadButton::DPadUp;
          break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
          button = GamepadButton::DPadDown;
          break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
          button = GamepadButton::DPadLeft;
          break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
          button = GamepadButton::DPadRight;
          break;
        default:
          break;
      }
      if (button) PadButton(it->second, *button, e.type == SDL_CONTROLLERBUTTONDOWN);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      auto it = pads_.find(e.caxis.which);
      if (it == pads_.end()) return true;
      // Scales SDL's signed 16-bit axis to about -1 to 1: a reading of 16384 gives roughly 0.5.
      const float value = static_cast<float>(e.caxis.value) / 32767.0f;
      // SDL's stick y grows downwards.
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
        PadStick(it->second, GamepadButton::DPadLeft, GamepadButton::DPadRight, value);
      else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
        PadStick(it->second, GamepadButton::DPadUp, GamepadButton::DPadDown, value);
      return true;
    }
    case SDL_DROPFILE:
      if (e.drop.file) {
        WindowDrops::PushDrop(e.drop.file);
        // SDL passes ownership of this string to the application. PushDrop has made its own
        // std::string by now, so it can be freed.
        SDL_free(e.drop.file);
      }
      return true;
    case SDL_TEXTINPUT:
      WindowDrops::PushText(e.text.text);
      return true;
    case SDL_WINDOWEVENT:
      // Focus lost mid-touch: the fingers are gone for the game too.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // A focus event brings no finger positions, so the cancel carries a default one.
        for (const auto& [sdlId, id] : fingers_) pending_.push_back(InputEvent::TouchCancel(id, {}));
        fingers_.clear();
      }
      // Window events are only observed here, so the host still gets to handle them.
      return false;
    default:
      return false;
  }
}

void SdlInputSource::Poll(double frameTime, std::vector<InputEvent>& out) {
  for (auto& e : pending_) {
    // The time is set on pickup, not on arrival, so all events collected in one frame carry that
    // frame's time.
    e.time = frameTime;
    out.push_back(e);
  }
  pending_.clear();
}

}  // namespace engine
