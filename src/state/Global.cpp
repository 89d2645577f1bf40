#include "state/Global.h"

#include <fmt/format.h>

#include "engine/audio/AudioClip.h"

std::string ResultTypeName(ResultType type) {
  switch (type) {
    case ResultType::S: return "S";
    case ResultType::A: return "A";
    case ResultType::B: return "B";
    case ResultType::C: return "C";
    case ResultType::D: return "D";
    case ResultType::E: return "E";
  }
  return fmt::format("{}", static_cast<int32_t>(type));
}

void Global::ResetForTests() {
  isGamePlaying = false;
  g_XMoveVelocity = 6.0f;
  g_PhysicalInterval = 180000.0;
  dataName = "Base";
  dataNameUser = "User";
  gameMode = GameMode::Kuvo;
  g_SongId = 1;
  isGameBack = false;
  mainMenu = Menu::Kuvo;
  g_DanceSkinId = 1;
  g_KuvoSongIndex = 0;
  g_gameTimes = 0;
  gameAudioClip.reset();
  resultParameter.reset();
  g_DictSongs.clear();
  g_DictMySongs.clear();
  g_DictShops.clear();
  g_DictSongsUser.clear();
  g_DictDanceSkin.clear();
  g_ApplicationpPersistentDataPath.clear();
}
