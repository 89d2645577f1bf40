// ImageEffect: full-screen passes on a camera. A camera with enabled image
// effects is drawn into a render texture; then each effect, in component
// order, gets the picture so far (`source`) and must fill `destination`,
// usually with Graphics::Blit through a material whose shader names one of
// the built-in image shaders. The last destination is the camera's part of
// the screen.
//
// Headless runs have no pictures: OnRenderImage is never called there, but
// effects, shaders and materials exist and behave the same, so game code
// that sets properties works and tests can drive OnRenderImage by hand
// (Blit then only records that it happened).
//
// Built-in image shaders (their properties):
//   "ImageEffects/Copy"            -
//   "ImageEffects/WaveDistortion"  _Amplitude (uv), _Frequency (waves per screen), _Speed, _TimeX
//   "ImageEffects/ColorInversion"  _Fade (0 off .. 1 full)
//   "ImageEffects/DreamDistortion" _TimeX, _Speed, _Distortion, _ScreenResolution (w, h, 0, 0)
//   "ImageEffects/Bloom"           _Threshold, _Intensity (uses its own passes)
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/render/Material.h"

namespace engine {

// A picture the backend keeps. Handles are made by the backend (or by
// GetTemporary); id 0 is "no picture" (headless).
struct RenderTexture {
  int id = 0;
  int width = 0;
  int height = 0;

  // A texture for intermediate passes, valid until the end of the frame's
  // drawing. Headless it has the size asked for and id 0.
  static RenderTexture GetTemporary(int width, int height);
};

// A shader known by name. Find answers the same with and without a window.
struct Shader {
  std::string name;
  bool isSupported = true;
  static std::shared_ptr<const Shader> Find(const std::string& name);
  static bool IsBuiltIn(const std::string& name);
};

struct SystemInfo {
  // Full-screen passes can be drawn (true on every OpenGL 3.3 device).
  static inline bool supportsImageEffects = true;
};

struct Graphics {
  // A render texture bound as an extra input of a blit.
  struct TextureInput {
    std::string property;
    RenderTexture texture;
  };
  // Draws `source` into `destination` through `material` (a plain copy when
  // it is null or names no known shader).
  static void Blit(const RenderTexture& source, const RenderTexture& destination, const Material* material = nullptr,
                   const std::vector<TextureInput>& inputs = {});
  // Number of blits since the start (tests of effects without a window).
  static int blitCount();

  // The drawing backend, set while a window draws.
  using BlitFunction = std::function<void(const RenderTexture&, const RenderTexture&, const Material*,
                                          const std::vector<TextureInput>&)>;
  using TemporaryFunction = std::function<RenderTexture(int, int)>;
  static void SetBackend(BlitFunction blit, TemporaryFunction temporary);
};

class ImageEffect : public Behaviour {
public:
  // Called while the camera this effect sits on is drawn, on enabled
  // effects only. Must fill `destination`.
  virtual void OnRenderImage(const RenderTexture& source, const RenderTexture& destination);
  // A costly effect is left out when the renderer is asked to save (RenderQuality).
  virtual bool costly() const { return false; }
  // An idle effect would only copy the picture: the renderer leaves it out.
  virtual bool idle() const { return false; }
};

// The horizontal wave distortion: rows of the picture are shifted sideways
// by a wave that runs up the screen.
class WaveDistortionEffect : public ImageEffect {
public:
  float amplitude = 0.004f;  // uv units (fraction of the width)
  float frequency = 9.0f;    // waves over the screen's height
  float speed = 4.0f;        // radians per second
  void OnRenderImage(const RenderTexture& source, const RenderTexture& destination) override;

private:
  Material material_;
  float time_ = 0.0f;
};

// The colour inversion, blended in by `Fade` (0 off, 1 fully inverted).
class ColorInversionEffect : public ImageEffect {
public:
  float Fade = 0.0f;
  void OnRenderImage(const RenderTexture& source, const RenderTexture& destination) override;
  bool idle() const override { return !(Fade > 0.0f); }

private:
  Material material_;
};

// Bright parts of the picture bleed light around them (the glow of
// emissive lines and lights).
class BloomEffect : public ImageEffect {
public:
  float threshold = 0.7f;  // brightness from which light spreads
  float intensity = 0.9f;
  int iterations = 3;  // blur passes (wider glow)
  void OnRenderImage(const RenderTexture& source, const RenderTexture& destination) override;
  bool costly() const override { return true; }

private:
  Material prefilter_, blur_, combine_;
};

// Makes the effects known to scene documents ("WaveDistortionEffect",
// "ColorInversionEffect", "BloomEffect").
void InstallImageEffects();

}  // namespace engine
