// LineRenderer: a strip of connected points, drawn with a width and a colour
// that run from the first point to the last. Points are world positions
// unless `useWorldSpace` is false (then they move with the object).
#pragma once
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Renderer.h"

namespace engine {

class LineRenderer : public Renderer {
public:
  bool useWorldSpace = true;
  bool loop = false;  // joins the last point back to the first
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  float widthMultiplier = 1.0f;
  Color startColor = Color::white();
  Color endColor = Color::white();

  int positionCount() const { return static_cast<int>(positions_.size()); }
  // New points start at the origin; dropped points are forgotten.
  void SetPositionCount(int count);
  // Out of range: an error line, nothing changes.
  void SetPosition(int index, Vector3 position);
  Vector3 GetPosition(int index) const;
  void SetPositions(std::vector<Vector3> positions) { positions_ = std::move(positions); }
  const std::vector<Vector3>& positions() const { return positions_; }

  void SetWidth(float width) { startWidth = endWidth = width; }
  void SetColor(Color color) { startColor = endColor = color; }
  // Width and colour at `t` from the first point (0) to the last (1).
  float WidthAt(float t) const { return Mathf::Lerp(startWidth, endWidth, t) * widthMultiplier; }
  Color ColorAt(float t) const { return Color::Lerp(startColor, endColor, t); }

private:
  friend struct Render;
  std::vector<Vector3> positions_;
};

}  // namespace engine
