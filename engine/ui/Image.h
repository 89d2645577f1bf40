// Image: a sprite (resource path of a picture) tinted by `color`, optionally
// filled only partly (progress bars, radial timers).
#pragma once
#include <string>

#include "engine/ui/Graphic.h"

namespace engine {

class Image : public Graphic {
public:
  enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
  enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

  std::string sprite;  // resource path without extension, or empty for a plain rectangle
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  float fillAmount = 1.0f;  // 0..1, for filled images
  int fillOrigin = 0;       // horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top; radial: the starting edge
  bool fillClockwise = true;
  bool preserveAspect = false;

  void SetFillAmount(float amount) { fillAmount = Mathf::Clamp01(amount); }
  // Whether a picture exists at `path` in the resource folders.
  static bool SpriteExists(const std::string& path);
};

}  // namespace engine
