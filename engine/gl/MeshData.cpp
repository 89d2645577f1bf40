/*
 * Makes triangle meshes in two ways, from a primitive's proportions and from a small JSON
 * document. BuildPrimitive repairs the sizes and then lays out faces through AddTriangle and
 * AddQuad, with Revolve turning a profile into the round shapes other than the torus.
 * ParseMeshJson checks its input before it builds, so a failure never hands back half a mesh.
 * Faces are wound so that Cross(b - a, c - a) points outwards. Adding faces leaves the bounds
 * alone, so both builders finish with ComputeBounds.
 */
#include "engine/gl/MeshData.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace engine::gl {

namespace {
Vector3 FaceNormal(Vector3 a, Vector3 b, Vector3 c) { return Vector3::Cross(b - a, c - a).normalized(); }

// Zero, negative, tiny and non-finite values all give the fallback instead of being clamped:
// Sane(-2, 0.5) is 0.5. The comparison alone would reject NaN but let infinity through.
float Sane(float v, float fallback, float minimum = 1e-4f) { return (std::isfinite(v) && v >= minimum) ? v : fallback; }

Vector3 OnCircle(float angleRad, float radius, float y) {
  return {std::cos(angleRad) * radius, y, std::sin(angleRad) * radius};
}

// A surface of revolution around y from a profile of (radius, y) points,
// faceted; `closeBottom`/`closeTop` add flat caps where the profile does not
// already end on the axis.
void Revolve(MeshData& mesh, const std::vector<Vector2>& profile, int segments) {
  const float step = 2 * kPi / static_cast<float>(segments);
  // The profile must run from bottom to top; the other way round the faces would point inwards.
  // Each neighbouring pair of points makes one band of `segments` faces.
  for (size_t p = 0; p + 1 < profile.size(); ++p) {
    const Vector2 lo = profile[p], hi = profile[p + 1];
    if (lo.x <= 1e-6f && hi.x <= 1e-6f) continue;  // along the axis: no surface
    for (int s = 0; s < segments; ++s) {
      // Outward winding: going around -angle keeps cross products pointing out.
      float a0 = -step * static_cast<float>(s), a1 = -step * static_cast<float>(s + 1);
      Vector3 p00 = OnCircle(a0, lo.x, lo.y), p01 = OnCircle(a1, lo.x, lo.y);
      Vector3 p10 = OnCircle(a0, hi.x, hi.y), p11 = OnCircle(a1, hi.x, hi.y);
      // A point on the axis is the same corner at both angles, so the band there is a ring of
      // triangles, not quads with a collapsed side.
      if (lo.x <= 1e-6f)
        mesh.AddTriangle(p00, p11, p10);
      else if (hi.x <= 1e-6f)
        mesh.AddTriangle(p00, p01, p10);
      else
        mesh.AddQuad(p00, p01, p11, p10);
    }
  }
}
}  // namespace

// Adds three vertices of its own even where corners coincide with existing ones, because a shared
// vertex can hold just one normal and the edge would no longer look hard.
void MeshData::AddTriangle(Vector3 a, Vector3 b, Vector3 c) {
  Vector3 n = FaceNormal(a, b, c);
  auto base = static_cast<uint32_t>(vertices.size());
  vertices.push_back({a, n, {0, 0}});
  vertices.push_back({b, n, {1, 0}});
  vertices.push_back({c, n, {1, 1}});
  indices.insert(indices.end(), {base, base + 1, base + 2});
}

