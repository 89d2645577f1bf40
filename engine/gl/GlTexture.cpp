/*
 * Makes textures from pixels or image files, caches them by path, and builds the off-screen
 * targets that cameras and passes draw into. TextureCache::Get finds the file, Load decodes it and
 * FromPixels uploads it. A RenderTarget has either a multisampled buffer, which cannot be read as
 * a texture, or a plain colour texture; ResolveInto copies from the first kind to the second. All
 * of this, destructors included, needs a current GL context. Creating or resolving a target leaves
 * the default framebuffer bound, so a target must be bound again before drawing.
 */
#include "engine/gl/GlTexture.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <filesystem>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"

namespace engine::gl {

GlTexture::~GlTexture() {
  if (id_) glDeleteTextures(1, &id_);
}

std::unique_ptr<GlTexture> GlTexture::FromPixels(int width, int height, const uint8_t* rgba, bool smooth) {
  // Callers have to expect null for an empty picture.
  if (width <= 0 || height <= 0 || !rgba) return nullptr;
  auto t = std::unique_ptr<GlTexture>(new GlTexture);
  t->width_ = width;
  t->height_ = height;
  glGenTextures(1, &t->id_);
  glBindTexture(GL_TEXTURE_2D, t->id_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // GL counts rows from the bottom: flipping here keeps uv (0,0) at the
  // image's bottom-left like every other texture of the backend.
  std::vector<uint8_t> flipped(static_cast<size_t>(width) * height * 4);
  // With a height of 3, row 0 of the copy comes from row 2 of the input.
  for (int y = 0; y < height; ++y)
    std::copy_n(rgba + static_cast<size_t>(height - 1 - y) * width * 4, static_cast<size_t>(width) * 4,
                flipped.data() + static_cast<size_t>(y) * width * 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
  // Without mipmaps the filter must not ask for them: GL's default minifying filter does, and the
  // texture would count as incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (smooth) glGenerateMipmap(GL_TEXTURE_2D);
  return t;
}

std::unique_ptr<GlTexture> GlTexture::Load(const std::string& file) {
  int w = 0, h = 0, n = 0;
  // The final 4 makes stb_image deliver RGBA whatever the file holds; n only reports the file's
  // own channel count.
  stbi_uc* pixels = stbi_load(file.c_str(), &w, &h, &n, 4);
  if (!pixels) {
    Log::Warning(fmt::format("texture {} cannot be read ({})", file, stbi_failure_reason()));
    return nullptr;
  }
  auto t = FromPixels(w, h, pixels, true);
  // FromPixels has made its own copy by now, so the decoded pixels can go even if it returned
  // null.
  stbi_image_free(pixels);
  return t;
}

void GlTexture::Bind(int unit) const {
  // The unit stays active afterwards, so a texture created next replaces the binding on this unit.
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, id_);
}

const GlTexture* TextureCache::Get(const std::string& path) {
  if (path.empty()) return nullptr;
  auto it = cache_.find(path);
  if (it != cache_.end()) return it->second.get();
  std::unique_ptr<GlTexture> tex;
  std::error_code ec;
  if (std::filesystem::path(path).is_absolute()) {
    // A picture of the player's (an imported song's cover), not a resource.
    if (std::filesystem::is_regular_file(path, ec))
      tex = GlTexture::Load(path);
    else
      Log::Warning(fmt::format("texture file \"{}\" is not there", path));
  } else if (auto file = Resources::FindFile(path, {"", ".png", ".jpg", ".jpeg"}))
    tex = GlTexture::Load(file->string());
  else
    Log::Warning(fmt::format("texture \"{}\" is not in the resources", path));
  // The plain pointer is taken before the move empties tex. A failed load is stored as null, so
  // each path is tried and logged once, and a file that appears later is not noticed. The cache
  // keeps ownership of the texture.
  const GlTexture* raw = tex.get();
  cache_.emplace(path, std::move(tex));
  return raw;
}

// Sizes are raised to at least 1, since a framebuffer with an empty attachment is not complete.
// Zero samples, or a negative number, selects the plain texture.
RenderTarget::RenderTarget(int width, int height, bool depth, int samples)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), samples_(std::max(samples, 0)) {
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  if (samples_ > 0) {
    glGenRenderbuffers(1, &colorBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
  } else {
    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D, color_);
    // The null pointer reserves storage without filling it, so the target must be cleared or fully
    // drawn before it is read.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Linear filtering and clamped edges matter to the passes: the blur reads between texels and
    // the wave reads past the border.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
  }
  if (depth) {
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    // Depth must have the same number of samples as colour, or the framebuffer is not complete.
    if (samples_ > 0)
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH24_STENCIL8, width_, height_);
    else
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
  }
  // An unusable target does not throw; it is logged and remembered in complete_.
  complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (!complete_) Log::Error(fmt::format("render target {}x{} is not usable on this driver", width_, height_));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

RenderTarget::~RenderTarget() {
  if (depth_) glDeleteRenderbuffers(1, &depth_);
  if (colorBuffer_) glDeleteRenderbuffers(1, &colorBuffer_);
  if (color_) glDeleteTextures(1, &color_);
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
}

void RenderTarget::ResolveInto(const RenderTarget& plain) const {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, plain.fbo_);
  // Resolving samples requires equal rectangles, so both targets must have the same size. Depth is
  // not carried over.
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, plain.width_, plain.height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RenderTarget::Bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  // The viewport is not part of the framebuffer, so it is set along with it; going back to the
  // window needs its own viewport call.
  glViewport(0, 0, width_, height_);
}

}  // namespace engine::gl
