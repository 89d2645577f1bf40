// Score: what the composer decides and the renderer plays.
//
// A score is a flat list of note events on the sample grid plus the accent
// list (the moments a player would tap to), which becomes the prepared
// analysis file. Keeping the two in one record guarantees that the beats in
// the file are exactly the hits heard in the audio.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace songgen {

constexpr int kSampleRate = 44100;

enum class Instrument : uint8_t {
  // drums and percussion (pitch is a tuning offset in semitones)
  Kick,
  Snare,
  Clap,
  HatClosed,
  HatOpen,
  Crash,
  Tom,
  Shaker,
  Rim,
  Conga,
  Riser,
  // bass
  BassSaw,
  BassPulse,
  BassSub,
  BassReese,
  BassFunk,
  // chords
  PadSaw,
  PadSoft,
  EPiano,
  Stab,
  ChipPulse,
  // melodic lines
  LeadSquare,
  LeadSaw,
  LeadSuper,
  Pluck,
  Bell,
  Reed,
};

// Where a voice goes in the mix: the renderer sums buses differently
// (side-chain ducking, reverb and delay sends).
enum class Bus : uint8_t { Drums, Bass, Chords, Lead, Arp };

// The bus a voice goes to unless its role says otherwise (an arpeggio).
constexpr Bus DefaultBus(Instrument i) {
  if (i <= Instrument::Riser) return Bus::Drums;
  if (i <= Instrument::BassFunk) return Bus::Bass;
  if (i <= Instrument::ChipPulse) return Bus::Chords;
  return Bus::Lead;
}

struct NoteEvent {
  int64_t start = 0;   // first sample frame
  int64_t length = 0;  // gate length in frames (release tails go beyond it)
  Instrument instrument = Instrument::Kick;
  float pitch = 0.0f;     // MIDI note number (drums: tuning offset)
  float velocity = 1.0f;  // 0 .. 1
  float pan = 0.0f;       // -1 left .. 1 right
  Bus bus = Bus::Drums;
};

enum class SectionKind : uint8_t { Intro, Verse, Chorus, Break, Outro, Loop };

struct Section {
  SectionKind kind = SectionKind::Verse;
  int firstBar = 0;
  int bars = 0;
};

// Mix settings that belong to the style rather than to single notes.
struct MixSettings {
  double sidechainDepth = 0.0;  // 0 .. 1 gain drop of bass/chords on each kick
  double reverbSend = 0.2;
  double delaySend = 0.15;
  double delaySteps = 3.0;   // delay time in sixteenth notes
  double kickDecay = 0.18;   // seconds
  double kickPitch = 150.0;  // Hz at the start of the sweep
  double bassCutoff = 900.0;
  double padCutoff = 2600.0;
  double crackle = 0.0;  // vinyl noise level
};

struct Score {
  double bpm = 120.0;
  int64_t totalFrames = 0;
  bool loop = false;  // tails wrap around so the clip repeats seamlessly
  MixSettings mix;
  std::vector<Section> sections;
  std::vector<NoteEvent> notes;
  std::vector<int64_t> accents;  // ascending, unique sample frames
  int64_t previewStart = 0;      // where the preview clip begins
};

}  // namespace songgen
