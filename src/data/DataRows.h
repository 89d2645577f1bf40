// DataRows: the row records of the catalogue database ("Base") and of the
// player's database ("User"). Each record is one row of the table named like
// the record; its fields are the table's columns in table order. The best
// result rows (SongResult, MySongResult) live in data/SongResult.h.
#pragma once
#include <cstdint>
#include <string>
#include <tuple>

#include "data/TableMapping.h"

enum class ShopType : int32_t { Song = 1, Role = 2, Dance = 3 };

// How a shop item is unlocked. Vedio: by watching `videoTimes` rewarded videos.
enum class PriceType : int32_t { Vedio = 2 };

enum class GuideType : int32_t {
  Text = 1,
  ChangeUp = 2,
  ChangeDown = 3,
  Click = 4,
  Rigth = 5,
  Up = 6,
  End = 7,
};

// ---- catalogue database ------------------------------------------------

// A built-in song. Id 10 is the tutorial's song.
struct Song {
  int32_t id = 0;
  std::string songName;
  std::string songArtist;
  std::string songLoadPath;     // resource path of the audio
  std::string processFilePath;  // analysis file name in the "process" folder
  std::string cameraPath;       // packaged resource path of the camera records
  int32_t difficulty = 0;       // difficulty marks shown in the lists
  std::string testSong;         // preview clip name under "TestSong/"
  int32_t bpmCorrection = 0;    // signed, added to the measured beat rate

  static constexpr const char* kTableName = "Song";
  static constexpr auto Columns() {
    return std::make_tuple(KUVO_KEY_COLUMN(Song, id), KUVO_COLUMN(Song, songName), KUVO_COLUMN(Song, songArtist),
                           KUVO_COLUMN(Song, songLoadPath), KUVO_COLUMN(Song, processFilePath),
                           KUVO_COLUMN(Song, cameraPath), KUVO_COLUMN(Song, difficulty), KUVO_COLUMN(Song, testSong),
                           KUVO_COLUMN(Song, bpmCorrection));
  }
};

struct Shop {
  int32_t id = 0;
  std::string itemName;
  ShopType itemType = ShopType::Song;
  int32_t itemRelation = 0;  // for a song item: the Song / UserSong id
  PriceType priceType = PriceType::Vedio;
  int32_t videoTimes = 0;  // rewarded videos that unlock the item
  std::string productID;
  std::string eventName;  // attribution event reported on unlock

  static constexpr const char* kTableName = "Shop";
  static constexpr auto Columns() {
    return std::make_tuple(KUVO_KEY_COLUMN(Shop, id), KUVO_COLUMN(Shop, itemName), KUVO_COLUMN(Shop, itemType),
                           KUVO_COLUMN(Shop, itemRelation), KUVO_COLUMN(Shop, priceType), KUVO_COLUMN(Shop, videoTimes),
                           KUVO_COLUMN(Shop, productID), KUVO_COLUMN(Shop, eventName));
  }
};

// A dancer skin: one model per state; states from 3 up use statePathd.
struct DanceSkin {
  int32_t id = 0;
  std::string name;
  int32_t stateCount = 0;
  int32_t stateInit = 0;
  std::string statePatha;
  std::string statePathb;
  std::string statePathc;
  std::string statePathd;

  static constexpr const char* kTableName = "DanceSkin";
  static constexpr auto Columns() {
    return std::make_tuple(KUVO_KEY_COLUMN(DanceSkin, id), KUVO_COLUMN(DanceSkin, name),
                           KUVO_COLUMN(DanceSkin, stateCount), KUVO_COLUMN(DanceSkin, stateInit),
                           KUVO_COLUMN(DanceSkin, statePatha), KUVO_COLUMN(DanceSkin, statePathb),
                           KUVO_COLUMN(DanceSkin, statePathc), KUVO_COLUMN(DanceSkin, statePathd));
  }
};

// One tutorial script step; the table keeps rows in ascending time and has no key.
struct GuideData {
  int32_t id = 0;
  float time = 0.0f;  // seconds of tutorial time
  GuideType guideType = GuideType::Text;
  std::string content;    // hint text, simplified Chinese
  std::string contenten;  // hint text, every other language

