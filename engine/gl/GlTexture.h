// GlTexture: 2D textures on the GPU: images loaded by resource path (PNG,
// JPEG through stb_image), pictures made in code, and render targets (a
// colour texture with an optional depth buffer) for image-effect passes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::gl {

class GlTexture {
public:
  GlTexture() = default;
  ~GlTexture();
  GlTexture(const GlTexture&) = delete;
  GlTexture& operator=(const GlTexture&) = delete;

  // RGBA8 pixels, top row first; `smooth` picks linear filtering.
  static std::unique_ptr<GlTexture> FromPixels(int width, int height, const uint8_t* rgba, bool smooth = true);
  // nullptr (after a warning) when the file is missing or not an image.
  static std::unique_ptr<GlTexture> Load(const std::string& file);

  unsigned id() const { return id_; }
  int width() const { return width_; }
  int height() const { return height_; }
  void Bind(int unit) const;

private:
  unsigned id_ = 0;
  int width_ = 0, height_ = 0;
};

// Textures by resource path ("UI/Heart" finds UI/Heart.png in the resource
// folders); a path that cannot be loaded is remembered as missing.
class TextureCache {
public:
  const GlTexture* Get(const std::string& resourcePath);
  void Clear() { cache_.clear(); }

private:
  std::unordered_map<std::string, std::unique_ptr<GlTexture>> cache_;
};

// An off-screen picture: colour texture plus, for camera targets, a depth
// buffer. A multisampled target has no texture: Resolve copies it into a
// plain target that passes can read.
class RenderTarget {
public:
  RenderTarget(int width, int height, bool depth, int samples = 0);
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  void Bind() const;  // as the framebuffer, with a full viewport
  unsigned colorTexture() const { return color_; }
  unsigned framebuffer() const { return fbo_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool hasDepth() const { return depth_ != 0; }
  int samples() const { return samples_; }
  bool complete() const { return complete_; }
  void ResolveInto(const RenderTarget& plain) const;

private:
  unsigned fbo_ = 0, color_ = 0, colorBuffer_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
  int samples_ = 0;
  bool complete_ = false;
};

}  // namespace engine::gl
