/*
 * Draws each frame with OpenGL: the world's visible objects are gathered once, every active camera
 * draws them, and the UI goes on top. A camera draws straight into the window, or into a pooled
 * target whose picture then passes through its image effects. RenderTexture handles carry only an
 * id, which frameTargets_ maps to a pooled target until the frame ends. env_ and screenRect_
 * belong to the camera being drawn and must be set before its contents or passes. Init has to run
 * first, with a current GL context, because it makes the programs, the vertex stream and the UI
 * drawer that a frame uses.
 */
#include "engine/gl/GlRenderer.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/gl/GlShaders.h"
#include "engine/gl/GlUi.h"
#include "engine/gl/MeshData.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderQuality.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"

namespace engine::gl {

namespace {
// The id that stands for the window itself. Its slot in frameTargets_ holds a null target, which
// Blit takes as "draw into framebuffer 0".
constexpr int kScreenTarget = 1;
// Frames a screen size lasts before the pass targets are made for it.
constexpr int kFramesBeforePreparing = 30;
// SetupLit fills at most this many entries of the light arrays; further lights are left out in the
// order Collect found them.
constexpr int kMaxLights = 8;

// A case-sensitive substring test, so "Particles/Additive Soft" contains "Additive" but not
// "additive".
bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Additive materials count as unlit too, and DrawCameraContents sorts them with the transparent
// ones whatever their alpha.
bool IsAdditive(const Material& m) { return Contains(m.shader, "Additive") || Contains(m.shader, "Glow"); }
bool IsUnlit(const Material& m) { return Contains(m.shader, "Unlit") || IsAdditive(m); }

Mat4 WorldMatrix(const Transform& t) {
  float m[16];
  t.LocalToWorldMatrix(m);
  return Mat4::FromArray(m);
}

// The clamp keeps the shift within the 32 bits of the mask: layer 3 tests bit value 8, and a layer
// of 40 is treated as 31.
bool LayerVisible(const Camera& camera, const GameObject& go) {
  const int layer = std::clamp(go.layer, 0, 31);
  return (camera.cullingMask & (1 << layer)) != 0;
}

// Quantised parameters keep the mesh cache small whatever content asks for.
int Quantise(float v, float step) { return std::isfinite(v) ? static_cast<int>(std::lround(v / step)) : 0; }

}  // namespace

// What Collect found for one frame, shared by all cameras, so the layer test is left to each
// camera's own drawing. The pointers are borrowed from the components and hold only while the
// frame is being drawn.
struct GlRenderer::Scene {
  struct MeshItem {
    const MeshFilter* filter;
    const MeshRenderer* renderer;
  };
  std::vector<MeshItem> meshes;
  std::vector<const LineRenderer*> lines;
  std::vector<std::pair<const ParticleSystem*, const ParticleSystemRenderer*>> particles;
  std::vector<const Light*> lights;
};

GlRenderer::GlRenderer() = default;

GlRenderer::~GlRenderer() {
  // The backend functions capture this renderer, so they are unhooked before its members go away.
  Graphics::SetBackend({}, {});
  // Needs the GL context to be current still.
  if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
}

bool GlRenderer::Init() {
  bool ok = true;
  // "&=" does not short-circuit: each program is built even after one has failed, so every broken
  // shader gets its own message in the log.
  ok &= lit_.Build("lit", shaders::kLitVertex, shaders::kLitFragment);
  ok &= ribbon_.Build("ribbon", shaders::kStreamVertex, shaders::kRibbonFragment);
  ok &= particle_.Build("particle", shaders::kStreamVertex, shaders::kParticleFragment);
  ok &= ui_.Build("ui", shaders::kStreamVertex, shaders::kUiFragment);
  ok &= sky_.Build("sky", shaders::kSkyVertex, shaders::kSkyFragment);
  struct PassSource {
    const char* name;
    const char* fragment;
  };
  for (PassSource p : {PassSource{"ImageEffects/Copy", shaders::kCopyFragment},
                       PassSource{"ImageEffects/WaveDistortion", shaders::kWaveFragment},
                       PassSource{"ImageEffects/ColorInversion", shaders::kInversionFragment},
                       PassSource{"ImageEffects/DreamDistortion", shaders::kDreamFragment},
                       PassSource{"ImageEffects/BloomPrefilter", shaders::kBloomPrefilterFragment},
                       PassSource{"ImageEffects/Blur", shaders::kBlurFragment},
                       PassSource{"ImageEffects/BloomCombine", shaders::kBloomCombineFragment}}) {
    GlProgram program;
    ok &= program.Build(p.name, shaders::kPassVertex, p.fragment);
    // A program that failed is stored as well; PassProgram checks valid() and uses the copy pass
    // in its place.
    passes_.emplace(p.name, std::move(program));
  }
  stream_ = std::make_unique<GlStream>();
  const uint8_t white[4] = {255, 255, 255, 255};
  // Bound wherever a material has no usable texture, so the sampler still has a complete texture
  // to read.
  white_ = GlTexture::FromPixels(1, 1, white, false);
  // A core profile refuses to draw without a vertex array bound. This one has no attributes and
  // serves the draws that use no vertex buffer.
  glGenVertexArrays(1, &emptyVao_);
  uiDrawer_ = std::make_unique<GlUi>(*this);
  // The lambdas hold this, so the renderer must stay at its address until the destructor unhooks
  // them.
  Graphics::SetBackend([this](const RenderTexture& s, const RenderTexture& d, const Material* m,
                              const std::vector<Graphics::TextureInput>& in) { Blit(s, d, m, in); },
                       [this](int w, int h) { return MakeTemporary(w, h); });
  if (!ok) Log::Error("renderer: a built-in shader did not compile; the picture will be incomplete");
  return ok;
}

// ---- scene collection ----

void GlRenderer::Collect(Scene& scene) {
  // Depth-first from the roots, so inactive branches are skipped whole.
  std::vector<GameObject*> stack;
  // Only active objects without a parent start the walk; children are tested as they are reached.
  for (GameObject* go : World::Get().AllGameObjects())
    if (!go->transform()->parent() && go->activeSelf() && !go->destroyPending()) stack.push_back(go);
  // A child is pushed only while its parent is being visited, so everything on the stack is active
  // along with all its ancestors. The canvas "continue" comes before the children are pushed and
  // therefore drops the whole branch.
  while (!stack.empty()) {
    GameObject* go = stack.back();
    stack.pop_back();
    // Screen-space canvases and what they hold are the UI pass's.
    if (const Canvas* canvas = go->GetComponent<Canvas>();
        canvas && canvas->renderMode != Canvas::RenderMode::WorldSpace && canvas->isActiveAndEnabled())
      continue;
    // If an object has several components of one kind, the last one listed wins; a last renderer
    // that is not visible resets the pointer to null and hides the mesh.
    const MeshFilter* filter = nullptr;
    const MeshRenderer* meshRenderer = nullptr;
    const ParticleSystem* system = nullptr;
    const ParticleSystemRenderer* particleRenderer = nullptr;
    for (const auto& c : go->components()) {
      Component* comp = c.get();
      if (comp->destroyPending()) continue;
      if (auto* f = dynamic_cast<MeshFilter*>(comp))
        filter = f;
      else if (auto* r = dynamic_cast<MeshRenderer*>(comp))
        meshRenderer = r->isVisible() ? r : nullptr;
      else if (auto* l = dynamic_cast<LineRenderer*>(comp)) {
        if (l->isVisible()) scene.lines.push_back(l);
      } else if (auto* p = dynamic_cast<ParticleSystem*>(comp))
        system = p;
      else if (auto* pr = dynamic_cast<ParticleSystemRenderer*>(comp))
        particleRenderer = pr->isVisible() ? pr : nullptr;
      else if (auto* li = dynamic_cast<Light*>(comp)) {
        if (li->isActiveAndEnabled()) scene.lights.push_back(li);
      }
    }
    // A mesh is drawn only when the filter and a visible renderer sit on the same object.
    if (filter && meshRenderer) scene.meshes.push_back({filter, meshRenderer});
    if (system && particleRenderer && system->particleCount() > 0)
      scene.particles.emplace_back(system, particleRenderer);
    const auto& children = go->transform()->children();
    // Pushed in reverse, so siblings come off the stack in their listed order. That order decides
    // how opaque meshes follow each other and how ties in the transparent sort fall.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      GameObject* child = (*it)->gameObject();
      if (child->activeSelf() && !child->destroyPending()) stack.push_back(child);
    }
  }
}

