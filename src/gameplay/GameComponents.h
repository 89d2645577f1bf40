// Registers the component types of the game scene's core (session driver,
// dancer, prompts, track triggers and figures) with the engine, so that scene
// and template documents can name them. Idempotent.
#pragma once

void RegisterGameplayComponents();
