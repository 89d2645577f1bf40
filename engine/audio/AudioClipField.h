// Lets scene and template documents fill AudioClip fields of any component
// type: a field of type std::shared_ptr<AudioClip> (or a vector of them)
// reads a built-in resource path, "Music/Menu" or {"clip": "Music/Menu"};
// null leaves the field empty. Include this header wherever such a field
// is registered, so that every registration sees the same reader.
#pragma once
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/ComponentFields.h"

namespace engine {

template <>
bool ReadValue<std::shared_ptr<AudioClip>>(const nlohmann::json& j, std::shared_ptr<AudioClip>& out, LoadContext& ctx,
                                           const std::string& field);

}  // namespace engine
