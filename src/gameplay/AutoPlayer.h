// AutoPlayer: a player bot for headless runs. It watches the game like a
// player watches the screen and makes the wanted gesture through ordinary
// touch input (a tap, an upward or a rightward swipe) as soon as a figure's
// gesture window opens. It never touches the game's state directly, so a
// recording of its touches replays to the same game.
//
// Call Step() once before every frame: touches it injects are applied at
// the start of that frame.
#pragma once
#include <deque>
#include <set>

#include "engine/core/Math.h"
#include "engine/input/InputEvent.h"
#include "gameplay/NodeAction.h"

class AutoPlayer {
public:
  // Where the bot's finger goes down: the middle of a 1280 x 720 screen,
  // clear of the corner controls.
  engine::Vector2 touchPoint{640.0f, 360.0f};
  // Travel of a swipe, well past the 30 pixels that separate a swipe from a tap.
  float swipeLength = 120.0f;

  void Step();
  // Number of gestures made so far.
  int gestures() const { return gestures_; }

private:
  void StartGesture(Actionhandle handle);

  std::deque<engine::InputEvent> pending_;  // one event per frame
  std::set<int> handledActions_;            // indices into the driver's schedule
  int currentAction_ = -1;
  int gestures_ = 0;
};
