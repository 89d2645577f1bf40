// A downloaded bundle (a zip archive): opened and every asset loaded.
#include "FuzzSupport.h"
#include "engine/assets/AssetBundle.h"
#include "engine/audio/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    // Limits decoding to 4,194,304 values, so a small compressed sound in a bundle cannot expand
    // without bound. The limit is static and set before the first load.
    engine::AudioClip::SetMaxDecodedValues(size_t{1} << 22);
    return true;
  }();
  (void)ready;
  const auto path = fuzz::WriteInput("bundle.data", data, size);
  if (auto bundle = engine::AssetBundle::LoadFromFile(path)) {
    for (const auto& name : bundle->GetAllAssetNames()) (void)bundle->LoadAsset(name);
    bundle->Unload(true);
  }
  return 0;
}
