#include "data/DataFolders.h"

#if __has_include(<engine/core/Application.h>)
#include "engine/core/Application.h"
#define KUVO_HAS_APPLICATION 1
#endif

DataFolders DataFolders::Current() {
  if (overridePersistent_ && overridePackage_) return {*overridePersistent_, *overridePackage_};
#ifdef KUVO_HAS_APPLICATION
  return {std::filesystem::path(engine::Application::persistentDataPath()),
          std::filesystem::path(engine::Application::packagePath())};
#else
  return {std::filesystem::path("."), std::filesystem::path(KUVO_GENERATED_DIR) / "package"};
#endif
}

void DataFolders::Override(DataFolders folders) {
  overridePersistent_ = std::move(folders.persistentDataPath);
  overridePackage_ = std::move(folders.packagePath);
}

void DataFolders::ClearOverride() {
  overridePersistent_.reset();
  overridePackage_.reset();
}
