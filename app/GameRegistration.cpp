#include "GameRegistration.h"

#include "ComponentRegistration.h"
#include "data/CatalogueLoader.h"
#include "engine/net/HttpClient.h"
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
}

void ShutdownGame() {
  // The game's process-wide objects go before the engine services they use;
  // the exit handlers would destroy them in no useful order.
  ADSDKManager::Shutdown();
  Global::gameAudioClip.reset();
}
