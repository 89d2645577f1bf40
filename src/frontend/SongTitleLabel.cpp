/*
 * Describe looks up Global's current song in the table that matches the game mode, and OnEnable
 * writes the result into the Text on the same object. The text is not refreshed while shown, so
 * the mode and id must be set before the label is enabled.
 */
#include "frontend/SongTitleLabel.h"

#include "data/DataRows.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "state/Global.h"

std::string SongTitleLabel::Describe(Part part) {
  std::string title, artist;
  if (Global::gameMode == GameMode::My) {
    auto song = Global::g_DictMySongs.find(Global::g_SongId);
    if (song == Global::g_DictMySongs.end()) return {};
    title = song->second.songName;
    // Tags are optional: without an info row the artist stays empty and the title still shows.
    if (auto info = Global::g_DictMySongInfos.find(Global::g_SongId); info != Global::g_DictMySongInfos.end())
      artist = info->second.artist;
  } else if (Global::gameMode == GameMode::Kuvo) {
    auto song = Global::g_DictSongs.find(Global::g_SongId);
    if (song == Global::g_DictSongs.end()) return {};
    title = song->second.songName;
    artist = song->second.songArtist;
  }
  switch (part) {
    case Part::Title:
      return title;
    case Part::Artist:
      return artist;
    case Part::TitleAndArtist:
      break;
  }
  // A mode other than My or Kuvo arrives here with both parts empty and gives an empty text; a
  // missing artist drops the dash as well.
  return artist.empty() ? title : title + " — " + artist;
}

void SongTitleLabel::OnEnable() {
  if (auto* label = GetComponent<engine::Text>()) label->text = Describe(part);
}

void RegisterSongTitleLabelComponent() {
  // The flag makes repeated calls harmless to the registry.
  static bool registered = false;
  if (registered) return;
  registered = true;
  engine::ComponentRegistry::Register<SongTitleLabel>("SongTitleLabel").Field("part", &SongTitleLabel::part);
}