void MeshData::AddQuad(Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
  Vector3 n = FaceNormal(a, b, c);
  // A unit normal has squared length 1, so a value under 0.5 means a, b and c gave no direction,
  // as when two corners coincide. The quad's other half then supplies it; a torus with a tube as
  // wide as its radius needs this at its centre.
  if (n.sqrMagnitude() < 0.5f) n = FaceNormal(a, c, d);
  auto base = static_cast<uint32_t>(vertices.size());
  vertices.push_back({a, n, {0, 0}});
  vertices.push_back({b, n, {1, 0}});
  vertices.push_back({c, n, {1, 1}});
  vertices.push_back({d, n, {0, 1}});
  indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Indices are shifted past the vertices already here: with 4 present, an incoming index 2 becomes
// 6. The bounds keep their old values until ComputeBounds runs.
void MeshData::Append(const MeshData& other) {
  auto base = static_cast<uint32_t>(vertices.size());
  vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
  for (uint32_t i : other.indices) indices.push_back(base + i);
}

void MeshData::ComputeBounds() {
  if (vertices.empty()) {
    boundsMin = boundsMax = Vector3{};
    return;
  }
  boundsMin = boundsMax = vertices[0].position;
  for (const auto& v : vertices) {
    boundsMin = {std::min(boundsMin.x, v.position.x), std::min(boundsMin.y, v.position.y),
                 std::min(boundsMin.z, v.position.z)};
    boundsMax = {std::max(boundsMax.x, v.position.x), std::max(boundsMax.y, v.position.y),
                 std::max(boundsMax.z, v.position.z)};
  }
}

std::optional<PrimitiveKind> PrimitiveKindFromName(std::string_view name) {
  std::string n(name);
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
  if (n == "box" || n == "cube") return PrimitiveKind::Box;
  if (n == "sphere") return PrimitiveKind::Sphere;
  if (n == "cylinder") return PrimitiveKind::Cylinder;
  if (n == "capsule") return PrimitiveKind::Capsule;
  if (n == "plane" || n == "quad") return PrimitiveKind::Plane;
  if (n == "cone") return PrimitiveKind::Cone;
  if (n == "torus" || n == "ring") return PrimitiveKind::Torus;
  if (n == "ramp" || n == "wedge") return PrimitiveKind::Ramp;
  return std::nullopt;
}

std::string_view PrimitiveKindName(PrimitiveKind kind) {
  switch (kind) {
    case PrimitiveKind::Box:
      return "box";
    case PrimitiveKind::Sphere:
      return "sphere";
    case PrimitiveKind::Cylinder:
      return "cylinder";
    case PrimitiveKind::Capsule:
      return "capsule";
    case PrimitiveKind::Plane:
      return "plane";
    case PrimitiveKind::Cone:
      return "cone";
    case PrimitiveKind::Torus:
      return "torus";
    case PrimitiveKind::Ramp:
      return "ramp";
  }
  return "box";
}

MeshData BuildPrimitive(const PrimitiveShape& in) {
  // Three segments are the fewest that enclose a volume. The upper limits bound the mesh: a torus
  // at both has 128 * 64 = 8192 quads and 32768 vertices.
  const int segments = std::clamp(in.segments, 3, 128);
  const int rings = std::clamp(in.rings, 2, 64);
  const Vector3 size{Sane(in.size.x, 1), Sane(in.size.y, 1), Sane(in.size.z, 1)};
  MeshData mesh;
  switch (in.kind) {
    case PrimitiveKind::Box: {
      const Vector3 h = size * 0.5f;
      // Corners 0 to 3 lie on the -z side and 4 to 7 opposite them in the same order. Each face
      // adds its own four vertices, 24 in all.
      const Vector3 c[8] = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z},
                            {-h.x, -h.y, h.z},  {h.x, -h.y, h.z},  {h.x, h.y, h.z},  {-h.x, h.y, h.z}};
      mesh.AddQuad(c[0], c[3], c[2], c[1]);  // -z
      mesh.AddQuad(c[4], c[5], c[6], c[7]);  // +z
      mesh.AddQuad(c[0], c[4], c[7], c[3]);  // -x
      mesh.AddQuad(c[1], c[2], c[6], c[5]);  // +x
      mesh.AddQuad(c[3], c[7], c[6], c[2]);  // +y
      mesh.AddQuad(c[0], c[1], c[5], c[4]);  // -y
      break;
    }
    case PrimitiveKind::Plane: {
      const float hx = size.x * 0.5f, hz = size.z * 0.5f;
      mesh.AddQuad({-hx, 0, -hz}, {-hx, 0, hz}, {hx, 0, hz}, {hx, 0, -hz});
      break;
    }
    case PrimitiveKind::Ramp: {
      // A wedge: full height at +z, nothing at -z.
      const float hx = size.x * 0.5f, hz = size.z * 0.5f, lo = -size.y * 0.5f, hi = size.y * 0.5f;
      Vector3 b0{-hx, lo, -hz}, b1{hx, lo, -hz}, b2{hx, lo, hz}, b3{-hx, lo, hz};
      Vector3 t2{hx, hi, hz}, t3{-hx, hi, hz};
      mesh.AddQuad(b0, b1, b2, b3);  // bottom (normal down)
      mesh.AddQuad(b0, t3, t2, b1);  // slope
      mesh.AddQuad(b3, b2, t2, t3);  // back wall
      mesh.AddTriangle(b0, b3, t3);  // -x side
      mesh.AddTriangle(b1, t2, b2);  // +x side
      break;
    }
    case PrimitiveKind::Sphere: {
      const float r = Sane(in.radius, 0.5f);
      std::vector<Vector2> profile;
      for (int i = 0; i <= rings; ++i) {
        float a = -kPi / 2 + kPi * static_cast<float>(i) / static_cast<float>(rings);
        profile.push_back({std::cos(a) * r, std::sin(a) * r});
      }
      // The cosine of 90 degrees is not exactly 0 in floats, so both poles are pinned to the axis,
      // where Revolve closes them with triangles.
      profile.front().x = 0;
      profile.back().x = 0;
      Revolve(mesh, profile, segments);
      break;
    }
    case PrimitiveKind::Cylinder:
    case PrimitiveKind::Cone: {
      const float r = Sane(in.radius, 0.5f);
      const float h = Sane(in.height, 2.0f) * 0.5f;
      const float top = in.kind == PrimitiveKind::Cone ? 0.0f : r;
      // The points on the axis make Revolve add the flat caps. For a cone the last two points are
      // the same, so that pair is skipped and the slope itself ends in the tip.
      Revolve(mesh, {{0, -h}, {r, -h}, {top, h}, {0, h}}, segments);
      break;
    }
    case PrimitiveKind::Capsule: {
      const float r = Sane(in.radius, 0.5f);
      // The height includes the caps: height 2 and radius 0.5 leave half = 0.5, so the straight
      // part spans -0.5 to 0.5 and the ends reach -1 and 1. A height under twice the radius leaves
      // no straight part, only a sphere.
      const float half = std::max(Sane(in.height, 2.0f) * 0.5f - r, 0.0f);
      const int capRings = std::max(rings / 2, 2);
      std::vector<Vector2> profile;
      for (int i = 0; i <= capRings; ++i) {
        float a = -kPi / 2 + (kPi / 2) * static_cast<float>(i) / static_cast<float>(capRings);
        profile.push_back({std::cos(a) * r, std::sin(a) * r - half});
      }
      // Starts again at the equator, now raised by half; the band between this point and the
      // previous one is the straight side.
      for (int i = 0; i <= capRings; ++i) {
        float a = (kPi / 2) * static_cast<float>(i) / static_cast<float>(capRings);
        profile.push_back({std::cos(a) * r, std::sin(a) * r + half});
      }
      profile.front().x = 0;
      profile.back().x = 0;
      Revolve(mesh, profile, segments);
      break;
    }
    case PrimitiveKind::Torus: {
      // In the xy plane, around the z axis: a hoop the track runs through.
      const float R = Sane(in.radius, 0.5f);
      const float t = std::min(Sane(in.tubeRadius, 0.1f), R);
      const float arc = std::clamp(std::isfinite(in.arc) ? in.arc : 360.0f, 1.0f, 360.0f) * kDeg2Rad;
      auto point = [&](float u, float v) {
        Vector3 center{std::cos(u) * R, std::sin(u) * R, 0};
        Vector3 radial{std::cos(u), std::sin(u), 0};
        return center + radial * (std::cos(v) * t) + Vector3{0, 0, std::sin(v) * t};
      };
      for (int s = 0; s < segments; ++s) {
        // An arc of 180 degrees with 16 segments gives steps of 11.25; an arc under 360 leaves the
        // tube's two ends open.
        float u0 = arc * static_cast<float>(s) / static_cast<float>(segments);
        float u1 = arc * static_cast<float>(s + 1) / static_cast<float>(segments);
        for (int k = 0; k < rings; ++k) {
          float v0 = 2 * kPi * static_cast<float>(k) / static_cast<float>(rings);
          float v1 = 2 * kPi * static_cast<float>(k + 1) / static_cast<float>(rings);
          mesh.AddQuad(point(u0, v0), point(u1, v0), point(u1, v1), point(u0, v1));
        }
      }
      break;
    }
  }
  mesh.ComputeBounds();
  return mesh;
}

