// The style table. Levels of the parts are balanced in the renderer; here
// only the musical material and the mix character are chosen.
#include "Styles.h"

#include <array>

namespace songgen {
namespace {

using I = Instrument;

// The arguments are all doubles matched by position alone, so two swapped values still compile and
// only change the sound. Only the crackle level may be left out; at 0 the renderer skips the noise
// and draws no random numbers for it.
MixSettings Mix(double sidechain, double reverb, double delay, double delaySteps, double kickDecay, double kickPitch,
                double bassCutoff, double padCutoff, double crackle = 0.0) {
  MixSettings m;
  m.sidechainDepth = sidechain;
  m.reverbSend = reverb;
  m.delaySend = delay;
  m.delaySteps = delaySteps;
  m.kickDecay = kickDecay;
  m.kickPitch = kickPitch;
  m.bassCutoff = bassCutoff;
  m.padCutoff = padCutoff;
  m.crackle = crackle;
  return m;
}

// Builds the table in the order StyleKeywords reports it. Keywords must be unique, because
// FindStyle stops at the first match. The designated initialisers must follow the field order of
// Style. Non-empty drum, bass and chord patterns are 16 characters long, and leadTonic lies whole
// octaves above tonic, for example 33 and 69. Each non-empty progression's length times
// barsPerChord divides sectionBars: trance has 4 * 2 = 8, which fits twice into 16.
std::vector<Style> MakeStyles() {
  std::vector<Style> s;

  // The clap doubles the snare at positions 4 and 12, counted from 0. A sidechain of 0.35 lets a
  // full-velocity kick pull bass and chords down to 0.65 of their level.
  s.push_back(Style{
      .keyword = "synthpop",
      .scale = ScaleKind::Minor,
      .tonic = 33,  // A
      .verseProgression = {0, 5, 3, 6},
      .chorusProgression = {5, 2, 6, 0},
      .breakProgression = {5, 6},
      .barsPerChord = 1,
      .sevenths = false,
      .swing = 0.0,
      .drums = {{I::Kick, "X...X...X...X...", 0.0f, 0},
                {I::Snare, "....X.......X...", 0.0f, 0},
                {I::Clap, "....x.......x...", 0.1f, 0},
                {I::HatClosed, "o.x.o.x.o.x.o.x.", 0.3f, 0},
                {I::HatOpen, "..............x.", 0.3f, 0}},
      .introDrums = {{I::Kick, "X...X...X...X...", 0.0f, 0}, {I::HatClosed, "..x...x...x...x.", 0.3f, 0}},
      .breakDrums = {{I::HatClosed, "..x...x...x...x.", 0.3f, 0}},
      .fill = FillKind::Snare,
      .bass = I::BassSaw,
      .bassPattern = "R.U.R.U.R.U.R.U.",
      .chords = I::PadSaw,
      .chordPattern = "X---------------",
      .pad = I::PadSoft,
      .lead = I::LeadSquare,
      .leadTonic = 69,
      .leadDensity = 0.45,
      .leadLegato = 0.8,
      .arp = I::Pluck,
      .arpOrder = "0121",
      .arpInVerse = false,
      .arpGate = 0.6,
      .sectionBars = 8,
      .mix = Mix(0.35, 0.25, 0.18, 3, 0.20, 140, 900, 2500),
  });

  // With a sidechain of 0 the renderer allocates no ducking curve, so the busy kick leaves bass
  // and stabs at a steady level. The chorus takes 4 chords * 2 bars, which fills its 8-bar section
  // once. The delay of 2 sixteenths repeats on eighth notes.
  s.push_back(Style{
      .keyword = "funk",
      .scale = ScaleKind::Dorian,
      .tonic = 38,  // D
      .verseProgression = {0, 3},
      .chorusProgression = {2, 3, 0, 6},
      .breakProgression = {0, 6},
      .barsPerChord = 2,
      .sevenths = true,
      .swing = 0.14,
      .drums = {{I::Kick, "X..x..X...X..x..", 0.0f, 0},
                {I::Snare, "....X..o.o..X..o", 0.0f, 0},
                {I::HatClosed, "xoxoxoxoxoxoxoxo", 0.3f, 0},
                {I::HatOpen, "..............x.", 0.3f, 0}},
      .introDrums = {{I::HatClosed, "xoxoxoxoxoxoxoxo", 0.3f, 0}, {I::Rim, "....X.......X...", -0.1f, 0}},
      .breakDrums = {{I::HatClosed, "x.o.x.o.x.o.x.o.", 0.3f, 0}, {I::Conga, "..x..x....x.x...", -0.4f, 0}},
      .fill = FillKind::Toms,
      .bass = I::BassFunk,
      .bassPattern = "R..U.R...R.F.R.U",
      .chords = I::Stab,
      .chordPattern = "..x..x....x..x..",
      .pad = I::EPiano,
      .lead = I::LeadSaw,
      .leadTonic = 74,
      .leadDensity = 0.4,
      .leadLegato = 0.6,
      .arp = I::Pluck,
      .arpOrder = "",
      .arpInVerse = false,
      .arpGate = 0.5,
      .sectionBars = 8,
      .mix = Mix(0.0, 0.15, 0.08, 2, 0.16, 130, 1000, 2000),
  });

  // The chord pattern is empty, while pad and arpeggio both name ChipPulse. The reverb send of 0.1
  // keeps this mix the driest in the table: the lead bus gets 0.08 and the arpeggio bus 0.06.
  s.push_back(Style{
      .keyword = "chiptune",
      .scale = ScaleKind::Major,
      .tonic = 36,  // C
      .verseProgression = {0, 4, 5, 3},
      .chorusProgression = {3, 4, 0, 5},
      .breakProgression = {5, 3, 0, 4},
      .barsPerChord = 1,
      .sevenths = false,
      .swing = 0.0,
      .drums = {{I::Kick, "X.....X.X.......", 0.0f, 0},
                {I::Snare, "....X.......X..x", 0.0f, 4},
                {I::HatClosed, "x.x.x.x.x.x.x.x.", 0.2f, 0}},
      .introDrums = {{I::Kick, "X.......X.......", 0.0f, 0}, {I::HatClosed, "x.x.x.x.x.x.x.x.", 0.2f, 0}},
      .breakDrums = {{I::HatClosed, "x...x...x...x...", 0.2f, 0}},
      .fill = FillKind::Snare,
      .bass = I::BassPulse,
      .bassPattern = "R.U.R.U.F.U.R.U.",
      .chords = I::ChipPulse,
      .chordPattern = "",
      .pad = I::ChipPulse,
      .lead = I::LeadSquare,
      .leadTonic = 72,
      .leadDensity = 0.65,
      .leadLegato = 0.85,
      .arp = I::ChipPulse,
      .arpOrder = "0123",
      .arpInVerse = true,
      .arpGate = 0.9,
      .sectionBars = 8,
      .mix = Mix(0.0, 0.1, 0.12, 3, 0.12, 170, 3000, 3000),
  });

  // The parts interlock, so patterns should be edited together: the closed hat leaves positions 2,
  // 6, 10 and 14 free for the open hat, and the bass avoids the kicks at 0, 4, 8 and 12. That lets
  // the bass sound while the 0.5 ducking recovers.
  s.push_back(Style{
      .keyword = "house",
      .scale = ScaleKind::Minor,
      .tonic = 29,  // F
      .verseProgression = {0, 3, 0, 3},
      .chorusProgression = {0, 3, 6, 2},
      .breakProgression = {5, 6},
      .barsPerChord = 1,
      .sevenths = true,
      .swing = 0.0,
      .drums = {{I::Kick, "X...X...X...X...", 0.0f, 0},
                {I::Clap, "....X.......X...", 0.0f, 0},
                {I::HatClosed, "oo.ooo.ooo.ooo.o", 0.25f, 0},
                {I::HatOpen, "..X...X...X...X.", -0.2f, 0}},
      .introDrums = {{I::Kick, "X...X...X...X...", 0.0f, 0}, {I::HatClosed, "oo.ooo.ooo.ooo.o", 0.25f, 0}},
      .breakDrums = {{I::HatClosed, "..x...x...x...x.", 0.25f, 0}, {I::Shaker, "xoxoxoxoxoxoxoxo", -0.3f, 0}},
      .fill = FillKind::Snare,
      .bass = I::BassSaw,
      .bassPattern = "..R...R...R..RU.",
      .chords = I::Stab,
      .chordPattern = "..X..X....X..X..",
      .pad = I::PadSoft,
      .lead = I::Bell,
      .leadTonic = 77,
      .leadDensity = 0.3,
      .leadLegato = 0.5,
      .arp = I::Pluck,
      .arpOrder = "",
      .arpInVerse = false,
      .arpGate = 0.5,
      .sectionBars = 8,
      .mix = Mix(0.5, 0.25, 0.15, 3, 0.25, 130, 700, 2200),
  });

  // The snare has two rows that do not overlap: strong hits at 4 and 12, and quieter-marked ones
  // at 7, 9 and 14 with a slightly different third value. The two verse chords last 2 bars each,
  // so they come round four times in a 16-bar section.
  s.push_back(Style{
      .keyword = "drumandbass",
      .scale = ScaleKind::Minor,
      .tonic = 28,  // E
      .verseProgression = {0, 5},
      .chorusProgression = {0, 5, 3, 4},
      .breakProgression = {5, 3},
      .barsPerChord = 2,
      .sevenths = false,
      .swing = 0.0,
      .drums = {{I::Kick, "X.........X.....", 0.0f, 0},
                {I::Snare, "....X.......X...", 0.0f, 0},
                {I::Snare, ".......o.o....o.", 0.05f, 0},
                {I::HatClosed, "x.x.x.x.x.x.x.x.", 0.3f, 0},
                {I::Shaker, "oooooooooooooooo", -0.3f, 0}},
      .introDrums = {{I::HatClosed, "x.x.x.x.x.x.x.x.", 0.3f, 0}, {I::Shaker, "oooooooooooooooo", -0.3f, 0}},
      .breakDrums = {{I::Shaker, "oooooooooooooooo", -0.3f, 0}},
      .fill = FillKind::Snare,
      .bass = I::BassReese,
      .bassPattern = "R-------R---F---",
      .chords = I::PadSaw,
      .chordPattern = "X---------------",
      .pad = I::PadSoft,
      .lead = I::LeadSaw,
      .leadTonic = 76,
      .leadDensity = 0.3,
      .leadLegato = 1.0,
      .arp = I::Pluck,
      .arpOrder = "",
      .arpInVerse = false,
      .arpGate = 0.5,
      .sectionBars = 16,
      .mix = Mix(0.25, 0.3, 0.2, 3, 0.15, 160, 600, 2000),
  });

  // The only style that passes a crackle level, which switches on the renderer's vinyl noise. The
  // progressions do not open on degree 0: read as indexes into the major scale, the verse's 1, 4,
  // 0, 5 lie 2, 7, 0 and 9 semitones above the tonic. The delay of 4 sixteenths repeats on the
  // beat.
  s.push_back(Style{
      .keyword = "lofi",
      .scale = ScaleKind::Major,
      .tonic = 31,  // G
      .verseProgression = {1, 4, 0, 5},
      .chorusProgression = {3, 2, 1, 4},
      .breakProgression = {3, 4},
      .barsPerChord = 1,
      .sevenths = true,
      .swing = 0.2,
      .drums = {{I::Kick, "X......x..X.....", 0.0f, 0},
                {I::Snare, "....X.......X...", 0.0f, -2},
                {I::HatClosed, "x.o.x.o.x.o.x.oo", 0.3f, 0}},
      .introDrums = {{I::Kick, "X......x..X.....", 0.0f, 0}, {I::HatClosed, "x.o.x.o.x.o.x.oo", 0.3f, 0}},
      .breakDrums = {{I::HatClosed, "x...x...x...x...", 0.3f, 0}},
      .fill = FillKind::Toms,
      .bass = I::BassSub,
      .bassPattern = "R-----R...F---..",
      .chords = I::EPiano,
      .chordPattern = "X-------x-------",
      .pad = I::EPiano,
      .lead = I::Pluck,
      .leadTonic = 67,
      .leadDensity = 0.35,
      .leadLegato = 0.7,
      .arp = I::Pluck,
      .arpOrder = "",
      .arpInVerse = false,
      .arpGate = 0.5,
      .sectionBars = 8,
      .mix = Mix(0.0, 0.3, 0.1, 4, 0.22, 120, 500, 1500, 0.015),
  });

  // Since barsPerChord is 1, the verse holds its first chord for two bars by listing 0 twice. The
  // main kick falls at 0, 3, 6, 10 and 13, while the intro uses a plain four-to-the-bar pattern.
  s.push_back(Style{
      .keyword = "electro",
      .scale = ScaleKind::Minor,
      .tonic = 37,  // C sharp
      .verseProgression = {0, 0, 6, 5},
      .chorusProgression = {5, 3, 0, 6},
      .breakProgression = {5, 6},
      .barsPerChord = 1,
      .sevenths = false,
      .swing = 0.0,
      .drums = {{I::Kick, "X..X..X...X..X..", 0.0f, 0},
                {I::Clap, "....X.......X...", 0.0f, 0},
                {I::HatClosed, "xoxoxoxoxoxoxoxo", 0.3f, 0},
                {I::HatOpen, "......x.......x.", -0.2f, 0}},
      .introDrums = {{I::Kick, "X...X...X...X...", 0.0f, 0}, {I::HatClosed, "xoxoxoxoxoxoxoxo", 0.3f, 0}},
      .breakDrums = {{I::HatClosed, "x.x.x.x.x.x.x.x.", 0.3f, 0}},
      .fill = FillKind::Snare,
      .bass = I::BassSaw,
      .bassPattern = "R.RR.RR.R.RR.RUR",
      .chords = I::PadSaw,
      .chordPattern = "X---------------",
      .pad = I::PadSaw,
      .lead = I::LeadSuper,
      .leadTonic = 73,
      .leadDensity = 0.5,
      .leadLegato = 0.7,
      .arp = I::Pluck,
      .arpOrder = "0213",
      .arpInVerse = false,
      .arpGate = 0.5,
      .sectionBars = 16,
      .mix = Mix(0.4, 0.2, 0.2, 3, 0.20, 150, 1200, 3000),
  });

  // The two conga rows form a pair, told apart by their last two numbers: -0.4 with 0 and 0.4 with
  // 5. The intro and break repeat those numbers, so a change here belongs there too. The chorus
  // ends on 0 twice, which holds that chord for its last two bars.
  s.push_back(Style{
      .keyword = "world",
      .scale = ScaleKind::PhrygianDominant,
      .tonic = 38,  // D
      .verseProgression = {0, 1, 0, 6},
      .chorusProgression = {3, 1, 0, 0},
      .breakProgression = {0, 1},
      .barsPerChord = 1,
      .sevenths = false,
      .swing = 0.06,
      .drums = {{I::Kick, "X......X..X.....", 0.0f, 0},
                {I::Snare, "....X.......X...", 0.0f, 0},
                {I::Rim, ".......x.....x..", 0.2f, 0},
                {I::Conga, "..x.xo....x.x.oo", -0.4f, 0},
                {I::Conga, "x......x....x...", 0.4f, 5},
                {I::Shaker, "xoxoxoxoxoxoxoxo", 0.3f, 0}},
      .introDrums = {{I::Conga, "..x.xo....x.x.oo", -0.4f, 0},
                     {I::Conga, "x......x....x...", 0.4f, 5},
                     {I::Shaker, "xoxoxoxoxoxoxoxo", 0.3f, 0}},
      .breakDrums = {{I::Conga, "x......x....x...", 0.4f, 5}, {I::Shaker, "xoxoxoxoxoxoxoxo", 0.3f, 0}},
      .fill = FillKind::Toms,
      .bass = I::BassSub,
      .bassPattern = "R..R..R.R..R..F.",
      .chords = I::PadSoft,
      .chordPattern = "X---------------",
      .pad = I::PadSoft,
      .lead = I::Reed,
      .leadTonic = 74,
      .leadDensity = 0.45,
      .leadLegato = 0.9,
      .arp = I::Pluck,
      .arpOrder = "0102",
      .arpInVerse = true,
      .arpGate = 0.8,
      .sectionBars = 8,
      .mix = Mix(0.0, 0.3, 0.12, 3, 0.20, 120, 800, 1800),
  });

  // Has the strongest sidechain, reverb and delay settings in the table; a full-velocity kick
  // leaves 0.4 of the bass and chord level. The bass rests at 0, 4, 8 and 12, exactly where the
  // kick hits, so its notes fall into the recovery. The empty breakDrums list gives the break no
  // drum rows.
  s.push_back(Style{
      .keyword = "trance",
      .scale = ScaleKind::Minor,
      .tonic = 43,  // G
      .verseProgression = {0, 5, 2, 6},
      .chorusProgression = {5, 6, 2, 0},
      .breakProgression = {5, 6, 0, 0},
      .barsPerChord = 2,
      .sevenths = false,
      .swing = 0.0,
      .drums = {{I::Kick, "X...X...X...X...", 0.0f, 0},
                {I::Clap, "....X.......X...", 0.0f, 0},
                {I::HatOpen, "..X...X...X...X.", -0.2f, 0},
                {I::HatClosed, "xoxoxoxoxoxoxoxo", 0.3f, 0}},
      .introDrums = {{I::Kick, "X...X...X...X...", 0.0f, 0}, {I::HatClosed, "xoxoxoxoxoxoxoxo", 0.3f, 0}},
      .breakDrums = {},
      .fill = FillKind::Snare,
      .bass = I::BassSaw,
      .bassPattern = ".RRR.RRR.RRR.RRR",
      .chords = I::PadSaw,
      .chordPattern = "X---------------",
      .pad = I::PadSaw,
      .lead = I::LeadSuper,
      .leadTonic = 79,
      .leadDensity = 0.4,
      .leadLegato = 0.9,
      .arp = I::Pluck,
      .arpOrder = "0123",
      .arpInVerse = false,
      .arpGate = 0.5,
      .sectionBars = 16,
      .mix = Mix(0.6, 0.4, 0.3, 3, 0.22, 140, 800, 3500),
  });

  // Verse and chorus share one progression, so a change to one should be weighed against the
  // other. The chords strike at 0 and 8 together with the main kick, and the light sidechain of
  // 0.15 only lowers them to 0.85.
  s.push_back(Style{
      .keyword = "pop",
      .scale = ScaleKind::Major,
      .tonic = 36,  // C
      .verseProgression = {0, 4, 5, 3},
      .chorusProgression = {0, 4, 5, 3},
      .breakProgression = {},  // no breakdown: the tutorial keeps a steady beat
      .barsPerChord = 1,
      .sevenths = false,
      .swing = 0.0,
      .drums = {{I::Kick, "X.......X.......", 0.0f, 0},
                {I::Snare, "....X.......X...", 0.0f, 0},
                {I::HatClosed, "x.x.x.x.x.x.x.x.", 0.3f, 0}},
      .introDrums = {{I::Kick, "X...X...X...X...", 0.0f, 0}, {I::HatClosed, "x.x.x.x.x.x.x.x.", 0.3f, 0}},
      .breakDrums = {},
      .fill = FillKind::Toms,
      .bass = I::BassSaw,
      .bassPattern = "R...R...R...F...",
      .chords = I::PadSoft,
      .chordPattern = "X-------x-------",
      .pad = I::PadSoft,
      .lead = I::Bell,
      .leadTonic = 72,
      .leadDensity = 0.35,
      .leadLegato = 0.7,
      .arp = I::Pluck,
      .arpOrder = "",
      .arpInVerse = false,
      .arpGate = 0.5,
      .sectionBars = 8,
      .mix = Mix(0.15, 0.2, 0.12, 3, 0.20, 140, 1000, 2400),
  });

  return s;
}

// The table is built on the first call, and the language makes that initialisation thread-safe. It
// is const and not rebuilt, so pointers and views into it stay valid until the program shuts down.
const std::vector<Style>& Styles() {
  static const std::vector<Style> styles = MakeStyles();
  return styles;
}

}  // namespace

// Matches the whole keyword and its case exactly, and gives a null pointer for an unknown one,
// which the caller must check. The result points into the shared table and must not be freed.
const Style* FindStyle(std::string_view keyword) {
  // Iterating by reference matters: with a copy, the returned address would belong to a local that
  // is gone after the return.
  for (const Style& style : Styles())
    if (style.keyword == keyword) return &style;
  return nullptr;
}

// The result holds views rather than copies of the text, which is fine because the table outlives
// them.
std::vector<std::string_view> StyleKeywords() {
  std::vector<std::string_view> out;
  for (const Style& style : Styles()) out.push_back(style.keyword);
  return out;
}

// Gives seven ascending semitone offsets from the tonic, all below 12. The tables are static, so
// the pointer stays valid after the return. It carries no length: callers must keep the index
// within 0 to 6 and add 12 per octave themselves. Minor at index 2 is 3, so a tonic of 33 gives
// note 36.
const int* ScaleSteps(ScaleKind kind) {
  static constexpr std::array<int, 7> kMajor{0, 2, 4, 5, 7, 9, 11};
  static constexpr std::array<int, 7> kMinor{0, 2, 3, 5, 7, 8, 10};
  // Differs from minor only at index 5, with 9 instead of 8.
  static constexpr std::array<int, 7> kDorian{0, 2, 3, 5, 7, 9, 10};
  // The step from 1 to 4 is three semitones wide, so neighbouring indexes are not always one or
  // two semitones apart.
  static constexpr std::array<int, 7> kPhrygianDominant{0, 1, 4, 5, 7, 8, 10};
  // Differs from major only at index 6, with 10 instead of 11.
  static constexpr std::array<int, 7> kMixolydian{0, 2, 4, 5, 7, 9, 10};
  // There is no default label, so compilers can warn when a new ScaleKind has no case.
  switch (kind) {
    case ScaleKind::Major:
      return kMajor.data();
    case ScaleKind::Minor:
      return kMinor.data();
    case ScaleKind::Dorian:
      return kDorian.data();
    case ScaleKind::PhrygianDominant:
      return kPhrygianDominant.data();
    case ScaleKind::Mixolydian:
      return kMixolydian.data();
  }
  // Reached only by a value outside the listed kinds, and keeps the result non-null even then.
  return kMajor.data();
}

}  // namespace songgen
