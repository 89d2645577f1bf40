// MeshData: triangle geometry on the CPU side (positions, normals, UVs and
// 32-bit indices) and the generators of the primitive shapes content asks
// for. Shapes are faceted: every face carries its own normal, which gives
// the clean low-poly look and keeps lighting correct on hard edges.
//
// Shapes are centred on the origin with their long axis along y, like the
// common editors' primitives, so a transform's scale stretches them the way
// authors expect.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace engine::gl {

struct MeshVertex {
  Vector3 position;
  Vector3 normal;
  Vector2 uv;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  Vector3 boundsMin, boundsMax;

  bool empty() const { return indices.empty(); }
  void AddTriangle(Vector3 a, Vector3 b, Vector3 c);  // counter-clockwise seen from outside
  void AddQuad(Vector3 a, Vector3 b, Vector3 c, Vector3 d);
  void Append(const MeshData& other);
  void ComputeBounds();
};

enum class PrimitiveKind { Box, Sphere, Cylinder, Capsule, Plane, Cone, Torus, Ramp };

// A primitive and its proportions. Unset sizes take the common defaults:
// a unit box, a sphere of radius 0.5, a cylinder, cone and capsule of radius
// 0.5 and height 2, a unit plane (xz), a torus of radius
// 0.5 with a tube of 0.1 (in the xy plane, around z), a unit ramp rising
// towards +z.
struct PrimitiveShape {
  PrimitiveKind kind = PrimitiveKind::Box;
  Vector3 size{1, 1, 1};  // box / ramp extent; plane uses x and z
  float radius = 0.5f;
  float height = 2.0f;      // cylinder, capsule and cone
  float tubeRadius = 0.1f;  // torus
  float arc = 360.0f;       // torus sweep in degrees (a loop may be open)
  int segments = 16;        // around the long axis
  int rings = 8;            // sphere, capsule caps and torus tube
};

// "box", "sphere", "cylinder", "capsule", "plane", "cone", "torus", "ramp"
// (any letter case); nullopt otherwise.
std::optional<PrimitiveKind> PrimitiveKindFromName(std::string_view name);
std::string_view PrimitiveKindName(PrimitiveKind kind);

// Segment and ring counts are clamped to sane ranges (3..128, 2..64) and
// non-finite or negative sizes are replaced by defaults, so any content
// value gives a drawable mesh.
MeshData BuildPrimitive(const PrimitiveShape& shape);

// The small mesh format: {"positions": [x,y,z, ...], "indices": [i, ...]}
// with optional "uvs": [u,v, ...]; triangles counter-clockwise from
// outside; normals are computed per face, or with "smooth": true per
// shared corner (averaged over the faces round it). nullopt (with `error`)
// for a document that does not describe a valid mesh.
std::optional<MeshData> ParseMeshJson(std::string_view text, std::string* error = nullptr);

}  // namespace engine::gl
