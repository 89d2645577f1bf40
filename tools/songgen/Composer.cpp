/*
 * Composes a Score, a list of timed notes with accents, from a style, a tempo and a seed.
 * ComposeSong and ComposeLoop check their input and build a Composer, whose constructor draws the
 * melodic motifs; Song then plans the sections, writes them bar by bar and adds an ending, while
 * Loop writes a single section. One random generator serves motifs, drums and bass, so adding,
 * removing or reordering a draw changes everything drawn after it. Notes are appended in writing
 * order and sorted by time only in Finish.
 */
#include "Composer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "Rng.h"
#include "Styles.h"

namespace songgen {
namespace {

constexpr int kSteps = 16;  // sixteenths per 4/4 bar

// Shared by drum and chord patterns. A character outside the three is silent, including the '-'
// that holds a chord; 'x' passes the 0.7 accent threshold in EmitDrums and 'o' does not.
float PatternVelocity(char c) {
  switch (c) {
    case 'X':
      return 1.0f;
    case 'x':
      return 0.78f;
    case 'o':
      return 0.45f;
    default:
      return 0.0f;
  }
}

// Beats are the eighth-note positions where a hit sounds: drum hits of these
// kinds at normal or accent strength (ghost notes and sixteenths never count),
// bass notes, chord hits and, outside the verses, the lead's notes. That is
// what a dancer steps to, and it gives a beat rate of roughly 1.5 to 2 per
// quarter note, which the game turns into a track speed that grows with tempo.
bool IsAccentInstrument(Instrument i) {
  return i == Instrument::Kick || i == Instrument::Snare || i == Instrument::Clap || i == Instrument::Tom ||
         i == Instrument::Rim || i == Instrument::HatClosed || i == Instrument::HatOpen;
}

// Rounds towards minus infinity, for positive b: FloorDiv(-3, 7) is -(9 / 7) = -1, where plain
// division gives 0. Degrees below the tonic need this to land in the octave beneath.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// One note of a melodic motif, in sixteenths from the motif's start and in
// scale degrees from the lead's tonic.
struct MotifNote {
  int step = 0;
  int length = 1;
  int degree = 0;
  float velocity = 0.8f;
};
using Motif = std::vector<MotifNote>;

// Builds one score and then gives it away: Song and Loop both move score_ out, so an instance
// serves for a single call. It keeps a reference to the style, which has to outlive it.
class Composer {
public:
  Composer(const Style& style, double bpm, uint64_t seed)
      : st_(style), bpm_(bpm), rng_(seed), scale_(ScaleSteps(style.scale)) {
    // Frames per sixteenth, an eighth of a second's worth at 120 BPM. It stays fractional so that
    // positions are rounded once per event and errors do not add up over the song.
    stepFrames_ = 60.0 / bpm / 4.0 * kSampleRate;
    score_.bpm = bpm;
    score_.mix = style.mix;
    // The order of these draws is part of what a seed means. The variations come last because they
    // copy finished motifs.
    chorusA_ = MakeMotif(2, st_.leadDensity, st_.leadLegato);
    chorusB_ = MakeMotif(2, st_.leadDensity, st_.leadLegato);
    verse_ = MakeMotif(2, st_.leadDensity * 0.6, st_.leadLegato);
    // Sparse onsets with full legato: each note lasts until the next one, up to the cap of 8 steps
    // in MakeMotif.
    break_ = MakeMotif(2, st_.leadDensity * 0.35, 1.0);
    chorusA2_ = Vary(chorusA_);
    verse2_ = Vary(verse_);
  }

  // At 120 BPM a bar lasts 2 seconds, so 90 seconds give floor(87 / 2) = 43 bars; the ending
  // starts at 86 seconds and has 4 seconds to ring.
  Score Song(double lengthSeconds) {
    score_.totalFrames = std::llround(lengthSeconds * kSampleRate);
    const double barSeconds = kSteps * stepFrames_ / kSampleRate;
    // The final chord needs room to ring out before the end of the file.
    const int bars = static_cast<int>(std::floor((lengthSeconds - 3.0) / barSeconds));
    PlanSections(bars);
    for (size_t i = 0; i < score_.sections.size(); ++i) {
      const Section& sec = score_.sections[i];
      const SectionKind next = i + 1 < score_.sections.size() ? score_.sections[i + 1].kind : SectionKind::Outro;
      const bool last = i + 1 == score_.sections.size();
      for (int b = 0; b < sec.bars; ++b) EmitBar(sec, b, next, last);
    }
    EmitEnding(bars);
    ChoosePreview(lengthSeconds);
    // Sorting has to wait until everything is written, because EmitBar, EmitChords and EmitArp
    // find their own notes at the end of the list.
    Finish();
    return std::move(score_);
  }

