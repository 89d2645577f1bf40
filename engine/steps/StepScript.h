// Step scripts: the plain-text form of a list of player steps, one a line.
//
//   # comments and blank lines are ignored
//   wait 4.5                       seconds of (unscaled) game time
//   click Canvas/LogoButtons/ButtonStart   a path from the scene root, or a bare
//                                          name that matches one active object
//   wait-for ButtonLanguage 10     until the object is active (default 10 s)
//   wait-for-scene MainScene 10    until the scene is the active one (default 10 s)
//   key Escape                     a key pressed and released (KeyCode names)
//   button A                       a gamepad button pressed and released (A, B, Start, DPadUp, …)
//   swipe up                       a finger swipe up or right, mid-screen
//   expect-scene GameLogoScene
//   expect-text 开始               some visible label shows the text
//   expect-log 加载器成功:DBDatasLoader   some line logged since the run began
//   forbid-text Out of lives       from here on, no drawn frame may show the text
//   open UI/PanelCalibration      a copy of that template on the scene's canvas
//   screenshot title.png           the window's picture (skipped without a window)
//   quit
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class StepKind {
  Wait,
  Click,
  WaitFor,
  WaitForScene,
  Key,
  Button,
  Swipe,
  ExpectScene,
  ExpectText,
  ExpectLog,
  ForbidText,
  Open,
  Screenshot,
  Quit,
  Type,  // text typed as the window delivers it (a search box)
  Drop,  // a file or folder dropped on the window
};

struct Step {
  StepKind kind = StepKind::Wait;
  int line = 0;          // 1-based line of the file
  std::string source;    // the line as written, trimmed
  std::string argument;  // path, scene, text, key name, direction, template or file
  double seconds = 0.0;  // wait; the limit of wait-for / wait-for-scene
};

struct StepScriptError {
  int line = 0;
  std::string message;
};

struct StepScript {
  std::vector<Step> steps;
  std::optional<StepScriptError> error;  // set when the text is malformed; steps then empty
};

// The keyword of a step kind as written in scripts ("wait-for").
std::string_view StepKindName(StepKind kind);

StepScript ParseStepScript(std::string_view text);
// Reads and parses a file; an unreadable file, anything but a regular file,
// and a file over kMaxStepsFileBytes are errors on line 0.
inline constexpr uint64_t kMaxStepsFileBytes = 1 << 20;
StepScript LoadStepScript(const std::string& path);

}  // namespace engine
