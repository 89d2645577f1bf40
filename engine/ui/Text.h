// Text: a label. Sizes are in canvas units.
#pragma once
#include <string>

#include "engine/ui/Graphic.h"

namespace engine {

enum class TextAnchor {
  UpperLeft = 0,
  UpperCenter = 1,
  UpperRight = 2,
  MiddleLeft = 3,
  MiddleCenter = 4,
  MiddleRight = 5,
  LowerLeft = 6,
  LowerCenter = 7,
  LowerRight = 8,
};

class Text : public Graphic {
public:
  std::string text;
  std::string font;  // resource path, or empty for the default face
  int fontSize = 14;
  float lineSpacing = 1.0f;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool richText = true;
  // Wrap: lines break at the rectangle's width. Overflow: a line stays one
  // line and runs past the rectangle (a mask above may clip it).
  enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;

  // Width of the text on one line. An estimate until a backend measures
  // glyphs: wide (CJK) characters count a full em, others 0.55 em.
  float preferredWidth() const;
  float preferredHeight() const;
};

}  // namespace engine
