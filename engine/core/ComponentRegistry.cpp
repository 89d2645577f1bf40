/*
 * Looks up registered component types in two shared tables, one from name to TypeInfo and one from
 * C++ type to name, and applies a type's field functions to a component. A lookup by C++ type goes
 * through the name, so it needs an entry in both tables. Loading and remapping take the type's own
 * fields first, then those of its bases, while LoadContext counts failures and resolves paths
 * against its roots.
 */
#include "engine/core/ComponentRegistry.h"

#include <nlohmann/json.hpp>

namespace engine {

// The static inside the function is built on first use, so a registration that runs during static
// initialization finds a ready table.
std::map<std::string, ComponentRegistry::TypeInfo>& ComponentRegistry::types() {
  static std::map<std::string, TypeInfo> t;
  return t;
}

std::map<std::type_index, std::string>& ComponentRegistry::byType() {
  static std::map<std::type_index, std::string> t;
  return t;
}

const ComponentRegistry::TypeInfo* ComponentRegistry::Find(const std::string& name) {
  auto it = types().find(name);
  return it == types().end() ? nullptr : &it->second;
}

const ComponentRegistry::TypeInfo* ComponentRegistry::FindByType(std::type_index type) {
  auto it = byType().find(type);
  return it == byType().end() ? nullptr : Find(it->second);
}

static const ComponentRegistry::FieldInfo* FindField(const ComponentRegistry::TypeInfo& info, const std::string& key,
                                                     int depth = 0) {
  // Own fields come first, so a field hides a base field with the same name.
  for (const auto& f : info.fields)
    if (f.name == key) return &f;
  // Ends the search even when base names form a loop.
  if (depth > 8) return nullptr;
  for (const auto& base : info.bases)
    if (const auto* b = ComponentRegistry::Find(base))
      if (const auto* f = FindField(*b, key, depth + 1)) return f;
  return nullptr;
}

bool ComponentRegistry::ReadFields(const TypeInfo& info, Component& c, const nlohmann::json& json, LoadContext& ctx) {
  bool ok = true;
  for (auto it = json.begin(); it != json.end(); ++it) {
    const std::string& key = it.key();
    if (key == "type" || key == "enabled") continue;
    const FieldInfo* field = FindField(info, key);
    if (!field) {
      ctx.Fail(info.name + " has no field \"" + key + "\"");
      ok = false;
      continue;
    }
    // The read stands left of &&, so one bad field does not stop later ones from being read.
    ok = field->read(c, it.value(), ctx) && ok;
  }
  return ok;
}

static void RemapWith(const ComponentRegistry::TypeInfo& info, Component& c, const ReferenceMap& map, int depth) {
  for (const auto& f : info.fields)
    if (f.remap) f.remap(c, map);
  if (depth > 8) return;
  for (const auto& base : info.bases)
    if (const auto* b = ComponentRegistry::Find(base)) RemapWith(*b, c, map, depth + 1);
}

void ComponentRegistry::RemapFields(Component& c, const ReferenceMap& map) {
  if (const TypeInfo* info = FindByType(typeid(c))) RemapWith(*info, c, map, 0);
}

GameObject* LoadContext::ResolvePath(const std::string& path) const {
  std::string_view p = path;
  if (!p.empty() && p.front() == '/') p.remove_prefix(1);
  // "/Root/A/B" has lost its slash by now and splits into head "Root" and rest "A/B".
  size_t slash = p.find('/');
  std::string_view head = p.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
  for (GameObject* root : roots) {
    if (!root || root->name != head) continue;
    if (rest.empty()) return root;
    if (Transform* t = root->transform()->Find(rest)) return t->gameObject();
  }
  return nullptr;
}

void LoadContext::Fail(const std::string& message) {
  ++errors;
  Log::Error(documentName + ": " + message);
}

}  // namespace engine
