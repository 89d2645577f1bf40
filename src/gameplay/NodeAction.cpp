/*
 * Converts dance moves to and from their names through one shared table, so both directions agree.
 */
#include "gameplay/NodeAction.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "engine/core/EnumNames.h"

namespace {
// Without a row here a new DanceAction member has no name to give the animator, and the spelling
// must match the trigger exactly.
constexpr engine::EnumName<DanceAction> kDanceActionNames[] = {
    {DanceAction::Run, "Run"},
    {DanceAction::Cross, "Cross"},
    {DanceAction::Roll, "Roll"},
    {DanceAction::Slipping, "Slipping"},
    {DanceAction::RollerCoaster, "RollerCoaster"},
    {DanceAction::HighJump, "HighJump"},
    {DanceAction::HighRollerCoaster, "HighRollerCoaster"},
    {DanceAction::Jump, "Jump"},
    {DanceAction::Miss, "Miss"},
};
}  // namespace

std::string DanceActionName(DanceAction action) { return engine::NameOf(action, kDanceActionNames); }

std::optional<DanceAction> DanceActionFromName(std::string_view name) {
  return engine::ValueNamed(name, kDanceActionNames);
}
