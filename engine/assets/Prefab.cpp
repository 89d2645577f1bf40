/*
 * Turns JSON object documents into live GameObject trees, for scenes and for template instances
 * alike. Both entry points open a World batch, let BuildObjectTree recurse through the document,
 * then run the deferred reference fixes and close the batch. References wait because a field may
 * name an object that is built later. Templates come from a cache keyed by path, and failures
 * inside a tree are recorded in the LoadContext instead of being thrown to the caller.
 */
#include "engine/assets/Prefab.h"

#include <map>

#include <nlohmann/json.hpp>

#include "engine/assets/Resources.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {

namespace {
std::map<std::string, std::shared_ptr<Prefab>>& Cache() {
  static std::map<std::string, std::shared_ptr<Prefab>> cache;
  return cache;
}
constexpr int kMaxDepth = 64;

// Two numbers are enough: [1,2] gives (1,2,0), so a missing z becomes 0 and not the fallback's z.
// The fallback is used only for a non-array or fewer than two elements. A non-numeric element
// throws, which BuildObjectTree catches.
Vector3 ReadVec3(const nlohmann::json& j, Vector3 fallback) {
  if (!j.is_array() || j.size() < 2) return fallback;
  return {j[0].get<float>(), j[1].get<float>(), j.size() > 2 ? j[2].get<float>() : 0.0f};
}
}  // namespace

Prefab::Prefab() : document_(std::make_unique<nlohmann::json>()) {}
Prefab::~Prefab() = default;

// Only successes are cached, so a missing or malformed template is looked up again on the next
// call. A cached one is kept until ClearCache, even if its file changes.
std::shared_ptr<Prefab> Prefab::Load(const std::string& path) {
  if (auto it = Cache().find(path); it != Cache().end()) return it->second;
  auto text = Resources::LoadText(path, ".prefab.json");
  if (!text) {
    Log::Error("Prefab: no template at \"" + path + "\"");
    return nullptr;
  }
  nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    Log::Error("Prefab: \"" + path + "\" is not a valid template document");
    return nullptr;
  }
  auto prefab = FromJson(path, std::move(doc));
  Cache()[path] = prefab;
  return prefab;
}

// Neither checks the document nor adds it to the cache; Load does both around this call.
std::shared_ptr<Prefab> Prefab::FromJson(std::string path, nlohmann::json document) {
  auto p = std::make_shared<Prefab>();
  p->path_ = std::move(path);
  *p->document_ = std::move(document);
  return p;
}

void Prefab::ClearCache() { Cache().clear(); }

std::string Prefab::rootName() const { return document_->value("name", std::string("GameObject")); }

GameObject* BuildObjectTree(const nlohmann::json& doc, Transform* parent, LoadContext& ctx, int depth) {
  if (!doc.is_object()) {
    ctx.Fail("an object entry is not a JSON object");
    return nullptr;
  }
  // The depth carries on into nested templates, so a template that includes itself stops here
  // instead of recursing forever.
  if (depth > kMaxDepth) {
    ctx.Fail("objects nest too deeply (or a template includes itself)");
    return nullptr;
  }
  try {
    GameObject* go = nullptr;
    if (doc.contains("prefab")) {
      auto prefab = Prefab::Load(doc["prefab"].get<std::string>());
      if (!prefab) {
        ctx.Fail("missing template \"" + doc["prefab"].get<std::string>() + "\"");
        return nullptr;
      }
      // A nested template resolves its own references among its own objects.
      LoadContext inner;
      inner.documentName = prefab->path();
      // Built straight under the outer parent, but with its own context, so its references cannot
      // reach the including document's objects.
      go = BuildObjectTree(prefab->document(), parent, inner, depth + 1);
      if (!go) return nullptr;
      inner.roots = {go};
      // Runs before the name override below, so the template's references still find the root
      // under its original name.
      for (auto& fn : inner.deferred) fn();
      ctx.errors += inner.errors;
      if (doc.contains("name")) go->name = doc["name"].get<std::string>();
    } else {
      go = World::Get().CreateGameObject(doc.value("name", std::string("GameObject")));
      if (parent) go->transform()->SetParent(parent, false);
    }
    // From here on the keys apply to new objects and template copies alike; for a copy, an absent
    // key keeps what the template set.
    if (doc.contains("tag")) go->tag = doc["tag"].get<std::string>();
    if (doc.contains("layer")) go->layer = doc["layer"].get<int>();
    Transform* t = go->transform();
    if (doc.contains("position")) t->localPosition = ReadVec3(doc["position"], t->localPosition);
    if (doc.contains("rotation")) t->localRotation = Quaternion::Euler(ReadVec3(doc["rotation"], {}));
    if (doc.contains("scale")) t->localScale = ReadVec3(doc["scale"], t->localScale);
    // Only false has an effect: "active": true does not reactivate a copy whose template is
    // inactive.
    if (doc.contains("active") && !doc["active"].get<bool>()) go->SetActive(false);

    if (doc.contains("components")) {
      for (const auto& cdoc : doc["components"]) {
        std::string type = cdoc.value("type", std::string());
        const auto* info = ComponentRegistry::Find(type);
        if (!info) {
          ctx.Fail("object \"" + go->name + "\": unknown component type \"" + type + "\"");
          continue;
        }
        Component* c = nullptr;
        if (info->type == typeid(Transform)) {
          c = go->transform();
        } else {
          // A component that the template already gave the object is configured, not added twice.
          for (const auto& existing : go->components()) {
            const Component& component = *existing;
            // Matches the exact dynamic type, not base classes. Without "prefab", two entries of
            // one type add two components; with it, the second configures the component already
            // there.
            if (std::type_index(typeid(component)) == info->type && doc.contains("prefab")) c = existing.get();
          }
          if (!c) c = info->add(go);
        }
        ComponentRegistry::ReadFields(*info, *c, cdoc, ctx);
        if (cdoc.contains("enabled"))
          if (auto* b = dynamic_cast<Behaviour*>(c)) b->SetEnabled(cdoc["enabled"].get<bool>());
      }
    }
    if (doc.contains("children")) {
      // A child that fails is left out while its siblings are still built. For a template copy,
      // these children are added to the template's own.
      for (const auto& child : doc["children"]) BuildObjectTree(child, t, ctx, depth + 1);
    }
    return go;
  } catch (const std::exception& e) {
    ctx.Fail(std::string("malformed object entry: ") + e.what());
    return nullptr;
  }
}