  static constexpr const char* kTableName = "GuideData";
  static constexpr auto Columns() {
    return std::make_tuple(KUVO_COLUMN(GuideData, id), KUVO_COLUMN(GuideData, time), KUVO_COLUMN(GuideData, guideType),
                           KUVO_COLUMN(GuideData, content), KUVO_COLUMN(GuideData, contenten));
  }
};

// One tutorial beat; rows in ascending time, no key. graphicType is the index
// of the figure to draw (0..7); any other value asks for a random figure.
struct GuideSpectralFluxInfo {
  int32_t id = 0;
  float time = 0.0f;
  int32_t graphicType = 0;

  static constexpr const char* kTableName = "GuideSpectralFluxInfo";
  static constexpr auto Columns() {
    return std::make_tuple(KUVO_COLUMN(GuideSpectralFluxInfo, id), KUVO_COLUMN(GuideSpectralFluxInfo, time),
                           KUVO_COLUMN(GuideSpectralFluxInfo, graphicType));
  }
};

// A packaged file copied once into a sub-folder of the persistent data folder.
struct CopyFile {
  int32_t id = 0;
  std::string filename;  // packaged name, destination name and settings key
  std::string filepath;  // destination sub-folder, e.g. "process"

  static constexpr const char* kTableName = "CopyFile";
  static constexpr auto Columns() {
    return std::make_tuple(KUVO_KEY_COLUMN(CopyFile, id), KUVO_COLUMN(CopyFile, filename),
                           KUVO_COLUMN(CopyFile, filepath));
  }
};

// ---- player's database -------------------------------------------------

// Unlock state of a built-in song, keyed by the song's id.
struct UserSong {
  int32_t id = 0;
  bool locked = false;
  bool downloaded = false;
  int32_t videoTimes = 0;  // rewarded videos watched towards unlocking

  static constexpr const char* kTableName = "UserSong";
  static constexpr auto Columns() {
    return std::make_tuple(KUVO_KEY_COLUMN(UserSong, id), KUVO_COLUMN(UserSong, locked),
                           KUVO_COLUMN(UserSong, downloaded), KUVO_COLUMN(UserSong, videoTimes));
  }
};

// A song imported from the device's music.
struct MySong {
  int32_t id = 0;
  std::string songName;         // file name up to its first "."
  std::string songLoadPath;     // full path of the music file
  std::string processFilePath;  // analysis file name: id + "_p"

  static constexpr const char* kTableName = "MySong";
  static constexpr auto Columns() {
    return std::make_tuple(KUVO_KEY_COLUMN(MySong, id), KUVO_COLUMN(MySong, songName),
                           KUVO_COLUMN(MySong, songLoadPath), KUVO_COLUMN(MySong, processFilePath));
  }
};

// What the import learnt about an imported song beyond its MySong row: its
// tags, its cover, when it was added, and whether its file is there. Keyed
// by MySong.id; a song without a row here reads as its file name alone.
struct MySongInfo {
  int32_t id = 0;      // MySong.id
  std::string artist;  // from the tags, cleaned and bounded
  std::string album;
  int32_t durationMs = 0;   // 0 when unknown
  std::string coverPath;    // picture file in the "mycover" folder, or ""
  std::string addedAt;      // UTC, "2026-12-30T02:40:00Z": sorts as it reads
  bool missing = false;     // the file was not found by the last scan
  std::string fileStamp;    // size and time of the file when its tags were read
  std::string fingerprint;  // the file's size and a hash of its first bytes

  static constexpr const char* kTableName = "MySongInfo";
  static constexpr auto Columns() {
    return std::make_tuple(
        KUVO_KEY_COLUMN(MySongInfo, id), KUVO_COLUMN(MySongInfo, artist), KUVO_COLUMN(MySongInfo, album),
        KUVO_COLUMN(MySongInfo, durationMs), KUVO_COLUMN(MySongInfo, coverPath), KUVO_COLUMN(MySongInfo, addedAt),
        KUVO_COLUMN(MySongInfo, missing), KUVO_COLUMN(MySongInfo, fileStamp), KUVO_COLUMN(MySongInfo, fingerprint));
  }
};
