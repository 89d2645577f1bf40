/*
 * Enters Transform and its three local fields in the ComponentRegistry on the first call, and
 * clears world, scene and prefab state in one call. A reset leaves `installed` set, so a later
 * install does not register twice.
 */
#include "engine/core/Modules.h"

#include "engine/assets/Prefab.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"

namespace engine {

void InstallEngineModules() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ComponentRegistry::Register<Transform>("Transform")
      .Field("localPosition", &Transform::localPosition)
      .Field("localRotation", &Transform::localRotation)
      .Field("localScale", &Transform::localScale);
}

void ResetEngineState() {
  World::Get().Reset();
  SceneManager::Reset();
  Prefab::ClearCache();
}

}  // namespace engine