  Score Loop(int bars) {
    score_.loop = true;
    // The length is exactly the bars, with no room for an ending. The last bar still gets a drum
    // fill, since EmitBar exempts loops from the rule that the last section has none.
    score_.totalFrames = std::llround(bars * kSteps * stepFrames_);
    score_.sections.push_back(Section{SectionKind::Loop, 0, bars});
    for (int b = 0; b < bars; ++b) EmitBar(score_.sections[0], b, SectionKind::Loop, true);
    Finish();
    return std::move(score_);
  }

private:
  // ---- form ----

  void PlanSections(int bars) {
    // Has to be positive: with 0 the loop below would plan sections of no length and never finish.
    const int unit = st_.sectionBars;
    const int intro = bars >= 48 ? 8 : 4;
    int outro = 4;
    int remaining = bars - intro - outro;
    std::vector<Section>& out = score_.sections;
    out.push_back(Section{SectionKind::Intro, 0, intro});
    const bool hasBreak = !st_.breakProgression.empty();
    const SectionKind order[] = {
        SectionKind::Verse,  SectionKind::Chorus, hasBreak ? SectionKind::Break : SectionKind::Verse,
        SectionKind::Chorus, SectionKind::Verse,  SectionKind::Chorus,
        SectionKind::Chorus};
    int bar = intro;
    // The form repeats from its start when all seven entries are used. Each section takes a full
    // unit, else half a unit, else 4 bars.
    for (int i = 0; remaining >= 4; ++i) {
      const SectionKind kind = order[i % std::size(order)];
      int length = remaining >= unit ? unit : (remaining >= unit / 2 ? unit / 2 : 4);
      out.push_back(Section{kind, bar, length});
      bar += length;
      remaining -= length;
    }
    // Fewer than 4 bars are left after the loop and they lengthen the outro. For 43 bars and a
    // unit of 8: intro 4, four sections of 8, 3 left over, outro 7.
    outro += remaining;
    // Whatever fitted, the song peaks right before it winds down.
    if (out.size() > 1 && out.back().kind != SectionKind::Chorus) out.back().kind = SectionKind::Chorus;
    out.push_back(Section{SectionKind::Outro, bar, outro});
  }

  int ChordDegree(SectionKind kind, int barInSection) const {
    // The verse progression also serves the intro, the outro and a break without chords of its
    // own.
    const std::vector<int>* prog = &st_.verseProgression;
    if (kind == SectionKind::Chorus || kind == SectionKind::Loop) prog = &st_.chorusProgression;
    if (kind == SectionKind::Break && !st_.breakProgression.empty()) prog = &st_.breakProgression;
    // With 2 bars per chord and four chords, bar 9 gives 9 / 2 = 4, which wraps to the first
    // chord. The chosen progression must not be empty, or the remainder divides by zero.
    const int index = (barInSection / st_.barsPerChord) % static_cast<int>(prog->size());
    return (*prog)[index];
  }

  // ---- pitch helpers ----

  int DegreeToMidi(int tonic, int degree) const {
    // Degree -1 gives octave -1 and index 6: the seventh scale step, one octave down. The index
    // always falls in 0 .. 6, so the scale needs seven entries.
    const int octave = FloorDiv(degree, 7);
    return tonic + 12 * octave + scale_[degree - 7 * octave];
  }

  std::vector<int> ChordTones(int root) const {
    // Every second scale degree from the root, so the scale decides whether the chord is major or
    // minor.
    std::vector<int> degrees = {root, root + 2, root + 4};
    if (st_.sevenths) degrees.push_back(root + 6);
    return degrees;
  }