GlRenderer::Environment GlRenderer::CurrentEnvironment(const Camera& camera) const {
  Environment e;
  const Color bg = camera.backgroundColor;
  if (const RenderSettings* s = RenderSettings::current()) {
    e.hasSettings = true;
    e.ambientSky = s->ambientSkyColor;
    e.ambientGround = s->ambientGroundColor;
    e.fog = s->fog;
    e.fogColor = s->fogColor;
    e.fogStart = s->fogStartDistance;
    e.fogEnd = s->fogEndDistance;
    e.skyTop = s->skyTopColor;
    e.skyHorizon = s->skyHorizonColor;
  } else {
    e.ambientSky = Color(0.42f, 0.44f, 0.5f);
    e.ambientGround = Color(0.16f, 0.15f, 0.18f);
    // Without settings the sky is derived from the camera's background: a grey of 0.2 gives a
    // horizon of 0.2 * 1.6 + 0.05 = 0.37 and a top of 0.09, with slightly more blue (0.1).
    e.skyHorizon = Color(std::min(bg.r * 1.6f + 0.05f, 1.0f), std::min(bg.g * 1.6f + 0.05f, 1.0f),
                         std::min(bg.b * 1.6f + 0.05f, 1.0f));
    e.skyTop = Color(bg.r * 0.45f, bg.g * 0.45f, bg.b * 0.5f);
    e.fogColor = bg;
  }
  return e;
}

// ---- frame ----

void GlRenderer::RenderFrame(int width, int height) {
  stats_ = {};
  // Pass targets are sized after the screen: a resized window starts afresh.
  if (std::max(width, 1) != screenWidth_ || std::max(height, 1) != screenHeight_) {
    // frameTargets_ holds raw pointers into the pool; it is emptied a few lines below, before
    // anything looks a target up again.
    pool_.clear();
    // A scale of 0 cannot match a real one, which is clamped to at least 0.25, so the next
    // PrepareCameraPasses does its work again.
    preparedFor_ = {0, 0, -1, 0.0f};
    framesAtThisSize_ = 0;
  }
  // A window reported as 0 wide or high counts as 1, so no target is made with an empty side.
  screenWidth_ = std::max(width, 1);
  screenHeight_ = std::max(height, 1);
  Screen::width = screenWidth_;
  Screen::height = screenHeight_;
  frameTargets_.clear();
  // Ids begin after kScreenTarget, so a temporary cannot take the window's id.
  nextTargetId_ = 2;
  // Not while the window is being resized, when every size lasts a frame.
  if (framesAtThisSize_ < kFramesBeforePreparing)
    ++framesAtThisSize_;
  else
    PrepareCameraPasses();

  // PrepareCameraPasses may have left another framebuffer and viewport in place.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, screenWidth_, screenHeight_);
  // glClear obeys both the scissor and the depth mask; with either left over from earlier drawing,
  // part of the last frame would remain.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  Scene scene;
  Collect(scene);
  // Cameras draw in the order of the list, so a later one lands on top of an earlier one where
  // their rectangles overlap.
  for (Camera* camera : Camera::allCameras()) {
    if (!camera->gameObject() || !camera->gameObject()->activeInHierarchy() || !camera->isActiveAndEnabled()) continue;
    DrawCamera(*camera, scene, screenWidth_, screenHeight_);
    ++stats_.cameras;
  }
  // A camera may have left its own viewport behind; the UI covers the whole window.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, screenWidth_, screenHeight_);
  glDisable(GL_SCISSOR_TEST);
  uiDrawer_->Draw(screenWidth_, screenHeight_, stats_);
  // Temporaries live for one frame.
  frameTargets_.clear();
}

