// Canvas: the root of a screen-space user interface. Its children are laid
// out in canvas units: the design resolution (1280×720) scaled to the
// screen, matching width and height by `matchWidthOrHeight` (0 keeps the
// width, 1 the height), so the canvas always spans the whole screen.
// Canvas space has its origin at the lower-left corner, y up, like screen space.
#pragma once
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace engine {

class Canvas : public Behaviour {
public:
  enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  Vector2 referenceResolution{1280.0f, 720.0f};
  float matchWidthOrHeight = 0.0f;
  // Canvases are drawn, and hit, in increasing order; later ones lie on top.
  int sortingOrder = 0;
  // Its buttons take the focus keys and Escape (KeyboardFocus); a canvas
  // whose page reads the keys itself leaves this off.
  bool keyboardNavigation = false;
  // Left and Right change a value on its page (a nudge) and move no focus;
  // Tab, Up and Down still do.
  bool leftRightAdjust = false;

  // Screen pixels per canvas unit.
  float scaleFactor() const;
  // The canvas in canvas units.
  Vector2 size() const;
  Vector2 ScreenToCanvasPoint(Vector2 screen) const { return screen / scaleFactor(); }
  Vector2 CanvasToScreenPoint(Vector2 canvas) const { return canvas * scaleFactor(); }
  // A canvas without a canvas above it.
  bool isRootCanvas() const;

  // Enabled screen-space root canvases, bottom first.
  static std::vector<Canvas*> rootCanvases();
  // The active scene's root object whose name contains "Canvas" (where
  // overlays such as tips and masks are put), or null.
  static Transform* FindSceneCanvasRoot();

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