  // Close voicing near middle C that moves as little as possible from the
  // previous chord, so pads glide instead of jumping.
  std::vector<int> Voicing(int root) {
    std::vector<int> pcs;
    for (int d : ChordTones(root)) pcs.push_back(DegreeToMidi(60, d) % 12);
    std::vector<int> best;
    double bestCost = 1e9;
    for (size_t inv = 0; inv < pcs.size(); ++inv) {
      std::vector<int> notes;
      // Puts the lowest note in 52 .. 63: pitch class 0 gives 52 + 8 = 60. The other tones then
      // climb from it, each to the next pitch of its class.
      int pitch = 52 + ((pcs[inv] - 52) % 12 + 12) % 12;
      notes.push_back(pitch);
      for (size_t k = 1; k < pcs.size(); ++k) {
        const int pc = pcs[(inv + k) % pcs.size()];
        int next = notes.back() + 1;
        while ((next % 12 + 12) % 12 != pc) ++next;
        notes.push_back(next);
      }
      double cost = 0;
      // The cost is the total movement in semitones. After 60 64 67, a chord of classes 5 9 0
      // costs 21 as 53 57 60, 9 as 57 60 65 and 3 as 60 65 69, so the last one wins. Without a
      // previous chord of the same size, the voicing whose mean is nearest 62 is taken.
      if (lastVoicing_.size() == notes.size()) {
        for (size_t k = 0; k < notes.size(); ++k) cost += std::abs(notes[k] - lastVoicing_[k]);
      } else {
        double mean = 0;
        for (int n : notes) mean += n;
        cost = std::abs(mean / notes.size() - 62.0);
      }
      if (cost < bestCost) {
        bestCost = cost;
        best = notes;
      }
    }
    // EmitBar asks for a voicing in every bar, even one where no chord starts. That does no harm
    // to the glide: repeating the same chord costs 0, so its voicing stays.
    lastVoicing_ = best;
    return best;
  }

  int BassRoot(int root) const {
    int pitch = DegreeToMidi(st_.tonic, root);
    // Keeps the bass near its tonic: a root 9 semitones up is played 3 below instead.
    if (pitch > st_.tonic + 7) pitch -= 12;
    return pitch;
  }

  // Nearest chord tone (in scale degrees) to `degree`.
  int SnapToChord(int degree, int root) const {
    for (int distance = 0; distance < 4; ++distance) {
      // The lower neighbour is tried first, so ties go down: over root 0, degree 3 becomes 2.
      // Degree 6 becomes 7, the root above. Only root, third and fifth count as targets, even when
      // the style uses sevenths.
      for (int sign : {-1, 1}) {
        const int d = degree + sign * distance;
        const int rel = ((d - root) % 7 + 7) % 7;
        if (rel == 0 || rel == 2 || rel == 4) return d;
      }
    }
    return degree;
  }

  // ---- motifs ----

  Motif MakeMotif(int bars, double density, double legato) {
    // Relative chance of a note starting on each sixteenth, highest on the quarter notes.
    static constexpr double kWeight[kSteps] = {1.0, 0.12, 0.45, 0.18, 0.8,  0.12, 0.5, 0.2,
                                               0.9, 0.12, 0.45, 0.18, 0.75, 0.15, 0.5, 0.3};
    std::vector<int> onsets;
    const int total = bars * kSteps;
    // Phrases breathe: the last beat of the motif stays free.
    for (int s = 0; s < total - 4; ++s) {
      // With density 0.5, step 4 gets 0.8 * 0.5 * 1.6 = 0.64 and step 1 only 0.096. Step 0 always
      // sounds and uses no random draw, so a motif is never empty.
      const double p = std::min(1.0, kWeight[s % kSteps] * density * 1.6);
      if (s == 0 || rng_.Chance(p)) onsets.push_back(s);
    }
    Motif motif;
    int degree = rng_.Range(0, 3) * 2;  // start on the tonic, third or fifth
    for (size_t i = 0; i < onsets.size(); ++i) {
      const int next = i + 1 < onsets.size() ? onsets[i + 1] : total;
      const int gap = next - onsets[i];
      MotifNote n;
      n.step = onsets[i];
      // The gap to the next onset, or to the motif's end for the last note, scaled by legato and
      // held within 1 .. 8 steps: a gap of 6 at legato 0.5 gives 3.
      n.length = std::max(1, static_cast<int>(std::lround(gap * legato)));
      n.length = std::min(n.length, 8);
      n.degree = degree;
      n.velocity = (onsets[i] % 4 == 0 ? 0.9f : 0.75f) + 0.05f * rng_.Noise();
      motif.push_back(n);
      // Mostly stepwise motion with an occasional leap, kept in a singable range.
      static constexpr int kMoves[] = {-2, -1, -1, -1, 0, 1, 1, 1, 2, 2, 3, -3, 4, -4};
      degree += kMoves[rng_.Range(0, static_cast<int>(std::size(kMoves)))];
      // A pull back by three, not a hard limit: a leap of 4 from degree 8 reaches 12 and settles
      // on 9.
      if (degree > 8) degree -= 3;
      if (degree < -2) degree += 3;
    }
    return motif;
  }