// Draws straight into the window when no effect runs and the scale is 1. Otherwise the contents go
// into a pooled target, and the effects, or a plain Blit if there are none, bring the picture to
// the camera's rectangle.
void GlRenderer::DrawCamera(Camera& camera, const Scene& scene, int width, int height) {
  Rect pr = camera.pixelRect();
  pr.x = std::clamp(pr.x, 0.0f, static_cast<float>(width));
  pr.y = std::clamp(pr.y, 0.0f, static_cast<float>(height));
  // The size is limited to what is left after the position: in a window 1280 wide, x = 900 with a
  // width of 500 becomes a width of 380.
  pr.width = std::clamp(pr.width, 0.0f, static_cast<float>(width) - pr.x);
  pr.height = std::clamp(pr.height, 0.0f, static_cast<float>(height) - pr.y);
  const int vw = static_cast<int>(std::lround(pr.width)), vh = static_cast<int>(std::lround(pr.height));
  // A camera with no area on the screen is left out before any target is made for it.
  if (vw <= 0 || vh <= 0) return;

  View view;
  float m[16];
  camera.WorldToCameraMatrix(m);
  view.view = Mat4::FromArray(m);
  camera.ProjectionMatrix(m);
  view.proj = Mat4::FromArray(m);
  view.viewProj = view.proj * view.view;
  const Transform* t = camera.transform();
  view.position = t->position();
  view.right = t->right();
  view.up = t->up();
  view.forward = t->forward();
  view.pixelRect = pr;
  // DrawSky, SetupLit and DrawLine read env_, so it has to be this camera's before
  // DrawCameraContents runs.
  env_ = CurrentEnvironment(camera);

  std::vector<ImageEffect*> effects;
  // Idle effects are dropped here, so a camera with nothing but idle ones can still take the
  // direct path below.
  for (ImageEffect* e : camera.gameObject()->GetComponents<ImageEffect>())
    if (e->isActiveAndEnabled() && !e->idle() && (RenderQuality::costlyEffects || !e->costly())) effects.push_back(e);
  if (!SystemInfo::supportsImageEffects) effects.clear();

  // Blit uses this as its viewport whenever the destination is the window.
  screenRect_ = pr;
  // Asked to save, the camera draws its picture smaller (and without the
  // window's multisampling) and stretches it onto the screen.
  const float scale = std::clamp(RenderQuality::effectScale, 0.25f, 1.0f);
  const bool reduced = scale < 1.0f && SystemInfo::supportsImageEffects;
  // At a scale of 0.5 a rectangle of 1280 x 720 is drawn at 640 x 360; a very small rectangle
  // still gets one pixel each way.
  const int tw = std::max(1, static_cast<int>(std::lround(vw * scale)));
  const int th = std::max(1, static_cast<int>(std::lround(vh * scale)));
  // samples_ drops to 0 once CameraTarget finds multisampling unusable, and the minimum here
  // carries that over to later frames.
  const int samples = std::min(samples_, std::max(RenderQuality::maxSamples, 0));
  if (effects.empty() && !reduced) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(static_cast<int>(pr.x), static_cast<int>(pr.y), vw, vh);
    // A viewport does not limit glClear; without the scissor this camera's clear would wipe the
    // pictures of the others.
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<int>(pr.x), static_cast<int>(pr.y), vw, vh);
    DrawCameraContents(camera, view, scene);
    glDisable(GL_SCISSOR_TEST);
    return;
  }

  // The camera draws into a texture of its own; each effect passes it on.
  RenderTarget* target = CameraTarget(tw, th, samples);
  // The entry marks the target as taken for the rest of the frame. The id given out here is read
  // back below as nextTargetId_ - 1, so no other id may be handed out in between.
  frameTargets_[nextTargetId_++] = {target, true};
  frameTargets_[kScreenTarget] = {nullptr, true};
  target->Bind();
  // The target belongs to this camera alone, so the clear may cover all of it.
  glDisable(GL_SCISSOR_TEST);
  DrawCameraContents(camera, view, scene);

  // Passes read textures: a multisampled picture is resolved first.
  RenderTexture source{nextTargetId_ - 1, tw, th};
  if (target->samples() > 0) {
    // MakeTemporary adds the entry that the next line looks up. With no samples this step is
    // skipped and the camera's own colour texture is read directly.
    source = MakeTemporary(tw, th);
    target->ResolveInto(*frameTargets_[source.id].target);
  }
  // Reached without effects only when the picture was reduced; this copy stretches it from tw x th
  // to vw x vh.
  if (effects.empty()) {
    Blit(source, RenderTexture{kScreenTarget, vw, vh}, nullptr, {});
    ++stats_.passes;
  }
  // Each effect reads what the one before it wrote. With three effects the picture goes from the
  // camera to temporary A, then to temporary B, then onto the window.
  for (size_t i = 0; i < effects.size(); ++i) {
    const bool last = i + 1 == effects.size();
    // Only the last pass is given the window and its full size, so a reduced picture is stretched
    // there. The temporaries keep their slots until the frame ends and are not reused between
    // effects.
    RenderTexture destination = last ? RenderTexture{kScreenTarget, vw, vh} : MakeTemporary(tw, th);
    effects[i]->OnRenderImage(source, destination);
    ++stats_.passes;
    source = destination;
  }
}

void GlRenderer::DrawCameraContents(Camera& camera, const View& view, const Scene& scene) {
  // Clear what the camera's flags ask for (the scissor limits it to the rect).
  const Color bg = camera.backgroundColor;
  switch (camera.clearFlags) {
    case CameraClearFlags::Skybox:
      // With the depth mask off, the depth clear would have no effect. Colour is not cleared here
      // because DrawSky paints it.
      glDepthMask(GL_TRUE);
      glClear(GL_DEPTH_BUFFER_BIT);
      DrawSky(camera, view);
      break;
    case CameraClearFlags::SolidColor:
      glClearColor(bg.r, bg.g, bg.b, 1.0f);
      glDepthMask(GL_TRUE);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    // Colour stays, so this camera draws over the picture of earlier ones, while their depth no
    // longer hides anything.
    case CameraClearFlags::Depth:
      glDepthMask(GL_TRUE);
      glClear(GL_DEPTH_BUFFER_BIT);
      break;
    // The depth already in the framebuffer stays as well and still takes part in the depth test.
    case CameraClearFlags::Nothing:
      break;
  }

  // DrawSky and Blit leave depth testing off, so the state for opaque drawing is set in full after
  // the clear.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // With culling off, the winding that DrawMesh chooses decides which side counts as the front,
  // not whether a face is drawn.
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);

  // One entry of the sorted list; index points into the Scene vector that kind selects.
  struct Transparent {
    int order;
    float distance;
    int kind;  // 0 mesh, 1 line, 2 particles
    size_t index;
  };
  std::vector<Transparent> transparent;

  // The lit program must be bound with this view's uniforms before the first DrawMesh.
  SetupLit(view, scene);
  for (size_t i = 0; i < scene.meshes.size(); ++i) {
    const auto& item = scene.meshes[i];
    if (!LayerVisible(camera, *item.renderer->gameObject())) continue;
    const Material& mat = item.renderer->material;
    // Anything that has to be blended waits until all opaque meshes have written their depth, so
    // it is hidden behind them correctly. An alpha of 0.9995 still counts as opaque.
    if (mat.color.a < 0.999f || IsAdditive(mat) || Contains(mat.shader, "Transparent")) {
      // Measured to the object's origin, not to its nearest surface.
      float d = (item.renderer->transform()->position() - view.position).magnitude();
      transparent.push_back({item.renderer->sortingOrder, d, 0, i});
      continue;
    }
    DrawMesh(*item.filter, *item.renderer, view, scene);
  }
  for (size_t i = 0; i < scene.lines.size(); ++i) {
    const LineRenderer* l = scene.lines[i];
    if (!LayerVisible(camera, *l->gameObject()) || l->positionCount() < 2) continue;
    // Lines carry no distance of their own: two lines of the same order compare equal, and the
    // stable sort keeps them as collected.
    transparent.push_back({l->sortingOrder, 0.0f, 1, i});
  }
  for (size_t i = 0; i < scene.particles.size(); ++i) {
    const auto& [system, renderer] = scene.particles[i];
    if (!LayerVisible(camera, *renderer->gameObject())) continue;
    float d = (renderer->transform()->position() - view.position).magnitude();
    transparent.push_back({renderer->sortingOrder, d, 2, i});
  }
  // Lower orders first; within an order, far before near. Lines lie under
  // everything else of their order (the track is the floor of the scene).
  std::stable_sort(transparent.begin(), transparent.end(), [](const Transparent& a, const Transparent& b) {
    // For example, order 0 with meshes at distances 5 and 10 and a line, plus particles of order
    // 1, gives the line, the mesh at 10, the mesh at 5, then the particles.
    if (a.order != b.order) return a.order < b.order;
    if ((a.kind == 1) != (b.kind == 1)) return a.kind == 1;
    return a.distance > b.distance;
  });
  glEnable(GL_BLEND);
  // Blended surfaces are tested against depth but do not write it, or one drawn early would cut
  // out another drawn behind it later.
  glDepthMask(GL_FALSE);
  for (const Transparent& t : transparent) {
    if (t.kind == 0) {
      const auto& item = scene.meshes[t.index];
      if (IsAdditive(item.renderer->material))
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // DrawMesh does not bind lit_ itself, and a line or particle system drawn just before leaves
      // its own program current.
      SetupLit(view, scene);
      DrawMesh(*item.filter, *item.renderer, view, scene);
    } else if (t.kind == 1) {
      DrawLine(*scene.lines[t.index], view);
    } else {
      DrawParticles(*scene.particles[t.index].first, *scene.particles[t.index].second, view);
    }
  }
  // The next camera's clear and opaque meshes need depth writes on.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glFrontFace(GL_CCW);
}

