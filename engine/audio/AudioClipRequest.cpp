#include "engine/audio/AudioClipRequest.h"

#include <thread>

#include "engine/audio/AudioClip.h"
#include "engine/core/Application.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/MainThread.h"
#include "engine/dsp/AudioFileReader.h"

namespace engine {

std::shared_ptr<AudioClipRequest> AudioClipRequest::Start(const std::string& pathOrAddress) {
  auto request = std::make_shared<AudioClipRequest>();
  std::string path = pathOrAddress;
  if (path.rfind("file://", 0) == 0) path = path.substr(7);
  std::thread([request, path, work = BackgroundWork::Begin()] {
    // The header now, the samples later: in the window behind the frames (a
    // game can start on a song long before it is decoded to its end),
    // headless when something reads them (nothing mixes there).
    std::shared_ptr<AudioClip> clip = AudioClip::LoadDeferred(
        path, Application::isHeadless() ? AudioClip::Decode::OnFirstUse : AudioClip::Decode::InBackground);
    std::string error;
    if (!clip) {
      // The decoder's own words for what is wrong with the file.
      if (dsp::AudioFileReader::Open(path, &error)) error = "the sound is too long or cannot be decoded to its end";
      if (error.empty()) error = "the file cannot be decoded";
    }
    MainThread::Post([request, clip = std::move(clip), error = std::move(error)]() mutable {
      request->clip = std::move(clip);
      request->error = std::move(error);
      request->progress = 1.0f;
      request->isDone = true;
    });
  }).detach();
  return request;
}

}  // namespace engine
