/*
 * Turns the text of a step script into a list of checked steps, or into one error that names its
 * line. LoadStepScript vets and reads a file and hands the text to ParseStepScript, which cuts it
 * into lines, looks up the first word of each in a keyword table and lets ReadArguments check the
 * rest. Parsing is all or nothing: the first bad line empties the list and ends the work. Nothing
 * is kept between calls.
 */
#include "engine/steps/StepScript.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/input/Gamepad.h"
#include "engine/input/KeyCode.h"

namespace engine {

namespace {
constexpr double kDefaultWaitLimit = 10.0;

// Dropping '\r' lets files with Windows line ends parse the same. The result points into the
// caller's text, so it must not outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The whole text must be one finite number: "4.5s", "-1", "inf" and an empty text all give
// nullopt. from_chars ignores the locale, so the decimal sign is a point everywhere.
std::optional<double> ParseSeconds(std::string_view text) {
  double value = 0.0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) || value < 0.0)
    return std::nullopt;
  return value;
}

struct Keyword {
  std::string_view word;
  StepKind kind;
};
// Read in both directions, word to kind when parsing and kind to word in StepKindName, so each
// word and each kind must appear once. A kind left out here cannot be written in a script and is
// named "?" in messages.
constexpr Keyword kKeywords[] = {
    {"wait", StepKind::Wait},
    {"click", StepKind::Click},
    {"wait-for", StepKind::WaitFor},
    {"wait-for-scene", StepKind::WaitForScene},
    {"key", StepKind::Key},
    {"button", StepKind::Button},
    {"swipe", StepKind::Swipe},
    {"expect-scene", StepKind::ExpectScene},
    {"expect-text", StepKind::ExpectText},
    {"expect-log", StepKind::ExpectLog},
    {"forbid-text", StepKind::ForbidText},
    {"open", StepKind::Open},
    {"screenshot", StepKind::Screenshot},
    {"quit", StepKind::Quit},
    {"type", StepKind::Type},
    {"drop", StepKind::Drop},
};

// Fills `step` from the words after the keyword; an error message otherwise.
std::optional<std::string> ReadArguments(Step& step, std::string_view rest) {
  const std::string word(StepKindName(step.kind));
  switch (step.kind) {
    case StepKind::Quit:
      if (!rest.empty()) return "quit takes nothing after it";
      return std::nullopt;
    case StepKind::Wait: {
      auto s = ParseSeconds(rest);
      if (!s) return "wait needs a number of seconds (0 or more), not \"" + std::string(rest) + "\"";
      step.seconds = *s;
      return std::nullopt;
    }
    case StepKind::WaitFor:
    case StepKind::WaitForScene: {
      if (rest.empty())
        return word + (step.kind == StepKind::WaitFor ? " needs an object path" : " needs a scene name");
      step.seconds = kDefaultWaitLimit;
      // With two or more words the last one must be the limit, so a name with spaces needs its
      // limit written out: "wait-for Start Button 5" waits 5 seconds for "Start Button", while
      // "wait-for Start Button" fails because "Button" is no number. A single word is always the
      // name, even "10".
      const size_t space = rest.find_last_of(" \t");
      if (space != std::string_view::npos) {
        auto s = ParseSeconds(Trim(rest.substr(space + 1)));
        if (!s) return word + ": \"" + std::string(Trim(rest.substr(space + 1))) + "\" is not a number of seconds";
        step.seconds = *s;
        rest = Trim(rest.substr(0, space));
      }
      step.argument = std::string(rest);
      return std::nullopt;
    }
    case StepKind::Key:
      if (rest.empty()) return "key needs a key name such as Space or Escape";
      // Checked while parsing, so a misspelt key is reported with its line instead of in the
      // middle of a run.
      if (!KeyCodeFromName(rest)) return "key: unknown key \"" + std::string(rest) + "\"";
      step.argument = std::string(rest);
      return std::nullopt;
    case StepKind::Button:
      if (!GamepadButtonFromName(rest))
        return "button is a gamepad button: A, B, Start, DPadUp, DPadDown, DPadLeft or DPadRight, not \"" +
               std::string(rest) + "\"";
      step.argument = std::string(rest);
      return std::nullopt;
    case StepKind::Swipe:
      if (rest != "up" && rest != "right") return "swipe is up or right, not \"" + std::string(rest) + "\"";
      step.argument = std::string(rest);
      return std::nullopt;
    case StepKind::Click:
    case StepKind::ExpectScene:
    case StepKind::ExpectText:
    case StepKind::ExpectLog:
    case StepKind::ForbidText:
    case StepKind::Open:
    case StepKind::Screenshot:
    case StepKind::Type:
    case StepKind::Drop:
      if (rest.empty()) {
        // A kind added to this group without its own entry here is reported as needing "a text".
        const char* what = step.kind == StepKind::Click         ? "an object path"
                           : step.kind == StepKind::ExpectScene ? "a scene name"
                           : step.kind == StepKind::Screenshot  ? "a file name"
                           : step.kind == StepKind::Open        ? "a template path"
                           : step.kind == StepKind::Drop        ? "a file or folder path"
                                                                : "a text";
        return word + " needs " + what;
      }
      // Kept as written, inner spaces included. Whether the object, scene or file exists is not
      // looked at here.
      step.argument = std::string(rest);
      return std::nullopt;
  }
  return "unknown step";
}
}  // namespace

