// Rect: an axis-aligned rectangle (x, y is the lower-left corner).
#pragma once
#include "engine/core/Math.h"

namespace engine {

// Stores a corner and a size and derives the other points from them, so changing x or y moves
// max() and center() too. Contains counts the edges as inside: a Rect of (0, 0, 2, 1) contains (2,
// 1). A negative width or height contains nothing.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
  constexpr Rect(Vector2 position, Vector2 size) : x(position.x), y(position.y), width(size.x), height(size.y) {}
  constexpr bool operator==(const Rect&) const = default;
  constexpr Vector2 position() const { return {x, y}; }
  constexpr Vector2 size() const { return {width, height}; }
  constexpr Vector2 min() const { return {x, y}; }
  constexpr Vector2 max() const { return {x + width, y + height}; }
  constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  constexpr bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

}  // namespace engine
