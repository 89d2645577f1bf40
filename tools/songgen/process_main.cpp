// kuvo_songgen_process: writes the prepared analysis files of the built-in
// songs that the catalogue marks with "hasProcessFile", into the package's
// "process" folder, from where the first run copies them.
//
//   kuvo_songgen_process --songs content/songs.json --out build/generated
//
// The beats are the composer's own accents (the eighth-note positions where a
// drum, bass, chord or lead hit sounds), so the file holds exactly the hits
// that are heard: the hand-made form of an analysis list, peaks only, each at
// the sample where its hit starts.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "Composer.h"
#include "analysis/BeatRate.h"
#include "analysis/SongDataManager.h"

namespace fs = std::filesystem;
using namespace songgen;

namespace {

std::vector<SpectralFluxInfo> PeaksOf(const Score& score) {
  std::vector<SpectralFluxInfo> list;
  list.reserve(score.accents.size());
  for (int64_t frame : score.accents) {
    SpectralFluxInfo info;
    info.time = static_cast<float>(static_cast<double>(frame) / kSampleRate);
    info.isPeak = true;
    list.push_back(info);
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path songsFile, out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--songs" && i + 1 < argc)
      songsFile = argv[++i];
    else if (arg == "--out" && i + 1 < argc)
      out = argv[++i];
    else {
      std::fprintf(stderr, "usage: kuvo_songgen_process --songs FILE --out DIR\n");
      return 2;
    }
  }
  if (songsFile.empty() || out.empty()) {
    std::fprintf(stderr, "usage: kuvo_songgen_process --songs FILE --out DIR\n");
    return 2;
  }
  std::string error;
  const auto songs = LoadCatalogue(songsFile, &error);
  if (!songs) {
    std::fprintf(stderr, "kuvo_songgen_process: %s\n", error.c_str());
    return 1;
  }
  for (const CatalogueSong& song : *songs) {
    if (!song.hasProcessFile) continue;
    Score score;
    try {
      score = ComposeSong(ToRecipe(song));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kuvo_songgen_process: song %d (%s): %s\n", song.id, song.name.c_str(), e.what());
      return 1;
    }
    const std::vector<SpectralFluxInfo> list = PeaksOf(score);
    const fs::path path = out / ProcessFilePath(song);
    if (!SongDataManager::WriteSongDateFile(list, path.string(), &error)) {
      std::fprintf(stderr, "kuvo_songgen_process: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    // What the game will make of it (before the catalogue's correction).
    const float length = static_cast<float>(score.totalFrames) / kSampleRate;
    const int32_t measured = BeatRate::MeasuredBpm(BeatRate::CountPeaks(list), length);
    const BeatRate rate = BeatRate::Clamp(measured);
    std::printf("  %-36s %4zu peaks  beat rate %3d -> track speed %.1f  (tempo %.0f)\n", ProcessFilePath(song).c_str(),
                list.size(), measured, BeatRate::TrackSpeed(rate.bpm), song.bpm);
  }
  return 0;
}
