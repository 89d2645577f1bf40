/*
 * Turns a controller document into the states, transitions and parameters an Animator runs. Load
 * answers from a cache by path, or parses the text and hands it to FromJson, which reads the
 * parameters first and then, layer by layer, the states, the default, the "next" links and the
 * transitions. Names are looked up by hash but stored as indexes, so the lists may grow but must
 * not be reordered afterwards. A small fault is logged and its part dropped; a layer without a
 * usable state, or a JSON exception, rejects the whole document.
 */
#include "engine/anim/AnimatorController.h"

#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/render/NamedEnum.h"

namespace engine {

// The unsigned product wraps modulo 2^32 by design, and the final cast can give a negative int, so
// a negative hash is as valid as a positive one. Upper and lower case hash differently.
int AnimatorStringToHash(const std::string& name) {
  uint32_t h = 2166136261u;  // FNV-1a
  // Reading bytes as unsigned matters for non-ASCII names: a signed char above 127 would
  // sign-extend and change the upper bits of the hash.
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  return static_cast<int>(h);
}

// Compares hashes, not text, and gives the first match or -1. ReadState refuses a second state
// with the same hash, so a match within a loaded layer is unique.
int AnimatorLayer::FindState(int nameHash) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].nameHash == nameHash) return static_cast<int>(i);
  return -1;
}

int AnimatorController::FindParameter(int nameHash) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].nameHash == nameHash) return static_cast<int>(i);
  return -1;
}

namespace {

// A null entry stands for a load that failed, so callers must tell "not in the map" from "in the
// map but null".
std::map<std::string, std::shared_ptr<const AnimatorController>>& Cache() {
  static std::map<std::string, std::shared_ptr<const AnimatorController>> cache;
  return cache;
}

// Reports a fault of the document and lets loading go on without the faulty part.
struct Reader {
  // A reference, so the path must outlive the Reader; FromJson keeps both within one call.
  const std::string& path;
  void Fault(const std::string& what) const { Log::Error(fmt::format("AnimatorController \"{}\": {}", path, what)); }
};

// Case is ignored, so "Float" and "float" both match. On an unknown name out stays unwritten, so
// the caller may read it only after true.
bool ParseParameterType(const std::string& s, AnimatorParameterType& out) {
  static const std::pair<const char*, AnimatorParameterType> kTypes[] = {{"float", AnimatorParameterType::Float},
                                                                         {"int", AnimatorParameterType::Int},
                                                                         {"bool", AnimatorParameterType::Bool},
                                                                         {"trigger", AnimatorParameterType::Trigger}};
  for (const auto& [name, type] : kTypes)
    if (SameNameIgnoringCase(s, name)) {
      out = type;
      return true;
    }
  return false;
}

bool ParseMode(const std::string& s, AnimatorConditionMode& out) {
  static const std::pair<const char*, AnimatorConditionMode> kModes[] = {
      {"if", AnimatorConditionMode::If},           {"ifNot", AnimatorConditionMode::IfNot},
      {"greater", AnimatorConditionMode::Greater}, {"less", AnimatorConditionMode::Less},
      {"equals", AnimatorConditionMode::Equals},   {"notEqual", AnimatorConditionMode::NotEqual}};
  for (const auto& [name, mode] : kModes)
    if (SameNameIgnoringCase(s, name)) {
      out = mode;
      return true;
    }
  return false;
}

// Returns the index of an existing parameter unchanged, even if its type differs from the one
// asked for; a caller that depends on the type has to check it. New ones go at the end, which
// keeps the indexes held by conditions valid.
int DeclareParameter(AnimatorController& c, const std::string& name, AnimatorParameterType type) {
  const int hash = AnimatorStringToHash(name);
  if (int i = c.FindParameter(hash); i >= 0) return i;
  AnimatorParameter p;
  p.name = name;
  p.nameHash = hash;
  p.type = type;
  c.parameters.push_back(p);
  return static_cast<int>(c.parameters.size()) - 1;
}

// Adds one state to the layer, or nothing when the entry is unusable. Indexes can therefore differ
// from document positions: if entry 0 is left out, entry 1 becomes state 0. That is why later
// steps find states by name.
void ReadState(const Reader& r, const nlohmann::json& s, AnimatorLayer& layer, const std::string& where) {
  if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) {
    r.Fault(where + " needs a \"name\"");
    return;
  }
  AnimatorState state;
  state.name = s["name"].get<std::string>();
  state.nameHash = AnimatorStringToHash(state.name);
  // Needs layer.name to be set already; layer "Base" and state "Run" give the hash of "Base.Run".
  state.fullPathHash = AnimatorStringToHash(layer.name + "." + state.name);
  if (layer.FindState(state.nameHash) >= 0) {
    r.Fault(fmt::format("{}: a second state \"{}\" is left out", where, state.name));
    return;
  }
  if (s.contains("clip")) {
    const auto& c = s["clip"];
    if (c.is_string()) {
      state.clip = AnimationClip::Load(c.get<std::string>());
    } else {
      std::string error;
      // An inline clip is labelled with the controller path and state name. If it cannot be read
      // the state is still kept, just without a clip.
      state.clip = AnimationClip::FromJson(r.path + "#" + state.name, c, error);
      if (!state.clip) r.Fault(fmt::format("state \"{}\": {}", state.name, error));
    }
  }
  // The clip supplies the defaults and the document's own fields override them below: a 0.5 s clip
  // with "length": 0.8 plays as 0.8 s. Without a clip the state lasts one second and does not
  // loop.
  state.length = state.clip ? state.clip->length : 1.0f;
  state.loop = state.clip ? state.clip->loop : false;
  if (s.contains("length")) {
    // Zero is refused because the Animator divides by the length to advance normalised time.
    if (s["length"].is_number() && s["length"].get<float>() > 0.0f)
      state.length = s["length"].get<float>();
    else
      r.Fault(fmt::format("state \"{}\": \"length\" needs a number of seconds above 0", state.name));
  }
  if (s.contains("loop")) {
    if (s["loop"].is_boolean())
      state.loop = s["loop"].get<bool>();
    else
      r.Fault(fmt::format("state \"{}\": \"loop\" needs true or false", state.name));
  }
  if (s.contains("speed")) {
    if (s["speed"].is_number())
      state.speed = s["speed"].get<float>();
    else
      r.Fault(fmt::format("state \"{}\": \"speed\" needs a number", state.name));
  }
  layer.states.push_back(std::move(state));
}

}  // namespace

