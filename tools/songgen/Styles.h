// Styles: the musical character of each built-in song, as data.
//
// A style fixes the scale, the chord progressions, the drum, bass and chord
// patterns (one character per sixteenth note), the instruments and the mix.
// The composer reads nothing else, so a new song style is one table entry.
//
// Pattern characters: 'X' accent, 'x' normal hit, 'o' ghost note, '.' rest.
// Bass patterns: 'R' chord root, 'U' root an octave up, 'F' fifth, 'T' third,
// '-' holds the previous note, '.' rest. Chord patterns: 'X'/'x' strike the
// chord, '-' holds it, '.' rest.
#pragma once
#include <string_view>
#include <vector>

#include "Score.h"

namespace songgen {

enum class ScaleKind { Major, Minor, Dorian, PhrygianDominant, Mixolydian };

enum class FillKind { Snare, Toms };

struct DrumLine {
  Instrument instrument;
  const char* pattern;  // 16 characters
  float pan;
  float pitch;  // tuning offset in semitones
};

struct Style {
  std::string_view keyword;
  ScaleKind scale;
  int tonic;                          // MIDI note of the tonic in the bass register (octave 2)
  std::vector<int> verseProgression;  // scale degrees counted from 0
  std::vector<int> chorusProgression;
  std::vector<int> breakProgression;
  int barsPerChord;
  bool sevenths;
  double swing;                      // delay of every odd sixteenth, in sixteenths
  std::vector<DrumLine> drums;       // the full groove (verse, chorus)
  std::vector<DrumLine> introDrums;  // intro and outro
  std::vector<DrumLine> breakDrums;  // breakdown
  FillKind fill;
  Instrument bass;
  const char* bassPattern;
  Instrument chords;
  const char* chordPattern;  // empty: no chord layer in the groove
  Instrument pad;            // sustained chords of intro and breakdown
  Instrument lead;
  int leadTonic;         // MIDI note of the lead's tonic
  double leadDensity;    // 0 .. 1, how many sixteenths carry a note
  double leadLegato;     // fraction of the gap to the next note that is held
  Instrument arp;        // sixteenth-note arpeggio of the chord
  const char* arpOrder;  // chord-tone indices, cycled per sixteenth; empty: none
  bool arpInVerse;
  double arpGate;  // fraction of a sixteenth
  int sectionBars;
  MixSettings mix;
};

// The style for a catalogue keyword; nullptr when there is none.
const Style* FindStyle(std::string_view keyword);
// Every keyword the generator knows, for error messages.
std::vector<std::string_view> StyleKeywords();

// Scale steps in semitones (7 entries).
const int* ScaleSteps(ScaleKind kind);

}  // namespace songgen
