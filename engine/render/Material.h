// Material: the look of a renderer as named shader properties. "_Color" and
// "_EmissionColor" are the main colour and the emission; any other name
// ("_TintColor" of particle shaders, "_RimColor" of the lit shader: a light
// round the silhouette, its strength in alpha, …) is kept as given for the
// backend.
// Each renderer owns its material; copying a renderer copies it.
#pragma once
#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Math.h"

namespace engine {

class LoadContext;

struct Material {
  std::string shader = "Standard";
  Color color = Color::white();
  Color emissionColor = Color::black();
  std::string mainTexture;  // resource path, or empty

  void SetColor(const std::string& property, Color value);
  // A property never set reads as transparent black.
  Color GetColor(const std::string& property) const;
  void SetFloat(const std::string& property, float value) { floats_[property] = value; }
  // Four-float properties share the colour table (x, y, z, w as r, g, b, a).
  void SetVector(const std::string& property, float x, float y, float z, float w) {
    SetColor(property, Color(x, y, z, w));
  }
  float GetFloat(const std::string& property) const;
  bool HasProperty(const std::string& property) const;

  // { "shader": "...", "color": ..., "emission": ..., "texture": "path",
  //   "colors": { "_TintColor": [r,g,b,a] }, "floats": { "_Glossiness": 0.5 } }
  static void ReadJson(const nlohmann::json& j, Material& out, LoadContext& ctx);

private:
  std::map<std::string, Color> colors_;
  std::map<std::string, float> floats_;
};

}  // namespace engine
