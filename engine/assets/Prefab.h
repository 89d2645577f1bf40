// Prefab: a template document (JSON) that can be instantiated any number of
// times; every instance is built fresh from the document, so instances never
// share state. Documents live in the resource folders as "<path>.prefab.json".
//
// Object document:
//   { "name": "Slide", "tag": "Obstacle", "active": true,
//     "position": [x,y,z], "rotation": [ex,ey,ez] (degrees), "scale": [x,y,z],
//     "components": [ { "type": "BoxCollider2D", "size": [1,2], "isTrigger": true } ],
//     "children": [ ...object documents... ] }
// An object document may instead name a template to copy:
//   { "prefab": "LineDance/Obstacle/Slide", "name": "...", "position": [...] }
// Reference fields name objects of the same document by path from a root:
//   { "ref": "Slide/Zone" }.
#pragma once
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"

namespace engine {

class LoadContext;

// The document is held through a pointer so that this header, included
// wherever templates are instantiated, needs no full JSON header.
class Prefab {
public:
  Prefab();
  ~Prefab();
  Prefab(const Prefab&) = delete;
  Prefab& operator=(const Prefab&) = delete;

  // Cached by path; nullptr (and a log line) when missing or malformed.
  static std::shared_ptr<Prefab> Load(const std::string& path);
  static std::shared_ptr<Prefab> FromJson(std::string path, nlohmann::json document);
  static void ClearCache();

  const std::string& path() const { return path_; }
  const nlohmann::json& document() const { return *document_; }
  std::string rootName() const;

private:
  std::string path_;
  std::unique_ptr<nlohmann::json> document_;
};

GameObject* Instantiate(const std::shared_ptr<Prefab>& prefab, Transform* parent = nullptr);
GameObject* Instantiate(const std::shared_ptr<Prefab>& prefab, Vector3 position, Quaternion rotation,
                        Transform* parent = nullptr);

// Builds an object tree from a document inside an open World batch; used by
// prefabs and scenes. References are resolved by the caller via ctx.deferred.
GameObject* BuildObjectTree(const nlohmann::json& doc, Transform* parent, LoadContext& ctx, int depth = 0);

// Builds a scene document ({"objects": [object documents]}) into the active
// scene; references may also name objects kept from earlier scenes. False
// (after an error line) when the document is malformed. The scene manager
// is handed this as its document builder.
bool BuildSceneDocument(const std::string& name, const std::string& text);

// Template fields of any component type (std::shared_ptr<Prefab>) read a
// template path, "Folder/Name" or {"prefab": "Folder/Name"}. Seen wherever
// such a field is registered, as this header declares the template type.
template <>
bool ReadValue<std::shared_ptr<Prefab>>(const nlohmann::json& j, std::shared_ptr<Prefab>& out, LoadContext& ctx,
                                        const std::string& field);

}  // namespace engine