void GlRenderer::DrawSky(Camera& camera, const View& view) {
  // Where the horizon straight ahead falls on the screen.
  Vector3 ahead{view.forward.x, 0, view.forward.z};
  // A height in viewport units, 0 at the bottom and 1 at the top; the middle is kept if the
  // projected point has no usable w.
  float horizonY = 0.5f;
  // Looking almost straight up or down leaves no level direction to normalise.
  if (ahead.sqrMagnitude() > 1e-6f) {
    Vector3 far = view.position + ahead.normalized() * std::min(camera.farClipPlane * 0.5f, 500.0f);
    float clip[4];
    view.viewProj.TransformHomogeneous(far, clip);
    // Clip y over w runs from -1 to 1 and is mapped to 0 to 1: y = 0.4 with w = 2 gives 0.2, then
    // 0.6. The clamp lets the horizon leave the screen by half its height at most.
    if (clip[3] > 1e-5f) horizonY = std::clamp(clip[1] / clip[3] * 0.5f + 0.5f, -0.5f, 1.5f);
  } else {
    // Looking down, the horizon lies above the top edge; looking up, below the bottom edge.
    horizonY = view.forward.y < 0 ? 1.2f : -0.2f;
  }
  // The sky leaves the freshly cleared depth alone, so everything drawn after it can cover it.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  sky_.Use();
  sky_.Set("uTop", Vector3{env_.skyTop.r, env_.skyTop.g, env_.skyTop.b});
  sky_.Set("uHorizon", Vector3{env_.skyHorizon.r, env_.skyHorizon.g, env_.skyHorizon.b});
  sky_.Set("uHorizonY", horizonY);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats_.drawCalls;
  glDepthMask(GL_TRUE);
}

// Binds lit_ and sets what all meshes of a view share; DrawMesh adds only the values that differ
// between objects.
void GlRenderer::SetupLit(const View& view, const Scene& scene) {
  lit_.Use();
  lit_.Set("uView", view.view);
  lit_.Set("uProj", view.proj);
  lit_.Set("uCameraPos", view.position);
  lit_.Set("uAmbientSky", Vector3{env_.ambientSky.r, env_.ambientSky.g, env_.ambientSky.b});
  lit_.Set("uAmbientGround", Vector3{env_.ambientGround.r, env_.ambientGround.g, env_.ambientGround.b});
  // x switches the fog on or off; y and z are its start and end distances.
  lit_.Set("uFog", Vector3{env_.fog ? 1.0f : 0.0f, env_.fogStart, env_.fogEnd});
  lit_.Set("uFogColor", Vector3{env_.fogColor.r, env_.fogColor.g, env_.fogColor.b});
  int n = 0;
  auto addLight = [&](Vector3 posOrDir, bool directional, Color c, float intensity, float range) {
    if (n >= kMaxLights) return;
    // The fourth value tells the kinds apart: 0 for a direction, 1 for a position. For a
    // directional light the vector is the negated forward, so it points towards the light.
    lit_.Set(fmt::format("uLightPos[{}]", n), posOrDir.x, posOrDir.y, posOrDir.z, directional ? 0.0f : 1.0f);
    // Intensity is already multiplied into the colour, which leaves the fourth value free for the
    // range.
    lit_.Set(fmt::format("uLightColor[{}]", n), c.r * intensity, c.g * intensity, c.b * intensity, range);
    ++n;
  };
  for (const Light* l : scene.lights) {
    const Transform* t = l->transform();
    if (l->type == LightType::Directional)
      addLight(-t->forward(), true, l->color, l->intensity, 0);
    else
      addLight(t->position(), false, l->color, l->intensity, l->range);
  }
  // A scene without lights still shows its shapes: a soft key light from
  // above and behind the viewer.
  if (scene.lights.empty()) addLight(Vector3{0.3f, 0.8f, -0.5f}.normalized(), true, Color::white(), 0.85f, 0);
  lit_.Set("uLightCount", n);
  lit_.Set("uTex", 0);
}

