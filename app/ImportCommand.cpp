/*
 * Runs the import through the same page a player would use, but on a bare canvas and without a
 * window. The page does its work while headless frames are stepped, and its state alone tells how
 * the run ended. The stored library and the skipped files are printed only after a finished
 * import; messages about failure go to stderr.
 */
#include "ImportCommand.h"

#include <cstdio>

#include <fmt/format.h>

#include "Host.h"
#include "engine/assets/Prefab.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "frontend/UploadPanel.h"
#include "state/Global.h"

namespace {
constexpr const char* kUploadPage = "UI/MyMusic/PanelUpload";
// One found file per frame: enough for a very large collection.
constexpr int kDefaultFrameLimit = 2'000'000;
}  // namespace

int RunHeadlessImport(const Options& options) {
  engine::GameObject* canvas = engine::GameObject::Create("Canvas");
  canvas->AddComponent<engine::RectTransform>();
  canvas->AddComponent<engine::Canvas>();
  engine::GameObject* page = engine::Instantiate(engine::Prefab::Load(kUploadPage), canvas->transform());
  UploadPanel* panel = page ? page->GetComponent<UploadPanel>() : nullptr;
  if (!panel) {
    std::fprintf(stderr, "kuvo: the import page %s cannot be made (see the log above)\n", kUploadPage);
    return 2;
  }
  // Must come before the frames: the stop condition is tested ahead of the first step and takes an
  // inactive page for a refusal.
  page->SetActive(true);
  Options run = options;
  // A limit given by the user wins, even `--frames 0`.
  if (!run.frames && !run.seconds) run.frames = kDefaultFrameLimit;
  engine::ObjectRef<UploadPanel> watched(panel);
  RunHeadlessFrames(run, [&] { return !watched || watched->finished() || !watched->gameObject()->activeSelf(); });
  if (!watched || !watched->finished()) {
    // A page that is still there but switched itself off counts as refused; one that is gone or
    // still active counts as out of time.
    const bool refused = watched && !watched->gameObject()->activeSelf();
    std::fprintf(stderr, "kuvo: %s\n",
                 refused ? "reading the music folder was not allowed (--grant-music allows it)"
                         : "the import did not finish in time");
    return 1;
  }
  for (const auto& [id, song] : Global::g_DictMySongs) {
    const auto info = Global::g_DictMySongInfos.find(id);
    const MySongInfo none;
    // A song without an info entry is still printed, with default details.
    const MySongInfo& i = info == Global::g_DictMySongInfos.end() ? none : info->second;
    std::printf("%s\n",
                fmt::format("my: id={} name={} title={} artist={} album={} duration={:.1f} cover={} state={} "
                            "path={}",
                            id, song.songName, song.songName, i.artist, i.album, i.durationMs / 1000.0,
                            i.coverPath.empty() ? "none" : i.coverPath, i.missing ? "missing" : "ok", song.songLoadPath)
                    .c_str());
  }
  for (const ImportSkipped& s : watched->skipped())
    std::printf("%s\n", fmt::format("skipped: path={} reason={}", s.path, s.reason).c_str());
  std::fflush(stdout);
  return 0;
}
