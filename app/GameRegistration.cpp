#include "GameRegistration.h"

#include "data/CatalogueLoader.h"
#include "gameplay/FlowComponents.h"
#include "gameplay/GameComponents.h"

void RegisterGame(const Options& options) {
  RegisterFlowComponents();
  RegisterGameplayComponents();
  // The catalogue is needed by every scene after the splash; a failure is
  // logged by the loader and the game goes on with what it could read.
  CatalogueLoader::StartUp();
}
