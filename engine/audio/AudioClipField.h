// Lets scene and template documents fill AudioClip fields of any component
// type: a field of type std::shared_ptr<AudioClip> (or a vector of them)
// reads a built-in resource path, "Music/Menu" or {"clip": "Music/Menu"};
// null leaves the field empty. Include this header wherever such a field
// is registered, so that every registration sees the same reader.
//
// The resource folders belong to the asset loader, a tier above audio: it
// hands in how a path becomes a clip when the engine's modules are
// installed. Until then a clip field fails with an error line.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/ComponentFields.h"

namespace engine {

using AudioClipLoader = std::function<std::shared_ptr<AudioClip>(const std::string& path)>;
void SetAudioClipLoader(AudioClipLoader loader);

template <>
bool ReadValue<std::shared_ptr<AudioClip>>(const nlohmann::json& j, std::shared_ptr<AudioClip>& out, LoadContext& ctx,
                                           const std::string& field);

}  // namespace engine
