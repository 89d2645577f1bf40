// The field readers of ComponentRegistry and the builder that registers a
// type with its fields. Only the sources that register types (or write a
// reader of their own) include this: it brings in the full JSON header.
#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/ComponentRegistry.h"

namespace engine {

namespace detail {
// Checks the shape of a reference now and looks its target up later. A true result means only that
// the JSON was null, a string or {"ref": "path"}; a missing object or component is reported
// through ctx.Fail when the deferred callback runs.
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
  // The callback keeps the address of the field and of ctx, so neither may move or die before it
  // has run; path and field are copied because they are locals of the caller or of this call.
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

// Picks the reader from the field's C++ type at compile time. Vectors call back into this for each
// element, and a type that matches no branch must supply ReadJson or the build fails.
template <class T>
bool ReadValue(const nlohmann::json& j, T& out, LoadContext& ctx, const std::string& field) {
  try {
    if constexpr (std::is_same_v<T, bool>) {
      out = j.get<bool>();
    } else if constexpr (std::is_enum_v<T>) {
      // Enums are stored as their number, so renumbering enumerators changes what existing data
      // means.
      out = static_cast<T>(j.get<int>());
    } else if constexpr (std::is_arithmetic_v<T>) {
      out = j.get<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
      out = j.get<std::string>();
    } else if constexpr (std::is_same_v<T, Vector2>) {
      out = Vector2{j.at(0).get<float>(), j.at(1).get<float>()};
    } else if constexpr (std::is_same_v<T, Vector3>) {
      // The third number is optional: [1, 2] reads as (1, 2, 0).
      out = Vector3{j.at(0).get<float>(), j.at(1).get<float>(), j.size() > 2 ? j.at(2).get<float>() : 0.0f};
    } else if constexpr (std::is_same_v<T, Quaternion>) {
      out = Quaternion::Euler(j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>());
    } else if constexpr (std::is_same_v<T, Color>) {
      if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (!s.empty() && s[0] == '#') s.erase(0, 1);
        unsigned v = static_cast<unsigned>(std::stoul(s, nullptr, 16));
        // Six digits carry no alpha, so they move up a byte and become opaque: "#FF8000" gives
        // 0xFF8000FF, read as 255, 128, 0, 255.
        if (s.size() == 6) v = (v << 8) | 0xFF;
        out = Color::FromBytes((v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
      } else {
        out = Color{j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>(),
                    j.size() > 3 ? j.at(3).get<float>() : 1.0f};
      }
    } else if constexpr (is_object_ref<T>::value) {
      return detail::ReadRef(j, out, ctx, field);
    } else if constexpr (is_vector<T>::value) {
      if (!j.is_array()) {
        ctx.Fail("field \"" + field + "\" needs an array");
        return false;
      }
      // Sized first so that deferred references keep stable addresses.
      out.clear();
      out.resize(j.size());
      // The index joins the field name, so an error in the third element names "field[2]". The
      // first bad element ends the read.
      for (size_t i = 0; i < j.size(); ++i)
        if (!ReadValue(j[i], out[i], ctx, field + "[" + std::to_string(i) + "]")) return false;
    } else {
      // Records read themselves: static void ReadJson(const json&, T&, LoadContext&).
      T::ReadJson(j, out, ctx);
    }
    return true;
  } catch (const std::exception& e) {
    // Short arrays (from at), JSON type mismatches and unparsable hex colours all throw, and end
    // up here as a load failure that names the field.
    ctx.Fail("field \"" + field + "\" has a value of the wrong kind (" + e.what() + ")");
    return false;
  }
}

template <class T>
class ComponentRegistry::Builder {
public:
  explicit Builder(TypeInfo* info) : info_(info) {}
  // Owner is deduced apart from T because a pointer to an inherited member has the base class's
  // type.
  template <class Owner, class F>
  Builder& Field(const std::string& name, F Owner::*member) {
    FieldInfo field;
    field.name = name;
    field.read = [member, name](Component& c, const nlohmann::json& j, LoadContext& ctx) {
      // The cast is unchecked: the component passed in must really be a T or derive from it.
      return ReadValue(j, static_cast<T&>(c).*member, ctx, name);
    };
    // Only references, and vectors that may contain them, get a remap; for other types it stays
    // unset.
    if constexpr (is_object_ref<F>::value || is_vector<F>::value) {
      field.remap = [member](Component& c, const ReferenceMap& map) { RemapValue(static_cast<T&>(c).*member, map); };
    }
    info_->fields.push_back(std::move(field));
    return *this;
  }
  // Fields of a registered base type are read for this type too.
  Builder& Inherits(const std::string& baseName) {
    // Only the name is stored; nothing here checks that the base is registered.
    info_->bases.push_back(baseName);
    return *this;
  }

private:
  TypeInfo* info_;
};

template <class T>
ComponentRegistry::Builder<T> ComponentRegistry::Register(const std::string& name) {
  TypeInfo& info = types()[name];
  info.name = name;
  info.type = typeid(T);
  // A Transform is taken from the game object rather than added to it.
  info.add = [](GameObject* go) -> Component* {
    if constexpr (std::is_same_v<T, Transform>) {
      return go->transform();
    } else {
      return go->AddComponent<T>();
    }
  };
  // Registering a name again starts its field list afresh, so no field is listed twice.
  info.fields.clear();
  byType()[typeid(T)] = name;
  return Builder<T>(&info);
}

}  // namespace engine
