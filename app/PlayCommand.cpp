#include "PlayCommand.h"

#include <cstdio>

#include "Host.h"
#include "gameplay/HeadlessPlay.h"

namespace {
// Without a limit of its own a game gets this much song time: far more than
// any song plus its revive, so only a game that can never end is stopped.
constexpr double kDefaultLimitSeconds = 1800.0;
}  // namespace

PlayOptions MakePlayOptions(const Options& options) {
  PlayOptions play;
  play.songId = options.songId.value_or(1);
  play.mode = options.mode == "my" ? GameMode::My : GameMode::Kuvo;
  play.tutorial = options.tutorial;
  play.autoplay = options.autoplay;
  play.inputFile = options.inputFile;
  play.recordFile = options.recordFile;
  play.revive = options.revive == "video" ? ReviveAnswer::Video : ReviveAnswer::Never;
  return play;
}

int RunHeadlessPlay(const Options& options) {
  // The host has registered the game and loaded the catalogue (GameRegistration).
  HeadlessPlay session(MakePlayOptions(options));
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
  if (!session.options().tutorial) std::printf("%s\n", session.framing().Summary().c_str());
  std::fflush(stdout);
  return session.finished() ? 0 : 1;
}
