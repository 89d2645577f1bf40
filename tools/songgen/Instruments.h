// Instruments: one synthesised voice per note event.
//
// Drums are short fixed-length sounds; pitched voices hold for the note's gate
// and then release. A voice writes from index 0 (= the note's start frame);
// the mixer places, pans and sums it.
#pragma once
#include <cstdint>
#include <vector>

#include "Rng.h"
#include "Score.h"

namespace songgen {

struct VoiceBuffer {
  std::vector<float> left;
  std::vector<float> right;  // used only when `stereo`
  bool stereo = false;
};

// Frames the voice of `e` lasts, release tail included.
int64_t VoiceFrames(const NoteEvent& e, const MixSettings& mix);

// Renders `e` into `out` (resized to VoiceFrames). Noise comes from `rng`.
void RenderVoice(const NoteEvent& e, const MixSettings& mix, Rng& rng, VoiceBuffer& out);

// Mix level of an instrument, so that the parts sit together at velocity 1.
float InstrumentGain(Instrument i);

}  // namespace songgen
