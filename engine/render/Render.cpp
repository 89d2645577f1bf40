/*
 * Makes the render components loadable from documents and hooks particle simulation into the
 * frame. Install is the entry point: it ties document field names to component members, then adds
 * the frame system and sets up image effects and render settings. The ReadValue specialisations
 * come first because C++ requires them to be declared before a use that would instantiate the
 * general template, and the Field calls in Install rely on them for these types.
 */
#include "engine/render/Render.h"

#include "engine/core/ComponentFields.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageEffect.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/NamedEnum.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSettings.h"

namespace engine {

// Enumerations read by member name (or number) in documents.
template <>
bool ReadValue<PrimitiveType>(const nlohmann::json& j, PrimitiveType& out, LoadContext& ctx, const std::string& field) {
  // The order has to follow the values of PrimitiveType, because the index of the matched name is
  // cast to the enum: "Ramp" at index 8 becomes PrimitiveType::Ramp. A new member needs its name
  // at the matching position and a larger array size.
  return ReadNamedEnum(j, out, ctx, field,
                       std::array<std::string_view, 9>{"Box", "Sphere", "Cylinder", "Capsule", "Plane", "Quad", "Torus",
                                                       "Cone", "Ramp"});
}
template <>
bool ReadValue<LightType>(const nlohmann::json& j, LightType& out, LoadContext& ctx, const std::string& field) {
  // Case is ignored, so "spot", "Spot" and 2 all give LightType::Spot.
  return ReadNamedEnum(j, out, ctx, field, std::array<std::string_view, 3>{"Directional", "Point", "Spot"});
}
template <>
bool ReadValue<CameraClearFlags>(const nlohmann::json& j, CameraClearFlags& out, LoadContext& ctx,
                                 const std::string& field) {
  // Numbers are accepted from 0 to 3 here, with "SolidColor" standing for 1.
  return ReadNamedEnum(j, out, ctx, field, std::array<std::string_view, 4>{"Skybox", "SolidColor", "Depth", "Nothing"});
}
template <>
bool ReadValue<ParticleSystemSimulationSpace>(const nlohmann::json& j, ParticleSystemSimulationSpace& out,
                                              LoadContext& ctx, const std::string& field) {
  return ReadNamedEnum(j, out, ctx, field, std::array<std::string_view, 2>{"Local", "World"});
}
template <>
bool ReadValue<ParticleSystemShapeType>(const nlohmann::json& j, ParticleSystemShapeType& out, LoadContext& ctx,
                                        const std::string& field) {
  return ReadNamedEnum(j, out, ctx, field, std::array<std::string_view, 4>{"Cone", "Sphere", "Box", "Point"});
}
template <>
bool ReadValue<ParticleSystemRenderer::RenderMode>(const nlohmann::json& j, ParticleSystemRenderer::RenderMode& out,
                                                   LoadContext& ctx, const std::string& field) {
  // These names follow the values given in RenderMode, so 1 and "stretch" both select Stretch.
  return ReadNamedEnum(
      j, out, ctx, field,
      std::array<std::string_view, 4>{"Billboard", "Stretch", "HorizontalBillboard", "VerticalBillboard"});
}
// A normalised rectangle: [x, y, width, height].
template <>
bool ReadValue<Rect>(const nlohmann::json& j, Rect& out, LoadContext& ctx, const std::string& field) {
  // All four entries are checked before the first is converted, so `out` is either written whole
  // or left unchanged. The last two are a size, not a far corner: [0.5, 0, 0.5, 1] reaches from x
  // = 0.5 to x = 1.
  if (j.is_array() && j.size() == 4) {
    bool numbers = true;
    for (const auto& v : j) numbers = numbers && v.is_number();
    if (numbers) {
      out = Rect{j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
      return true;
    }
  }
  ctx.Fail("field \"" + field + "\" needs [x, y, width, height]");
  return false;
}

// Later calls return at once; without that, the particle system step would be added again and
// particles would advance twice per frame. The flag is set before the work starts, so a nested
// call returns as well.
void Render::Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // The strings are the keys that documents use, so renaming one breaks documents that contain it,
  // while the member behind it can be renamed freely. The member's type decides how a value is
  // parsed: `rect` takes the four-number array read above.
  ComponentRegistry::Register<Camera>("Camera")
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("clearFlags", &Camera::clearFlags)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("depth", &Camera::depth)
      .Field("rect", &Camera::rect)
      .Field("cullingMask", &Camera::cullingMask);
  ComponentRegistry::Register<Light>("Light")
      .Field("type", &Light::type)
      .Field("lightType", &Light::type)  // "type" names the component in documents
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("range", &Light::range)
      .Field("spotAngle", &Light::spotAngle)
      .Field("shadows", &Light::shadows);
  ComponentRegistry::Register<MeshFilter>("MeshFilter")
      .Field("primitive", &MeshFilter::primitive)
      .Field("size", &MeshFilter::size)
      .Field("tube", &MeshFilter::tube)
      .Field("arc", &MeshFilter::arc)
      .Field("mesh", &MeshFilter::mesh);
  // `material` and `sortingOrder` are members of the Renderer base, and the registrations of the
  // concrete renderers list them again beside their own fields.
  ComponentRegistry::Register<MeshRenderer>("MeshRenderer")
      .Field("material", &Renderer::material)
      .Field("sortingOrder", &Renderer::sortingOrder)
      .Field("castShadows", &MeshRenderer::castShadows)
      .Field("receiveShadows", &MeshRenderer::receiveShadows);
  // `positions_` is private; this compiles because LineRenderer declares Render a friend.
  // Documents therefore fill the whole point list at once, without SetPositionCount or
  // SetPosition.
  ComponentRegistry::Register<LineRenderer>("LineRenderer")
      .Field("material", &Renderer::material)
      .Field("sortingOrder", &Renderer::sortingOrder)
      .Field("positions", &LineRenderer::positions_)
      .Field("useWorldSpace", &LineRenderer::useWorldSpace)
      .Field("loop", &LineRenderer::loop)
      .Field("startWidth", &LineRenderer::startWidth)
      .Field("endWidth", &LineRenderer::endWidth)
      .Field("widthMultiplier", &LineRenderer::widthMultiplier)
      .Field("startColor", &LineRenderer::startColor)
      .Field("endColor", &LineRenderer::endColor);
  // Lets a document choose the material and mode for particles. ParticleSystem::Awake adds a
  // renderer with default settings when it finds none on the object.
  ComponentRegistry::Register<ParticleSystemRenderer>("ParticleSystemRenderer")
      .Field("material", &Renderer::material)
      .Field("sortingOrder", &Renderer::sortingOrder)
      .Field("renderMode", &ParticleSystemRenderer::renderMode);
  // Only settings are listed; the runtime state stays out of documents and begins stopped and
  // empty. Types with a ReadJson of their own accept its short forms, so "startLifetime" can be 5
  // or [3, 5], and "bursts" can hold [0.5, 20] for 20 particles half a second into the cycle.
  ComponentRegistry::Register<ParticleSystem>("ParticleSystem")
      .Field("duration", &ParticleSystem::duration)
      .Field("looping", &ParticleSystem::looping)
      .Field("startDelay", &ParticleSystem::startDelay)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("startSpeed", &ParticleSystem::startSpeed)
      .Field("startSize", &ParticleSystem::startSize)
      .Field("startColor", &ParticleSystem::startColor)
      .Field("gravityModifier", &ParticleSystem::gravityModifier)
      .Field("simulationSpace", &ParticleSystem::simulationSpace)
      .Field("simulationSpeed", &ParticleSystem::simulationSpeed)
      .Field("useUnscaledTime", &ParticleSystem::useUnscaledTime)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("maxParticles", &ParticleSystem::maxParticles)
      .Field("randomSeed", &ParticleSystem::randomSeed)
      .Field("rateOverTime", &ParticleSystem::rateOverTime)
      .Field("bursts", &ParticleSystem::bursts)
      .Field("shape", &ParticleSystem::shape)
      .Field("shapeAngle", &ParticleSystem::shapeAngle)
      .Field("shapeRadius", &ParticleSystem::shapeRadius)
      .Field("shapeBoxSize", &ParticleSystem::shapeBoxSize)
      .Field("colorOverLifetime", &ParticleSystem::colorOverLifetime)
      .Field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime);
  // One frame system steps all enabled particle systems. It runs after Update, so world-space
  // particles are born where their objects were placed in this frame.
  World::Get().AddSystem(FramePhase::AfterUpdate, [] { TickParticles(); });
  // This call and the next come under the same flag, so Install makes them once per process.
  InstallImageEffects();
  RenderSettings::RegisterType();
}

}  // namespace engine
