#include "engine/audio/AudioClipRequest.h"

#include <system_error>

#include <fmt/format.h>

#include "engine/audio/AudioClip.h"
#include "engine/core/Application.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/MainThread.h"
#include "engine/core/WorkerThreads.h"
#include "engine/dsp/AudioFileReader.h"

namespace engine {

namespace {
// Joined by StopAll (the shutdown step), and at the latest when the process
// ends, before the statics made before them.
WorkerThreads& Workers() {
  static WorkerThreads workers;
  return workers;
}
}  // namespace

std::shared_ptr<AudioClipRequest> AudioClipRequest::Start(const std::string& pathOrAddress) {
  auto request = std::make_shared<AudioClipRequest>();
  std::string path = pathOrAddress;
  if (path.rfind("file://", 0) == 0) path = path.substr(7);
  auto decode = [request, path, work = BackgroundWork::Begin()](const std::atomic<bool>& cancel) {
    // The header now, the samples later: in the window behind the frames (a
    // game can start on a song long before it is decoded to its end),
    // headless when something reads them (nothing mixes there).
    std::shared_ptr<AudioClip> decoded = AudioClip::LoadDeferred(
        path, Application::isHeadless() ? AudioClip::Decode::OnFirstUse : AudioClip::Decode::InBackground);
    // Stopped: the clip (and the decoder it may have started) goes here,
    // on this thread, rather than in a queue nobody runs any more.
    if (cancel.load()) return;
    std::string why;
    if (!decoded) {
      // The decoder's own words for what is wrong with the file.
      if (dsp::AudioFileReader::Open(path, &why)) why = "the sound is too long or cannot be decoded to its end";
      if (why.empty()) why = "the file cannot be decoded";
    }
    MainThread::Post([request, decoded = std::move(decoded), why = std::move(why)]() mutable {
      request->clip = std::move(decoded);
      request->error = std::move(why);
      request->progress = 1.0f;
      request->isDone = true;
    });
  };
  try {
    Workers().Start(std::move(decode));
  } catch (const std::system_error& e) {
    request->error = fmt::format("no thread to decode it on ({})", e.what());
    request->progress = 1.0f;
    request->isDone = true;
  }
  return request;
}

void AudioClipRequest::StopAll() { Workers().StopAll(); }

}  // namespace engine
