#include "gameplay/NodeAction.h"

#include <array>
#include <utility>

#include <fmt/format.h>

namespace {
constexpr std::array<std::pair<DanceAction, const char*>, 9> kDanceActionNames{{
    {DanceAction::Run, "Run"},
    {DanceAction::Cross, "Cross"},
    {DanceAction::Roll, "Roll"},
    {DanceAction::Slipping, "Slipping"},
    {DanceAction::RollerCoaster, "RollerCoaster"},
    {DanceAction::HighJump, "HighJump"},
    {DanceAction::HighRollerCoaster, "HighRollerCoaster"},
    {DanceAction::Jump, "Jump"},
    {DanceAction::Miss, "Miss"},
}};
}  // namespace

std::string DanceActionName(DanceAction action) {
  for (const auto& [value, name] : kDanceActionNames)
    if (value == action) return name;
  return fmt::format("{}", static_cast<int32_t>(action));
}

std::optional<DanceAction> DanceActionFromName(std::string_view name) {
  for (const auto& [value, text] : kDanceActionNames)
    if (name == text) return value;
  return std::nullopt;
}

std::string ActionhandleName(Actionhandle handle) {
  switch (handle) {
    case Actionhandle::None: return "None";
    case Actionhandle::Click: return "Click";
    case Actionhandle::Left: return "Left";
    case Actionhandle::Right: return "Right";
    case Actionhandle::Up: return "Up";
    case Actionhandle::Down: return "Down";
    case Actionhandle::Press: return "Press";
  }
  return fmt::format("{}", static_cast<int32_t>(handle));
}
