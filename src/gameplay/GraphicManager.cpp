#include "gameplay/GraphicManager.h"

#include <array>

#include "engine/assets/Prefab.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"

namespace {
struct GraphicRow {
  GraphicType type;
  DanceAction dance;
  Actionhandle handle;
  NodeAcitonType prompt;
  float width;
  const char* path;
};

// Table order is part of the catalogue's contract: tutorial beats name rows by position.
constexpr std::array<GraphicRow, 8> kRows{{
    {GraphicType::Slipping, DanceAction::Slipping, Actionhandle::Click, NodeAcitonType::LeftClick, 2.31f,
     "LineDance/Obstacle/line_obstacleSlipping"},
    {GraphicType::Cross, DanceAction::Cross, Actionhandle::Up, NodeAcitonType::RightClick, 2.14f,
     "LineDance/Obstacle/line_obstacleCross"},
    {GraphicType::Roll, DanceAction::Roll, Actionhandle::Click, NodeAcitonType::LeftClick, 2.43f,
     "LineDance/Obstacle/line_obstacleRoll"},
    {GraphicType::RollerCoaster, DanceAction::RollerCoaster, Actionhandle::Right, NodeAcitonType::TwoClick, 2.3f,
     "LineDance/Obstacle/line_obstacleRollerCoaster"},
    {GraphicType::RollerCoaster02, DanceAction::RollerCoaster, Actionhandle::Right, NodeAcitonType::TwoClick, 2.3f,
     "LineDance/Obstacle/line_obstacleRollerCoaster02"},
    {GraphicType::HighJump, DanceAction::HighJump, Actionhandle::Up, NodeAcitonType::RightClick, 2.3f,
     "LineDance/Obstacle/line_obstacleHighJump"},
    {GraphicType::HighRollerCoaster, DanceAction::HighRollerCoaster, Actionhandle::Right, NodeAcitonType::TwoClick,
     4.75f, "LineDance/Obstacle/line_obstacleHighRollerCoaster"},
    {GraphicType::Jump, DanceAction::Jump, Actionhandle::Click, NodeAcitonType::LeftClick, 2.4f,
     "LineDance/Obstacle/line_obstacleJump"},
}};
}  // namespace

FigureLayout FigureLayout::For(float time, float v, float width) {
  FigureLayout f;
  f.nodePositionX = (time + 0.1f) * v;
  f.checkPositonX = (time - 0.1f) * v;
  f.sizeX = (f.nodePositionX - f.checkPositonX) * 2.0f;
  f.hitX = f.nodePositionX + 0.2f;
  f.missX = f.nodePositionX + 1.0f;
  f.endX = f.nodePositionX + width;
  f.TotalTime = width / v;
  return f;
}

void GraphicManager::Init() {
  if (!lstGraphicDatas.empty()) return;
  lstGraphicDatas.reserve(kRows.size());
  for (const GraphicRow& row : kRows) {
    GraphicData data;
    data.graphicType = row.type;
    data.danceAction = row.dance;
    data.actionhandle = row.handle;
    data.nodeAcitonType = row.prompt;
    data.graphicWidth = row.width;
    data.templatePath = row.path;
    data.graphicObject = engine::Prefab::Load(row.path);  // logs when missing
    lstGraphicDatas.push_back(std::move(data));
  }
}

GraphicData GraphicManager::GetGraphicData(int index) {
  if (lstGraphicDatas.empty()) Init();
  const int count = static_cast<int>(lstGraphicDatas.size());
  if (index < 0 || index >= count) index = engine::Random::Range(0, count);
  return lstGraphicDatas[static_cast<size_t>(index)];
}
