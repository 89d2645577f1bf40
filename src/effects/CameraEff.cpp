/*
 * Draws the camera picture through a distortion shader. Start chooses the shader, and
 * OnRenderImage advances the time, makes the material when needed and passes the settings on for
 * each picture.
 */
#include "effects/CameraEff.h"

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

float CameraEff::NextTimeX(float timeX, float dt) {
  const float next = timeX + dt;
  // The excess is dropped: 99.99 plus 0.02 gives 0, not 0.01, while exactly 100 is kept.
  return next > kTimeWrap ? 0.0f : next;
}

void CameraEff::DisableWithoutImageEffects() {
  if (engine::SystemInfo::supportsImageEffects) return;
  SetEnabled(false);
}

void CameraEff::Start() {
  SCShader = engine::Shader::Find(kShaderName);
  DisableWithoutImageEffects();
}

void LogoCameraEff::Start() {
  // The base Start is not called, as it would replace this shader with kShaderName.
  SCShader = shaderName.empty() ? nullptr : engine::Shader::Find(shaderName);
  if (!shaderName.empty() && !SCShader)
    engine::Log::Warning(fmt::format("LogoCameraEff: no shader \"{}\"; the logo camera draws plainly", shaderName));
  DisableWithoutImageEffects();
}

void CameraEff::OnRenderImage(const engine::RenderTexture& source, const engine::RenderTexture& destination) {
  if (!SCShader) {
    engine::Graphics::Blit(source, destination);
    return;
  }
  TimeX = NextTimeX(TimeX, engine::Time::deltaTime);
  // OnDisable drops the material, so the first picture after switching on makes a new one; TimeX
  // carries on.
  if (!SCMaterial) {
    SCMaterial.emplace();
    SCMaterial->shader = SCShader->name;
  }
  SCMaterial->SetFloat("_TimeX", TimeX);
  SCMaterial->SetFloat("_Speed", Speed);
  SCMaterial->SetFloat("_Distortion", Distortion);
  SCMaterial->SetVector("_ScreenResolution", static_cast<float>(source.width), static_cast<float>(source.height), 0.0f,
                        0.0f);
  engine::Graphics::Blit(source, destination, &*SCMaterial);
}
