/*
 * Reads the JSON song list into checked CatalogueSong entries and maps each entry to its output
 * paths. LoadCatalogue stops at the first problem and returns no songs at all, so a caller never
 * sees a partly checked list. The names and extensions it lets through are what the path functions
 * join into file names, and its style, tempo and length checks match those ComposeSong makes on
 * the recipe that ToRecipe builds.
 */
#include "Catalogue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "AudioFile.h"
#include "Rng.h"
#include "Styles.h"

namespace songgen {
namespace {

bool IsFileStem(const std::string& text) {
  // Dots and slashes are refused, so a stem such as "../x" cannot lead out of the target folder.
  // The lambda takes unsigned char because isalnum is undefined for negative values.
  return !text.empty() && text.size() <= 64 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

}  // namespace

std::optional<std::vector<CatalogueSong>> LoadCatalogue(const std::filesystem::path& path, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<std::vector<CatalogueSong>> {
    if (error) *error = path.string() + ": " + why;
    return std::nullopt;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off here, a syntax error comes back as a discarded value instead of a
  // throw.
  nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (doc.is_discarded()) return fail("is not valid JSON");
  if (!doc.is_object() || !doc.contains("songs") || !doc["songs"].is_array())
    return fail("expected an object with a \"songs\" array");

  std::vector<CatalogueSong> songs;
  std::set<int> ids;
  std::set<std::string> names;
  for (const nlohmann::json& item : doc["songs"]) {
    CatalogueSong s;
    // A missing required key and a value of the wrong type both throw, and the catch below turns
    // either into one message that quotes the entry.
    try {
      s.id = item.at("id").get<int>();
      s.name = item.at("name").get<std::string>();
      s.style = item.at("style").get<std::string>();
      s.preview = item.at("preview").get<std::string>();
      s.bpm = item.at("bpm").get<double>();
      s.lengthSeconds = item.at("lengthSeconds").get<double>();
      s.ext = item.value("ext", std::string("ogg"));
      s.hasProcessFile = item.value("hasProcessFile", false);
      // Without its own seed, an entry's music depends on its name and id, so renaming or
      // renumbering it changes the seed. An explicit seed survives both.
      s.seed = item.contains("seed") ? item.at("seed").get<uint64_t>()
                                     : HashName(s.name) ^ (static_cast<uint64_t>(s.id) * 0x9e3779b97f4a7c15ULL);
    } catch (const nlohmann::json::exception& e) {
      return fail("song entry " + item.dump() + ": " + e.what());
    }
    const std::string where = "song " + std::to_string(s.id) + " (" + s.name + ")";
    // Sets report a repeat through insert's second result, so the check and the registration are
    // one step.
    if (s.id <= 0 || !ids.insert(s.id).second) return fail(where + ": id missing or repeated");
    if (!IsFileStem(s.name) || !names.insert(s.name).second)
      return fail(where + ": name must be a unique file stem of letters, digits, '_' or '-'");
    if (!IsFileStem(s.preview)) return fail(where + ": preview must be a plain file stem");
    if (!FindStyle(s.style)) return fail(where + ": unknown style \"" + s.style + "\"");
    if (!IsSupportedExtension(s.ext)) return fail(where + ": ext must be ogg, wav or flac");
    // Written as a negated range so that a NaN would fail too; both ends are allowed.
    if (!(s.bpm >= 40 && s.bpm <= 300)) return fail(where + ": bpm outside 40 .. 300");
    if (!(s.lengthSeconds >= 20 && s.lengthSeconds <= 600)) return fail(where + ": length outside 20 .. 600 s");
    songs.push_back(std::move(s));
  }
  // An empty "songs" array is not an error: the result then holds an empty list.
  return songs;
}

SongRecipe ToRecipe(const CatalogueSong& song) {
  SongRecipe recipe;
  recipe.id = song.id;
  recipe.name = song.name;
  recipe.style = song.style;
  recipe.bpm = song.bpm;
  recipe.lengthSeconds = song.lengthSeconds;
  recipe.seed = song.seed;
  return recipe;
}

std::filesystem::path SongAudioPath(const CatalogueSong& song) {
  return std::filesystem::path("Resources") / "Music" / (song.name + "." + song.ext);
}

std::filesystem::path PreviewPath(const CatalogueSong& song) {
  // The preview shares the song's extension; effects and menu music below have fixed ones.
  return std::filesystem::path("Resources") / "TestSong" / (song.preview + "." + song.ext);
}

std::filesystem::path ProcessFilePath(const CatalogueSong& song) {
  return std::filesystem::path("package") / "process" / (song.name + ".json");
}

std::filesystem::path EffectPath(std::string_view member) {
  return std::filesystem::path("Resources") / "SongEff" / (std::string(member) + ".wav");
}

std::filesystem::path MenuMusicPath(std::string_view name) {
  return std::filesystem::path("Resources") / "MenuMusic" / (std::string(name) + ".ogg");
}

const std::vector<MenuLoop>& MenuLoops() {
  // The names and styles are views of string literals, so they stay valid for the whole run. Eight
  // bars at 88 BPM are 32 beats, about 21.8 seconds.
  static const std::vector<MenuLoop> loops = {
      {"MenuLoop1", "lofi", 88.0, 8},
      {"MenuLoop2", "synthpop", 110.0, 8},
      {"MenuLoop3", "house", 122.0, 8},
  };
  return loops;
}

}  // namespace songgen
