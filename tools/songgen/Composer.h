// Composer: turns a catalogue entry (style, tempo, length, seed) into a score.
//
// The form is planned in bars (intro, verses, choruses, a breakdown, outro),
// every bar gets drums, bass, chords, a lead phrase and arpeggios as its
// section asks, and every hit on the eighth-note grid is recorded as an accent
// (see Composer.cpp for which hits count). Only the
// seed decides the random choices, so a song is the same on every run.
#pragma once
#include <cstdint>
#include <string>

#include "Score.h"

namespace songgen {

struct SongRecipe {
  int id = 0;
  std::string name;
  std::string style;
  double bpm = 120.0;
  double lengthSeconds = 90.0;
  uint64_t seed = 0;
};

// A whole song of exactly lengthSeconds. Throws std::invalid_argument for an
// unknown style, a tempo outside 40 .. 300 or a length under 20 s.
Score ComposeSong(const SongRecipe& recipe);

// A seamless loop of `bars` bars (menu music): no intro or ending, tails wrap.
Score ComposeLoop(const std::string& style, double bpm, int bars, uint64_t seed);

}  // namespace songgen
