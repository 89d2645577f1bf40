// Global: the little game state that outlives a scene change, plus the
// enumerations and records several subsystems share. One instance per
// process (static members), written and read directly; nothing here is
// saved - lasting data is in the databases and the settings.
//
// Main thread only, except g_ApplicationpPersistentDataPath, which start-up
// writes once before any analysis worker can read it.
//
// The maps hold the row objects themselves: take a reference
// (`auto& row = Global::g_DictSongsUser.at(id)`) to change a row for every
// reader; a copy changes nothing shared.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "state/PlayChoice.h"

namespace engine {
class AudioClip;
class Prefab;
}  // namespace engine

struct Song;
struct MySong;
struct MySongInfo;
struct Shop;
struct UserSong;
struct DanceSkin;

// Song source of the game the game scene runs. Values are stored as numbers.
enum class GameMode : int32_t { Guide = 0, Kuvo = 1, My = 2 };

// Main-menu page.
enum class Menu : int32_t { Main = 0, Kuvo = 1, My = 2, Shop = 3, Back = 4 };

// Grade of a finished game; smaller is better, E is a lost game.
enum class ResultType : int32_t { S = 1, A = 2, B = 3, C = 4, D = 5, E = 6 };

// The member name of a grade ("S" ... "E"); a value outside 1..6 gives its
// decimal digits.
std::string ResultTypeName(ResultType type);

// The result of one finished game, handed from the game scene to the result scene.
struct ResultParameter {
  int32_t playerLives = 0;  // 0 when the game was lost
  int32_t comboTotal = 0;   // prompts the song generated
  int32_t comboCount = 0;   // prompts hit
  int32_t comboMax = 0;     // longest run of hits
  int32_t songId = 0;
  HitSummary judgement;  // how the presses landed, and under which rules and chart
};

// One dancer state of the current skin and the model shown in it.
struct PlayerAnimator {
  int32_t playerState = 0;
  std::shared_ptr<engine::Prefab> playerObj;
};

struct Global {
  static inline bool isGamePlaying = false;
  // Track speed, world units per second of song time (dancer x = time * speed).
  static inline float g_XMoveVelocity = 6.0f;
  // Stamina regeneration period in milliseconds.
  static inline double g_PhysicalInterval = 180000.0;
  static inline std::string dataName = "Base";
  static inline std::string dataNameUser = "User";
  static inline GameMode gameMode = GameMode::Kuvo;
  static inline int32_t g_SongId = 1;
  // The chart and the rules of the game being started or played: a retry
  // plays the same again.
  static inline Difficulty g_Difficulty = Difficulty::Normal;
  static inline RuleSet g_Rules = RuleSet::Classic;
  static inline bool isGameBack = false;
  static inline Menu mainMenu = Menu::Kuvo;
  static inline int32_t g_DanceSkinId = 1;
  static inline int32_t g_KuvoSongIndex = 0;
  static inline int32_t g_gameTimes = 0;
  static inline std::shared_ptr<engine::AudioClip> gameAudioClip;
  static inline std::optional<ResultParameter> resultParameter;
  static std::map<int32_t, Song> g_DictSongs;
  static std::map<int32_t, MySong> g_DictMySongs;
  // The imported songs' tags, covers and presence, keyed like g_DictMySongs.
  static std::map<int32_t, MySongInfo> g_DictMySongInfos;
  static std::map<int32_t, Shop> g_DictShops;
  static std::map<int32_t, UserSong> g_DictSongsUser;
  static std::map<int32_t, DanceSkin> g_DictDanceSkin;
  static inline std::string g_ApplicationpPersistentDataPath;

  // Puts every field back to its process-start value (tests only: the game
  // never resets its state).
  static void ResetForTests();
  // Empties the row maps for ResetForTests. Set by data/DataRows.cpp, where
  // the maps are defined: it is part of every program that uses them.
  static inline void (*clearRowMaps)() = nullptr;

  Global() = delete;
};
