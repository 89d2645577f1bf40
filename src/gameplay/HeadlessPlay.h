// HeadlessPlay: one game played without a window, as the command line and
// the scenario tests run it. It sets the global state a menu would set
// (mode, song, decoded audio), loads the game scene, and before every frame
// plays the player's part: the bot's gestures (or a replayed recording),
// and the answer to the revive offer and to the tip that follows a revive.
// It is done when the result scene has graded the game, or, for the
// tutorial, when the title scene is reached.
//
// Replays: touches are recorded and replayed against the song clock (the
// playback time of the game's audio, held so it never runs backwards), and
// the random source is seeded the same way in every run, so a replayed
// recording gives the same game and the same result.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gameplay/AutoPlayer.h"
#include "gameplay/FramingProbe.h"
#include "state/Global.h"

enum class ReviveAnswer {
  Never,  // give up at once: the game ends lost
  Video,  // watch the rewarded video (once; a second loss ends the game;
          // when no video comes after a few requests, give up)
};

struct PlayOptions {
  int songId = 1;
  GameMode mode = GameMode::Kuvo;
  bool tutorial = false;
  bool autoplay = false;
  AutoPlayer::Style bot = AutoPlayer::Style::Exact;  // which bot plays, with autoplay
  float botBiasMs = 0.0f;                            // its presses this much late
  // The chart and the rules; unset: the player's standing choice.
  std::optional<Difficulty> difficulty;
  std::optional<RuleSet> rules;
  std::string inputFile;   // replay these touches
  std::string recordFile;  // record every touch here
  ReviveAnswer revive = ReviveAnswer::Never;
  uint64_t seed = 20190724;
};

class HeadlessPlay {
public:
  explicit HeadlessPlay(PlayOptions options);
  ~HeadlessPlay();
  HeadlessPlay(const HeadlessPlay&) = delete;
  HeadlessPlay& operator=(const HeadlessPlay&) = delete;

  // Prepares the game and loads "GameScene". False, after an error line,
  // when the game cannot start (unknown song, audio that does not decode,
  // unreadable input file); the current scene is then left as it is.
  bool Begin();
  // Once before every frame.
  void BeforeFrame();
  // The result scene has graded the game (the tutorial: the title scene is shown).
  bool finished() const;
  // "result: song=3 grade=A lives=7 hits=78/80 maxCombo=61" followed by the
  // timing fields of HitSummary::LineFields; before the end
  // "result: song=3 grade=none (not finished)"; the tutorial
  // "tutorial: finished GuidePlay=1".
  std::string Summary() const;

  // The clock touches are recorded and replayed with.
  double SongClock();
  bool revived() const { return reviveUsed_; }
  const PlayOptions& options() const { return options_; }
  // The graded result, once finished (not for the tutorial).
  std::optional<ResultParameter> result() const { return result_; }
  std::optional<ResultType> grade() const { return grade_; }
  // How well the camera showed the dancer and the next figure during play.
  const FramingProbe& framing() const { return framing_; }
  // Why the graded result could not be stored as the best; empty when it
  // was (or did not need to be).
  const std::string& storeError() const { return storeError_; }

private:
  void AnswerReviveOffer();
  void CloseFinishedAd();
  void ConfirmTip();
  void CaptureResult();

  PlayOptions options_;
  std::unique_ptr<AutoPlayer> bot_;
  double clock_ = 0.0;
  bool reviveUsed_ = false;
  double reviveAskedAt_ = -1.0;
  int reviveAttempts_ = 0;
  bool finished_ = false;
  std::optional<ResultParameter> result_;
  std::optional<ResultType> grade_;
  FramingProbe framing_;
  std::string storeError_;
};
