// PlayerLive: the seven lives of a game and their icons. A life goes when
// the dancer misses in its lowest state; when none is left the driver
// offers the revive (except in the tutorial, where lives may stay at 0).
#pragma once
#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"

namespace engine {
class Prefab;
}

class PlayerLive : public engine::Behaviour {
public:
  static inline PlayerLive* instance = nullptr;
  static constexpr int kLives = 7;

  int totalLive = kLives;
  std::vector<engine::ObjectRef<engine::GameObject>> lives;  // scene: icon i shows while totalLive > i
  std::shared_ptr<engine::Prefab> liveRemoveEff;             // scene
  std::shared_ptr<engine::Prefab> liveMoveEff;               // scene

  void Awake() override;
  void OnDestroy() override;

  // Seven lives, every icon shown.
  void Init();
  void DecreaseLives();
  engine::Routine DoLiveRemoveEff(engine::ObjectRef<engine::Transform> liveTransform);
};
