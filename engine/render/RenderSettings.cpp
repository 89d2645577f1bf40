/*
 * Keeps a list of the enabled settings components in the order they were enabled, and current()
 * answers with the first that is not about to be destroyed. OnEnable and OnDisable alone change
 * that list, and RegisterType ties field names to members for the component registry.
 */
#include "engine/render/RenderSettings.h"

#include <algorithm>
#include <vector>

#include "engine/core/ComponentFields.h"

namespace engine {

namespace {
std::vector<RenderSettings*>& Enabled() {
  // Built on first use; the pointers are borrowed, not owned.
  static std::vector<RenderSettings*> list;
  return list;
}
}  // namespace

RenderSettings* RenderSettings::current() {
  for (RenderSettings* s : Enabled())
    if (!s->destroyPending()) return s;
  return nullptr;
}

void RenderSettings::OnEnable() {
  auto& l = Enabled();
  // A repeated enable keeps the one entry and its place.
  if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
}

void RenderSettings::OnDisable() {
  auto& l = Enabled();
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

void RenderSettings::RegisterType() {
  ComponentRegistry::Register<RenderSettings>("RenderSettings")
      .Field("ambientSkyColor", &RenderSettings::ambientSkyColor)
      .Field("ambientGroundColor", &RenderSettings::ambientGroundColor)
      .Field("fog", &RenderSettings::fog)
      .Field("fogColor", &RenderSettings::fogColor)
      .Field("fogStartDistance", &RenderSettings::fogStartDistance)
      .Field("fogEndDistance", &RenderSettings::fogEndDistance)
      .Field("skyTopColor", &RenderSettings::skyTopColor)
      .Field("skyHorizonColor", &RenderSettings::skyHorizonColor);
}

}  // namespace engine
