// The timing of hits: the tier windows, the Precise grade, the book that
// judges presses against a schedule, and the charts of the difficulties.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "gameplay/DifficultyChart.h"
#include "gameplay/HitJudge.h"
#include "gameplay/SessionRules.h"

namespace {

TEST(TimingWindowsTest, EachErrorFallsInTheTierAPlayerExpects) {
  struct Case {
    float errorSeconds;
    HitTier tier;
  };
  const Case cases[] = {
      {0.000f, HitTier::Perfect}, {0.050f, HitTier::Perfect}, {-0.050f, HitTier::Perfect}, {0.0505f, HitTier::Great},
      {-0.080f, HitTier::Great},  {0.100f, HitTier::Great},   {0.1005f, HitTier::Good},    {-0.150f, HitTier::Good},
      {0.150f, HitTier::Good},    {0.1505f, HitTier::Wide},   {-0.300f, HitTier::Wide},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TimingWindows::TierOf(c.errorSeconds), c.tier) << "error " << c.errorSeconds << " s";
}

TEST(PreciseGradeTest, AccuracyAndMissesGiveTheGradeAndALostGameIsE) {
  struct Case {
    int perfect, great, good, miss, stray, lives;
    ResultType grade;
  };
  const Case cases[] = {
      {100, 0, 0, 0, 0, 7, ResultType::S},                                         // every press on the beat
      {90, 10, 0, 0, 0, 7, ResultType::S},                                         // 97 %
      {99, 0, 0, 1, 0, 7, ResultType::A},                                          // 99 % but one miss: not S
      {99, 0, 0, 0, 1, 7, ResultType::A},                                          // a stray press is a miss too
      {60, 40, 0, 0, 0, 7, ResultType::A},                                         // 88 %
      {40, 60, 0, 0, 0, 7, ResultType::B},                                         // 82 %
      {20, 60, 20, 0, 0, 3, ResultType::C},                                        // 70 %
      {10, 10, 10, 70, 0, 1, ResultType::D}, {100, 0, 0, 0, 0, 0, ResultType::E},  // lost, however well it went
  };
  for (const Case& c : cases) {
    HitSummary s;
    s.rules = RuleSet::Precise;
    s.perfect = c.perfect, s.great = c.great, s.good = c.good, s.miss = c.miss, s.stray = c.stray;
    EXPECT_EQ(PreciseGrade(c.lives, s), c.grade) << s.LineFields();
  }
}

TEST(HitSummaryTest, TheResultLineFieldsSayAccuracyTiersAndTheSignedMeanAndSpread) {
  HitSummary s;
  s.perfect = 2, s.great = 1, s.miss = 1;
  s.errorsMs = {10.0f, 20.0f, 60.0f};
  EXPECT_EQ(s.LineFields(),
            " accuracy=67.5% perfect=2 great=1 good=0 wide=0 miss=1 stray=0 mean=+30ms sd=22ms rules=classic "
            "difficulty=normal");
  s.errorsMs = {-40.0f};
  EXPECT_NE(s.LineFields().find(" mean=-40ms sd=0ms "), std::string::npos);
  EXPECT_EQ(HitSummary{}.AccuracyPercent(), 100.0);  // nothing judged
}

// Three figures: a tap at 1 s, an up swipe at 2 s, a right swipe at 3 s.
std::vector<NodeAction> Schedule() {
  std::vector<NodeAction> s(3);
  s[0].nodeActionTime = 1.0f, s[0].actionhandle = Actionhandle::Click;
  s[1].nodeActionTime = 2.0f, s[1].actionhandle = Actionhandle::Up;
  s[2].nodeActionTime = 3.0f, s[2].actionhandle = Actionhandle::Right;
  return s;
}

TEST(JudgeBookTest, UnderPreciseAPressHitsOnlyInAWindowAndTheWrongGestureSpoilsItsFigure) {
  const auto schedule = Schedule();
  JudgeBook book;
  book.Reset(RuleSet::Precise, Difficulty::Normal);
  using O = JudgeBook::Outcome;

  EXPECT_EQ(book.TouchDown(schedule, 0.5f).outcome, O::Stray);   // nothing in reach
  EXPECT_EQ(book.TouchDown(schedule, 0.84f).outcome, O::Stray);  // 160 ms early: out of reach
  const JudgeBook::Press tap = book.TouchDown(schedule, 1.03f);
  EXPECT_EQ(tap.outcome, O::Hit);
  EXPECT_EQ(tap.figure, 0);
  EXPECT_NEAR(tap.errorSeconds, 0.03f, 1e-5f);
  EXPECT_EQ(book.TouchDown(schedule, 1.05f).outcome, O::Stray);  // the figure is taken

  // A tap where a swipe was wanted spoils the figure; it cannot be hit again.
  EXPECT_EQ(book.TouchDown(schedule, 1.95f).outcome, O::Pending);
  EXPECT_EQ(book.Resolve(schedule, Actionhandle::Click).outcome, O::Spoiled);
  EXPECT_FALSE(book.IsHit(1));
  EXPECT_EQ(book.TouchDown(schedule, 2.02f).outcome, O::Stray);

  // The right swipe, landing 120 ms late: a Good.
  EXPECT_EQ(book.TouchDown(schedule, 3.12f).outcome, O::Pending);
  EXPECT_EQ(book.Resolve(schedule, Actionhandle::Right).outcome, O::Hit);
  EXPECT_TRUE(book.IsHit(2));

  EXPECT_EQ(book.CountHit(0, 1.0f).tier, HitTier::Perfect);
  book.CountMiss(1);
  book.CountMiss(1);  // judged once
  EXPECT_EQ(book.CountHit(2, 3.0f).tier, HitTier::Good);
  EXPECT_TRUE(book.IsPerformed(2));
  book.CountStray(), book.CountStray(), book.CountStray(), book.CountStray();
  const HitSummary& s = book.summary();
  EXPECT_EQ(s.perfect, 1);
  EXPECT_EQ(s.good, 1);
  EXPECT_EQ(s.miss, 1);
  EXPECT_EQ(s.stray, 4);
  ASSERT_EQ(s.errorsMs.size(), 2u);
  EXPECT_NEAR(s.errorsMs[1], 120.0f, 0.01f);
}

TEST(JudgeBookTest, UnderClassicAHitIsTimedByTheLastArmAndAHitWithoutOneIsWide) {
  JudgeBook book;
  book.Reset(RuleSet::Classic, Difficulty::Normal);
  book.NoteArm(0.92f);
  const JudgeBook::Counted early = book.CountHit(0, 1.0f);
  EXPECT_EQ(early.tier, HitTier::Great);
  ASSERT_TRUE(early.errorMs);
  EXPECT_NEAR(*early.errorMs, -80.0f, 0.01f);
  book.NoteArm(1.75f);  // armed 250 ms early: still a Classic hit, but outside every window
  EXPECT_EQ(book.CountHit(1, 2.0f).tier, HitTier::Wide);
  EXPECT_EQ(book.CountHit(2, 3.0f).tier, HitTier::Wide);  // no press to time it by
  EXPECT_EQ(book.summary().great, 1);
  EXPECT_EQ(book.summary().wide, 2);
  EXPECT_EQ(book.summary().errorsMs.size(), 1u);  // the mean is of timed tier hits only
}

// Two minutes of analysis, a sample every 23 ms, growing louder all along
// (a quiet first minute, a loud second one): an onset on every beat (1.2 s)
// and on every off-beat between, which Normal's 0.6 s gap leaves out.
std::vector<SpectralFluxInfo> QuietThenLoud() {
  std::vector<SpectralFluxInfo> samples;
  int k = 0;
  for (float t = 0.0f; t < 120.0f; t += 0.023f, ++k) {
    SpectralFluxInfo s;
    s.time = t;
    s.spectralFlux = (t < 60.0f ? 0.1f : 1.0f) * (1.0f + t / 120.0f);
    const bool onset = std::fmod(t, 0.6f) < 0.023f;
    s.isPeak = onset;
    s.prunedSpectralFlux = onset ? s.spectralFlux * (1.0f + 0.5f * std::sin(static_cast<float>(k))) : 0.0f;
    samples.push_back(s);
  }
  return samples;
}

int InMinute(const std::vector<SpectralFluxInfo>& samples, const std::vector<int>& picks, float from) {
  return static_cast<int>(std::count_if(picks.begin(), picks.end(), [&](int p) {
    return samples[static_cast<size_t>(p)].time >= from && samples[static_cast<size_t>(p)].time < from + 60.0f;
  }));
}

float SmallestGap(const std::vector<SpectralFluxInfo>& samples, const std::vector<int>& picks) {
  float gap = 1e9f;
  for (size_t i = 1; i < picks.size(); ++i)
    gap = std::min(gap, samples[static_cast<size_t>(picks[i])].time - samples[static_cast<size_t>(picks[i - 1])].time);
  return gap;
}

TEST(DifficultyChartTest, NormalIsTodaysChartEasyThinsItAndHardAddsToItMostWhereTheMusicIsLoud) {
  const auto samples = QuietThenLoud();
  const auto easy = DifficultyChart::Choose(samples, Difficulty::Easy);
  const auto normal = DifficultyChart::Choose(samples, Difficulty::Normal);
  const auto hard = DifficultyChart::Choose(samples, Difficulty::Hard);

  // Normal: exactly what the session driver lays out from the same list.
  std::vector<int> driver;
  int cursor = 0;
  float previous = 0.0f;
  const FigureWindow window;
  for (float now = 0.0f; now < 125.0f; now += 1.0f / 60.0f)
    while (auto p = window.Next(samples, cursor, now, previous, TurnHolds{})) {
      driver.push_back(*p);
      previous = samples[static_cast<size_t>(*p)].time;
    }
  EXPECT_EQ(normal, driver);

  for (const auto* chart : {&easy, &normal, &hard}) {
    EXPECT_TRUE(std::is_sorted(chart->begin(), chart->end()));
    for (int p : *chart) EXPECT_TRUE(samples[static_cast<size_t>(p)].isPeak);
  }
  // Easy: fewer, further apart, and fewer still in the quiet minute.
  EXPECT_LE(static_cast<double>(easy.size()), 0.7 * static_cast<double>(normal.size()));
  EXPECT_GE(SmallestGap(samples, easy), 1.0f - 1e-3f);
  EXPECT_LT(InMinute(samples, easy, 0.0f), InMinute(samples, easy, 60.0f));
  // Hard: every Normal figure and more, the additions mostly in the loud minute.
  const std::set<int> hardSet(hard.begin(), hard.end());
  for (int p : normal) EXPECT_TRUE(hardSet.count(p)) << "Normal's figure at sample " << p;
  EXPECT_GE(SmallestGap(samples, hard), 0.5f);
  const int addedQuiet = InMinute(samples, hard, 0.0f) - InMinute(samples, normal, 0.0f);
  const int addedLoud = InMinute(samples, hard, 60.0f) - InMinute(samples, normal, 60.0f);
  EXPECT_GT(addedLoud, addedQuiet);
  EXPECT_GT(addedLoud, 10);
}

TEST(DifficultyChartTest, HardAddsOnlyOnsetsAtLeastHalfASecondFromEveryFigure) {
  const auto samples = QuietThenLoud();
  const auto normal = DifficultyChart::Choose(samples, Difficulty::Normal);
  const auto hard = DifficultyChart::Choose(samples, Difficulty::Hard);
  const std::set<int> normalSet(normal.begin(), normal.end());
  for (size_t i = 0; i < hard.size(); ++i) {
    if (normalSet.count(hard[i])) continue;
    const float t = samples[static_cast<size_t>(hard[i])].time;
    if (i > 0) {
      EXPECT_GE(t - samples[static_cast<size_t>(hard[i - 1])].time, 0.5f - 1e-3f);
    }
    if (i + 1 < hard.size()) {
      EXPECT_GE(samples[static_cast<size_t>(hard[i + 1])].time - t, 0.5f - 1e-3f);
    }
  }
}

TEST(DifficultyChartTest, APickDueDuringACameraTurnIsDroppedAndTheNextOneWaitsForItsTime) {
  std::vector<SpectralFluxInfo> samples(4);
  for (int i = 0; i < 4; ++i) samples[static_cast<size_t>(i)].time = 1.0f + static_cast<float>(i);
  const std::vector<int> picks = {0, 2, 3};
  const TurnHolds none;
  TurnHolds turn;
  turn.spans = {{0.5f, 1.5f}};  // a turn holds back the beat at 1 s
  int cursor = 0;
  EXPECT_FALSE(DifficultyChart::NextPick(samples, picks, cursor, -3.5f, 4.0f, none));  // nothing due yet
  EXPECT_FALSE(DifficultyChart::NextPick(samples, picks, cursor, -2.0f, 4.0f, turn));  // held by the turn: dropped
  EXPECT_EQ(cursor, 1);
  EXPECT_EQ(DifficultyChart::NextPick(samples, picks, cursor, 0.0f, 4.0f, none), 2);
  EXPECT_FALSE(DifficultyChart::NextPick(samples, picks, cursor, 0.0f, 4.0f, none));  // 4 s is not yet within 4 s
  EXPECT_EQ(DifficultyChart::NextPick(samples, picks, cursor, 0.5f, 4.0f, none), 3);
  EXPECT_FALSE(DifficultyChart::NextPick(samples, picks, cursor, 10.0f, 4.0f, none));
}

}  // namespace
