#include "GameRegistration.h"

#include "ComponentRegistration.h"
#include "data/CatalogueLoader.h"

void RegisterGame(const Options& options) {
  RegisterGameComponents();
  // The catalogue is needed by every scene after the splash; a failure is
  // logged by the loader and the game goes on with what it could read.
  CatalogueLoader::StartUp();
}