// Looks in two caches: file meshes by name and primitives by kind and quantised shape. Both own
// their meshes through unique_ptr, so a returned reference survives later insertions.
const GlMesh& GlRenderer::MeshFor(const MeshFilter& f) {
  if (!f.mesh.empty()) {
    auto found = fileMeshes_.find(f.mesh);
    if (found == fileMeshes_.end()) {
      std::unique_ptr<GlMesh> loaded;
      // This text stands when the resource is not found; ParseMeshJson gets a pointer to it and
      // can give its own reason.
      std::string error = "not in the resources";
      if (auto text = Resources::LoadText(f.mesh, ".mesh.json"))
        if (auto data = ParseMeshJson(*text, &error)) loaded = std::make_unique<GlMesh>(*data);
      if (!loaded) Log::Warning(fmt::format("mesh \"{}\": {}; drawing the primitive instead", f.mesh, error));
      // A failed load is cached as null, so the file is tried and the warning logged once; later
      // calls go straight to the primitive.
      found = fileMeshes_.emplace(f.mesh, std::move(loaded)).first;
    }
    if (found->second) return *found->second;
  }
  const int kind = static_cast<int>(f.primitive);
  // Kinds without a shape parameter keep 0, 0 and so share a single mesh each.
  int a = 0, b = 0;
  if (f.primitive == PrimitiveType::Capsule) {
    // The lower bound avoids dividing by zero for a capsule without width.
    const float width = std::max(std::max(std::fabs(f.size.x), std::fabs(f.size.z)), 1e-3f);
    // A capsule's height is stored relative to its width in steps of 0.05: a size of (1, 2, 1)
    // gives 2 / 0.05 = 40. The limits of 1 and 20 bound the number of different capsules.
    a = Quantise(std::clamp(std::fabs(f.size.y) / width, 1.0f, 20.0f), 0.05f);
  } else if (f.primitive == PrimitiveType::Torus) {
    a = Quantise(std::clamp(f.tube, 0.01f, 1.0f), 0.01f);
    b = Quantise(std::clamp(f.arc, 1.0f, 360.0f), 1.0f);
  }
  auto key = std::make_tuple(kind, a, b);
  auto it = meshes_.find(key);
  if (it != meshes_.end()) return *it->second;

  PrimitiveShape shape;
  MeshData data;
  switch (f.primitive) {
    case PrimitiveType::Box:
      shape.kind = PrimitiveKind::Box;
      break;
    case PrimitiveType::Sphere:
      shape.kind = PrimitiveKind::Sphere;
      shape.segments = 14;
      shape.rings = 9;
      break;
    case PrimitiveType::Cylinder:
      shape.kind = PrimitiveKind::Cylinder;
      shape.height = 1.0f;
      shape.segments = 14;
      break;
    case PrimitiveType::Cone:
      shape.kind = PrimitiveKind::Cone;
      shape.height = 1.0f;
      shape.segments = 14;
      break;
    case PrimitiveType::Capsule:
      shape.kind = PrimitiveKind::Capsule;
      // Built from the quantised value, not the filter's own, so that the mesh fits every filter
      // that shares the key: 40 * 0.05 gives back a height of 2.
      shape.height = static_cast<float>(a) * 0.05f;
      shape.segments = 14;
      shape.rings = 8;
      break;
    case PrimitiveType::Plane:
      shape.kind = PrimitiveKind::Plane;
      shape.size = {1, 1, 1};
      break;
    case PrimitiveType::Quad:
      // The quad is put into data directly; the empty() test after the switch then leaves
      // BuildPrimitive out.
      data.AddQuad({-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0});
      data.ComputeBounds();
      break;
    case PrimitiveType::Torus: {
      shape.kind = PrimitiveKind::Torus;
      const float tube = static_cast<float>(a) * 0.01f;
      shape.tubeRadius = tube * 0.5f;
      // The ring shrinks as the tube grows so that the outer radius stays 0.5: a tube of 0.3 gives
      // a tube radius of 0.15 and a ring radius of 0.35.
      shape.radius = 0.5f - shape.tubeRadius;
      shape.arc = static_cast<float>(b);
      shape.segments = 28;
      shape.rings = 7;
      break;
    }
    case PrimitiveType::Ramp:
      shape.kind = PrimitiveKind::Ramp;
      break;
  }
  if (data.empty()) data = BuildPrimitive(shape);
  auto mesh = std::make_unique<GlMesh>(data);
  // Moving the unique_ptr into the map does not move the mesh, so the reference stays good.
  const GlMesh& ref = *mesh;
  meshes_.emplace(key, std::move(mesh));
  return ref;
}

// Expects SetupLit to have run for the current view, and leaves the front-face winding changed for
// the caller to put back.
void GlRenderer::DrawMesh(const MeshFilter& filter, const MeshRenderer& renderer, const View& /*view*/, const Scene&) {
  const GlMesh& mesh = MeshFor(filter);
  Vector3 s = filter.size;
  if (filter.primitive == PrimitiveType::Capsule && filter.mesh.empty()) {
    // The mesh is built at the right proportions; only the width scales.
    const float width = std::max(std::max(std::fabs(s.x), std::fabs(s.z)), 1e-3f);
    // A size of (0.5, 2, 0.5) has a ratio of 4 that the mesh already contains, so y becomes 2 / 4
    // = 0.5. All axes then scale alike and the caps stay round.
    const float meshHeight = std::max(std::fabs(s.y) / width, 1.0f);
    s = Vector3{s.x, s.y / meshHeight, s.z};
  }
  // Plane and quad are flat along this axis; a size of 0 there would make the matrix singular and
  // the determinant below zero-valued.
  if (filter.mesh.empty() && filter.primitive == PrimitiveType::Plane) s.y = 1.0f;
  if (filter.mesh.empty() && filter.primitive == PrimitiveType::Quad) s.z = 1.0f;
  // The size is applied first, in the object's own space, and the transform after it.
  Mat4 model = WorldMatrix(*renderer.transform()) * Mat4::Scale(s);
  // The view flips z, so faces wound outward appear clockwise; a mirrored
  // model flips them once more.
  const float det = model.at(0, 0) * (model.at(1, 1) * model.at(2, 2) - model.at(1, 2) * model.at(2, 1)) -
                    model.at(0, 1) * (model.at(1, 0) * model.at(2, 2) - model.at(1, 2) * model.at(2, 0)) +
                    model.at(0, 2) * (model.at(1, 0) * model.at(2, 1) - model.at(1, 1) * model.at(2, 0));
  // The determinant is negative when an odd number of axes is mirrored: a scale of (-1, 1, 1)
  // gives -1 and so GL_CCW.
  glFrontFace(det < 0 ? GL_CCW : GL_CW);
  const Material& mat = renderer.material;
  lit_.Set("uModel", model);
  // Normals need a matrix of their own, since uneven scaling would tilt them off the surface.
  auto normal = model.NormalMatrix();
  lit_.SetMat3("uNormalMat", normal.data());
  lit_.Set("uColor", mat.color);
  lit_.Set("uEmission", Vector3{mat.emissionColor.r, mat.emissionColor.g, mat.emissionColor.b});
  lit_.Set("uRimColor", mat.GetColor("_RimColor"));
  lit_.Set("uLit", IsUnlit(mat) ? 0 : 1);
  const float grid = mat.GetFloat("_GridSize");
  // A size that is zero, negative or not finite means no grid; the third value of uGrid is the
  // switch.
  if (grid > 0.0f && std::isfinite(grid)) {
    const float width = mat.HasProperty("_GridWidth") ? mat.GetFloat("_GridWidth") : 1.2f;
    const Color gc = mat.HasProperty("_GridColor") ? mat.GetColor("_GridColor") : Color(0.4f, 0.3f, 0.8f);
    lit_.Set("uGrid", Vector3{grid, width, 1.0f});
    // The uniform has no alpha, so the grid colour is weakened by it beforehand.
    lit_.Set("uGridColor", Vector3{gc.r * gc.a, gc.g * gc.a, gc.b * gc.a});
  } else {
    lit_.Set("uGrid", Vector3{1.0f, 1.0f, 0.0f});
  }
  // A null result, from an empty name or from the lookup, ends in the white texture.
  const GlTexture* tex = mat.mainTexture.empty() ? nullptr : textures_.Get(mat.mainTexture);
  lit_.Set("uHasTex", tex ? 1 : 0);
  (tex ? tex : white_.get())->Bind(0);
  mesh.Draw();
  ++stats_.meshes;
  ++stats_.drawCalls;
}

