// SongCover: the picture a song's cell shows. Every built-in song has a
// drawn cover of its own (UI/Covers/Song<id>, made by tools/covers); an
// imported song shows the cover the library took from its file. A song with
// no cover, or whose cover file is gone or unreadable, shows one of the drawn
// stand-ins (UI/Covers/Mine<n>), chosen by its id so it keeps the same one.
// Nothing here writes to the log: a cell always has a picture to show.
#pragma once
#include <cstdint>
#include <string>

namespace SongCover {

inline constexpr int kStandIns = 8;

// The resource path of built-in song `songId`'s cover.
std::string BuiltIn(int32_t songId);
// `coverPath` (the library's file) when it is a readable picture, else the
// stand-in of imported song `songId`.
std::string Imported(int32_t songId, const std::string& coverPath);
// The stand-in shown for song `songId`.
std::string StandIn(int32_t songId);

}  // namespace SongCover
