#include "PlayCommand.h"

#include <cstdio>

#include "Host.h"
#include "analysis/ProcessedSongSpectral.h"
#include "data/CatalogueLoader.h"
#include "gameplay/FlowComponents.h"
#include "gameplay/GameComponents.h"
#include "gameplay/HeadlessPlay.h"
#include "state/Global.h"

namespace {
// Without a limit of its own a game gets this much song time: far more than
// any song plus its revive, so only a game that can never end is stopped.
constexpr double kDefaultLimitSeconds = 1800.0;
}  // namespace

int RunHeadlessPlay(const Options& options) {
  RegisterFlowComponents();
  RegisterGameplayComponents();
  ProcessedSongSpectral::RegisterType();
  if (Global::g_DictSongs.empty()) CatalogueLoader::StartUp();

  PlayOptions play;
  play.songId = options.songId.value_or(1);
  play.mode = options.mode == "my" ? GameMode::My : GameMode::Kuvo;
  play.tutorial = options.tutorial;
  play.autoplay = options.autoplay;
  play.inputFile = options.inputFile;
  play.recordFile = options.recordFile;
  play.revive = options.revive == "video" ? ReviveAnswer::Video : ReviveAnswer::Never;

  HeadlessPlay session(play);
  if (!session.Begin()) {
    std::fprintf(stderr, "kuvo: the game could not start (see the log above)\n");
    return 2;
  }
  Options run = options;
  if (!run.frames && !run.seconds) run.seconds = kDefaultLimitSeconds;
  RunHeadlessFrames(run, [&] {
    session.BeforeFrame();
    return session.finished();
  });
  std::printf("%s\n", session.Summary().c_str());
  std::fflush(stdout);
  return session.finished() ? 0 : 1;
}
