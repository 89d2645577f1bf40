#include "gameplay/SongNodeTrigger.h"

#include "engine/core/GameObject.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/render/ParticleSystem.h"
#include "frontcommon/AudioManager.h"
#include "gameplay/DancerController.h"
#include "gameplay/HitJudge.h"
#include "gameplay/NodeActionTrigger.h"
#include "state/Global.h"

#include <algorithm>

DancerController* PlayerDancerOf(engine::Collider2D* other) {
  if (!other || !other->gameObject() || !other->gameObject()->CompareTag("Player")) return nullptr;
  return other->gameObject()->GetComponent<DancerController>();
}

void PerformFigureHit(DancerController& dancer, const std::function<void()>& onFigureHit, int figure) {
  SetWaveDistortion(false);
  dancer.PlayerDoMove();
  if (onFigureHit) onFigureHit();
  if (HitJudge::instance) HitJudge::instance->OnHitPerformed(figure);
  dancer.CalculationCombo(true);
  if (NodeActionTrigger* prompt = NodeActionTrigger::instance)
    if (prompt->particle) prompt->particle->Play();
}

void NodeCollider::OnTriggerEnter2D(engine::Collider2D* other) {
  DancerController* dancer = PlayerDancerOf(other);
  if (!dancer) return;
  dancer->isCanDoAction = true;
  dancer->toDoAction = false;  // a gesture made before the zone does not count
  dancer->doName = DanceActionName(PlayerAction);
  dancer->obstacleHandle = actionhandle;
}

namespace {
// How long ago, in song seconds, the dancer reached `trigger`: contacts are
// found a physics step after they happen, and the figure's sound belongs to
// the moment of the contact.
float SecondsPast(const DancerController& dancer, const engine::Component& trigger) {
  const float v = Global::g_XMoveVelocity;
  if (!(v > 0.0f)) return 0.0f;
  const float past = (dancer.transform()->position().x - trigger.transform()->position().x) / v;
  return std::clamp(past, 0.0f, 0.1f);
}
HitJudge* PreciseJudge() {
  HitJudge* judge = HitJudge::instance;
  return judge && judge->precise() ? judge : nullptr;
}

void PlayMiss(DancerController& dancer, float secondsPast) {
  AudioManager::Backdate atContact(secondsPast);
  if (AudioManager::instance) AudioManager::instance->PlaySongEff(SongEff::Obstacle, 1.0f);
  dancer.doName = "Miss";
  dancer.PlayerDoMove();
  dancer.CalculationCombo(false);
}

}  // namespace

void SongNodeTrigger::OnTriggerEnter2D(engine::Collider2D* other) {
  DancerController* dancer = PlayerDancerOf(other);
  if (!dancer) return;
  // Under Precise the press has already been judged by its timing: the
  // trigger only plays the move of a figure that was hit.
  if (HitJudge* judge = PreciseJudge()) {
    if (!judge->IsHit(figure)) return;
    AudioManager::Backdate atContact(SecondsPast(*dancer, *this));
    PerformFigureHit(*dancer, OnFigureHit, figure);
    return;
  }
  if (!dancer->toDoAction && !dancer->isGuidePlay) return;
  AudioManager::Backdate atContact(SecondsPast(*dancer, *this));
  PerformFigureHit(*dancer, OnFigureHit, figure);
}

void SongMissTrigger::OnTriggerEnter2D(engine::Collider2D* other) {
  DancerController* dancer = PlayerDancerOf(other);
  if (!dancer) return;
  if (HitJudge* judge = PreciseJudge()) {
    if (judge->IsPerformed(figure)) return;
    if (judge->IsHit(figure)) {
      PerformFigureHit(*dancer, OnFigureHit, figure);  // hit late, after the hit trigger
      return;
    }
    judge->OnFigureMissed(figure);
    PlayMiss(*dancer, SecondsPast(*dancer, *this));
    return;
  }
  // A move already under way was this figure's hit. Checked before the armed
  // flag because, at low speeds, the next figure's zone can begin before this
  // trigger and has then cleared the flag: the hit must not also count as a miss.
  if (dancer->isDoAction) return;
  if (dancer->toDoAction || dancer->isGuidePlay) {
    PerformFigureHit(*dancer, OnFigureHit, figure);  // a late gesture still hits
    return;
  }
  if (HitJudge::instance) HitJudge::instance->OnFigureMissed(figure);
  PlayMiss(*dancer, SecondsPast(*dancer, *this));
}

void SongMissTrigger::OnTriggerExit2D(engine::Collider2D* other) {
  DancerController* dancer = PlayerDancerOf(other);
  if (!dancer) return;
  dancer->isDoAction = false;
  dancer->isCanDoAction = true;
  dancer->toDoAction = false;
}
