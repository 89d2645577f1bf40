/*
 * Logs an error when the dancer enters this trigger with isDoAction false, and changes no game
 * state.
 */
#include "gameplay/DieTrigger.h"

#include "engine/core/Log.h"
#include "gameplay/DancerController.h"
#include "gameplay/SongNodeTrigger.h"

void DieTrigger::OnTriggerEnter2D(engine::Collider2D* other) {
  DancerController* dancer = PlayerDancerOf(other);
  if (dancer && !dancer->isDoAction) engine::Log::Error(" You Die ");
}
