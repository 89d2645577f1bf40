/*
 * Gives grades their printable names and puts the shared game state back to its starting values.
 * The two parts are independent of each other.
 */
#include "state/Global.h"

#include <fmt/format.h>

#include "engine/audio/AudioClip.h"
#include "engine/core/EnumNames.h"

namespace {
constexpr engine::EnumName<ResultType> kResultTypeNames[] = {{ResultType::S, "S"}, {ResultType::A, "A"},
                                                             {ResultType::B, "B"}, {ResultType::C, "C"},
                                                             {ResultType::D, "D"}, {ResultType::E, "E"}};
}  // namespace

std::string ResultTypeName(ResultType type) { return engine::NameOf(type, kResultTypeNames); }

void Global::ResetForTests() {
  // These values repeat the initialisers in Global.h by hand, so a changed default must be changed
  // in both places.
  isGamePlaying = false;
  g_XMoveVelocity = 6.0f;
  g_PhysicalInterval = 180000.0;
  dataName = "Base";
  dataNameUser = "User";
  gameMode = GameMode::Kuvo;
  g_SongId = 1;
  g_Difficulty = Difficulty::Normal;
  g_Rules = RuleSet::Classic;
  isGameBack = false;
  mainMenu = Menu::Kuvo;
  g_DanceSkinId = 1;
  g_KuvoSongIndex = 0;
  g_gameTimes = 0;
  gameAudioClip.reset();
  resultParameter.reset();
  // The pointer starts out null, in which case the maps are left alone. It is not reset itself, so
  // later resets can still clear them.
  if (clearRowMaps) clearRowMaps();
  g_ApplicationpPersistentDataPath.clear();
}
