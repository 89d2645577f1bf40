// settings.json as the game reads it at start.
#include "FuzzSupport.h"
#include "engine/prefs/PlayerPrefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto folder = fuzz::Scratch() / "settings";
  // WriteInput creates only the scratch folder itself, so this subfolder must exist before the
  // write, and the file must be written before Open reads the folder.
  std::filesystem::create_directories(folder);
  fuzz::WriteInput("settings/settings.json", data, size);
  engine::PlayerPrefs::Open(folder);
  (void)engine::PlayerPrefs::GetInt("GuidePlay");
  (void)engine::PlayerPrefs::GetFloat("MusicVolume");
  (void)engine::PlayerPrefs::GetString("Language");
  engine::PlayerPrefs::Close();
  return 0;
}
