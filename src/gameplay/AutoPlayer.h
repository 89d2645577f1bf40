// AutoPlayer: a player bot for headless runs. It watches the game like a
// player watches the screen and makes the wanted gesture through ordinary
// touch input (a tap, an upward or a rightward swipe), the finger landing
// on the figure's beat. It never touches the game's state directly, so a
// recording of its touches replays to the same game.
//
// Besides the exact player it can be two others, for measuring the rules:
// a human-like one whose presses land with a normal error around the beat,
// and the eyes-closed spammer who cycles tap, up and right at a fixed pace.
//
// Call Step() once before every frame: touches it injects are applied at
// the start of that frame.
#pragma once
#include <cstdint>
#include <deque>
#include <random>

#include "engine/core/Math.h"
#include "engine/input/InputEvent.h"
#include "gameplay/NodeAction.h"

class AutoPlayer {
public:
  enum class Style {
    Exact,     // lands on every beat, with the gesture it wants
    Jittered,  // right gesture, landing off the beat by a normal error of `jitterMs`
    Spam,      // tap, up, right, tap, ... every `spamPeriod` seconds, whatever comes
  };
  Style style = Style::Exact;
  float jitterMs = 40.0f;
  // Every press this much after the beat (negative: before), as a player
  // whose audio offset is wrong would land; for the offset offer.
  float biasMs = 0.0f;
  float spamPeriod = 0.15f;
  uint64_t seed = 20190724;

  // Where the bot's finger goes down: the middle of a 1280 x 720 screen,
  // clear of the corner controls.
  engine::Vector2 touchPoint{640.0f, 360.0f};
  // Travel of a swipe, well past the 30 pixels that separate a swipe from a tap.
  float swipeLength = 120.0f;

  AutoPlayer() = default;
  explicit AutoPlayer(Style s, uint64_t randomSeed = 20190724) : style(s), seed(randomSeed), random_(randomSeed) {}

  void Step();
  // Number of gestures made so far.
  int gestures() const { return gestures_; }

private:
  void StartGesture(Actionhandle handle);
  void StepSpam(float now);

  std::deque<engine::InputEvent> pending_;  // one event per frame
  float lastBeat_ = -1.0f;                  // the beat of the last figure pressed for
  float target_ = -1.0f;                    // when to land on the next figure (<0: not chosen yet)
  float nextSpam_ = -1.0f;
  int spamTurn_ = 0;
  int gestures_ = 0;
  std::mt19937_64 random_{20190724};
};
