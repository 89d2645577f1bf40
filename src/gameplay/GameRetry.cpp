#include "gameplay/GameRetry.h"

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "frontcommon/TransitionManager.h"
#include "state/Global.h"

bool GameRetry::Retry() {
  if (Global::gameMode != GameMode::Guide) {
    if (!payForGame)
      engine::Log::Warning("GameRetry: no stamina in this run; the retry costs nothing");
    else if (!payForGame())
      return false;
  }
  engine::Log::Info(fmt::format("retry: song {} again", Global::g_SongId));
  // A retry from the pause panel leaves a frozen game; no result is stored.
  engine::Time::timeScale = 1.0f;
  TransitionManager::GoToScene("GameScene");
  return true;
}