std::optional<MeshData> ParseMeshJson(std::string_view text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<MeshData> {
    if (error) *error = why;
    return std::nullopt;
  };
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  // The parser runs with exceptions off and marks bad text as discarded. The object test must come
  // before value(), which throws on other types.
  if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
  const auto& pos = doc.value("positions", nlohmann::json());
  const auto& idx = doc.value("indices", nlohmann::json());
  if (!pos.is_array() || pos.size() % 3 != 0 || pos.empty()) return fail("\"positions\" needs x,y,z triples");
  if (!idx.is_array() || idx.size() % 3 != 0 || idx.empty()) return fail("\"indices\" needs whole triangles");
  std::vector<Vector3> points;
  for (size_t i = 0; i < pos.size(); i += 3) {
    if (!pos[i].is_number() || !pos[i + 1].is_number() || !pos[i + 2].is_number())
      return fail("\"positions\" holds something that is not a number");
    Vector3 p{pos[i].get<float>(), pos[i + 1].get<float>(), pos[i + 2].get<float>()};
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return fail("a position is not finite");
    points.push_back(p);
  }
  std::vector<uint32_t> corners;
  corners.reserve(idx.size());
  for (const auto& i : idx) {
    if (!i.is_number_integer()) return fail("\"indices\" holds something that is not a whole number");
    long long v = i.get<long long>();
    // The sign is tested before the cast, which would turn -1 into a huge index. Six position
    // numbers make two points, so only 0 and 1 pass.
    if (v < 0 || static_cast<size_t>(v) >= points.size())
      return fail("index " + std::to_string(v) + " is outside the positions");
    corners.push_back(static_cast<uint32_t>(v));
  }
  const auto& smooth = doc.value("smooth", nlohmann::json(false));
  if (!smooth.is_boolean()) return fail("\"smooth\" is not true or false");
  MeshData mesh;
  if (smooth.get<bool>()) {
    // Rounded bodies share their corners: each corner's normal is the
    // area-weighted sum of the faces round it, so light runs smoothly over
    // the surface instead of showing every facet.
    std::vector<Vector3> normals(points.size(), Vector3{0, 0, 0});
    for (size_t i = 0; i < corners.size(); i += 3) {
      const Vector3 a = points[corners[i]], b = points[corners[i + 1]], c = points[corners[i + 2]];
      // Not normalised: its length is twice the triangle's area, which is what gives larger faces
      // more weight.
      const Vector3 n = Vector3::Cross(b - a, c - a);
      for (int k = 0; k < 3; ++k) normals[corners[i + k]] = normals[corners[i + k]] + n;
    }
    mesh.vertices.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      // The sum is about zero for a point no triangle uses or where faces cancel out; up stands
      // in, as a zero vector has no direction.
      const Vector3 n = normals[i].sqrMagnitude() > 1e-20f ? normals[i].normalized() : Vector3{0, 1, 0};
      mesh.vertices.push_back({points[i], n, {0, 0}});
    }
    // The vertices match the points one to one, so the corner list serves as the index list
    // unchanged.
    mesh.indices = std::move(corners);
  } else {
    for (size_t i = 0; i < corners.size(); i += 3)
      mesh.AddTriangle(points[corners[i]], points[corners[i + 1]], points[corners[i + 2]]);
  }
  mesh.ComputeBounds();
  return mesh;
}

}  // namespace engine::gl