// The document's shape is checked before the batch opens, so a malformed one leaves the world
// untouched. Objects that fail individually are skipped and the result is still true.
bool BuildSceneDocument(const std::string& name, const std::string& text) {
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
    Log::Error("Scene '" + name + "' couldn't be loaded: the document is malformed");
    return false;
  }
  World& world = World::Get();
  world.BeginBatch();
  LoadContext ctx;
  ctx.documentName = "Scenes/" + name;
  for (const auto& odoc : doc["objects"])
    if (GameObject* go = BuildObjectTree(odoc, nullptr, ctx)) ctx.roots.push_back(go);
  // References may also point at objects kept from earlier scenes.
  for (GameObject* go : world.RootObjects(World::kDontDestroyScene)) ctx.roots.push_back(go);
  for (auto& fn : ctx.deferred) fn();
  world.EndBatch();
  return true;
}

// A missing template sets the field to null, whereas a value of the wrong kind leaves it as it
// was.
template <>
bool ReadValue<std::shared_ptr<Prefab>>(const nlohmann::json& j, std::shared_ptr<Prefab>& out, LoadContext& ctx,
                                        const std::string& field) {
  try {
    std::string path = j.is_object() ? j.at("prefab").get<std::string>() : j.get<std::string>();
    out = Prefab::Load(path);
    if (!out) {
      ctx.Fail("field \"" + field + "\": no template \"" + path + "\"");
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    ctx.Fail("field \"" + field + "\" has a value of the wrong kind (" + e.what() + ")");
    return false;
  }
}

static GameObject* InstantiateDoc(const std::shared_ptr<Prefab>& prefab, Transform* parent) {
  if (!prefab) {
    Log::Error("Instantiate: the template is none");
    return nullptr;
  }
  World& world = World::Get();
  world.BeginBatch();
  LoadContext ctx;
  ctx.documentName = prefab->path();
  GameObject* go = BuildObjectTree(prefab->document(), nullptr, ctx);
  if (go) {
    ctx.roots = {go};
    for (auto& fn : ctx.deferred) fn();
    // Renamed only after the references are resolved, since a path such as "Slide/Zone" starts
    // with the root's template name.
    go->name += "(Clone)";
    if (parent) go->transform()->SetParent(parent, false);
  }
  world.EndBatch();
  return go;
}

GameObject* Instantiate(const std::shared_ptr<Prefab>& prefab, Transform* parent) {
  return InstantiateDoc(prefab, parent);
}

GameObject* Instantiate(const std::shared_ptr<Prefab>& prefab, Vector3 position, Quaternion rotation,
                        Transform* parent) {
  GameObject* go = InstantiateDoc(prefab, parent);
  if (go) {
    // Applied after parenting and after the batch has closed, replacing the pose the root took
    // from its document.
    go->transform()->SetPosition(position);
    go->transform()->SetRotation(rotation);
  }
  return go;
}

}  // namespace engine
