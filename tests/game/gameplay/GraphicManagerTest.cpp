/*
 * Checks the table of figures and the numbers derived from it: its rows and their order, how a row
 * is drawn by index, where a figure stands along the track, and how dance moves turn into names
 * and back. The table is static and Init leaves existing rows alone, so the fixture empties it
 * before filling it.
 */
#include <gtest/gtest.h>

#include <set>

#include "EngineFixture.h"
#include "engine/core/Random.h"
#include "gameplay/GraphicManager.h"

namespace {

class GraphicManagerTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    GraphicManager::lstGraphicDatas.clear();
    GraphicManager::Init();
  }
};

TEST_F(GraphicManagerTest, TheTableHoldsTheEightFiguresInCatalogueOrder) {
  struct Row {
    GraphicType type;
    DanceAction dance;
    Actionhandle gesture;
    NodeAcitonType prompt;
    float width;
  };
  // The position of a row is part of what is tested: other tests pick figures by index, such as 0
  // for a tap and 1 for an upward swipe. Rows 3 and 4 differ only in their graphic type.
  const Row expected[] = {
      {GraphicType::Slipping, DanceAction::Slipping, Actionhandle::Click, NodeAcitonType::LeftClick, 2.31f},
      {GraphicType::Cross, DanceAction::Cross, Actionhandle::Up, NodeAcitonType::RightClick, 2.14f},
      {GraphicType::Roll, DanceAction::Roll, Actionhandle::Click, NodeAcitonType::LeftClick, 2.43f},
      {GraphicType::RollerCoaster, DanceAction::RollerCoaster, Actionhandle::Right, NodeAcitonType::TwoClick, 2.3f},
      {GraphicType::RollerCoaster02, DanceAction::RollerCoaster, Actionhandle::Right, NodeAcitonType::TwoClick, 2.3f},
      {GraphicType::HighJump, DanceAction::HighJump, Actionhandle::Up, NodeAcitonType::RightClick, 2.3f},
      {GraphicType::HighRollerCoaster, DanceAction::HighRollerCoaster, Actionhandle::Right, NodeAcitonType::TwoClick,
       4.75f},
      {GraphicType::Jump, DanceAction::Jump, Actionhandle::Click, NodeAcitonType::LeftClick, 2.4f},
  };
  ASSERT_EQ(GraphicManager::lstGraphicDatas.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const GraphicData row = GraphicManager::GetGraphicData(i);
    EXPECT_EQ(row.graphicType, expected[i].type);
    EXPECT_EQ(row.danceAction, expected[i].dance);
    EXPECT_EQ(row.actionhandle, expected[i].gesture);
    EXPECT_EQ(row.nodeAcitonType, expected[i].prompt);
    EXPECT_FLOAT_EQ(row.graphicWidth, expected[i].width);
    EXPECT_TRUE(row.graphicObject) << row.templatePath << " has no template";
  }
}

TEST_F(GraphicManagerTest, ASecondInitKeepsTheExistingRows) {
  GraphicManager::Init();
  EXPECT_EQ(GraphicManager::lstGraphicDatas.size(), 8u);
}

TEST_F(GraphicManagerTest, AnIndexOutsideTheTableDrawsAnyRowAtRandom) {
  engine::Random::InitState(7);
  // -1 and 8 lie just outside the valid range 0 to 7. The eight graphic types all differ, so a set
  // of eight means that every row came up within the 400 draws; the fixed seed keeps that
  // repeatable.
  for (int index : {-1, 8, 1000}) {
    std::set<GraphicType> seen;
    for (int i = 0; i < 400; ++i) seen.insert(GraphicManager::GetGraphicData(index).graphicType);
    EXPECT_EQ(seen.size(), 8u) << "index " << index;
  }
}

TEST(FigureLayoutTest, ASlideAtTenSecondsAndSpeedFourStandsWhereTheDancerMeetsItInOrder) {
  // The dancer is at 10 * 4 = 40 after ten seconds, and the check and node points lie 0.4 to
  // either side of it. The end is the node point plus the width, 40.4 + 2.31 = 42.71, and the
  // total time is the width over the speed, 2.31 / 4 = 0.5775. Along the track the order is check,
  // node, hit, miss, end.
  const FigureLayout f = FigureLayout::For(10.0f, 4.0f, 2.31f);
  EXPECT_FLOAT_EQ(f.nodePositionX, 40.4f);
  EXPECT_FLOAT_EQ(f.checkPositonX, 39.6f);
  EXPECT_NEAR(f.sizeX, 1.6f, 1e-5f);
  EXPECT_FLOAT_EQ(f.hitX, 40.6f);
  EXPECT_FLOAT_EQ(f.missX, 41.4f);
  EXPECT_FLOAT_EQ(f.endX, 42.71f);
  EXPECT_FLOAT_EQ(f.TotalTime, 0.5775f);
}

TEST(NodeActionTest, DanceMoveNamesAreTheAnimatorTriggerNames) {
  const char* names[] = {"Run",  "Cross", "Roll", "Slipping", "RollerCoaster", "HighJump", "HighRollerCoaster",
                         "Jump", "Miss"};
  // The moves are numbered from 1, so move v has the name at v - 1. Each pair is checked in both
  // directions.
  for (int v = 1; v <= 9; ++v) {
    EXPECT_EQ(DanceActionName(static_cast<DanceAction>(v)), names[v - 1]);
    EXPECT_EQ(DanceActionFromName(names[v - 1]), static_cast<DanceAction>(v));
  }
  // A value without a name comes out as its number in text, while an unknown name gives an empty
  // optional.
  EXPECT_EQ(DanceActionName(static_cast<DanceAction>(0)), "0");
  EXPECT_FALSE(DanceActionFromName("Dab").has_value());
}

}  // namespace
