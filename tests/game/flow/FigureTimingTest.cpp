// A song's figures come from its analysis and its camera schedule alone: the
// same beats become figures at any frame rate and across a long frame (a
// hitch of the machine) while the camera turns, which holds figures back.
#include <gtest/gtest.h>

#include "GameFlowFixture.h"

namespace {

class FigureTimingTest : public GameFlowTest {
protected:
  struct Run {
    const char* what;
    double fps;
    float hitchAt;  // song time of one frame of `hitch` seconds; < 0: none
    double hitch;
  };

  // The beats that became figures by song time 20 s.
  std::vector<float> Figures(const Run& run) {
    MakeSong(1, 30.0f, Beats(2.0f, 28.0f, 0.3f), "Camera/OneTurn");
    LoadGame();
    bool hitched = run.hitchAt < 0.0f;
    while (SongTime() < 20.0f && Game() && Game()->isPlay) {
      if (!hitched && SongTime() >= run.hitchAt) {
        hitched = true;
        engine::World::Get().Step(run.hitch);
      } else {
        Frames(1, 1.0 / run.fps);
      }
    }
    std::vector<float> beats;
    if (Game())
      for (const NodeAction& a : Game()->nodeActionTimes)
        if (a.nodeActionTime < 16.0f) beats.push_back(a.nodeActionTime);
    return beats;
  }
};

TEST_F(FigureTimingTest, TheSameBeatsBecomeFiguresWhateverTheFramesTiming) {
  const std::vector<float> reference = Figures({"60 frames a second", 60.0, -1.0f, 0.0});
  ASSERT_GE(reference.size(), 8u) << "the song made few figures";
  // The turn (3 s to 5 s, announced at once) holds back the beats up to 9 s.
  EXPECT_GE(reference.front(), 9.0f);
  const Run runs[] = {
      {"30 frames a second", 30.0, -1.0f, 0.0},
      {"144 frames a second", 144.0, -1.0f, 0.0},
      {"a one-second frame while the camera turns", 60.0, 4.0f, 1.0},
      {"a one-second frame just before the turn starts", 60.0, 2.9f, 1.0},
      {"a half-second frame between figures", 60.0, 11.0f, 0.5},
  };
  for (const Run& run : runs) {
    // Each run is a fresh start of the game.
    TearDown();
    SetUp();
    EXPECT_EQ(Figures(run), reference) << run.what;
  }
}

}  // namespace
