#include "engine/platform/FindMusicPlugin.h"

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/platform/MusicFinder.h"
#include "engine/platform/MusicPermission.h"
#include "engine/platform/PluginBridge.h"

namespace engine {

namespace {

class FindMusicPlugin : public PluginClass {
public:
  PluginValue Call(std::string_view method, const std::vector<PluginValue>& args) override {
    if (method == "requstePermission") {
      const std::string objectName = args.empty() ? std::string() : PluginText(args[0]);
      MusicPermission::Request([objectName](bool granted) {
        PluginBridge::SendMessage(objectName, "OnRequestUserPermissionCallback", granted ? "1" : "0");
      });
      return {};
    }
    if (method == "DoFindMusic") return FindMusic();
    if (method == "DoFindSkipped") return Skipped();
    Log::Error(fmt::format("plug-in {}: no method {}", kFindMusicPluginClass, method));
    return {};
  }

  // The search only returns a value, whereas the permission request is kept on the main thread.
  bool RunsOffMainThread(std::string_view method) const override { return method == "DoFindMusic"; }

private:
  // "reason<TAB>path" for each file the last walk left out.
  static PluginValue Skipped() {
    std::vector<std::string> lines;
    for (const SkippedFile& f : MusicFinder::LastSkipped())
      lines.push_back(std::string(SkipReasonName(f.reason)) + "\t" + f.path);
    return lines;
  }

  static PluginValue FindMusic() {
    const auto folder = MusicFinder::MusicFolder();
    if (!MusicPermission::IsGranted()) {
      Log::Warning(fmt::format("music finder: no access to {}", folder.string()));
      return {};
    }
    MusicFinder::SetLastSkipped({});
    const std::atomic<bool>* cancel = PluginBridge::CancelFlag();
    MusicScan scan = MusicFinder::Find(folder, cancel);
    if (cancel && cancel->load()) return {};  // a walk cut short is nobody's answer
    MusicFinder::SetLastSkipped(scan.skipped);
    if (!scan.error.empty()) {
      Log::Warning(fmt::format("music finder: cannot look in {}: {}", folder.string(), scan.error));
      return {};
    }
    // Said on the main thread, just before the answer is published there: a
    // line from this worker would land among the frame's lines wherever the
    // walk happened to end, and a scripted run would not log the same twice.
    MainThread::Post(
        [line = fmt::format("music finder: {} music files in {} ({} other files, {} files read)", scan.paths.size(),
                            scan.folder.string(), scan.notMusic, scan.opened)] { Log::Info(line); });
    return std::move(scan.paths);
  }
};

}  // namespace

void RegisterFindMusicPlugin() {
  PluginBridge::Register(kFindMusicPluginClass, [] { return std::make_shared<FindMusicPlugin>(); });
}

}  // namespace engine
