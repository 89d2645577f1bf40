/*
 * Works out how canvas units map to screen pixels and keeps the list of enabled canvases. OnEnable
 * and OnDisable maintain that list, and rootCanvases filters and sorts it afresh on each call.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Screen.h"

namespace engine {

namespace {

// The pointers do not own their canvases, so a canvas has to leave through OnDisable before it is
// destroyed.
std::vector<Canvas*>& EnabledCanvases() {
  static std::vector<Canvas*> list;  // in the order they were enabled
  return list;
}

}  // namespace

float Canvas::scaleFactor() const {
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || Screen::width <= 0 || Screen::height <= 0)
    return 1.0f;
  // Blending in log space keeps a screen twice as wide and half as tall at
  // scale 1 when width and height count equally.
  const float logW = std::log2(static_cast<float>(Screen::width) / referenceResolution.x);
  const float logH = std::log2(static_cast<float>(Screen::height) / referenceResolution.y);
  const float m = Mathf::Clamp01(matchWidthOrHeight);
  // A 2560×720 screen against 1280×720 has logs 1 and 0: a match of 0 gives scale 2, 1 gives scale
  // 1, and 0.5 gives about 1.41.
  return std::exp2(logW + (logH - logW) * m);
}

Vector2 Canvas::size() const {
  const float s = scaleFactor();
  return {static_cast<float>(Screen::width) / s, static_cast<float>(Screen::height) / s};
}

bool Canvas::isRootCanvas() const {
  const Transform* t = transform();
  // The walk starts at the parent, and a canvas of whatever render mode above this one counts.
  for (const Transform* p = t ? t->parent() : nullptr; p; p = p->parent())
    if (p->gameObject()->GetComponent<Canvas>()) return false;
  return true;
}

Transform* Canvas::FindSceneCanvasRoot() {
  World& world = World::Get();
  for (GameObject* root : world.RootObjects(world.activeSceneHandle()))
    if (root->name.find("Canvas") != std::string::npos) return root->transform();
  return nullptr;
}

std::vector<Canvas*> Canvas::rootCanvases() {
  std::vector<Canvas*> out;
  for (Canvas* c : EnabledCanvases())
    if (c->renderMode != RenderMode::WorldSpace && c->isRootCanvas() && !c->gameObject()->destroyPending())
      out.push_back(c);
  // The stable sort keeps canvases of equal order as they were enabled, so the later one lies on
  // top.
  std::stable_sort(out.begin(), out.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

void Canvas::OnEnable() {
  auto& list = EnabledCanvases();
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Canvas::OnDisable() {
  auto& list = EnabledCanvases();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

}  // namespace engine
