/*
 * Answers transform and tag queries through the owning game object, with fallbacks for a component
 * that has none.
 */
#include "engine/core/Component.h"

#include <string>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"

namespace engine {

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

const std::string& Component::tag() const {
  // Static because the function returns a reference that must outlive the call.
  static const std::string kNone = "Untagged";
  return gameObject_ ? gameObject_->tag : kNone;
}

bool Component::CompareTag(const std::string& t) const { return gameObject_ && gameObject_->tag == t; }

void Component::RemapReferences(const ReferenceMap& map) { ComponentRegistry::RemapFields(*this, map); }

}  // namespace engine
