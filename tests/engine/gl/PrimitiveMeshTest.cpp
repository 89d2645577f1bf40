// The GL backend's shapes: every primitive fills its box and faces outwards,
// and the small mesh format reads good documents and refuses bad ones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/gl/MeshData.h"

using namespace engine;
using namespace engine::gl;

namespace {

// One row of the shape table: name only labels failures, and extent is the full width, height and
// depth of the bounds, not half sizes.
struct ShapeCase {
  const char* name;
  PrimitiveShape shape;
  Vector3 extent;  // expected bounds size
};

// Sets the kind and leaves the other fields at their defaults, which the cases lean on: the sphere
// must come out 1 x 1 x 1 with nothing else set.
PrimitiveShape Shape(PrimitiveKind kind) {
  PrimitiveShape s;
  s.kind = kind;
  return s;
}

TEST(PrimitiveMeshTest, EveryShapeFillsItsBoundsAndItsFacesPointAwayFromItsCentre) {
  PrimitiveShape capsule = Shape(PrimitiveKind::Capsule);
  // The whole height from tip to tip with the round ends included, since the bounds are expected
  // to be exactly 3 high.
  capsule.height = 3.0f;
  PrimitiveShape cylinder = Shape(PrimitiveKind::Cylinder);
  cylinder.height = 1.0f;
  PrimitiveShape cone = Shape(PrimitiveKind::Cone);
  cone.height = 1.5f;
  PrimitiveShape box = Shape(PrimitiveKind::Box);
  box.size = {2, 1, 4};
  PrimitiveShape torus = Shape(PrimitiveKind::Torus);
  torus.radius = 1.0f;
  // The ring lies in the xy plane, so the box is 2 * (1 + 0.25) = 2.5 wide and high but only 2 *
  // 0.25 = 0.5 deep.
  torus.tubeRadius = 0.25f;
  const ShapeCase cases[] = {
      {"box", box, {2, 1, 4}},
      {"sphere", Shape(PrimitiveKind::Sphere), {1, 1, 1}},
      {"cylinder", cylinder, {1, 1, 1}},
      {"cone", cone, {1, 1.5f, 1}},
      {"capsule", capsule, {1, 3, 1}},
      {"ramp", Shape(PrimitiveKind::Ramp), {1, 1, 1}},
      {"torus", torus, {2.5f, 2.5f, 0.5f}},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    MeshData mesh = BuildPrimitive(c.shape);
    ASSERT_FALSE(mesh.empty());
    // The face loop below reads indices three at a time, so a leftover index would send it past
    // the end.
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    const Vector3 size = mesh.boundsMax - mesh.boundsMin;
    // A faceted sphere or torus may fall a little short of the true curve, so they get 5 percent:
    // 2.5 * 0.05 + 0.0001 = 0.1251 for the torus's width. The others must reach their box almost
    // exactly.
    const float tolerance =
        c.shape.kind == PrimitiveKind::Sphere || c.shape.kind == PrimitiveKind::Torus ? 0.05f : 1e-4f;
    EXPECT_NEAR(size.x, c.extent.x, c.extent.x * tolerance + 1e-4f);
    EXPECT_NEAR(size.y, c.extent.y, c.extent.y * tolerance + 1e-4f);
    EXPECT_NEAR(size.z, c.extent.z, c.extent.z * tolerance + 1e-4f);
    Vector3 centre = (mesh.boundsMax + mesh.boundsMin) * 0.5f;
    // The ramp's slope runs through its box's centre: look from inside the wedge.
    if (c.shape.kind == PrimitiveKind::Ramp) centre = Vector3{0, -0.2f, 0.2f};
    for (size_t i = 0; i < mesh.indices.size(); i += 3) {
      const MeshVertex& a = mesh.vertices[mesh.indices[i]];
      const MeshVertex& b = mesh.vertices[mesh.indices[i + 1]];
      const MeshVertex& d = mesh.vertices[mesh.indices[i + 2]];
      const Vector3 faceCentre = (a.position + b.position + d.position) / 3.0f;
      Vector3 outward = faceCentre - centre;
      if (c.shape.kind == PrimitiveKind::Torus) {
        // Outwards from the tube's own centre line.
        Vector3 ring{faceCentre.x, faceCentre.y, 0};
        // Takes away the nearest point of the ring. A face at (0.8, 0, 0) gives (-0.2, 0, 0),
        // towards the hole, which is outwards there although it points at the torus's centre.
        outward = faceCentre - ring.normalized() * c.shape.radius;
      }
      ASSERT_GT(Vector3::Dot(a.normal, outward), 0.0f) << "triangle " << i / 3 << " faces inwards";
      // The winding agrees with the normal the face carries.
      const Vector3 wound = Vector3::Cross(b.position - a.position, d.position - a.position);
      // A triangle with no area has a zero cross product and fails here too, so collapsed faces
      // are refused along with reversed ones.
      ASSERT_GT(Vector3::Dot(wound, a.normal), 0.0f) << "triangle " << i / 3 << " is wound against its normal";
    }
  }
}

// A NaN radius would spread into the positions and normals, so finite values show that it was
// replaced before any vertex was worked out.
TEST(PrimitiveMeshTest, NonsenseSizesStillGiveADrawableShape) {
  PrimitiveShape s = Shape(PrimitiveKind::Cylinder);
  s.radius = std::nanf("");
  s.height = -3;
  s.segments = 100000;
  MeshData mesh = BuildPrimitive(s);
  EXPECT_FALSE(mesh.empty());
  for (const auto& v : mesh.vertices) EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.normal.y));
}

