// ParallelDecode: a whole sound file decoded by several readers side by side,
// each its own contiguous part, into one interleaved buffer. Only for files
// whose reader reports exactSeek: the result is then the same, value for
// value, as one front-to-back decode.
#pragma once
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/dsp/AudioFileReader.h"

namespace engine::dsp {

// The cores this process may run on (its CPU affinity: taskset, cgroups), at least 1.
int UsableCores();

// Decodes the file `reader` has open (it reports exactSeek and a length)
// with `threads` readers (the others opened through it, see
// AudioFileReader::OpenerOfAnother) into `out` (frames · channels values).
// Returns false, with `out` emptied, when the file does not decode to
// exactly the length its header gives or a part cannot be read: the caller
// then decodes it front to back.
bool DecodeSideBySide(std::unique_ptr<AudioFileReader> reader, int threads, std::vector<float>& out);

}  // namespace engine::dsp
