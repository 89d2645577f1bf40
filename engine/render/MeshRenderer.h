// MeshFilter + MeshRenderer: a primitive shape and the material it is drawn
// with. Models are hierarchies of primitives, so animation clips that move
// child objects move the model.
#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Renderer.h"

namespace engine {

enum class PrimitiveType {
  Box = 0,
  Sphere = 1,
  Cylinder = 2,
  Capsule = 3,
  Plane = 4,
  Quad = 5,
  Torus = 6,
  Cone = 7,
  Ramp = 8
};

// Every primitive fills a box of `size` local units centred on the object:
// a sphere of diameter 1, a cylinder or capsule 1 wide standing along y,
// a plane lying in x/z, a quad standing in x/y facing −z; a torus (a hoop
// standing in x/y around z, `tube` thick as a part of its size, `arc`
// degrees of it), a cone standing along y, a ramp rising towards +z.
class MeshFilter : public Component {
public:
  PrimitiveType primitive = PrimitiveType::Box;
  Vector3 size = Vector3::one();
  float tube = 0.2f;
  float arc = 360.0f;
  // A mesh document ("<path>.mesh.json" in the resources) drawn instead of
  // the primitive, scaled by `size` like one; see gl/MeshData.h for its form.
  std::string mesh;
};

class MeshRenderer : public Renderer {
public:
  bool castShadows = true;
  bool receiveShadows = true;
};

}  // namespace engine
