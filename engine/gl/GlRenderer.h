// GlRenderer: draws the World's render components with OpenGL 3.3 core.
// It only reads the components (cameras, lights, meshes, lines, particle
// systems, image effects, UI canvases); game code never sees it.
//
// A frame: every enabled camera in depth order (sky or clear, opaque
// meshes, then lines, particles and transparent meshes back to front, then
// the camera's image effects), then every screen-space UI canvas in
// hierarchy order on top. Draw order inside a canvas is the hierarchy order.
//
// Design notes: primitive meshes are built once per shape and scaled by the
// model matrix; streamed geometry (ribbons, billboards, UI quads) goes
// through one orphaned vertex buffer; shaders are compiled once at Init.
// Faces are not culled (negative scales are common in content), normals
// are flipped for back faces instead.
//
// Material properties read beyond colour and emission: shader names with
// "Unlit" skip lighting, "Additive"/"Glow" add light, "Transparent" and an
// alpha below 1 blend; "_GridSize" (world units), "_GridWidth" (pixels) and
// "_GridColor" draw glowing grid lines on a mesh; "_Glow" sets a line's halo
// (by default lines with emission glow); "_TintColor" tints particles.
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/gl/GlBuffers.h"
#include "engine/gl/GlProgram.h"
#include "engine/gl/GlTexture.h"
#include "engine/gl/Mat4.h"
#include "engine/render/ImageEffect.h"
#include "engine/render/Rect.h"

namespace engine {
class Camera;
class GameObject;
class MeshFilter;
class MeshRenderer;
class LineRenderer;
class ParticleSystem;
class ParticleSystemRenderer;
class Light;
class Renderer;
struct Material;
}  // namespace engine

namespace engine::gl {

class GlText;
class GlUi;

struct FrameStats {
  int cameras = 0;
  int meshes = 0;
  int lines = 0;
  int particles = 0;
  int uiElements = 0;
  int passes = 0;
  int drawCalls = 0;
};

class GlRenderer {
public:
  GlRenderer();
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Needs a current 3.3 core context. False (after logging) when a built-in
  // program does not compile.
  bool Init();
  // Samples of the cameras' own pictures (those with image effects); the
  // window's multisampling does not reach into them. 0 turns it off.
  void SetMultisampling(int samples) { samples_ = std::clamp(samples, 0, 16); }
  // Draws the frame into the default framebuffer of `width` x `height`
  // pixels (and sets Screen to that size).
  void RenderFrame(int width, int height);
  // The default framebuffer's pixels, RGBA, top row first.
  std::vector<uint8_t> ReadPixels(int width, int height) const;
  const FrameStats& stats() const { return stats_; }

  // Used by the UI drawer.
  GlStream& stream() { return *stream_; }
  const GlProgram& uiProgram() const { return ui_; }
  TextureCache& textures() { return textures_; }
  const GlTexture& whiteTexture() const { return *white_; }

private:
  struct View {
    Mat4 view, proj, viewProj;
    Vector3 position;
    Vector3 right, up, forward;
    Rect pixelRect;
  };
  struct Environment {
    Color ambientSky, ambientGround;
    bool fog = false;
    Color fogColor;
    float fogStart = 0, fogEnd = 1;
    Color skyTop, skyHorizon;
    bool hasSettings = false;
  };
  struct Scene;
  struct TransparentDraw;

  void Collect(Scene& scene);
  void DrawCamera(Camera& camera, const Scene& scene, int width, int height);
  void DrawCameraContents(Camera& camera, const View& view, const Scene& scene);
  void DrawSky(Camera& camera, const View& view);
  void DrawMesh(const MeshFilter& filter, const MeshRenderer& renderer, const View& view, const Scene& scene);
  void DrawLine(const LineRenderer& line, const View& view);
  void DrawParticles(const ParticleSystem& system, const ParticleSystemRenderer& renderer, const View& view);
  void SetupLit(const View& view, const Scene& scene);
  const GlMesh& MeshFor(const MeshFilter& filter);
  Environment CurrentEnvironment(const Camera& camera) const;

  // Image-effect passes.
  RenderTarget* CameraTarget(int width, int height, int samples);
  void PrepareCameraPasses();
  RenderTexture MakeTemporary(int width, int height);
  void Blit(const RenderTexture& source, const RenderTexture& destination, const Material* material,
            const std::vector<Graphics::TextureInput>& inputs);
  const GlProgram& PassProgram(const std::string& shader);

  GlProgram lit_, ribbon_, particle_, ui_, sky_;
  std::map<std::string, GlProgram> passes_;
  std::unique_ptr<GlStream> stream_;
  std::unique_ptr<GlTexture> white_;
  unsigned emptyVao_ = 0;
  TextureCache textures_;
  std::map<std::tuple<int, int, int>, std::unique_ptr<GlMesh>> meshes_;
  std::unordered_map<std::string, std::unique_ptr<GlMesh>> fileMeshes_;  // null: did not load
  std::unique_ptr<GlUi> uiDrawer_;
  FrameStats stats_;
  Environment env_;
  int screenWidth_ = 0, screenHeight_ = 0;
  int samples_ = 0;

  // Render textures of the frame: id -> target (1 is the camera's screen rect).
  struct TargetSlot {
    RenderTarget* target = nullptr;  // null for the screen
    bool inUse = false;
  };
  std::vector<std::unique_ptr<RenderTarget>> pool_;
  std::unordered_map<int, TargetSlot> frameTargets_;
  int nextTargetId_ = 2;
  // The screen size, samples and scale the pass targets were made ready for.
  std::tuple<int, int, int, float> preparedFor_{0, 0, -1, 0.0f};
  int framesAtThisSize_ = 0;
  Rect screenRect_;
  std::vector<StreamVertex> scratch_;
};

// Writes RGBA pixels (top row first) as a PNG file; false with a log line
// when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace engine::gl
