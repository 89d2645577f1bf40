/*
 * Holds the catalogue of track figures and turns one of its rows into objects on the track for a
 * given beat. The constant rows are copied once into `lstGraphicDatas` together with their
 * prefabs; GraphicDrawing then picks a row, computes its positions with FigureLayout and spawns
 * the line segment, triggers, action zone and figure. The pieces of one beat share an index into
 * `nodeActionTimes`, which links them to the expected action. After the time needed to cross the
 * figure, the routine places the new line segment at its far end.
 */
#include "gameplay/GraphicManager.h"

#include <array>

#include "engine/assets/Prefab.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Routine.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/render/LineRenderer.h"
#include "gameplay/GameManager.h"
#include "gameplay/NodeObstacle.h"
#include "gameplay/SongNodeTrigger.h"
#include "state/Global.h"

namespace {
// Compile-time form of a catalogue entry; Init adds the loaded prefab. `width` is in track units,
// measured from the figure's node position to its end.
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

// Offsets in seconds scale with the speed, while the trigger offsets are fixed track distances.
// For time 2, v 10 and width 2.4: node 21, check 19, zone size 4, hit 21.2, miss 22, end 23.4 and
// a crossing time of 0.24 s. `v` must not be zero, because the crossing time divides by it.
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
  // A filled table is kept, so repeated calls neither duplicate rows nor load the prefabs again.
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
    // The row is added even when its prefab is missing, so later rows keep their positions.
    lstGraphicDatas.push_back(std::move(data));
  }
}

GraphicData GraphicManager::GetGraphicData(int index) {
  if (lstGraphicDatas.empty()) Init();
  const int count = static_cast<int>(lstGraphicDatas.size());
  // Any index outside the table picks a random row: with eight rows, both -1 and 8 do so.
  if (index < 0 || index >= count) index = engine::Random::Range(0, count);
  return lstGraphicDatas[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------- the figure routine
//
// Defined here rather than in GameManager.cpp because it is the other half of
// the figure table: it turns one row into the pieces on the track.

engine::Routine GameManager::GraphicDrawing(engine::Vector3 endPosition, float time, int GraphicIndex) {
  (void)endPosition;
  using engine::GameObject;
  using engine::ObjectRef;
  using engine::Quaternion;
  using engine::Vector3;

  // Held by value, so the row stays valid while the routine is suspended.
  const GraphicData data = GraphicManager::GetGraphicData(GraphicIndex);
  isGraphic = true;

  NodeAction action;
  // Counts from the previous beat: a `beforeNodeTime` of 3.0 gives 3.2. The field is only read
  // here, so it must still hold that earlier beat.
  action.beforTime = beforeNodeTime + 0.2f;
  action.nodeActionTime = time;
  action.nodeAcitonType = data.nodeAcitonType;
  action.actionhandle = data.actionhandle;
  nodeActionTimes.push_back(action);
  // The position of the action just added. Triggers and zone carry this number, so removing or
  // reordering entries while they exist would point them at the wrong action.
  const int figureIndex = static_cast<int>(nodeActionTimes.size()) - 1;

  const float v = Global::g_XMoveVelocity;
  const float width = data.graphicWidth;
  const FigureLayout f = FigureLayout::For(time, v, width);

  // A jump leaves the line running on under it.
  if (lineRenderer && linePositionCount > 0) {
    const float cutX = data.graphicType == GraphicType::Jump ? f.nodePositionX + width : f.nodePositionX;
    // Ends the current line by moving its last point. This must happen before `lineRenderer` is
    // switched to the new segment below, or the old line would stay uncut.
    lineRenderer->SetPosition(linePositionCount - 1, Vector3{cutX, 0.0f, 0.0f});
  }

  // A local ref is kept because a later figure may replace `lineRenderer` before the wait ends.
  ObjectRef<engine::LineRenderer> segment;
  if (liner) {
    GameObject* copy = engine::Instantiate(liner.get(), liner->transform()->parent());
    segment = copy->GetComponent<engine::LineRenderer>();
    lineRenderer = segment;
    allTrackObject.emplace_back(copy);
  }

  engine::Transform* parent = nodeColliders.get();
  ObjectRef<SongNodeTrigger> hitTrigger;
  ObjectRef<SongMissTrigger> missTrigger;
  if (node) {
    GameObject* hit = engine::Instantiate(node, Vector3{f.hitX, 0.0f, 0.0f}, Quaternion::identity(), parent);
    if (hit) {
      hitTrigger = hit->GetComponent<SongNodeTrigger>();
      if (hitTrigger) hitTrigger->figure = figureIndex;
      allTrackObject.emplace_back(hit);
    }
  }
  if (nodeMiss) {
    GameObject* miss = engine::Instantiate(nodeMiss, Vector3{f.missX, 0.0f, 0.0f}, Quaternion::identity(), parent);
    if (miss) {
      missTrigger = miss->GetComponent<SongMissTrigger>();
      if (missTrigger) missTrigger->figure = figureIndex;
      allTrackObject.emplace_back(miss);
    }
  }
  if (nodeTriggerTemplate) {
    GameObject* zone =
        engine::Instantiate(nodeTriggerTemplate, Vector3{f.checkPositonX, 0.0f, 0.0f}, Quaternion::identity(), parent);
    if (zone) {
      if (auto* collider = zone->GetComponent<NodeCollider>()) {
        collider->figure = figureIndex;
        collider->PlayerAction = data.danceAction;
        collider->actionhandle = data.actionhandle;
      }
      // The zone's width follows the speed, so it covers the same 0.4 s of song at any speed; its
      // height is fixed.
      if (auto* box = zone->GetComponent<engine::BoxCollider2D>()) box->SetSize(engine::Vector2{f.sizeX, 2.5f});
      allTrackObject.emplace_back(zone);
    }
  }
  if (data.graphicObject) {
    GameObject* figure =
        engine::Instantiate(data.graphicObject, Vector3{f.nodePositionX, 0.0f, 0.0f}, Quaternion::identity(), parent);
    if (figure) {
      allTrackObject.emplace_back(figure);
      if (auto* obstacle = figure->GetComponent<NodeObstacle>()) {
        // The callback holds an object ref and tests it when fired, since the figure may be
        // destroyed before its triggers are. Hit and miss share the same reaction.
        ObjectRef<NodeObstacle> reaction(obstacle);
        auto onHit = [reaction] {
          if (reaction) reaction->OnObstacleTrigger();
        };
        if (hitTrigger) hitTrigger->OnFigureHit = onHit;
        if (missTrigger) missTrigger->OnFigureHit = onHit;
      }
    }
  }

  // Waits for as long as the track takes to move by the figure's width.
  co_await engine::Seconds{f.TotalTime};

  // The segment may have been destroyed during the wait. Both points start at the figure's end,
  // giving a line of no length that can grow from there.
  if (segment) {
    segment->SetPositionCount(2);
    segment->SetPosition(0, Vector3{f.endX, 0.0f, 0.0f});
    segment->SetPosition(1, Vector3{f.endX, 0.0f, 0.0f});
  }
  isGraphic = false;
}
