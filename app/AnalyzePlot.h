// The picture `kuvo analyze --plot` draws of a song's analysis: the mono
// waveform above, the spectral flux with its adaptive threshold and the
// peaks below, on one time axis, as a PNG.
#pragma once
#include <filesystem>
#include <string>

#include "analysis/BeatRate.h"
#include "analysis/SongFileAnalysis.h"

// Writes the picture to `path` (replacing it whole or not at all); false with
// the reason in `error`.
bool DrawAnalysisPlot(const std::string& title, const SongFileAnalysis& analysis, const BeatRate& rate,
                      const std::filesystem::path& path, std::string& error);
