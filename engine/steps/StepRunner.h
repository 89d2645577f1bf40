// StepRunner: plays a parsed step script on the running game, one step per
// frame, the way a player would: clicks go through the user interface's
// pointer events, keys and swipes through Input. Waits count the frame clock
// (realtimeSinceStartup), so a headless run on a fixed step is repeatable.
//
// The host calls BeforeFrame() before every frame and, in a window,
// AfterFrame() once the frame is drawn (screenshots are taken there). The run
// is over when finished(); exitCode() is then 0 (every step done, or quit) or
// 1 (a step failed; failure() says which line, what it wanted and what it saw).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/steps/StepScript.h"

namespace engine {

class LogCapture;

class StepRunner {
public:
  // Writes the drawn frame to a file; false when it could not.
  using ScreenshotFn = std::function<bool(const std::string& file)>;

  // Without a screenshot hook (headless), screenshot steps are skipped with a
  // note. expect-log reads `log` (opened by the host before the game starts,
  // so start-up lines count), or a capture opened here.
  explicit StepRunner(std::vector<Step> steps, ScreenshotFn screenshot = {}, std::unique_ptr<LogCapture> log = {});
  ~StepRunner();
  StepRunner(const StepRunner&) = delete;
  StepRunner& operator=(const StepRunner&) = delete;

  void BeforeFrame();
  void AfterFrame();

  bool finished() const { return finished_; }
  // The script asked to quit (the host ends the game).
  bool quitRequested() const { return quit_; }
  int exitCode() const { return failure_.empty() ? 0 : 1; }
  // "line 7: expect-text 简体中文: no visible label shows it; visible: "Start", …"
  const std::string& failure() const { return failure_; }
  // The step that runs now (or ran last); -1 before the first.
  int currentLine() const;

  // Called by the host when it stops the run before the end (a time limit).
  void Abandon(const std::string& why);

private:
  bool RunStep(const Step& step);  // true when the step is done
  void Fail(const Step& step, const std::string& seen);
  // Runs as the frame is drawn: a forbidden text on screen fails the run.
  void WatchDrawnFrame();

  std::vector<Step> steps_;
  ScreenshotFn screenshot_;
  std::unique_ptr<LogCapture> log_;
  size_t next_ = 0;
  bool started_ = false;  // the current step has begun
  double startedAt_ = 0.0;
  int swipeFrame_ = 0;
  std::string pendingShot_;
  int pendingShotLine_ = 0;
  bool finished_ = false;
  bool quit_ = false;
  std::string failure_;
  // forbid-text steps already passed: texts no drawn frame may show.
  std::vector<Step> forbidden_;
  int watchSystem_ = -1;
};

}  // namespace engine
