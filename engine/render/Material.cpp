/*
 * Stores material properties by name and fills a material from a JSON object. Two colour names are
 * routed to public fields and the others go to a private map, so SetColor, GetColor and
 * HasProperty have to agree on those two names. ReadJson passes its "colors" entries through
 * SetColor, so names in documents are routed the same way.
 */
#include "engine/render/Material.h"

#include <nlohmann/json.hpp>

#include "engine/core/ComponentFields.h"

namespace engine {

void Material::SetColor(const std::string& property, Color value) {
  if (property == "_Color")
    color = value;
  else if (property == "_EmissionColor")
    emissionColor = value;
  else
    colors_[property] = value;
}

Color Material::GetColor(const std::string& property) const {
  if (property == "_Color") return color;
  if (property == "_EmissionColor") return emissionColor;
  auto it = colors_.find(property);
  return it == colors_.end() ? Color::clear() : it->second;
}

float Material::GetFloat(const std::string& property) const {
  auto it = floats_.find(property);
  return it == floats_.end() ? 0.0f : it->second;
}

// The two built-in colours count as present even when never set. For a float this is how to tell
// an unset property from one set to 0, since GetFloat returns 0 for both.
bool Material::HasProperty(const std::string& property) const {
  return property == "_Color" || property == "_EmissionColor" || colors_.count(property) || floats_.count(property);
}

void Material::ReadJson(const nlohmann::json& j, Material& out, LoadContext& ctx) {
  if (!j.is_object()) {
    ctx.Fail("a material needs an object such as {\"color\": \"#FFFFFF\"}");
    return;
  }
  // Keys that are absent leave the values `out` already had.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (key == "shader") {
      ReadValue(it.value(), out.shader, ctx, "material.shader");
    } else if (key == "color") {
      ReadValue(it.value(), out.color, ctx, "material.color");
    } else if (key == "emission") {
      ReadValue(it.value(), out.emissionColor, ctx, "material.emission");
    } else if (key == "texture") {
      ReadValue(it.value(), out.mainTexture, ctx, "material.texture");
    } else if (key == "colors" && it.value().is_object()) {
      for (auto c = it.value().begin(); c != it.value().end(); ++c) {
        Color value;
        // Stored only after a successful read, so a bad colour adds no entry. Keys are visited in
        // sorted order, "color" before "colors", so a "_Color" in here overrides the plain "color"
        // entry.
        if (ReadValue(c.value(), value, ctx, "material.colors." + c.key())) out.SetColor(c.key(), value);
      }
    } else if (key == "floats" && it.value().is_object()) {
      for (auto f = it.value().begin(); f != it.value().end(); ++f) {
        float value = 0.0f;
        if (ReadValue(f.value(), value, ctx, "material.floats." + f.key())) out.SetFloat(f.key(), value);
      }
    } else {
      ctx.Fail("a material has no entry \"" + key + "\"");
    }
  }
}

}  // namespace engine
