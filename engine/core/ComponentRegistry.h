// ComponentRegistry: the component types that scene and template documents
// may name, with the fields each one reads from JSON. A type registers once:
//
//   ComponentRegistry::Register<Spinner>("Spinner")
//       .Field("speed", &Spinner::speed)          // value
//       .Field("target", &Spinner::target)        // ObjectRef: {"ref": "Root/Child"}
//       .Field("prefab", &Spinner::prefab);       // shared_ptr<Prefab>: {"prefab": "path"}
//
// Reference fields are also re-targeted when a hierarchy is copied.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"

namespace engine {

class Prefab;
std::shared_ptr<Prefab> LoadPrefabForField(const std::string& path);  // assets/Prefab.cpp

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
template <class T>
bool ReadValue(const nlohmann::json& j, T& out, LoadContext& ctx, const std::string& field);

namespace detail {
template <class T>
bool ReadRef(const nlohmann::json& j, ObjectRef<T>& out, LoadContext& ctx, const std::string& field) {
  if (j.is_null()) {
    out.reset();
    return true;
  }
  std::string path;
  if (j.is_object() && j.contains("ref") && j["ref"].is_string())
    path = j["ref"].get<std::string>();
  else if (j.is_string())
    path = j.get<std::string>();
  else {
    ctx.Fail("field \"" + field + "\" needs {\"ref\": \"path\"}");
    return false;
  }
  ObjectRef<T>* target = &out;
  ctx.deferred.push_back([target, path, field, &ctx]() {
    GameObject* go = ctx.ResolvePath(path);
    if (!go) {
      ctx.Fail("field \"" + field + "\": no object at \"" + path + "\"");
      return;
    }
    if constexpr (std::is_same_v<T, GameObject>) {
      *target = ObjectRef<GameObject>(go);
    } else if constexpr (std::is_same_v<T, Transform>) {
      *target = ObjectRef<Transform>(go->transform());
    } else {
      T* c = go->GetComponent<T>();
      if (!c) {
        ctx.Fail("field \"" + field + "\": \"" + path + "\" has no such component");
        return;
      }
      *target = ObjectRef<T>(c);
    }
  });
  return true;
}
}  // namespace detail

template <class T>
bool ReadValue(const nlohmann::json& j, T& out, LoadContext& ctx, const std::string& field) {
  try {
    if constexpr (std::is_same_v<T, bool>) {
      out = j.get<bool>();
    } else if constexpr (std::is_enum_v<T>) {
      out = static_cast<T>(j.get<int>());
    } else if constexpr (std::is_arithmetic_v<T>) {
      out = j.get<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
      out = j.get<std::string>();
    } else if constexpr (std::is_same_v<T, Vector2>) {
      out = Vector2{j.at(0).get<float>(), j.at(1).get<float>()};
    } else if constexpr (std::is_same_v<T, Vector3>) {
      out = Vector3{j.at(0).get<float>(), j.at(1).get<float>(), j.size() > 2 ? j.at(2).get<float>() : 0.0f};
    } else if constexpr (std::is_same_v<T, Quaternion>) {
      out = Quaternion::Euler(j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>());
    } else if constexpr (std::is_same_v<T, Color>) {
      if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (!s.empty() && s[0] == '#') s.erase(0, 1);
        unsigned v = static_cast<unsigned>(std::stoul(s, nullptr, 16));
        if (s.size() == 6) v = (v << 8) | 0xFF;
        out = Color::FromBytes((v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
      } else {
        out = Color{j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>(),
                    j.size() > 3 ? j.at(3).get<float>() : 1.0f};
      }
    } else if constexpr (is_object_ref<T>::value) {
      return detail::ReadRef(j, out, ctx, field);
    } else if constexpr (std::is_same_v<T, std::shared_ptr<Prefab>>) {
      std::string path = j.is_object() ? j.at("prefab").get<std::string>() : j.get<std::string>();
      out = LoadPrefabForField(path);
      if (!out) {
        ctx.Fail("field \"" + field + "\": no template \"" + path + "\"");
        return false;
      }
    } else if constexpr (is_vector<T>::value) {
      if (!j.is_array()) {
        ctx.Fail("field \"" + field + "\" needs an array");
        return false;
      }
      // Sized first so that deferred references keep stable addresses.
      out.clear();
      out.resize(j.size());
      for (size_t i = 0; i < j.size(); ++i)
        if (!ReadValue(j[i], out[i], ctx, field + "[" + std::to_string(i) + "]")) return false;
    } else {
      // Records read themselves: static void ReadJson(const json&, T&, LoadContext&).
      T::ReadJson(j, out, ctx);
    }
    return true;
  } catch (const std::exception& e) {
    ctx.Fail("field \"" + field + "\" has a value of the wrong kind (" + e.what() + ")");
    return false;
  }
}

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

  template <class T>
  class Builder {
  public:
    explicit Builder(TypeInfo* info) : info_(info) {}
    template <class Owner, class F>
    Builder& Field(const std::string& name, F Owner::*member) {
      FieldInfo field;
      field.name = name;
      field.read = [member, name](Component& c, const nlohmann::json& j, LoadContext& ctx) {
        return ReadValue(j, static_cast<T&>(c).*member, ctx, name);
      };
      if constexpr (is_object_ref<F>::value || is_vector<F>::value) {
        field.remap = [member](Component& c, const ReferenceMap& map) { RemapValue(static_cast<T&>(c).*member, map); };
      }
      info_->fields.push_back(std::move(field));
      return *this;
    }
    // Fields of a registered base type are read for this type too.
    Builder& Inherits(const std::string& baseName) {
      info_->bases.push_back(baseName);
      return *this;
    }

  private:
    TypeInfo* info_;
  };

  template <class T>
  static Builder<T> Register(const std::string& name) {
    TypeInfo& info = types()[name];
    info.name = name;
    info.type = typeid(T);
    info.add = [](GameObject* go) -> Component* {
      if constexpr (std::is_same_v<T, Transform>) {
        return go->transform();
      } else {
        return go->AddComponent<T>();
      }
    };
    info.fields.clear();
    byType()[typeid(T)] = name;
    return Builder<T>(&info);
  }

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
