// A version file as a server sends it: parsed, every key judged as a
// download target, the package gate on its version text.
#include "FuzzSupport.h"
#include "engine/core/Application.h"
#include "hotupdate/UpdateCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    engine::Application::SetPersistentDataPath(fuzz::Scratch());
    return true;
  }();
  (void)ready;
  UpdateCheck* check = UpdateCheck::_instance();
  VersionMap map;
  check->_finishFlag = true;  // a refusal ends here, without starting the game's scripts
  if (!check->ParseVersionFile(std::string(fuzz::Text(data, size)), map)) return 0;
  std::string show;
  for (const auto& [key, value] : map) {
    (void)UpdateCheck::UnsafeKeyReason(key);
    if (key == UpdateCheck::VERSION_SHOW_STRING) show = value;
  }
  (void)UpdateCheck::needDownloadNewPack("1.2.3", show);
  return 0;
}
