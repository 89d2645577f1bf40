// The game's frame rules without a scene: the figure window over an analysis
// list, the camera schedule, the end of a song and its result.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "gameplay/SessionRules.h"

namespace {

// Feeds hand-made lists to the frame rules and checks what each call returns and how far it moves
// the caller's position. `FigureWindow::Next` and `StepCameraSchedule` take that position by
// reference, so a test makes its calls in time order and carries the same variable from one to the
// next. The times passed in are plain numbers, so limits can be hit exactly without running a
// scene. `Samples` turns time and peak pairs into the list the figure window reads.
std::vector<SpectralFluxInfo> Samples(std::initializer_list<std::pair<float, bool>> list) {
  std::vector<SpectralFluxInfo> out;
  for (auto [time, peak] : list) {
    SpectralFluxInfo s;
    s.time = time;
    s.isPeak = peak;
    out.push_back(s);
  }
  return out;
}

TEST(FigureWindow, TakesDuePeaksSpacedApartAndSkipsTheFollowerOfARefusedSample) {
  // A look-ahead of 4 s and a least spacing of 0.6 s between figures.
  const FigureWindow window{4.0f, 0.6f};
  // `turn` holds beats from 0.5 s up to, but not including, 1.5 s.
  const TurnHolds none, turn{{{0.5f, 1.5f}}};
  struct Case {
    const char* what;
    std::vector<SpectralFluxInfo> samples;
    int cursor;
    float now, previous;
    TurnHolds holds;
    std::optional<int> figure;
    int cursorAfter;
  };
  // A refused sample moves the cursor by two, an accepted one by one, and one that is too early
  // leaves it in place for a later call. With the previous figure at 1.0, the peak at 1.5 is
  // refused (0.5 < 0.6), 1.7 goes with it, and 2.5 is taken in the same call, leaving the cursor
  // at 3. A refused last sample puts the cursor one past the end, so the end test must not rely on
  // equality.
  const Case cases[] = {
      {"a peak inside the look-ahead", Samples({{3.0f, true}}), 0, 0.0f, 0.0f, none, 0, 1},
      {"a peak exactly at the look-ahead waits", Samples({{4.0f, true}}), 0, 0.0f, 0.0f, none, std::nullopt, 0},
      {"too close to the previous figure: it and its follower go", Samples({{1.5f, true}, {1.7f, true}, {2.5f, true}}),
       0, 0.0f, 1.0f, none, 2, 3},
      {"a non-peak takes its follower with it", Samples({{1.0f, false}, {1.2f, true}, {1.4f, true}}), 0, 0.0f, 0.0f,
       none, 2, 3},
      {"a camera turn holds back the beats it covers", Samples({{1.0f, true}, {1.2f, true}, {2.0f, true}}), 0, 0.0f,
       0.0f, turn, 2, 3},
      {"a turn's end is not held", Samples({{1.5f, true}}), 0, 0.0f, 0.0f, turn, 0, 1},
      {"spacing is strict: exactly nodePassTime is refused", Samples({{1.6f, true}}), 0, 0.0f, 1.0f, none, std::nullopt,
       2},
      {"an exhausted list gives nothing", Samples({{1.0f, true}}), 1, 0.0f, 0.0f, none, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    int cursor = c.cursor;
    EXPECT_EQ(window.Next(c.samples, cursor, c.now, c.previous, c.holds), c.figure) << c.what;
    EXPECT_EQ(cursor, c.cursorAfter) << c.what;
  }
}

TEST(FigureWindow, AWholeSongBecomesFiguresOnePerCallInOrder) {
  const FigureWindow window{4.0f, 0.6f};
  std::vector<SpectralFluxInfo> samples;
  for (int i = 0; i < 20; ++i) samples.push_back(Samples({{1.0f + i * 1.0f, true}})[0]);
  int cursor = 0;
  float previous = 0.0f;
  std::vector<int> figures;
  // Each accepted time becomes `previous` for the next call, as the spacing rule needs. The last
  // peak, at 20 s, comes within reach just after 16 s, so 30 s is enough.
  for (float now = 0.0f; now < 30.0f; now += 1.0f / 60.0f)
    if (auto p = window.Next(samples, cursor, now, previous, TurnHolds{})) {
      // The optional is tested for presence, so index 0 counts as a figure.
      figures.push_back(*p);
      previous = samples[static_cast<size_t>(*p)].time;
      EXPECT_LT(previous, now + 4.0f);
    }
  ASSERT_EQ(figures.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(figures[static_cast<size_t>(i)], i);
}

TEST(CameraSchedule, RunsOneDueActionAFrameAndAnnouncesATurnWithinTheLookAhead) {
  std::vector<CameraAction> actions(3);
  actions[0].actionEnum = CameraActionEnum::Zoom;
  actions[0].nodeTime = 1.0f;
  actions[1].actionEnum = CameraActionEnum::Zoom;
  actions[1].nodeTime = 1.0f;
  actions[2].actionEnum = CameraActionEnum::Round;
  actions[2].nodeTime = 10.0f;
  // Moves on only when an action is returned as due; the two zooms share a time and so need two
  // calls.
  int index = 0;
  EXPECT_EQ(StepCameraSchedule(actions, index, 0.5f, 4.0f, false).due, nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(StepCameraSchedule(actions, index, 1.5f, 4.0f, false).due, &actions[0]);
  EXPECT_EQ(StepCameraSchedule(actions, index, 1.5f, 4.0f, false).due, &actions[1]) << "one action per frame";
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(StepCameraSchedule(actions, index, 5.0f, 4.0f, false).beginTurn) << "the turn is still 5 s away";
  // The turn is 10 - 7 = 3 s away, inside the 4 s look-ahead. Announcing it does not use it up:
  // the index stays at 2, and the same action is returned as due at 10.5 s.
  const CameraScheduleStep near = StepCameraSchedule(actions, index, 7.0f, 4.0f, false);
  EXPECT_TRUE(near.beginTurn);
  EXPECT_EQ(near.due, nullptr);
  EXPECT_FALSE(StepCameraSchedule(actions, index, 7.0f, 4.0f, true).beginTurn) << "already turning";
  EXPECT_EQ(StepCameraSchedule(actions, index, 10.5f, 4.0f, true).due, &actions[2]);
  EXPECT_EQ(StepCameraSchedule(actions, index, 11.0f, 4.0f, true).due, nullptr) << "past the end";
  EXPECT_EQ(index, 3);
}

TEST(SongEnd, TheSongEndsAtItsLengthAndALostGameKeepsNoLives) {
  EXPECT_FALSE(SongEnd::Reached(59.99f, 60.0f));
  EXPECT_TRUE(SongEnd::Reached(60.0f, 60.0f));
  EXPECT_TRUE(SongEnd::Reached(0.0f, 0.0f)) << "a game without a clip is over at once";
  // The arguments are song, lives, total, count, longest combo and whether the game was lost.
  const ResultParameter won = SongEnd::Result(3, 5, 80, 78, 61, false);
  EXPECT_EQ(won.songId, 3);
  EXPECT_EQ(won.playerLives, 5);
  EXPECT_EQ(won.comboTotal, 80);
  EXPECT_EQ(won.comboCount, 78);
  EXPECT_EQ(won.comboMax, 61);
  // Five lives go in, but the lost flag overrides them.
  EXPECT_EQ(SongEnd::Result(3, 5, 80, 10, 4, true).playerLives, 0);
}

}  // namespace
