/*
 * Turns clip documents into sorted curves of single numbers and samples them. Load asks the cache,
 * then reads and parses the resource text and passes it to FromJson, which splits a whole-vector
 * property into three curves and stops at the first fault. Load does the logging and caching,
 * while FromJson reports through its error argument, so inline documents can use it too. Evaluate
 * relies on the key order that FromJson sets up.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"

namespace engine {

float AnimationCurve::Evaluate(float time) const {
  if (keys.empty()) return 0.0f;
  if (time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  // The end checks above make sure that a finite time has a key on both sides. With keys (0, 0),
  // (0.5, 45) and (1, 0), time 0.25 finds b at 0.5 and a at 0, which gives 22.5. Two inner keys at
  // one time make a jump: from that instant the later one in the list counts.
  auto it = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
  const Keyframe& b = *it;
  const Keyframe& a = *(it - 1);
  const float span = b.time - a.time;
  return span > 0.0f ? a.value + (b.value - a.value) * ((time - a.time) / span) : b.value;
}

namespace {

struct PropertyName {
  const char* name;
  AnimatedProperty first;
};
// Each entry names the X member; the code that adds 0 to 2 to it needs X, Y and Z to stay
// consecutive in AnimatedProperty.
constexpr PropertyName kProperties[] = {
    {"localPosition", AnimatedProperty::PositionX},
    {"localEulerAngles", AnimatedProperty::EulerX},
    {"localScale", AnimatedProperty::ScaleX},
};

// "localScale" → (ScaleX, 3 components); "localScale.y" → (ScaleY, 1).
bool ParseProperty(const std::string& text, AnimatedProperty& first, int& components) {
  for (const PropertyName& p : kProperties) {
    const std::string base = p.name;
    if (text == base) {
      first = p.first;
      components = 3;
      return true;
    }
    // Two characters more than the base leave room for just the dot and the axis.
    // "localEulerAngles.z" gives EulerX + 2, which is EulerZ.
    if (text.size() == base.size() + 2 && text.compare(0, base.size(), base) == 0 && text[base.size()] == '.') {
      const char axis = text.back();
      if (axis < 'x' || axis > 'z') return false;
      first = static_cast<AnimatedProperty>(static_cast<int>(p.first) + (axis - 'x'));
      components = 1;
      return true;
    }
  }
  return false;
}

std::map<std::string, std::shared_ptr<const AnimationClip>>& Cache() {
  static std::map<std::string, std::shared_ptr<const AnimationClip>> cache;
  return cache;
}

}  // namespace

std::shared_ptr<AnimationClip> AnimationClip::FromJson(const std::string& name, const nlohmann::json& doc,
                                                       std::string& error) {
  try {
    if (!doc.is_object()) {
      error = "a clip needs an object with \"curves\"";
      return nullptr;
    }
    auto clip = std::make_shared<AnimationClip>();
    clip->name = name;
    // Starts at zero, so keys at negative times do not affect the default length.
    float lastKey = 0.0f;
    const nlohmann::json& curves = doc.contains("curves") ? doc["curves"] : nlohmann::json::array();
    if (!curves.is_array()) {
      error = "\"curves\" needs an array";
      return nullptr;
    }
    for (size_t i = 0; i < curves.size(); ++i) {
      const auto& c = curves[i];
      const std::string where = fmt::format("curve {}", i);
      if (!c.is_object() || !c.contains("property") || !c["property"].is_string()) {
        error = where + " needs a \"property\"";
        return nullptr;
      }
      AnimatedProperty first;
      int components = 0;
      const std::string property = c["property"].get<std::string>();
      if (!ParseProperty(property, first, components)) {
        error = fmt::format(
            "{}: unknown property \"{}\" (localPosition, localEulerAngles or localScale, "
            "optionally with .x, .y or .z)",
            where, property);
        return nullptr;
      }
      const std::string path = c.value("path", std::string());
      std::vector<AnimationCurve> made(static_cast<size_t>(components));
      for (int k = 0; k < components; ++k) {
        made[static_cast<size_t>(k)].path = path;
        made[static_cast<size_t>(k)].property = static_cast<AnimatedProperty>(static_cast<int>(first) + k);
      }
      // Missing keys become a JSON null, which fails the array test, so absent, mistyped and empty
      // lists share one error. Past this check a curve gets at least one key.
      const auto& keys = c.contains("keys") ? c["keys"] : nlohmann::json();
      if (!keys.is_array() || keys.empty()) {
        error = where + " needs \"keys\": [[time, value], ...]";
        return nullptr;
      }
      for (const auto& key : keys) {
        if (!key.is_array() || key.size() != 2 || !key[0].is_number()) {
          error = fmt::format("{}: a key needs [time, value] (got {})", where, key.dump());
          return nullptr;
        }
        const float t = key[0].get<float>();
        const auto& v = key[1];
        if (components == 1 && v.is_number()) {
          made[0].keys.push_back({t, v.get<float>()});
        } else if (components == 3 && v.is_array() && v.size() == 3 && v[0].is_number() && v[1].is_number() &&
                   v[2].is_number()) {
          // One [time, [x, y, z]] key becomes three keys at the same time, one per component
          // curve.
          for (int k = 0; k < 3; ++k)
            made[static_cast<size_t>(k)].keys.push_back({t, v[static_cast<size_t>(k)].get<float>()});
        } else {
          error = fmt::format("{}: the value of a key of \"{}\" needs {} (got {})", where, property,
                              components == 1 ? "a number" : "[x, y, z]", v.dump());
          return nullptr;
        }
        lastKey = std::max(lastKey, t);
      }
      for (auto& m : made) {
        // The sort must be stable: keys at equal times keep their document order, which decides
        // the two sides of a jump in Evaluate.
        std::stable_sort(m.keys.begin(), m.keys.end(),
                         [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
        clip->curves.push_back(std::move(m));
      }
    }
    clip->length = doc.contains("length") ? doc["length"].get<float>() : lastKey;
    // Written as a negated comparison so that NaN is caught along with zero and negative lengths.
    // A length of 0 with keys up to 0.5 becomes 0.5; a single key at time 0 gives 1.
    if (!(clip->length > 0.0f)) clip->length = lastKey > 0.0f ? lastKey : 1.0f;
    clip->loop = doc.value("loop", false);
    return clip;
  } catch (const std::exception& e) {
    // Reached by values of the wrong JSON type that have no check of their own, such as a text for
    // "length" or "loop".
    error = std::string("malformed clip (") + e.what() + ")";
    return nullptr;
  }
}

std::shared_ptr<const AnimationClip> AnimationClip::Load(const std::string& path) {
  auto& cache = Cache();
  // A null entry is a hit as well, so a repaired document is read again only after ClearCache.
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  const auto text = Resources::LoadText(path, ".anim.json");
  // A failure is remembered too, so that a broken clip is reported once.
  if (!text) {
    Log::Error(
        fmt::format("AnimationClip: no clip \"{}\" (looked for {}.anim.json in the resource folders)", path, path));
    cache[path] = nullptr;
    return nullptr;
  }
  std::string error;
  std::shared_ptr<AnimationClip> clip;
  try {
    // FromJson turns its own exceptions into an error text, so the handler below speaks for text
    // that does not parse.
    clip = FromJson(path, nlohmann::json::parse(*text), error);
  } catch (const std::exception& e) {
    error = std::string("not JSON (") + e.what() + ")";
  }
  if (!clip) {
    Log::Error(fmt::format("AnimationClip \"{}\": {}", path, error));
    cache[path] = nullptr;
    return nullptr;
  }
  cache[path] = clip;
  return clip;
}

void AnimationClip::ClearCache() { Cache().clear(); }

}  // namespace engine