// Builds a strip that faces the viewer, two triangles for each segment, in world space on the CPU.
// It has to be rebuilt for each camera because the sides depend on the eye's position.
void GlRenderer::DrawLine(const LineRenderer& line, const View& view) {
  const auto& pts = line.positions();
  const size_t n = pts.size();
  if (n < 2) return;
  const Material& mat = line.material;
  Mat4 model = line.useWorldSpace ? Mat4::Identity() : WorldMatrix(*line.transform());
  std::vector<Vector3> world(n);
  for (size_t i = 0; i < n; ++i) world[i] = line.useWorldSpace ? pts[i] : model.TransformPoint(pts[i]);
  // Repeating the first point adds the segment that closes the loop.
  if (line.loop) world.push_back(world.front());
  const size_t count = world.size();

  // Glow comes from emission (or an additive shader); the halo widens the strip.
  const Color e = mat.emissionColor;
  // An explicit "_Glow" wins; otherwise visible emission or an additive shader means 1, and
  // anything else 0.
  float glow =
      mat.HasProperty("_Glow") ? mat.GetFloat("_Glow") : ((e.r + e.g + e.b) > 0.01f || IsAdditive(mat) ? 1.0f : 0.0f);
  glow = std::clamp(std::isfinite(glow) ? glow : 0.0f, 0.0f, 4.0f);
  // A full glow makes the strip 3.5 times as wide. uCore below gets the inverse, about 0.286,
  // which is the share of the strip that the plain line fills.
  const float widen = 1.0f + 2.5f * std::min(glow, 1.0f);
  // Emission brightens the colour as far as full brightness without losing
  // its hue; the halo and the bloom make the rest of the glow.
  Color tint(mat.color.r + e.r, mat.color.g + e.g, mat.color.b + e.b, mat.color.a);
  // Dividing all channels by the largest keeps their ratios: (2, 1, 0.5) becomes (1, 0.5, 0.25).
  if (const float peak = std::max({tint.r, tint.g, tint.b}); peak > 1.0f) {
    tint.r /= peak;
    tint.g /= peak;
    tint.b /= peak;
  }

  scratch_.clear();
  std::vector<float> along(count, 0.0f);
  float total = 0;
  for (size_t i = 1; i < count; ++i) {
    // Width and colour follow the distance travelled, not the point's index: points at 0, 1 and 4
    // along a line get t = 0, 0.25 and 1.
    total += (world[i] - world[i - 1]).magnitude();
    along[i] = total;
  }
  auto sideAt = [&](size_t i) {
    // The tangent spans both neighbours, or one at the ends. Segments that meet at a point get the
    // same side vector there, so the strip has no gap at a bend.
    Vector3 tangent = (world[std::min(i + 1, count - 1)] - world[i > 0 ? i - 1 : 0]).normalized();
    Vector3 toEye = (view.position - world[i]).normalized();
    Vector3 side = Vector3::Cross(tangent, toEye).normalized();
    // The cross product vanishes when the line points at the eye or its points coincide; the
    // camera's up then stands in.
    if (side.sqrMagnitude() < 0.5f) side = view.up;
    return side;
  };
  for (size_t i = 0; i + 1 < count; ++i) {
    // If all points coincide the total is 0, and fixed values replace the division.
    const float t0 = total > 0 ? along[i] / total : 0, t1 = total > 0 ? along[i + 1] / total : 1;
    const float w0 = line.WidthAt(t0) * 0.5f * widen, w1 = line.WidthAt(t1) * 0.5f * widen;
    Color c0 = line.ColorAt(t0), c1 = line.ColorAt(t1);
    c0 = {c0.r * tint.r, c0.g * tint.g, c0.b * tint.b, c0.a * tint.a};
    c1 = {c1.r * tint.r, c1.g * tint.g, c1.b * tint.b, c1.a * tint.a};
    Vector3 s0 = sideAt(i) * w0, s1 = sideAt(i + 1) * w1;
    // The first texture coordinate runs along the line, the second from 0 on one edge to 1 on the
    // other.
    StreamVertex a{world[i] - s0, c0, {t0, 0}}, b{world[i] + s0, c0, {t0, 1}};
    StreamVertex c{world[i + 1] - s1, c1, {t1, 0}}, d{world[i + 1] + s1, c1, {t1, 1}};
    scratch_.insert(scratch_.end(), {a, c, d, a, d, b});
  }
  ribbon_.Use();
  ribbon_.Set("uViewProj", view.viewProj);
  ribbon_.Set("uView", view.view);
  ribbon_.Set("uCore", 1.0f / widen);
  ribbon_.Set("uGlow", std::min(glow, 1.0f));
  ribbon_.Set("uFog", Vector3{env_.fog ? 1.0f : 0.0f, env_.fogStart, env_.fogEnd});
  ribbon_.Set("uFogColor", Vector3{env_.fogColor.r, env_.fogColor.g, env_.fogColor.b});
  // A glowing line adds its light to the picture. The other case expects the colour to be
  // multiplied by alpha already, as its source factor is GL_ONE.
  if (glow > 0.0f)
    glBlendFunc(GL_ONE, GL_ONE);
  else
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  stream_->DrawTriangles(scratch_);
  ++stats_.lines;
  ++stats_.drawCalls;
}

