// AudioClipRequest: a sound file decoded on a worker thread, so a long song
// does not hold the frame while it decodes. A routine can co_await the
// request; it is done at the start of a frame, on the main thread, with the
// clip or with the reason it could not be decoded.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Routine.h"

namespace engine {

class AudioClip;

class AudioClipRequest : public AsyncOperation {
public:
  // Starts decoding `path` (a file path, or a "file://" address).
  static std::shared_ptr<AudioClipRequest> Start(const std::string& pathOrAddress);
  // Stops the requests still decoding and waits for their threads; they
  // stay not done (the shutdown step).
  static void StopAll();

  std::shared_ptr<AudioClip> clip;  // once done: the sound, or none
  std::string error;                // once done without a clip: why
};

}  // namespace engine