  Motif Vary(const Motif& motif) {
    Motif out = motif;
    const size_t n = out.size();
    // Only the last two notes move, by up to two degrees. Rhythm and opening stay the same, so the
    // phrase is heard as an answer to the original.
    for (size_t i = n > 2 ? n - 2 : 0; i < n; ++i) out[i].degree += rng_.Range(-2, 3);
    return out;
  }

  // ---- emission ----

  int64_t StepFrame(int64_t globalStep) const {
    // Swing delays the odd sixteenths by a fraction of a step: with 0.2, step 3 sounds at 3.2.
    // Even steps, where the accents fall, stay on the grid.
    const double swing = (globalStep % 2 != 0) ? st_.swing : 0.0;
    return std::llround((static_cast<double>(globalStep) + swing) * stepFrames_);
  }

  int64_t Frames(double steps) const { return std::llround(steps * stepFrames_); }

  // Returns whether the note was kept (notes past the end are dropped).
  bool Add(Instrument instrument, int64_t globalStep, double lengthSteps, float pitch, float velocity, float pan,
           bool accent = false) {
    NoteEvent e;
    e.start = StepFrame(globalStep);
    e.length = std::max<int64_t>(1, Frames(lengthSteps));
    e.instrument = instrument;
    e.pitch = pitch;
    e.velocity = std::clamp(velocity, 0.0f, 1.0f);
    e.pan = pan;
    e.bus = DefaultBus(instrument);
    // Only the start is tested, so a note that begins in time may ring past the end. A dropped
    // note leaves no accent either.
    if (e.start >= score_.totalFrames) return false;
    score_.notes.push_back(e);
    if (accent) {
      score_.accents.push_back(e.start);
      ++barAccents_;
    }
    return true;
  }

  void MarkAccent(const NoteEvent& e) {
    // For chords: EmitChords calls it once for a whole chord, where Add would record an accent for
    // each note.
    score_.accents.push_back(e.start);
    ++barAccents_;
  }

  void EmitBar(const Section& sec, int barInSection, SectionKind next, bool lastSection) {
    const int globalBar = sec.firstBar + barInSection;
    const int64_t barStep = static_cast<int64_t>(globalBar) * kSteps;
    const int root = ChordDegree(sec.kind, barInSection);
    const bool lastBar = barInSection == sec.bars - 1;
    // The last bar of a section gets either a build-up, when a chorus follows, or a fill, never
    // both. The outro and the song's final section get neither.
    const bool buildUp = lastBar && next == SectionKind::Chorus && sec.kind != SectionKind::Loop;
    const bool fill =
        lastBar && !buildUp && sec.kind != SectionKind::Outro && !(lastSection && sec.kind != SectionKind::Loop);
    // Counts this bar's accents only; together with the first note's index it drives the fallback
    // at the end of this method.
    barAccents_ = 0;
    const size_t barFirstNote = score_.notes.size();

    EmitDrums(sec, barInSection, barStep, buildUp, fill);
    if (sec.kind == SectionKind::Chorus && barInSection == 0) Add(Instrument::Crash, barStep, 16, 0, 0.9f, -0.25f);
    if (sec.kind == SectionKind::Outro && barInSection == 0) Add(Instrument::Crash, barStep, 16, 0, 0.7f, -0.25f);
    // The riser spans the last two bars before the chorus.
    if (buildUp && sec.bars >= 2) Add(Instrument::Riser, barStep - kSteps, 2 * kSteps, 0, 0.8f, 0.0f);

    const std::vector<int> voicing = Voicing(root);
    EmitBass(sec, barInSection, barStep, root);
    EmitChords(sec, barInSection, barStep, voicing);
    EmitLead(sec, barInSection, barStep);
    EmitArp(sec, barStep, voicing);

    // A bar without a strong hit (intro, breakdown) still gives the player
    // whatever sounds on its first and third beat: the chord change, a hat.
    if (barAccents_ == 0) {
      // Step 8 is the third beat. The notes of a chord share one start and add the same accent
      // several times; Finish removes the repeats.
      const int64_t downbeat = StepFrame(barStep);
      const int64_t third = StepFrame(barStep + 8);
      for (size_t k = barFirstNote; k < score_.notes.size(); ++k) {
        const int64_t start = score_.notes[k].start;
        if (start == downbeat || start == third) score_.accents.push_back(start);
      }
    }
  }

