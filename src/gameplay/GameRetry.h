// GameRetry: another go at the game just played, from the result screen or
// the pause panel (their "ButtonRetry"). It starts the game scene again on
// the launch state the game was started with (the song, mode, difficulty
// and rule set the song page or the command line left in Global), so a
// retry plays exactly what the last Start did, whatever that state holds.
//
// A retry costs what a Start costs: the stamina room above gameplay hands in
// `payForGame` (one point; false when there is none, after it has offered
// more). Without a payer (a game started from the command line) it is free.
// The tutorial costs nothing, as its Start does.
#pragma once
#include <functional>

struct GameRetry {
  static inline std::function<bool()> payForGame;

  // True when the game starts again; false when it could not be paid for.
  static bool Retry();
};
