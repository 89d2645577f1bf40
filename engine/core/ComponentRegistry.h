// ComponentRegistry: the component types that scene and template documents
// may name, with the fields each one reads from JSON. A type registers once:
//
//   ComponentRegistry::Register<Spinner>("Spinner")
//       .Field("speed", &Spinner::speed)          // value
//       .Field("target", &Spinner::target)        // ObjectRef: {"ref": "Root/Child"}
//       .Field("prefab", &Spinner::prefab);       // shared_ptr<Prefab>: {"prefab": "path"}
//
// Reference fields are also re-targeted when a hierarchy is copied.
//
// This header is what loading and copying need (the type list, LoadContext)
// and stays free of the full JSON header, which is large and included by
// many sources; the field readers and the builder live in ComponentFields.h.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"

namespace engine {

// State of one document being read: references are resolved after every
// object of the document exists.
class LoadContext {
public:
  std::string documentName;
  std::vector<GameObject*> roots;
  std::vector<std::function<void()>> deferred;
  int errors = 0;

  GameObject* ResolvePath(const std::string& path) const;
  void Fail(const std::string& message);
};

template <class T>
struct is_object_ref : std::false_type {};
template <class T>
struct is_object_ref<ObjectRef<T>> : std::true_type {
  using type = T;
};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {
  using type = T;
};

// Reads one field value. Returns false (after logging) when the JSON does not fit.
// Defined in ComponentFields.h; a type that needs its own reader specializes it.
template <class T>
bool ReadValue(const nlohmann::json& j, T& out, LoadContext& ctx, const std::string& field);

template <class T>
void RemapValue(T& value, const ReferenceMap& map) {
  if constexpr (is_object_ref<T>::value) {
    using U = typename is_object_ref<T>::type;
    if (U* p = value.get()) {
      auto it = map.find(static_cast<const Object*>(p));
      if (it != map.end()) value = ObjectRef<U>(dynamic_cast<U*>(it->second));
    }
  } else if constexpr (is_vector<T>::value) {
    for (auto& v : value) RemapValue(v, map);
  }
}

class ComponentRegistry {
public:
  struct FieldInfo {
    std::string name;
    std::function<bool(Component&, const nlohmann::json&, LoadContext&)> read;
    std::function<void(Component&, const ReferenceMap&)> remap;
  };
  struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<Component*(GameObject*)> add;
    std::vector<FieldInfo> fields;
    std::vector<std::string> bases;  // fields inherited from registered bases
  };

  // Register<T>(name).Field(...): the builder and Register are defined in
  // ComponentFields.h, which only the sources that register types include.
  template <class T>
  class Builder;
  template <class T>
  static Builder<T> Register(const std::string& name);

  static const TypeInfo* Find(const std::string& name);
  static const TypeInfo* FindByType(std::type_index type);
  // Reads every field present in `json` (unknown keys are reported).
  static bool ReadFields(const TypeInfo& info, Component& c, const nlohmann::json& json, LoadContext& ctx);
  static void RemapFields(Component& c, const ReferenceMap& map);

private:
  static std::map<std::string, TypeInfo>& types();
  static std::map<std::type_index, std::string>& byType();
};

}  // namespace engine