  void EmitDrums(const Section& sec, int barInSection, int64_t barStep, bool buildUp, bool fill) {
    const std::vector<DrumLine>* lines = &st_.drums;
    if (sec.kind == SectionKind::Intro || sec.kind == SectionKind::Outro) lines = &st_.introDrums;
    if (sec.kind == SectionKind::Break) lines = &st_.breakDrums;
    // A long intro starts with its lighter half: no kick yet.
    const bool sparse = sec.kind == SectionKind::Intro && sec.bars >= 8 && barInSection < sec.bars / 2;
    // First step that the build-up or fill takes over: 0 for the whole bar, 8 for toms, 12 for
    // snares, and 16 when there is neither. Kick and shaker play on through it.
    const int fillFrom = buildUp ? 0 : (fill ? (st_.fill == FillKind::Toms ? 8 : 12) : kSteps);
    for (const DrumLine& line : *lines) {
      if (sparse && line.instrument == Instrument::Kick) continue;
      for (int s = 0; s < kSteps; ++s) {
        // Reads 16 characters without looking for an end, so every drum pattern has to be a full
        // bar long.
        const float v = PatternVelocity(line.pattern[s]);
        if (v <= 0.0f) continue;
        const bool replaced =
            s >= fillFrom && line.instrument != Instrument::Kick && line.instrument != Instrument::Shaker;
        if (replaced) continue;
        const float vel = v * (1.0f + 0.04f * rng_.Noise());
        // Tests the pattern's strength before the random variation, so the accents do not depend
        // on the seed.
        const bool accent = IsAccentInstrument(line.instrument) && v >= 0.7f && s % 2 == 0;
        Add(line.instrument, barStep + s, 2, line.pitch, vel, line.pan, accent);
      }
    }
    if (buildUp) {
      // Snare roll: eighths, then sixteenths, growing louder into the chorus.
      for (int s = 0; s < kSteps; ++s) {
        if (s < 8 && s % 2 != 0) continue;
        // Rises from 0.45 to 1.0. Step 4 reaches about 0.60 and step 8 about 0.74, so only steps 8
        // and 12 become accents.
        const float vel = 0.45f + 0.55f * static_cast<float>(s) / (kSteps - 1);
        Add(Instrument::Snare, barStep + s, 2, 0, vel, 0.0f, s % 4 == 0 && vel >= 0.7f);
      }
    } else if (fill) {
      if (st_.fill == FillKind::Toms) {
        // Three arrays read in parallel: the pitch falls from 7 to -3 while the hits move across
        // the stereo field from 0.4 to -0.4. Steps 8 and 12 are accented.
        static constexpr int kSteps8[] = {8, 10, 12, 13, 14, 15};
        static constexpr float kPitch[] = {7, 7, 3, 3, 0, -3};
        static constexpr float kPan[] = {0.4f, 0.4f, 0.0f, 0.0f, -0.4f, -0.4f};
        for (size_t i = 0; i < std::size(kSteps8); ++i)
          Add(Instrument::Tom, barStep + kSteps8[i], 2, kPitch[i], 0.85f, kPan[i], kSteps8[i] % 4 == 0);
      } else {
        static constexpr float kVel[] = {0.6f, 0.7f, 0.82f, 0.95f};
        for (int i = 0; i < 4; ++i) Add(Instrument::Snare, barStep + 12 + i, 2, 0, kVel[i], 0.0f, i == 0);
      }
    }
  }

