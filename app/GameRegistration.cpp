#include "GameRegistration.h"

#include "ComponentRegistration.h"
#include "data/CatalogueLoader.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/net/HttpClient.h"
#include "engine/render/Screen.h"
#include "engine/ui/KeyboardFocus.h"
#include "gameplay/CountIn.h"
#include "gameplay/GameManager.h"
#include "hotupdate/UpdateCheck.h"
#include "hotupdate/game.h"
#include "services/ADSDKManager.h"
#include "state/Global.h"

void RegisterGame(const Options& options) {
  RegisterGameComponents();
  UpdateCheck::updateUrlOverride = options.updateUrl;
  // Without a window nobody can answer the update offer: a headless run takes it.
  sceneMono::answerOfferAutomatically = options.headless;
  if (options.headless) engine::net::HttpSettings::pollWaitMs = 20;
  // The catalogue is needed by every scene after the splash; a failure is
  // logged by the loader and the game goes on with what it could read.
  CatalogueLoader::StartUp();
  InstallKeyboardRule();
}

void InstallKeyboardRule() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // During play the keys are gestures (Space a tap, Up and Right swipes) and
  // the panels' focus rests, so no key presses a button behind the track;
  // everywhere else the keys move and press the focus. Escape keeps working
  // in both. Window and headless runs share the rule, so a step file plays
  // a song with the keys exactly as a player does.
  engine::World::Get().AddSystem(engine::FramePhase::FrameStart, [] {
    const bool playing = GameManager::IsPlaying();
    // The count-in belongs to play: a key pressed early presses no button
    // (the pause button would be the first), though Escape still pauses.
    const bool countingIn = CountIn::instance && CountIn::instance->running();
    engine::Input::SetKeyboardGestures(playing);
    engine::Input::SetGestureArea(
        engine::Vector2{static_cast<float>(engine::Screen::width), static_cast<float>(engine::Screen::height)});
    engine::KeyboardFocus::SetEnabled(!playing && !countingIn);
  });
}

void ShutdownGame() {
  // The game's process-wide objects go before the engine services they use;
  // the exit handlers would destroy them in no useful order.
  ADSDKManager::Shutdown();
  Global::gameAudioClip.reset();
}
