// GlUi: draws the screen-space canvases over the cameras' pictures, in
// canvas order and, inside a canvas, in hierarchy order (later siblings on
// top). Images are quads (textured by their sprite, or plain), filled
// images are cut horizontally, vertically or radially; texts go through
// GlText at the canvas's pixel scale. A "Sliced" image without a sprite is
// a rounded panel. Particle systems inside a canvas live in canvas units
// and are drawn here, between the graphics around them. Controls show their state: a pressed control is drawn a
// little darker and smaller, one that is not interactable greyed out.
//
// Rectangles follow the whole transform chain (rotation and scale
// included), so animated UI moves as authored.
#pragma once
#include <vector>

#include "engine/core/Math.h"
#include "engine/gl/GlBuffers.h"
#include "engine/gl/GlText.h"

namespace engine {
class Canvas;
class GameObject;
class Image;
class ParticleSystem;
class ParticleSystemRenderer;
class Text;
}  // namespace engine

namespace engine::gl {

class GlRenderer;
struct FrameStats;

class GlUi {
public:
  explicit GlUi(GlRenderer& renderer);
  void Draw(int width, int height, FrameStats& stats);
  GlText& text() { return text_; }

private:
  struct Look {
    Color tint = Color::white();
    float scale = 1.0f;
    Vector2 scaleCentre;
  };
  struct Quad {
    Vector2 p[4];  // screen pixels: bottom-left, bottom-right, top-right, top-left
  };
  struct ScissorBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // screen pixels
    bool on = false;
  };
  void ApplyScissor(const ScissorBox& box);
  void DrawObject(GameObject* go, const Canvas& canvas, Look look, FrameStats& stats);
  bool Corners(GameObject* go, const Canvas& canvas, const Look& look, Quad& out) const;
  void DrawImage(const Image& image, const Quad& q, Color color);
  // The keyboard focus: a rounded ring just outside the control's rectangle.
  void DrawFocusRing(const Quad& q, float scaleFactor);
  void DrawText(const Text& text, const Quad& q, Color color, float scaleFactor);
  void DrawParticles(const ParticleSystem& system, const ParticleSystemRenderer& renderer, const Canvas& canvas,
                     Color tint);
  // Batching: flushes when the texture or mode changes.
  void Use(unsigned texture, int mode, float radius = 0, Vector2 size = {}, bool additive = false);
  void Flush();
  void Push(Vector2 p, Color c, Vector2 uv);

  GlRenderer& renderer_;
  GlText text_;
  std::vector<StreamVertex> batch_;
  unsigned texture_ = 0;
  int mode_ = 0;  // 0 colour/texture, 1 alpha texture (text), 2 rounded panel, 3 soft spot, 4 rounded ring
  bool additive_ = false;
  float radius_ = 0;
  float ring_ = 0;
  Vector2 size_;
  int height_ = 0, width_ = 0;
  ScissorBox scissor_;
};

}  // namespace engine::gl
