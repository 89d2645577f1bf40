// kuvo --headless --song ID [--mode kuvo|my] [--autoplay] [--input FILE]
//      [--record FILE] [--revive never|video] [--seconds S]
// kuvo --headless --tutorial
//
// Plays one game without a window and prints one line with its result, e.g.
// "result: song=3 grade=A lives=7 hits=78/80 maxCombo=61".
#pragma once
#include "Options.h"
#include "gameplay/HeadlessPlay.h"

// Runs the game on the already started host. Returns 0 when the game was
// graded (the tutorial: finished), 1 when the time limit came first, 2 when
// the game could not start.
int RunHeadlessPlay(const Options& options);

// The game session the command line asks for (song, mode, bot, replay, revive answer).
PlayOptions MakePlayOptions(const Options& options);
