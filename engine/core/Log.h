// Log: the engine's three-level log. Lines go to stderr and to any capture
// sinks that are open (tests read what the game logged through them).
// Safe to call from worker threads; sinks see lines in the order they were logged.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

struct LogEntry {
  LogLevel level;
  std::string text;
};

class Log {
public:
  static void Info(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);
  static void Write(LogLevel level, std::string_view text);

  // Lines below this level are not printed to stderr (captures still get them).
  static void SetStderrLevel(LogLevel level);
  static void SetStderrEnabled(bool enabled);
};

// Collects every line logged while it is alive. Several captures may be open.
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogEntry> Entries() const;
  std::vector<std::string> Lines() const;          // texts only, in order
  bool Contains(std::string_view fragment) const;  // any line containing it
  size_t Count(std::string_view exactText) const;  // lines equal to it
  void Clear();

private:
  friend class Log;
  void Append(LogLevel level, std::string_view text);
  struct Impl;
  Impl* impl_;
};

}  // namespace engine