  void EmitBass(const Section& sec, int barInSection, int64_t barStep, int root) {
    const int pitchRoot = BassRoot(root);
    if (sec.kind == SectionKind::Intro) return;
    if (sec.kind == SectionKind::Break) {
      // Long held roots carry the harmony through the breakdown's second half.
      if (barInSection >= sec.bars / 2) Add(st_.bass, barStep, 15.5, static_cast<float>(pitchRoot), 0.6f, 0.0f);
      return;
    }
    // One character per sixteenth, 16 in all. A '-' extends the note before it and, like a rest,
    // starts nothing.
    const char* p = st_.bassPattern;
    for (int s = 0; s < kSteps; ++s) {
      const char c = p[s];
      int pitch = pitchRoot;
      switch (c) {
        case 'R':
          break;
        case 'U':
          pitch = pitchRoot + 12;
          break;
        case 'F':
          // The interval is measured in the scale from this chord's root, then added to the folded
          // bass pitch. In a major scale it is 7 semitones over degree 0 but 6 over degree 6.
          pitch = pitchRoot + DegreeToMidi(0, root + 4) - DegreeToMidi(0, root);
          break;
        case 'T':
          pitch = pitchRoot + DegreeToMidi(0, root + 2) - DegreeToMidi(0, root);
          break;
        default:
          continue;
      }
      int length = 1;
      while (s + length < kSteps && p[s + length] == '-') ++length;
      const float vel = (s % 4 == 0 ? 0.95f : 0.8f) + 0.03f * rng_.Noise();
      // "R---" counts 4 steps and sounds for 3.68, which leaves a small gap before the next note.
      Add(st_.bass, barStep + s, length * 0.92, static_cast<float>(pitch), vel, 0.0f, s % 2 == 0);
    }
  }

  // Returns whether the chord was kept (it may start past the end).
  bool AddChord(Instrument instrument, int64_t step, double lengthSteps, const std::vector<int>& voicing,
                float velocity) {
    bool added = false;
    for (size_t k = 0; k < voicing.size(); ++k) {
      // Spreads the notes from low to high across the stereo field: a triad is panned -0.35, 0 and
      // 0.35.
      const float spread = voicing.size() > 1 ? static_cast<float>(k) / (voicing.size() - 1) : 0.5f;
      added |= Add(instrument, step, lengthSteps, static_cast<float>(voicing[k]), velocity, -0.35f + 0.7f * spread);
    }
    return added;
  }

  void EmitChords(const Section& sec, int barInSection, int64_t barStep, const std::vector<int>& voicing) {
    const bool padOnly =
        sec.kind == SectionKind::Intro || sec.kind == SectionKind::Break || sec.kind == SectionKind::Outro;
    const bool chordStart = barInSection % st_.barsPerChord == 0;
    if (padOnly || sec.kind == SectionKind::Chorus || std::string_view(st_.chordPattern).empty()) {
      if (chordStart) {
        // One pad note covers all bars of the chord and stops half a step early, ahead of the next
        // chord.
        const double length = st_.barsPerChord * kSteps - 0.5;
        const float vel = padOnly ? 0.8f : 0.5f;
        AddChord(st_.pad, barStep, length, voicing, vel);
      }
      if (padOnly) return;
    }
    const char* p = st_.chordPattern;
    // The end check lets a pattern be empty or shorter than a bar; with an empty one the pad above
    // is the only chord sound.
    for (int s = 0; p[s] != '\0' && s < kSteps; ++s) {
      const float v = PatternVelocity(p[s]);
      if (v <= 0.0f) continue;
      int length = 1;
      while (s + length < kSteps && p[s + length] == '-') ++length;
      // A single step sounds for 0.7 of its length and a held one stops 0.3 early, so three steps
      // sound for 2.7.
      const double gate = length == 1 ? 0.7 : length - 0.3;
      if (AddChord(st_.chords, barStep + s, gate, voicing, std::max(v, 0.6f) * 0.9f) && s % 2 == 0)
        MarkAccent(score_.notes.back());
    }
  }

