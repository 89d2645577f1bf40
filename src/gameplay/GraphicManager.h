// GraphicManager: the table of track figure kinds (a slide, a cross-over, a
// roll, roller-coasters, jumps), filled once per process. The position of a
// row in the table is the figure index the tutorial's beats name.
//
// The routine that lays one figure out on the track is a member of the
// session driver (GameManager::GraphicDrawing) and lives in GraphicManager.cpp,
// beside the geometry it shares with this table.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gameplay/NodeAction.h"

namespace engine {
class Prefab;
}

enum class GraphicType : int32_t {
  Slipping = 1,
  Cross = 2,
  Roll = 3,
  RollerCoaster = 4,
  RollerCoaster02 = 5,
  HighJump = 6,
  HighRollerCoaster = 7,
  Jump = 8,
};

struct GraphicData {
  GraphicType graphicType = GraphicType::Slipping;
  DanceAction danceAction = DanceAction::Run;
  Actionhandle actionhandle = Actionhandle::Click;
  std::shared_ptr<engine::Prefab> graphicObject;  // none when the template is missing
  float graphicWidth = 0.0f;                      // length along the track, world units
  NodeAcitonType nodeAcitonType = NodeAcitonType::LeftClick;
  std::string templatePath;  // where graphicObject was loaded from
};

// Where one figure at beat `time` and speed `v` stands on the track (x only;
// y and z are 0). Shared by the figure routine and the tests of its layout.
struct FigureLayout {
  float nodePositionX = 0.0f;  // start of the figure; the old line ends here
  float checkPositonX = 0.0f;  // centre of the action zone
  float sizeX = 0.0f;          // width of the action zone
  float hitX = 0.0f;           // hit trigger
  float missX = 0.0f;          // miss trigger
  float endX = 0.0f;           // where the next line segment starts
  float TotalTime = 0.0f;      // seconds the dancer needs to cross the figure

  static FigureLayout For(float time, float v, float width);
};

class GraphicManager {
public:
  // The figure kinds in table order; empty until Init.
  static inline std::vector<GraphicData> lstGraphicDatas;

  // Fills the table once, loading each template; a second call keeps the
  // existing rows. A missing template is logged and leaves its row without
  // a visual object (the figure's triggers still work).
  static void Init();
  // The row at `index`, or a row drawn uniformly at random when `index` is
  // outside the table (the track passes -1 for "any figure").
  static GraphicData GetGraphicData(int index);

  GraphicManager() = delete;
};
