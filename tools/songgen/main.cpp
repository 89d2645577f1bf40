// kuvo_songgen: synthesises the game's built-in media into the generated
// folder — the songs and their preview clips, the sound effects and the menu
// music loops. Runs as a build step; the same inputs give the same bytes.
//
//   kuvo_songgen --songs content/songs.json --out build/generated
//                [--song ID]... [--effects] [--menu]
//
// Without --song, --effects or --menu everything is generated. One line per
// written file reports its length, peak and loudness.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "AudioFile.h"
#include "Catalogue.h"
#include "Composer.h"
#include "Effects.h"
#include "Renderer.h"
#include "Rng.h"
#include "engine/files/AtomicFile.h"

namespace fs = std::filesystem;
using namespace songgen;

namespace {

// Scans both channels of the interleaved samples together, so the louder side decides. An empty
// buffer gives 0, which Db then shows as its floor.
double PeakOf(const std::vector<float>& samples) {
  double peak = 0.0;
  for (float v : samples) peak = std::max(peak, static_cast<double>(std::fabs(v)));
  return peak;
}

// An amplitude of 1.0 is 0 dB and 0.5 is about -6 dB. Zero has no finite logarithm, so silence is
// reported as -120.
double Db(double amplitude) { return amplitude > 0.0 ? 20.0 * std::log10(amplitude) : -120.0; }

// Encodes the whole file in memory before touching the disk, so a failed encoding leaves the
// target path as it was. The relative path serves both as the destination below the output folder
// and as the label in messages.
bool Write(const fs::path& out, const fs::path& relative, const std::vector<float>& stereo, std::string_view ext) {
  std::string bytes, error;
  if (!EncodeAudio(stereo, 2, kSampleRate, ext, relative.generic_string(), bytes, &error)) {
    std::fprintf(stderr, "kuvo_songgen: %s: %s\n", relative.c_str(), error.c_str());
    return false;
  }
  if (!engine::WriteFileAtomic(out / relative, bytes, &error)) {
    std::fprintf(stderr, "kuvo_songgen: %s\n", error.c_str());
    return false;
  }
  // Two floats make one frame, hence the halving: 88200 samples are 44100 frames, or 1.0 s. The kB
  // figure is rounded down.
  std::printf("  %-40s %6.1f s  peak %5.1f dBFS  rms %5.1f dBFS  %6zu kB\n", relative.c_str(),
              static_cast<double>(stereo.size() / 2) / kSampleRate, Db(PeakOf(stereo)), GatedRmsDb(stereo),
              bytes.size() / 1024);
  return true;
}

// The preview is cut from the already mastered song, so it keeps that song's level. If writing the
// song fails, the preview is not attempted; if only the preview fails, the song file stays in
// place.
bool GenerateSong(const fs::path& out, const CatalogueSong& song) {
  Score score;
  try {
    score = ComposeSong(ToRecipe(song));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kuvo_songgen: song %d (%s): %s\n", song.id, song.name.c_str(), e.what());
    return false;
  }
  const std::vector<float> audio = RenderScore(score, song.seed, Master{});
  const std::vector<float> preview = CutPreview(audio, score.previewStart, kPreviewSeconds);
  return Write(out, SongAudioPath(song), audio, song.ext) && Write(out, PreviewPath(song), preview, song.ext);
}

// Stops at the first effect that cannot be written; those before it remain on disk.
bool GenerateEffects(const fs::path& out) {
  for (std::string_view member : SongEffNames())
    if (!Write(out, EffectPath(member), RenderEffect(member), "wav")) return false;
  return true;
}

bool GenerateMenuMusic(const fs::path& out) {
  for (const MenuLoop& loop : MenuLoops()) {
    // The loop's name seeds both composition and rendering, so renaming a loop changes its music
    // as well as its path.
    const Score score = ComposeLoop(std::string(loop.style), loop.bpm, loop.bars, HashName(loop.name));
    Master master;
    master.targetRmsDb = -18.0;  // behind the menu's voices and effects
    if (!Write(out, MenuMusicPath(loop.name), RenderScore(score, HashName(loop.name), master), "ogg")) return false;
  }
  return true;
}

// Returns the exit status for a bad command line, 2, distinct from the 1 that main gives for
// failed work.
int Usage() {
  std::fprintf(stderr, "usage: kuvo_songgen --songs FILE --out DIR [--song ID]... [--effects] [--menu]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path songsFile, out;
  std::set<int> songIds;
  bool effects = false, menu = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but comes last fails this bounds test and falls through to the
    // usage message.
    if (arg == "--songs" && i + 1 < argc)
      songsFile = argv[++i];
    else if (arg == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (arg == "--song" && i + 1 < argc)
      songIds.insert(std::atoi(argv[++i]));
    else if (arg == "--effects")
      effects = true;
    else if (arg == "--menu")
      menu = true;
    else
      return Usage();
  }
  if (out.empty()) return Usage();
  // Naming any part switches the others off: "--song 3" alone renders neither effects nor menu
  // loops.
  const bool everything = songIds.empty() && !effects && !menu;

  const auto started = std::chrono::steady_clock::now();
  bool ok = true;
  if (everything || !songIds.empty()) {
    // The catalogue is needed for songs only, so "--effects" or "--menu" works without "--songs".
    if (songsFile.empty()) return Usage();
    std::string error;
    const auto songs = LoadCatalogue(songsFile, &error);
    if (!songs) {
      std::fprintf(stderr, "kuvo_songgen: %s\n", error.c_str());
      return 1;
    }
    // Checks every requested id before rendering starts, so an unknown one ends the run with
    // nothing written.
    for (int id : songIds) {
      const bool known = std::any_of(songs->begin(), songs->end(), [&](const CatalogueSong& s) { return s.id == id; });
      if (!known) {
        std::fprintf(stderr, "kuvo_songgen: no song with id %d in %s\n", id, songsFile.c_str());
        return 1;
      }
    }
    // Songs follow catalogue order, not command-line order. Once one fails, ok short-circuits the
    // rest.
    for (const CatalogueSong& song : *songs)
      if (everything || songIds.count(song.id)) ok = ok && GenerateSong(out, song);
  }
  if (ok && (everything || effects)) ok = GenerateEffects(out);
  if (ok && (everything || menu)) ok = GenerateMenuMusic(out);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("kuvo_songgen: %s in %.1f s\n", ok ? "done" : "FAILED", seconds);
  return ok ? 0 : 1;
}
