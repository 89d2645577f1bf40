// A song's analysis file and its camera data.
#include "FuzzSupport.h"
#include "analysis/SongDataManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (auto list = SongDataManager::ParseSongData(fuzz::Text(data, size))) {
    std::string text;
    SongDataManager::FormatSongData(*list, text);
  }
  (void)SongDataManager::ParseCameraActionData(fuzz::Text(data, size));
  return 0;
}