void GlRenderer::DrawParticles(const ParticleSystem& system, const ParticleSystemRenderer& renderer, const View& view) {
  const Material& mat = renderer.material;
  // Particle shaders tint twice as bright as the tint colour, so a grey
  // tint (0.5) leaves the particle colour as it is.
  Color tint = mat.HasProperty("_TintColor") ? mat.GetColor("_TintColor") * 2.0f : mat.color;
  // Alpha is doubled like the colour but capped at 1: 0.25 becomes 0.5, and 0.8 becomes 1.
  tint.a = mat.HasProperty("_TintColor") ? std::min(mat.GetColor("_TintColor").a * 2.0f, 1.0f) : mat.color.a;
  const bool local = system.simulationSpace == ParticleSystemSimulationSpace::Local;
  Mat4 model = local ? WorldMatrix(*system.transform()) : Mat4::Identity();
  // Particles are square, so the x scale stands for all axes of a local system.
  const float scale = local ? system.transform()->lossyScale().x : 1.0f;
  Vector3 right = view.right, up = view.up;
  if (renderer.renderMode == ParticleSystemRenderer::RenderMode::HorizontalBillboard) {
    // Lies flat in the world's horizontal plane, whichever way the camera looks.
    right = Vector3::right();
    up = Vector3::forward();
  } else if (renderer.renderMode == ParticleSystemRenderer::RenderMode::VerticalBillboard) {
    // Only the heading of the camera is used, so the particles stay upright when it tilts.
    right = Vector3{view.right.x, 0, view.right.z}.normalized();
    up = Vector3::up();
  }
  scratch_.clear();
  scratch_.reserve(system.particles().size() * 6);
  for (const Particle& p : system.particles()) {
    Vector3 c = local ? model.TransformPoint(p.position) : p.position;
    const float h = std::fabs(p.size * scale) * 0.5f;
    // Written as a negation so that a size that is not a number is skipped as well.
    if (!(h > 0)) continue;
    Color col{p.color.r * tint.r, p.color.g * tint.g, p.color.b * tint.b, std::clamp(p.color.a * tint.a, 0.0f, 1.0f)};
    Vector3 r = right * h, u = up * h;
    // Particles that hardly move have no direction to stretch along and stay plain billboards.
    if (renderer.renderMode == ParticleSystemRenderer::RenderMode::Stretch && p.velocity.sqrMagnitude() > 1e-6f) {
      Vector3 v = local ? model.TransformDirection(p.velocity) : p.velocity;
      Vector3 dir = v.normalized();
      Vector3 side = Vector3::Cross(dir, (view.position - c).normalized()).normalized();
      // The half length grows with speed: h = 0.1 at a speed of 4 gives 0.1 + 0.2 = 0.3, while the
      // width stays at h.
      u = dir * (h + v.magnitude() * 0.05f);
      r = side * h;
    }
    StreamVertex a{c - r - u, col, {0, 0}}, b{c + r - u, col, {1, 0}};
    StreamVertex cc{c + r + u, col, {1, 1}}, d{c - r + u, col, {0, 1}};
    scratch_.insert(scratch_.end(), {a, b, cc, a, cc, d});
  }
  if (scratch_.empty()) return;
  particle_.Use();
  particle_.Set("uViewProj", view.viewProj);
  particle_.Set("uView", view.view);
  const GlTexture* tex = mat.mainTexture.empty() ? nullptr : textures_.Get(mat.mainTexture);
  particle_.Set("uHasTex", tex ? 1 : 0);
  particle_.Set("uTex", 0);
  (tex ? tex : white_.get())->Bind(0);
  // Particles are additive unless the shader's name asks for alpha blending, the reverse of the
  // default for meshes.
  if (Contains(mat.shader, "Alpha") || Contains(mat.shader, "Transparent"))
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  else
    glBlendFunc(GL_ONE, GL_ONE);
  stream_->DrawTriangles(scratch_);
  // Six vertices make one particle, so the skipped ones are not counted.
  stats_.particles += static_cast<int>(scratch_.size() / 6);
  ++stats_.drawCalls;
}

// ---- image-effect passes ----

RenderTarget* GlRenderer::CameraTarget(int width, int height, int samples) {
  for (auto& p : pool_) {
    bool used = false;
    // A pooled target is free when no slot of this frame points at it. The caller must therefore
    // register the result, or the next call could return the same one.
    for (auto& [id, slot] : frameTargets_) used = used || slot.target == p.get();
    // Depth separates camera targets from the temporaries of passes, which have none.
    if (!used && p->hasDepth() && p->samples() == samples && p->width() == width && p->height() == height)
      return p.get();
  }
  pool_.push_back(std::make_unique<RenderTarget>(width, height, true, samples));
  if (!pool_.back()->complete() && samples > 0) {
    Log::Warning("renderer: multisampled pass targets are not usable here; drawing without");
    // Later frames then ask for no samples from the start. The target returned may have fewer
    // samples than requested, so callers go by its samples().
    samples_ = 0;
    pool_.back() = std::make_unique<RenderTarget>(width, height, true, 0);
  }
  return pool_.back().get();
}

