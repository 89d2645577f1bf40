/*
 * Picks the data folders anew on each call, preferring an override to the engine's paths.
 */
#include "data/DataFolders.h"

#include "engine/core/Application.h"

DataFolders DataFolders::Current() {
  // Tests presence, not content: an empty overriding path still counts as set.
  if (overridePersistent_ && overridePackage_) return {*overridePersistent_, *overridePackage_};
  return {engine::Application::persistentDataPath(), engine::Application::packagePath()};
}

void DataFolders::Override(DataFolders folders) {
  overridePersistent_ = std::move(folders.persistentDataPath);
  overridePackage_ = std::move(folders.packagePath);
}

// Affects later Current() calls; an open DataService keeps its path.
void DataFolders::ClearOverride() {
  overridePersistent_.reset();
  overridePackage_.reset();
}
