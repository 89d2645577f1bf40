// CameraEff and LogoCameraEff: the dream-like distortion drawn over a
// camera's picture (CameraEff for the game scenes, LogoCameraEff for the
// title's logo camera). Each frame the running effect time TimeX grows by the
// frame time and starts again from 0 once it would pass 100 s, so the
// shader's waves never lose precision; "_TimeX", "_Speed", "_Distortion" and
// "_ScreenResolution" (source width, height, 0, 0) go to the shader.
//
// Without a shader the picture passes through untouched and no material is
// made. On a device without image effects the component switches itself
// off; switched off, it lets its material go at once.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "engine/render/ImageEffect.h"

class CameraEff : public engine::ImageEffect {
public:
  // The shader CameraEff looks up when it starts.
  static constexpr const char* kShaderName = "ImageEffects/DreamDistortion";
  static constexpr float kTimeWrap = 100.0f;

  std::shared_ptr<const engine::Shader> SCShader;
  float TimeX = 1.0f;
  std::optional<engine::Material> SCMaterial;
  float Distortion = 6.0f;
  float Speed = 5.0f;

  void Start() override;
  void OnDisable() override { SCMaterial.reset(); }
  void OnRenderImage(const engine::RenderTexture& source, const engine::RenderTexture& destination) override;

  // TimeX after a frame of `dt` seconds (the wrap rule above).
  static float NextTimeX(float timeX, float dt);

protected:
  void DisableWithoutImageEffects();
};

class LogoCameraEff : public CameraEff {
public:
  // The shader assigned in the scene, by name; none when it names no shader.
  std::string shaderName;
  void Start() override;
};
