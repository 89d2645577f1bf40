// GlBuffers: GPU-side geometry. GlMesh is static triangle geometry uploaded
// once (primitives, mesh files); GlStream is a vertex buffer refilled every
// frame (ribbons, particles, UI quads) with an interleaved layout of
// position (3), colour (4) and uv (2) floats.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/gl/MeshData.h"

namespace engine::gl {

class GlMesh {
public:
  GlMesh() = default;
  explicit GlMesh(const MeshData& data);
  ~GlMesh();
  GlMesh(const GlMesh&) = delete;
  GlMesh& operator=(const GlMesh&) = delete;

  void Draw() const;
  int indexCount() const { return count_; }
  Vector3 boundsMin, boundsMax;

private:
  unsigned vao_ = 0, vbo_ = 0, ebo_ = 0;
  int count_ = 0;
};

struct StreamVertex {
  Vector3 position;
  Color color;
  Vector2 uv;
};

class GlStream {
public:
  GlStream();
  ~GlStream();
  GlStream(const GlStream&) = delete;
  GlStream& operator=(const GlStream&) = delete;

  // Uploads `vertices` (triangles, three per face) and draws them.
  void DrawTriangles(const std::vector<StreamVertex>& vertices);

private:
  unsigned vao_ = 0, vbo_ = 0;
  size_t capacity_ = 0;
};

}  // namespace engine::gl
