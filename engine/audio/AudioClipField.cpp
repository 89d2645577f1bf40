/*
 * Turns a JSON field into a shared audio clip by passing the path it names to one process-wide
 * loader function, which has to be installed first.
 */
#include "engine/audio/AudioClipField.h"

namespace engine {

namespace {
AudioClipLoader& Loader() {
  static AudioClipLoader loader;
  return loader;
}
}  // namespace

void SetAudioClipLoader(AudioClipLoader loader) { Loader() = std::move(loader); }

template <>
bool ReadValue<std::shared_ptr<AudioClip>>(const nlohmann::json& j, std::shared_ptr<AudioClip>& out, LoadContext& ctx,
                                           const std::string& field) {
  if (j.is_null()) {
    out.reset();
    return true;
  }
  std::string path;
  if (j.is_string())
    path = j.get<std::string>();
  else if (j.is_object() && j.contains("clip") && j["clip"].is_string())
    path = j["clip"].get<std::string>();
  else {
    ctx.Fail("field \"" + field + "\" needs a clip path, \"Folder/Name\" or {\"clip\": \"Folder/Name\"}");
    return false;
  }
  // Calling an empty std::function would throw, so this becomes a reported failure instead.
  if (!Loader()) {
    ctx.Fail("field \"" + field + "\": no loader of audio clips is installed");
    return false;
  }
  // From here a failure leaves `out` null, whereas the failures above keep its old value.
  out = Loader()(path);
  if (!out) {
    ctx.Fail("field \"" + field + "\": no usable audio clip \"" + path + "\"");
    return false;
  }
  return true;
}

}  // namespace engine
