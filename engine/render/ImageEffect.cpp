/*
 * Implements full-screen image effects as sequences of blits through a replaceable backend. Each
 * effect prepares its materials when first rendered, copies its current settings into them and
 * calls Graphics::Blit, which counts the request and forwards it to the installed callback. Bloom
 * also asks the backend for temporary textures to hold intermediate results. With no callbacks
 * installed, effects still run and are counted, but nothing is drawn. Registration exposes the
 * effects' tunable fields by name.
 */
#include "engine/render/ImageEffect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "engine/core/ComponentFields.h"
#include "engine/core/Time.h"

namespace engine {

namespace {
constexpr std::array<std::string_view, 9> kBuiltInShaders = {
    "ImageEffects/Copy",           "ImageEffects/WaveDistortion",
    "ImageEffects/ColorInversion", "ImageEffects/DreamDistortion",
    "ImageEffects/Bloom",          "ImageEffects/BloomPrefilter",
    "ImageEffects/Blur",           "ImageEffects/BloomCombine",
    "ImageEffects/Vignette"};

// One instance is shared by all blits and temporary requests; either callback may be empty.
struct Backend {
  Graphics::BlitFunction blit;
  Graphics::TemporaryFunction temporary;
  int blits = 0;
};
Backend& B() {
  static Backend b;
  return b;
}

Material MakeMaterial(const char* shader) {
  Material m;
  m.shader = shader;
  return m;
}
}  // namespace

RenderTexture RenderTexture::GetTemporary(int width, int height) {
  // Sizes are raised to at least 1 before the backend sees them, so zero or negative requests
  // still describe a texture.
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (B().temporary) return B().temporary(width, height);
  return RenderTexture{0, width, height};
}

bool Shader::IsBuiltIn(const std::string& name) {
  return std::find(kBuiltInShaders.begin(), kBuiltInShaders.end(), name) != kBuiltInShaders.end();
}

std::shared_ptr<const Shader> Shader::Find(const std::string& name) {
  // Names must match exactly, including case; an unknown one gives null. Each successful call
  // creates a separate object, so compare shaders by name rather than by pointer.
  if (!IsBuiltIn(name)) return nullptr;
  auto s = std::make_shared<Shader>();
  s->name = name;
  return s;
}

void Graphics::Blit(const RenderTexture& source, const RenderTexture& destination, const Material* material,
                    const std::vector<TextureInput>& inputs) {
  // Counted before the callback check, so the total includes blits made without a backend.
  ++B().blits;
  if (B().blit) B().blit(source, destination, material, inputs);
}

int Graphics::blitCount() { return B().blits; }

void Graphics::SetBackend(BlitFunction blit, TemporaryFunction temporary) {
  // Replaces both callbacks together and leaves the blit count running; empty functions return to
  // counting only.
  B().blit = std::move(blit);
  B().temporary = std::move(temporary);
}

void ImageEffect::OnRenderImage(const RenderTexture& source, const RenderTexture& destination) {
  Graphics::Blit(source, destination);
}

void WaveDistortionEffect::OnRenderImage(const RenderTexture& source, const RenderTexture& destination) {
  // Only an empty or "Standard" material is replaced, so any other shader already assigned is
  // kept.
  if (material_.shader.empty() || material_.shader == "Standard")
    material_ = MakeMaterial("ImageEffects/WaveDistortion");
  // Unscaled: the wave keeps moving while the game waits for the player.
  time_ = std::fmod(time_ + Time::unscaledDeltaTime, 1000.0f);
  material_.SetFloat("_Amplitude", amplitude);
  material_.SetFloat("_Frequency", frequency);
  material_.SetFloat("_Speed", speed);
  material_.SetFloat("_TimeX", time_);
  Graphics::Blit(source, destination, &material_);
}

void ColorInversionEffect::OnRenderImage(const RenderTexture& source, const RenderTexture& destination) {
  if (material_.shader.empty() || material_.shader == "Standard")
    material_ = MakeMaterial("ImageEffects/ColorInversion");
  // The finite check comes first because clamp would let NaN through. NaN and infinity both count
  // as 0, while 1.5 becomes 1.
  const float fade = std::isfinite(Fade) ? std::clamp(Fade, 0.0f, 1.0f) : 0.0f;
  // No inversion is needed at zero, so the image is copied without the material.
  if (fade <= 0.0f) {
    Graphics::Blit(source, destination);
    return;
  }
  material_.SetFloat("_Fade", fade);
  Graphics::Blit(source, destination, &material_);
}

void BloomEffect::OnRenderImage(const RenderTexture& source, const RenderTexture& destination) {
  // The prefilter's shader stands for all three materials, which are built together.
  if (prefilter_.shader != "ImageEffects/BloomPrefilter") {
    prefilter_ = MakeMaterial("ImageEffects/BloomPrefilter");
    blur_ = MakeMaterial("ImageEffects/Blur");
    combine_ = MakeMaterial("ImageEffects/BloomCombine");
  }
  // Blurring works at quarter size, so 1920x1080 becomes 480x270; tiny sources stop at 1 pixel.
  const int w = std::max(source.width / 4, 1), h = std::max(source.height / 4, 1);
  RenderTexture a = RenderTexture::GetTemporary(w, h);
  RenderTexture b = RenderTexture::GetTemporary(w, h);
  prefilter_.SetFloat("_Threshold", threshold);
  Graphics::Blit(source, a, &prefilter_);
  const int passes = std::clamp(iterations, 1, 8);
  for (int i = 0; i < passes; ++i) {
    // The step widens with each pass: three iterations use spreads 1, 2 and 3, and make eight
    // blits in all with the prefilter and combine.
    const float spread = 1.0f + static_cast<float>(i);
    blur_.SetFloat("_DirX", spread);
    blur_.SetFloat("_DirY", 0.0f);
    Graphics::Blit(a, b, &blur_);
    blur_.SetFloat("_DirX", 0.0f);
    blur_.SetFloat("_DirY", spread);
    // The vertical half writes back into a, so a holds the finished blur whatever the pass count.
    // Both halves share blur_, so a backend must read its values during the call.
    Graphics::Blit(b, a, &blur_);
  }
  combine_.SetFloat("_Intensity", std::isfinite(intensity) ? std::max(intensity, 0.0f) : 0.0f);
  // The untouched source is the main input, with the blurred bright parts supplied as an extra
  // texture.
  Graphics::Blit(source, destination, &combine_, {{"_BloomTex", a}});
}

void InstallImageEffects() {
  // Repeated calls return early, so each component is registered once.
  static bool installed = false;
  if (installed) return;
  installed = true;
  ComponentRegistry::Register<WaveDistortionEffect>("WaveDistortionEffect")
      .Field("amplitude", &WaveDistortionEffect::amplitude)
      .Field("frequency", &WaveDistortionEffect::frequency)
      .Field("speed", &WaveDistortionEffect::speed);
  ComponentRegistry::Register<ColorInversionEffect>("ColorInversionEffect").Field("Fade", &ColorInversionEffect::Fade);
  ComponentRegistry::Register<BloomEffect>("BloomEffect")
      .Field("threshold", &BloomEffect::threshold)
      .Field("intensity", &BloomEffect::intensity)
      .Field("iterations", &BloomEffect::iterations);
}

}  // namespace engine
