// Effects: the game's short sound effects, one per SongEff member.
#pragma once
#include <string_view>
#include <vector>

namespace songgen {

// The SongEff member names, in the enumeration's order (values 1 .. 11).
const std::vector<std::string_view>& SongEffNames();

// Interleaved stereo at kSampleRate, peak at -3 dBFS. Empty for an unknown name.
std::vector<float> RenderEffect(std::string_view name);

}  // namespace songgen