  void EmitLead(const Section& sec, int barInSection, int64_t barStep) {
    const Motif* motif = nullptr;
    float octave = 0.0f;
    float gain = 1.0f;
    // Motifs are two bars long, so pair numbers the motif within the section. A chorus of eight
    // bars plays A, varied A, B and A.
    const int pair = barInSection / 2;
    const bool secondBar = barInSection % 2 == 1;
    switch (sec.kind) {
      case SectionKind::Chorus:
      case SectionKind::Loop: {
        switch (pair % 4) {
          case 0:
            motif = &chorusA_;
            break;
          case 1:
            motif = &chorusA2_;
            break;
          case 2:
            motif = &chorusB_;
            break;
          default:
            motif = &chorusA_;
            break;
        }
        break;
      }
      case SectionKind::Verse:
        motif = pair % 2 == 1 ? &verse2_ : &verse_;
        octave = -12.0f;
        gain = 0.75f;
        break;
      case SectionKind::Break:
        motif = &break_;
        gain = 0.85f;
        break;
      default:
        return;
    }
    // True in the last bar of every eight, where the phrase comes to rest.
    const bool phraseEnd = (pair % 4 == 3) && secondBar;
    const int first = secondBar ? kSteps : 0;
    for (size_t i = 0; i < motif->size(); ++i) {
      const MotifNote& n = (*motif)[i];
      if (n.step < first || n.step >= first + kSteps) continue;
      const int s = n.step - first;
      const int root = ChordDegree(sec.kind, barInSection);
      int degree = n.degree;
      const bool lastNote = i + 1 == motif->size();
      if (phraseEnd && lastNote) {
        // Rounds to the nearest octave of the chord's root: over root 0, degree 3 goes to 0 and
        // degree 4 to 7. Notes on a beat are otherwise moved to a chord tone, and the rest keep
        // their drawn degree.
        degree = root + 7 * FloorDiv(degree - root + 3, 7);
      } else if (s % 4 == 0) {
        degree = SnapToChord(degree, root);
      }
      const float pitch = static_cast<float>(DegreeToMidi(st_.leadTonic, degree)) + octave;
      const double length = std::min<double>(n.length, kSteps * 2 - n.step);
      // The lead's notes on the beat are tapped along as much as the drums;
      // the others only decorate. (Verses keep their lead in the background.)
      const bool accent = s % 2 == 0 && sec.kind != SectionKind::Verse;
      Add(st_.lead, barStep + s, length, pitch, n.velocity * gain, -0.15f, accent);
    }
  }

  void EmitArp(const Section& sec, int64_t barStep, const std::vector<int>& voicing) {
    if (std::string_view(st_.arpOrder).empty()) return;
    const bool on = sec.kind == SectionKind::Chorus || sec.kind == SectionKind::Loop ||
                    (st_.arpInVerse && (sec.kind == SectionKind::Verse || sec.kind == SectionKind::Break));
    if (!on) return;
    std::vector<int> tones = voicing;
    // The lowest note an octave up gives the pattern one more tone to reach.
    tones.push_back(voicing.front() + 12);
    const std::string_view order(st_.arpOrder);
    for (int s = 0; s < kSteps; ++s) {
      // Digits pick a tone, and those too high take the top one: '4' with a triad means index 3.
      // The order repeats until the bar is full and starts afresh in the next.
      const int index = std::min<int>(order[s % order.size()] - '0', static_cast<int>(tones.size()) - 1);
      const float vel = s % 4 == 0 ? 0.8f : 0.62f;
      // The bus is changed only if the note was kept; otherwise back() would be some earlier note.
      if (Add(st_.arp, barStep + s, st_.arpGate, static_cast<float>(tones[index] + 12), vel, 0.3f))
        score_.notes.back().bus = Bus::Arp;
    }
  }

