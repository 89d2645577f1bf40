// The bundle manifest carried by "StreamingAssets".
#include "FuzzSupport.h"
#include "engine/assets/AssetBundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Input that gives no manifest skips the loop; otherwise each listed bundle has its dependencies
  // looked up.
  if (auto m = engine::AssetBundleManifest::FromJson(std::string(fuzz::Text(data, size))))
    for (const auto& bundle : m->GetAllAssetBundles()) (void)m->GetDirectDependencies(bundle);
  return 0;
}