std::shared_ptr<AnimatorController> AnimatorController::FromJson(const std::string& path, const nlohmann::json& doc) {
  const Reader r{path};
  // The const operator[] of the JSON library requires the key to exist, hence a contains test
  // ahead of each lookup here and below.
  if (!doc.is_object() || !doc.contains("layers") || !doc["layers"].is_array() || doc["layers"].empty()) {
    r.Fault("needs \"layers\": [ { \"states\": [...] } ]");
    return nullptr;
  }
  auto c = std::make_shared<AnimatorController>();
  c->path = path;
  // value() throws when a key is present with an incompatible type, such as a text "weight". Such
  // a fault ends in the catch below and costs the whole document, not just the part.
  try {
    if (doc.contains("parameters")) {
      const auto& params = doc["parameters"];
      if (!params.is_array()) r.Fault("\"parameters\" needs an array");
      // Anything but an array has been reported just above and is then treated as an empty list.
      for (const auto& p : params.is_array() ? params : nlohmann::json::array()) {
        AnimatorParameterType type;
        // A missing "type" means trigger. The tests short-circuit, so type is set whenever the
        // loop goes past this check.
        if (!p.is_object() || !p.contains("name") || !p["name"].is_string() ||
            !ParseParameterType(p.value("type", std::string("trigger")), type)) {
          r.Fault(fmt::format("parameter {} needs a \"name\" and a \"type\" (float, int, bool or trigger)", p.dump()));
          continue;
        }
        // A repeated name yields the first entry's index: the first type stays, while a later
        // "default" replaces the earlier value.
        const int i = DeclareParameter(*c, p["name"].get<std::string>(), type);
        const auto& d = p.contains("default") ? p["default"] : nlohmann::json();
        // All types share one float: true becomes 1, false 0, and numbers are taken as they are.
        // Any other kind of value leaves the 0 default.
        if (d.is_boolean())
          c->parameters[static_cast<size_t>(i)].defaultValue = d.get<bool>() ? 1.0f : 0.0f;
        else if (d.is_number())
          c->parameters[static_cast<size_t>(i)].defaultValue = d.get<float>();
      }
    }

    const auto& layers = doc["layers"];
    for (size_t li = 0; li < layers.size(); ++li) {
      const auto& l = layers[li];
      AnimatorLayer layer;
      // Unnamed layers become "Base Layer", "Layer 1", "Layer 2" and so on. A non-object gets an
      // empty name just so the fault below can be worded.
      layer.name = l.is_object() ? l.value("name", li == 0 ? std::string("Base Layer") : fmt::format("Layer {}", li))
                                 : std::string();
      const std::string where = fmt::format("layer \"{}\"", layer.name);
      if (!l.is_object() || !l.contains("states") || !l["states"].is_array() || l["states"].empty()) {
        r.Fault(where + " needs \"states\": [ { \"name\": ... } ]");
        return nullptr;  // later layers would shift their numbers: the document is unusable
      }
      // The base layer ignores any "weight" in the document. A higher layer without one starts at
      // 0.
      layer.defaultWeight = li == 0 ? 1.0f : l.value("weight", 0.0f);
      for (size_t si = 0; si < l["states"].size(); ++si)
        ReadState(r, l["states"][si], layer, fmt::format("{} state {}", where, si));
      if (layer.states.empty()) {
        r.Fault(where + " has no usable state");
        return nullptr;
      }
      // Names refer to states of the layer, so they resolve once all are read.
      auto stateIndex = [&](const nlohmann::json& name, const std::string& what) -> int {
        if (!name.is_string()) {
          r.Fault(fmt::format("{}: {} needs a state name", where, what));
          // -2 keeps a failed lookup apart from -1, which means any state in a transition's "from"
          // and the layer default in "next".
          return -2;
        }
        const int i = layer.FindState(AnimatorStringToHash(name.get<std::string>()));
        if (i < 0) r.Fault(fmt::format("{}: {} names no state \"{}\"", where, what, name.get<std::string>()));
        return i < 0 ? -2 : i;
      };
      if (l.contains("default")) {
        const int d = stateIndex(l["default"], "\"default\"");
        // An unknown default falls back to the first state that was kept.
        layer.defaultState = d >= 0 ? d : 0;
      }
      for (size_t si = 0; si < l["states"].size(); ++si) {
        const auto& s = l["states"][si];
        if (!s.is_object() || !s.contains("next") || !s.contains("name") || !s["name"].is_string()) continue;
        // Looked up by name because si counts document entries, including those ReadState left
        // out.
        const int self = layer.FindState(AnimatorStringToHash(s["name"].get<std::string>()));
        const int next = stateIndex(s["next"], fmt::format("\"next\" of \"{}\"", s["name"].get<std::string>()));
        if (self >= 0 && next >= 0) layer.states[static_cast<size_t>(self)].next = next;
      }
      const auto& transitions = l.contains("transitions") ? l["transitions"] : nlohmann::json::array();
      for (size_t ti = 0; ti < transitions.size(); ++ti) {
        const auto& t = transitions[ti];
        const std::string what = fmt::format("transition {}", ti);
        if (!t.is_object() || !t.contains("to")) {
          r.Fault(fmt::format("{}: {} needs \"to\"", where, what));
          continue;
        }
        AnimatorTransition tr;
        // Leaving out "from" is the same as writing "any" or "*"; tr.from then keeps its kAnyState
        // value.
        const auto from = t.contains("from") ? t["from"] : nlohmann::json("any");
        if (!(from.is_string() && (from.get<std::string>() == "any" || from.get<std::string>() == "*"))) {
          tr.from = stateIndex(from, what + " \"from\"");
          // Dropped rather than kept with a negative source, so that a misspelt state name cannot
          // turn into a transition from any state.
          if (tr.from < 0) continue;
        }
        tr.to = stateIndex(t["to"], what + " \"to\"");
        if (tr.to < 0) continue;
        bool ok = true;
        if (t.contains("trigger")) {
          if (!t["trigger"].is_string()) {
            r.Fault(fmt::format("{}: {} \"trigger\" needs a name", where, what));
            continue;
          }
          const int p = DeclareParameter(*c, t["trigger"].get<std::string>(), AnimatorParameterType::Trigger);
          // Reached with another type when the name was declared earlier as, say, a bool, since
          // DeclareParameter keeps the first type.
          if (c->parameters[static_cast<size_t>(p)].type != AnimatorParameterType::Trigger) {
            r.Fault(fmt::format("{}: {} uses \"{}\" as a trigger, but it is declared otherwise", where, what,
                                t["trigger"].get<std::string>()));
            continue;
          }
          // The trigger is simply the first condition, so it has to hold together with those
          // listed under "conditions".
          tr.conditions.push_back({p, AnimatorConditionMode::If, 0.0f});
        }
        for (const auto& cond : t.contains("conditions") ? t["conditions"] : nlohmann::json::array()) {
          AnimatorConditionMode mode;
          if (!cond.is_object() || !cond.contains("parameter") || !cond["parameter"].is_string() ||
              !ParseMode(cond.value("mode", std::string("if")), mode)) {
            r.Fault(
                fmt::format("{}: {} has a condition without \"parameter\" or with an unknown \"mode\"", where, what));
            // One bad condition discards the whole transition: without that condition it would
            // fire more readily than the document says. The flag is needed because continue in
            // here would only go on to the next condition.
            ok = false;
            break;
          }
          // Conditions never declare anything. They can test listed parameters and triggers
          // already introduced by this or an earlier transition, in earlier layers too.
          const int p = c->FindParameter(AnimatorStringToHash(cond["parameter"].get<std::string>()));
          if (p < 0) {
            r.Fault(fmt::format("{}: {} tests the undeclared parameter \"{}\"", where, what,
                                cond["parameter"].get<std::string>()));
            ok = false;
            break;
          }
          tr.conditions.push_back({p, mode, cond.value("threshold", 0.0f)});
        }
        if (!ok) continue;
        // An exit time of 0 is a real one; negative values mean none.
        tr.exitTime = t.value("exitTime", -1.0f);
        tr.duration = std::max(0.0f, t.value("duration", 0.0f));
        tr.canTransitionToSelf = t.value("canTransitionToSelf", true);
        // An empty condition list would hold at every update, so the transition would be taken at
        // once.
        if (tr.conditions.empty() && tr.exitTime < 0.0f) {
          r.Fault(
              fmt::format("{}: {} has neither a trigger, conditions nor an exit time, and is left out", where, what));
          continue;
        }
        layer.transitions.push_back(std::move(tr));
      }
      c->layers.push_back(std::move(layer));
    }
  } catch (const std::exception& e) {
    r.Fault(std::string("malformed document (") + e.what() + ")");
    return nullptr;
  }
  return c;
}

std::shared_ptr<const AnimatorController> AnimatorController::Load(const std::string& path) {
  auto& cache = Cache();
  // A remembered failure returns null here without reading the file or logging again.
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  std::shared_ptr<const AnimatorController> controller;
  // A failure is remembered too, so that a broken controller is reported once.
  if (const auto text = Resources::LoadText(path, ".controller.json")) {
    // Covers text that does not parse; FromJson handles exceptions from its own reading and
    // returns null.
    try {
      controller = FromJson(path, nlohmann::json::parse(*text));
    } catch (const std::exception& e) {
      Log::Error(fmt::format("AnimatorController \"{}\": not JSON ({})", path, e.what()));
    }
  } else {
    Log::Error(
        fmt::format("AnimatorController: no controller \"{}\" (looked for {}.controller.json in the resource "
                    "folders)",
                    path, path));
  }
  cache[path] = controller;
  return controller;
}

// Controllers in use live on through their shared pointers, but the next Load of a path reads the
// file again, including one that failed before.
void AnimatorController::ClearCache() { Cache().clear(); }

}  // namespace engine
