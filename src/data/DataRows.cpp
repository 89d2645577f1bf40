/*
 * Defines the row maps Global declares, keyed by int32_t, and during static initialization hands
 * Global::clearRowMaps the function that empties them.
 */
#include "data/DataRows.h"

#include <map>

#include "state/Global.h"

std::map<int32_t, Song> Global::g_DictSongs;
std::map<int32_t, MySong> Global::g_DictMySongs;
std::map<int32_t, MySongInfo> Global::g_DictMySongInfos;
std::map<int32_t, Shop> Global::g_DictShops;
std::map<int32_t, UserSong> Global::g_DictSongsUser;
std::map<int32_t, DanceSkin> Global::g_DictDanceSkin;

namespace {
// A map defined above but left out here keeps its rows through a reset; references to rows dangle
// afterwards, references to the maps stay valid.
void ClearRowMaps() {
  Global::g_DictSongs.clear();
  Global::g_DictMySongs.clear();
  Global::g_DictMySongInfos.clear();
  Global::g_DictShops.clear();
  Global::g_DictSongsUser.clear();
  Global::g_DictDanceSkin.clear();
}

// Whatever reads a map links this file, and with it the reset.
[[maybe_unused]] const bool kClearRowMapsSet = (Global::clearRowMaps = &ClearRowMaps, true);
}  // namespace
