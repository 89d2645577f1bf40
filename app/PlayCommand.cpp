#include "PlayCommand.h"

#include <cstdio>

#include "Host.h"
#include "engine/files/AtomicFile.h"
#include "engine/input/Input.h"
#include "gameplay/GameManager.h"
#include "gameplay/HeadlessPlay.h"

namespace {
// Without a limit of its own a game gets this much song time: far more than
// any song plus its revive, so only a game that can never end is stopped.
constexpr double kDefaultLimitSeconds = 1800.0;
// The game was played but something it should have kept was lost.
constexpr int kNotSaved = 3;
}  // namespace

PlayOptions MakePlayOptions(const Options& options) {
  PlayOptions play;
  play.songId = options.songId.value_or(1);
  play.mode = options.mode == "my" ? GameMode::My : GameMode::Kuvo;
  play.tutorial = options.tutorial;
  play.autoplay = options.autoplay;
  if (options.bot == "jittered") play.bot = AutoPlayer::Style::Jittered;
  if (options.bot == "spam") play.bot = AutoPlayer::Style::Spam;
  play.botBiasMs = static_cast<float>(options.botBiasMs);
  play.rules = ParseRuleSet(options.rules);
  play.difficulty = ParseDifficulty(options.difficulty);
  play.inputFile = options.inputFile;
  play.recordFile = options.recordFile;
  play.revive = options.revive == "video" ? ReviveAnswer::Video : ReviveAnswer::Never;
  if (options.seed) play.seed = *options.seed;
  return play;
}

int RunHeadlessPlay(const Options& options) {
  // A recording that cannot be saved would be found out only after the whole game.
  std::string why;
  if (!options.recordFile.empty() && !engine::CheckWritable(options.recordFile, &why)) {
    std::fprintf(stderr, "kuvo: cannot record to %s: %s\n", options.recordFile.c_str(), why.c_str());
    return 2;
  }
  // The host has registered the game and loaded the catalogue (GameRegistration).
  HeadlessPlay session(MakePlayOptions(options));
  if (!session.Begin()) {
    std::fprintf(stderr, "kuvo: the game could not start (see the log above)\n");
    return 2;
  }
  Options run = options;
  if (!run.frames && !run.seconds) run.seconds = kDefaultLimitSeconds;
  // The limit is song time: a long song's first analysis does not use it up.
  RunHeadlessFrames(
      run,
      [&] {
        session.BeforeFrame();
        return session.finished();
      },
      [] { return GameManager::instance && GameManager::instance->isWaitingForAnalysis(); });
  std::printf("%s\n", session.Summary().c_str());
  std::printf("%s\n", session.framing().Summary().c_str());
  if (!session.options().tutorial) std::printf("%s\n", session.framing().RoutineSummary().c_str());
  std::fflush(stdout);
  int status = session.finished() ? 0 : 1;
  if (!session.storeError().empty()) {
    std::fprintf(stderr, "kuvo: error: the best result was not stored: %s\n", session.storeError().c_str());
    status = kNotSaved;
  }
  if (!options.recordFile.empty() && !engine::Input::StopRecording()) {
    std::fprintf(stderr, "kuvo: error: the recording %s was not saved (see the log above)\n",
                 options.recordFile.c_str());
    status = kNotSaved;
  }
  return status;
}
