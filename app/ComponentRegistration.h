// ComponentRegistration: the composition root's list of the component types
// scene and template documents may name, with the fields each one reads.
// The subsystems only define their components; which of them the game's
// documents can build, and what the beat capture reads its clock from, is
// decided here. Each function is idempotent; tests call them from fixtures.
#pragma once

// The game scene's core: session driver, dancer, prompts, track triggers and
// figures, and the analysis components the game scene carries.
void RegisterGameplayComponents();
// The game's flow: lives, revive, pause, results, tutorial, camera, screen
// effects, transitions, sounds, progress, scene buttons, and the way in (below).
void RegisterFlowComponents();
// The way in: splash, title, logo, language panel and dropdown, app events.
void RegisterStartUpComponents();
// The main menu, its pages and the economy: ring, song carousel, song
// widgets, stamina with its timer and offer.
void RegisterMenuComponents();
// Everything above and the music-import panel: all the game's documents need.
void RegisterGameComponents();
