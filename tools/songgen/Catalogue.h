// Catalogue: the built-in song list (content/songs.json) as the generator
// reads it, and where each generated file goes under the generated folder.
//
// The catalogue builder reads the same list; the names here follow its rows:
// the song's audio is "Music/<name>", its preview "TestSong/<preview>", its
// prepared analysis file "<name>.json", copied on first run from the
// package's "process" folder.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Composer.h"

namespace songgen {

struct CatalogueSong {
  int id = 0;
  std::string name;     // file stem of the audio
  std::string style;    // style keyword
  std::string preview;  // file stem of the preview clip
  std::string ext = "ogg";
  double bpm = 120.0;
  double lengthSeconds = 90.0;
  bool hasProcessFile = false;
  uint64_t seed = 0;  // the entry's "seed", or one derived from id and name
};

// Reads and checks the list: ids unique and positive, names and previews
// plain file stems, a known style, a supported extension. nullopt and a
// reason on any problem.
std::optional<std::vector<CatalogueSong>> LoadCatalogue(const std::filesystem::path& path, std::string* error);

SongRecipe ToRecipe(const CatalogueSong& song);

// Paths relative to the generated folder.
std::filesystem::path SongAudioPath(const CatalogueSong& song);
std::filesystem::path PreviewPath(const CatalogueSong& song);
std::filesystem::path ProcessFilePath(const CatalogueSong& song);
std::filesystem::path EffectPath(std::string_view member);
std::filesystem::path MenuMusicPath(std::string_view name);

// The menu music loops: clip name, style, tempo, bars.
struct MenuLoop {
  std::string_view name;
  std::string_view style;
  double bpm;
  int bars;
};
const std::vector<MenuLoop>& MenuLoops();

// Length of a preview clip in seconds.
constexpr double kPreviewSeconds = 12.0;

}  // namespace songgen
