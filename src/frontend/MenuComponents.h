// Registers the component types of the main menu, its pages and the
// economy (stamina, timers, shop) with the engine, so that scene and
// template documents can name them. Idempotent.
#pragma once

void RegisterMenuComponents();
