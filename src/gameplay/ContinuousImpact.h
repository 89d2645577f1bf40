// ContinuousImpact: the on-screen counter of the current run of hits. It
// also remembers the longest run of the game (the result's comboMax). The
// counter disappears two seconds after the last hit.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"

class ContinuousImpact : public engine::Behaviour {
public:
  static inline ContinuousImpact* instance = nullptr;

  engine::ObjectRef<engine::GameObject> showNum;  // scene: a text and an animator
  int num = 0;
  int numMax = 0;
  float showTime = 2.0f;
  bool isShow = false;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  void Init();
  void AddContinuousImpact();
  void RestoreContinuousImpact();
};