std::string_view StepKindName(StepKind kind) {
  for (const Keyword& k : kKeywords)
    if (k.kind == kind) return k.word;
  return "?";
}

StepScript ParseStepScript(std::string_view text) {
  StepScript script;
  int lineNumber = 0;
  size_t pos = 0;
  // The <= gives the piece after the last newline its turn, even when it is empty. For "quit"
  // (size 4), end is 4 and pos becomes 5, which ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++lineNumber;
    // '#' starts a comment only at the front of a line; after a step it belongs to the argument.
    // Skipped lines are already counted, so error lines match the file.
    if (line.empty() || line.front() == '#') continue;
    const size_t space = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view{} : Trim(line.substr(space));
    const Keyword* keyword = nullptr;
    for (const Keyword& k : kKeywords)
      if (k.word == word) keyword = &k;
    if (!keyword) {
      script.steps.clear();
      script.error =
          StepScriptError{lineNumber, "unknown step \"" + std::string(word) +
                                          "\" (wait, click, wait-for, wait-for-scene, key, button, swipe, "
                                          "expect-scene, expect-text, expect-log, forbid-text, screenshot, quit)"};
      return script;
    }
    Step step;
    step.kind = keyword->kind;
    step.line = lineNumber;
    step.source = std::string(line);
    if (auto problem = ReadArguments(step, rest)) {
      script.steps.clear();
      script.error = StepScriptError{lineNumber, *problem};
      return script;
    }
    script.steps.push_back(std::move(step));
  }
  return script;
}

StepScript LoadStepScript(const std::string& path) {
  auto fail = [](std::string why) {
    StepScript script;
    script.error = StepScriptError{0, std::move(why)};
    return script;
  };
  // Only a plain file of a sensible size: /dev/zero or a FIFO would be read
  // for ever, and a folder reads as an empty (and so passing) script.
  struct stat st {};
  // stat looks at the path without opening it, so a FIFO cannot block here.
  if (::stat(path.c_str(), &st) != 0) return fail("cannot read the steps file " + path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("the steps file " + path + " is not a regular file");
  if (static_cast<uint64_t>(st.st_size) > kMaxStepsFileBytes)
    return fail("the steps file " + path + " is larger than " + std::to_string(kMaxStepsFileBytes) + " bytes");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read the steps file " + path);
  // One byte more than the limit, so a file that grew after the size check, or whose reported size
  // was too small, still shows as too large without being read to its end.
  std::string text(kMaxStepsFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer ends the read early and sets the stream's fail state, so the
  // length comes from gcount and not from the stream's state.
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxStepsFileBytes)
    return fail("the steps file " + path + " is larger than " + std::to_string(kMaxStepsFileBytes) + " bytes");
  return ParseStepScript(text);
}

}  // namespace engine