// Besides ignoring case, the lookup takes CUBE as another name for Box, and an unknown name gives
// an empty optional instead of a default shape.
TEST(PrimitiveMeshTest, PrimitiveNamesReadInAnyLetterCase) {
  EXPECT_EQ(PrimitiveKindFromName("Torus"), PrimitiveKind::Torus);
  EXPECT_EQ(PrimitiveKindFromName("CUBE"), PrimitiveKind::Box);
  EXPECT_EQ(PrimitiveKindFromName("teapot"), std::nullopt);
}

TEST(MeshJsonTest, ATriangleListBecomesAMeshWithFaceNormals) {
  auto mesh = ParseMeshJson(R"({"positions": [0,0,0, 1,0,0, 0,1,0, 0,0,1], "indices": [0,1,2, 0,1,3]})");
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->indices.size(), 6u);
  // Position 0 belongs to both faces, yet vertex 0 carries the first face's normal alone: x cross
  // y is +z. The second face gives x cross z, which is -y.
  EXPECT_NEAR(mesh->vertices[0].normal.z, 1.0f, 1e-6f);
  EXPECT_NEAR(mesh->vertices[3].normal.y, -1.0f, 1e-6f);
  EXPECT_EQ(mesh->boundsMax, (Vector3{1, 1, 1}));
}

TEST(MeshJsonTest, ASmoothMeshSharesItsCornersAndAveragesTheirNormals) {
  // Two faces folded along the x axis: one facing +z, one facing +y.
  auto mesh =
      ParseMeshJson(R"({"smooth": true, "positions": [0,0,0, 1,0,0, 0,1,0, 0,0,-1], "indices": [0,1,2, 0,1,3]})");
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->vertices.size(), 4u);
  EXPECT_EQ(mesh->indices, (std::vector<uint32_t>{0, 1, 2, 0, 1, 3}));
  // The two unit normals add up to (0, 1, 1), and scaling that back to length one leaves the
  // square root of 0.5, about 0.707, in y and z.
  const float half = std::sqrt(0.5f);
  for (int shared : {0, 1}) {
    EXPECT_NEAR(mesh->vertices[shared].normal.y, half, 1e-5f) << shared;
    EXPECT_NEAR(mesh->vertices[shared].normal.z, half, 1e-5f) << shared;
  }
  // Corners 2 and 3 belong to one face each, so averaging leaves their normals as they were.
  EXPECT_NEAR(mesh->vertices[2].normal.z, 1.0f, 1e-5f);
  EXPECT_NEAR(mesh->vertices[3].normal.y, 1.0f, 1e-5f);
}

TEST(MeshJsonTest, BadDocumentsAreRefusedWithAReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"not json", "JSON"},
      {R"({"positions": [0,0], "indices": [0,0,0]})", "positions"},
      {R"({"positions": [0,0,0, 1,0,0, 0,1,0], "indices": [0,1]})", "indices"},
      {R"({"positions": [0,0,0, 1,0,0, 0,1,0], "indices": [0,1,7]})", "outside"},
      {R"({"positions": [0,0,0, 1,"x",0, 0,1,0], "indices": [0,1,2]})", "number"},
      {R"({"positions": [0,0,0, 1,0,0, 0,1,0], "indices": [0,1,-2]})", "outside"},
      {R"({"smooth": 1, "positions": [0,0,0, 1,0,0, 0,1,0], "indices": [0,1,2]})", "smooth"},
  };
  for (const auto& [doc, reason] : cases) {
    std::string error;
    EXPECT_FALSE(ParseMeshJson(doc, &error)) << doc;
    // Only a key word of the message is looked for, so its wording can change as long as it still
    // names the cause.
    EXPECT_NE(error.find(reason), std::string::npos) << doc << " -> " << error;
  }
}

}  // namespace
