// A music file of the player's, through the reader the import uses.
#include "FuzzSupport.h"
#include "engine/audio/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    engine::AudioClip::SetMaxDecodedValues(size_t{1} << 22);
    return true;
  }();
  (void)ready;
  // The reader picks its decoder by the bytes; the name only matters for logs.
  const auto path = fuzz::WriteInput("song.audio", data, size);
  if (auto clip = engine::AudioClip::Load(path)) (void)clip->length();
  return 0;
}
