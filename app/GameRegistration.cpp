#include "GameRegistration.h"

#include "analysis/ProcessedSongData.h"
#include "analysis/ProcessedSongSpectral.h"
#include "data/CatalogueLoader.h"
#include "frontend/MenuComponents.h"
#include "frontend/UploadPanel.h"
#include "gameplay/FlowComponents.h"
#include "gameplay/GameComponents.h"

void RegisterGame(const Options& options) {
  RegisterFlowComponents();
  RegisterGameplayComponents();
  RegisterMenuComponents();
  ProcessedSongSpectral::RegisterType();
  ProcessedSongData::RegisterType();
  RegisterUploadPanelComponents();
  // The catalogue is needed by every scene after the splash; a failure is
  // logged by the loader and the game goes on with what it could read.
  CatalogueLoader::StartUp();
}