// The first frame of a scene whose camera has image effects would otherwise
// pay for making its pass targets (a multisampled picture of the whole screen
// takes tens of milliseconds to allocate on a software driver) and for every
// driver that compiles a program for each draw state on its first draw.
// Both happen here once the window has kept its size for a moment, while the
// frame still starts with a clear, with the shapes a camera over the whole
// screen draws with and the states of every built-in program; the targets
// stay in the pool for the cameras.
void GlRenderer::PrepareCameraPasses() {
  if (!SystemInfo::supportsImageEffects) return;
  const float scale = std::clamp(RenderQuality::effectScale, 0.25f, 1.0f);
  const int samples = std::min(samples_, std::max(RenderQuality::maxSamples, 0));
  const auto shape = std::make_tuple(screenWidth_, screenHeight_, samples, scale);
  // Runs once for each combination of screen size, sample count and scale.
  if (shape == preparedFor_) return;
  preparedFor_ = shape;
  // Put back at the end, so these draws do not show up in the frame's figures.
  const FrameStats counted = stats_;
  const int tw = std::max(1, static_cast<int>(std::lround(screenWidth_ * scale)));
  const int th = std::max(1, static_cast<int>(std::lround(screenHeight_ * scale)));
  RenderTarget* camera = CameraTarget(tw, th, samples);
  frameTargets_[nextTargetId_++] = {camera, true};
  // Three identical vertices form a triangle without area: the driver sees a complete draw, but no
  // pixel changes.
  const StreamVertex nothing[3] = {};
  const std::vector<StreamVertex> degenerate(std::begin(nothing), std::end(nothing));
  camera->Bind();
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  white_->Bind(0);
  sky_.Use();
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  lit_.Use();
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  // These are the blend pairs used for transparent meshes, lines and particles; a new pair used
  // there has to be added here to be prepared too.
  for (const auto& [from, to] : {std::pair{GL_SRC_ALPHA, GL_ONE}, std::pair{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                                 std::pair{GL_ONE, GL_ONE}, std::pair{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}}) {
    glBlendFunc(from, to);
    lit_.Use();
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    for (const GlProgram* streamed : {&ribbon_, &particle_}) {
      streamed->Use();
      stream_->DrawTriangles(degenerate);
    }
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);

  // Every pass, as the effects chain them: the resolved picture, a quarter
  // of it (bloom), back to full size, and onto the screen.
  RenderTexture picture{nextTargetId_ - 1, tw, th};
  if (camera->samples() > 0) {
    picture = MakeTemporary(tw, th);
    camera->ResolveInto(*frameTargets_[picture.id].target);
  }
  // For a picture of 1280 x 720 this is 320 x 180.
  const RenderTexture quarter = MakeTemporary(std::max(tw / 4, 1), std::max(th / 4, 1));
  const RenderTexture full = MakeTemporary(tw, th);
  const RenderTexture screen{kScreenTarget, screenWidth_, screenHeight_};
  frameTargets_[kScreenTarget] = {nullptr, true};
  // Blit needs a rectangle for the window; DrawCamera sets its own later.
  screenRect_ = Rect{0, 0, static_cast<float>(screenWidth_), static_cast<float>(screenHeight_)};
  for (const auto& [name, program] : passes_) {
    Material material;
    material.shader = name;
    for (const RenderTexture& to : {quarter, full, screen}) Blit(picture, to, &material, {});
  }
  // Dropping the slots frees the targets without destroying them, so the cameras find them in the
  // pool in this same frame.
  frameTargets_.clear();
  nextTargetId_ = 2;
  stats_ = counted;
}

RenderTexture GlRenderer::MakeTemporary(int width, int height) {
  RenderTarget* found = nullptr;
  for (auto& p : pool_) {
    if (p->hasDepth() || p->width() != width || p->height() != height) continue;
    bool used = false;
    for (auto& [id, slot] : frameTargets_) used = used || slot.target == p.get();
    if (!used) {
      found = p.get();
      break;
    }
  }
  if (!found) {
    // Keep the pool bounded if content asks for many sizes over time.
    if (pool_.size() > 24) {
      // Removes every target without a slot this frame, camera targets included; those in use
      // survive, so the pool can stay above the limit for a while.
      pool_.erase(std::remove_if(pool_.begin(), pool_.end(),
                                 [&](const std::unique_ptr<RenderTarget>& p) {
                                   for (auto& [id, slot] : frameTargets_)
                                     if (slot.target == p.get()) return false;
                                   return true;
                                 }),
                  pool_.end());
    }
    pool_.push_back(std::make_unique<RenderTarget>(width, height, false));
    found = pool_.back().get();
  }
  // The handle is good until frameTargets_ is cleared; after that its id is unknown or belongs to
  // another target.
  const int id = nextTargetId_++;
  frameTargets_[id] = {found, true};
  return RenderTexture{id, width, height};
}

const GlProgram& GlRenderer::PassProgram(const std::string& shader) {
  auto it = passes_.find(shader);
  // An unknown or failed shader falls back to a plain copy, so the picture still reaches the next
  // pass. Init must have filled passes_, or at() throws.
  if (it != passes_.end() && it->second.valid()) return it->second;
  return passes_.at("ImageEffects/Copy");
}

void GlRenderer::Blit(const RenderTexture& source, const RenderTexture& destination, const Material* material,
                      const std::vector<Graphics::TextureInput>& inputs) {
  auto src = frameTargets_.find(source.id);
  auto dst = frameTargets_.find(destination.id);
  // A stale id does nothing, and neither does the window as a source, since its slot has no
  // texture to read.
  if (src == frameTargets_.end() || !src->second.target || dst == frameTargets_.end()) return;
  if (dst->second.target) {
    dst->second.target->Bind();
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(static_cast<int>(screenRect_.x), static_cast<int>(screenRect_.y),
               static_cast<int>(std::lround(screenRect_.width)), static_cast<int>(std::lround(screenRect_.height)));
  }
  // A pass replaces every pixel of its viewport, so no state left by scene drawing may hold pixels
  // back or mix them.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  const GlProgram& p = PassProgram(material ? material->shader : "ImageEffects/Copy");
  p.Use();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, src->second.target->colorTexture());
  p.Set("_MainTex", 0);
  if (material) {
    // Only uniforms that the chosen program really has are set, which lets one list serve all
    // passes.
    for (const char* name : {"_Amplitude", "_Frequency", "_Speed", "_TimeX", "_Fade", "_Distortion", "_Threshold",
                             "_DirX", "_DirY", "_Intensity"})
      if (p.Location(name) >= 0) p.Set(name, material->GetFloat(name));
    // Four-component values travel as colours, the resolution among them.
    for (const char* name : {"_ScreenResolution", "_Color"})
      if (p.Location(name) >= 0) p.Set(name, material->GetColor(name));
  }
  // Unit 0 holds the source picture, so further inputs get units 1 to 7. An input without a
  // texture is skipped and uses up no unit.
  int unit = 1;
  for (const auto& in : inputs) {
    auto t = frameTargets_.find(in.texture.id);
    if (t == frameTargets_.end() || !t->second.target || unit > 7) continue;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, t->second.target->colorTexture());
    p.Set(in.property, unit);
    ++unit;
  }
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // Later binds that do not choose a unit expect unit 0.
  glActiveTexture(GL_TEXTURE0);
  ++stats_.drawCalls;
}

// ---- read back ----

std::vector<uint8_t> GlRenderer::ReadPixels(int width, int height) const {
  std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Reads the back buffer, so this has to be called before the buffers are swapped; afterwards its
  // contents are undefined.
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  std::vector<uint8_t> out(rows.size());
  const size_t stride = static_cast<size_t>(width) * 4;
  // OpenGL returns the bottom row first and pictures start at the top: with a height of 3, row 0
  // of the result comes from row 2.
  for (int y = 0; y < height; ++y)
    std::memcpy(out.data() + static_cast<size_t>(y) * stride,
                rows.data() + static_cast<size_t>(height - 1 - y) * stride, stride);
  // Blending leaves arbitrary alpha in the window, which would make parts of a saved picture
  // see-through.
  for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  return out;
}

// Expects four bytes per pixel, top row first, as ReadPixels returns them. Failures are logged and
// reported as false.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  // The cast comes before the multiplication, so a large picture does not overflow int; a buffer
  // that is too short is refused before it is read past its end.
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
    Log::Error(fmt::format("screenshot {}: no picture to write", path));
    return false;
  }
  if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
    Log::Error(fmt::format("screenshot {} cannot be written", path));
    return false;
  }
  return true;
}

}  // namespace engine::gl