  void EmitEnding(int bar) {
    const int64_t step = static_cast<int64_t>(bar) * kSteps;
    const int root = 0;  // the song ends on its tonic
    const std::vector<int> voicing = Voicing(root);
    // Steps left in the file, less one. Song leaves at least 3 seconds, which is 8 steps even at
    // 40 BPM, so this stays positive; pad and lead hold only part of it and leave the rest for
    // their decay.
    const double ringSteps = (score_.totalFrames - StepFrame(step)) / stepFrames_ - 1.0;
    Add(Instrument::Kick, step, 2, 0, 1.0f, 0.0f, true);
    Add(Instrument::Crash, step, 16, 0, 1.0f, -0.25f);
    Add(st_.bass, step, std::min(ringSteps, 8.0), static_cast<float>(BassRoot(root)), 0.9f, 0.0f);
    AddChord(st_.pad, step, ringSteps * 0.6, voicing, 0.8f);
    Add(st_.lead, step, std::min(ringSteps * 0.5, 12.0), static_cast<float>(DegreeToMidi(st_.leadTonic, 0)), 0.8f,
        -0.15f);
  }

  void ChoosePreview(double /*lengthSeconds*/) {
    // Used when the song has no chorus; otherwise the first chorus is taken.
    int64_t start = score_.totalFrames / 3;
    for (const Section& s : score_.sections) {
      if (s.kind == SectionKind::Chorus) {
        start = StepFrame(static_cast<int64_t>(s.firstBar) * kSteps);
        break;
      }
    }
    // Leaves at least 15 seconds after the start where the song is long enough, more than the 12
    // of kPreviewSeconds. The inner max keeps the upper bound from going below 0, which std::clamp
    // does not allow.
    const int64_t maxStart = score_.totalFrames - static_cast<int64_t>(15.0 * kSampleRate);
    score_.previewStart = std::clamp<int64_t>(start, 0, std::max<int64_t>(0, maxStart));
  }

  void Finish() {
    // unique only removes neighbours, so the sort has to come first. A kick, a bass note and a
    // chord on the same frame end up as one accent.
    std::sort(score_.accents.begin(), score_.accents.end());
    score_.accents.erase(std::unique(score_.accents.begin(), score_.accents.end()), score_.accents.end());
    // Stable, so notes that start together keep the order in which they were written and the
    // result is repeatable.
    std::stable_sort(score_.notes.begin(), score_.notes.end(),
                     [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
  }

  const Style& st_;
  double bpm_;
  Rng rng_;
  const int* scale_;
  double stepFrames_ = 0;
  Score score_;
  Motif chorusA_, chorusA2_, chorusB_, verse_, verse2_, break_;
  // Empty until the first chord, which is how Voicing knows that there is nothing to glide from.
  std::vector<int> lastVoicing_;
  int barAccents_ = 0;
};

const Style& RequireStyle(const std::string& keyword, double bpm) {
  const Style* style = FindStyle(keyword);
  if (!style) {
    std::string known;
    for (std::string_view k : StyleKeywords()) known += (known.empty() ? "" : ", ") + std::string(k);
    throw std::invalid_argument("unknown style \"" + keyword + "\" (known: " + known + ")");
  }
  // The negated range also turns away NaN, and a tempo of 0 never reaches the division in the
  // constructor.
  if (!(bpm >= 40.0 && bpm <= 300.0)) throw std::invalid_argument("tempo out of range 40 .. 300 BPM");
  return *style;
}

}  // namespace

Score ComposeSong(const SongRecipe& recipe) {
  const Style& style = RequireStyle(recipe.style, recipe.bpm);
  // The lower limit leaves time for some bars besides the 3 seconds that Song keeps for the
  // ending.
  if (!(recipe.lengthSeconds >= 20.0 && recipe.lengthSeconds <= 600.0))
    throw std::invalid_argument("song length out of range 20 .. 600 s");
  return Composer(style, recipe.bpm, recipe.seed).Song(recipe.lengthSeconds);
}

Score ComposeLoop(const std::string& styleName, double bpm, int bars, uint64_t seed) {
  const Style& style = RequireStyle(styleName, bpm);
  // Checked before anything is composed; a loop of 0 bars would have no length.
  if (bars < 1 || bars > 64) throw std::invalid_argument("loop length out of range 1 .. 64 bars");
  return Composer(style, bpm, seed).Loop(bars);
}

}  // namespace songgen
