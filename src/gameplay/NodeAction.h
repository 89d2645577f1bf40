// NodeAction: one scheduled player action of the track, and the enumerations
// that describe what a figure asks of the player (a gesture) and what the
// dancer does on it (a dance move).
//
// The member names of DanceAction are also the dancer animator's trigger
// names ("Run", "Cross", ... "Miss"), so DanceActionName is the one place
// that spells them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A gesture. A tap reads as Click; swipes are classified by their direction.
enum class Actionhandle : int32_t { None = -1, Click = 0, Left = 1, Right = 2, Up = 3, Down = 4, Press = 5 };

// Prompt category recorded with an action (the prompt shown depends on the gesture).
enum class NodeAcitonType : int32_t { LeftClick = 1, RightClick = 2, TwoClick = 3, LongPress = 4 };

// A dance move; its member name is the animator trigger that plays it.
enum class DanceAction : int32_t {
  Run = 1,
  Cross = 2,
  Roll = 3,
  Slipping = 4,
  RollerCoaster = 5,
  HighJump = 6,
  HighRollerCoaster = 7,
  Jump = 8,
  Miss = 9,
};

struct NodeAction {
  float beforTime = 0.0f;       // the prompt may appear once the song passes this time
  float nodeActionTime = 0.0f;  // song time of the beat
  NodeAcitonType nodeAcitonType = NodeAcitonType::LeftClick;
  Actionhandle actionhandle = Actionhandle::None;
  DanceAction playerAction = static_cast<DanceAction>(0);  // never filled in by the track
};

// "Run" ... "Miss"; a value outside the enumeration gives its decimal digits.
std::string DanceActionName(DanceAction action);
std::optional<DanceAction> DanceActionFromName(std::string_view name);
