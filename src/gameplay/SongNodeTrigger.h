// The three trigger pieces the figure routine places for every figure, in
// the order the dancer meets them:
//   NodeCollider     the action zone: opens the gesture window and names
//                    the move and the gesture the figure wants;
//   SongNodeTrigger  the hit trigger: performs the armed move;
//   SongMissTrigger  the miss trigger: performs a late armed move, or plays
//                    the stumble, and on leaving frees the dancer for the
//                    next figure.
// A hit or a miss is decided by where the dancer is, not by comparing times.
// Every handler reacts only to the collider of the object tagged "Player".
#pragma once
#include <functional>

#include "engine/core/Behaviour.h"
#include "gameplay/NodeAction.h"

namespace engine {
class Collider2D;
}
class DancerController;

class NodeCollider : public engine::Behaviour {
public:
  int figure = -1;  // index of its figure in the session driver's schedule
  DanceAction PlayerAction = DanceAction::Run;
  Actionhandle actionhandle = Actionhandle::None;

  void OnTriggerEnter2D(engine::Collider2D* other) override;
};

class SongNodeTrigger : public engine::Behaviour {
public:
  // The figure's reaction to being performed; set by the figure routine.
  std::function<void()> OnFigureHit;
  int figure = -1;

  void OnTriggerEnter2D(engine::Collider2D* other) override;
};

class SongMissTrigger : public engine::Behaviour {
public:
  std::function<void()> OnFigureHit;
  int figure = -1;

  void OnTriggerEnter2D(engine::Collider2D* other) override;
  void OnTriggerExit2D(engine::Collider2D* other) override;
};

// The dancer behind a contact, or nullptr when the other collider is not the player's.
DancerController* PlayerDancerOf(engine::Collider2D* other);

// The hit: the move plays, the figure reacts, the combo grows and the
// prompt's effect bursts. Shared by the hit trigger and a late gesture at
// the miss trigger.
// `figure` is the figure's index in the schedule, for its timing.
void PerformFigureHit(DancerController& dancer, const std::function<void()>& onFigureHit, int figure = -1);
