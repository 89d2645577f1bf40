/*
 * Sends each log line to stderr, if enabled and at or above the chosen level, and to every open
 * LogCapture. One global mutex guards the settings and the list of captures, and each capture has
 * its own mutex for its entries. Write takes the global one first and then the capture's, so code
 * holding a capture's mutex must not log.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace engine {

struct LogCapture::Impl {
  // Mutable because the const readers lock it too.
  mutable std::mutex mutex;
  std::vector<LogEntry> entries;
};

namespace {
std::mutex g_logMutex;
std::vector<LogCapture*> g_captures;
LogLevel g_stderrLevel = LogLevel::Info;
bool g_stderrEnabled = true;

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  // Reached just for a value outside the enumeration.
  return "info";
}
}  // namespace

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
  // Held until all captures have the line, so every sink sees the same order across threads.
  std::lock_guard lock(g_logMutex);
  if (g_stderrEnabled && level >= g_stderrLevel) {
    // A string_view need not end in a null character, so the length is passed explicitly.
    std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(text.size()), text.data());
  }
  for (LogCapture* capture : g_captures) capture->Append(level, text);
}

void Log::SetStderrLevel(LogLevel level) {
  std::lock_guard lock(g_logMutex);
  g_stderrLevel = level;
}

void Log::SetStderrEnabled(bool enabled) {
  std::lock_guard lock(g_logMutex);
  g_stderrEnabled = enabled;
}

LogCapture::LogCapture() : impl_(new Impl) {
  std::lock_guard lock(g_logMutex);
  g_captures.push_back(this);
}

LogCapture::~LogCapture() {
  {
    // Leaving the list under the global lock means no Write can still be appending when impl_ is
    // deleted below.
    std::lock_guard lock(g_logMutex);
    g_captures.erase(std::remove(g_captures.begin(), g_captures.end(), this), g_captures.end());
  }
  delete impl_;
}

void LogCapture::Append(LogLevel level, std::string_view text) {
  std::lock_guard lock(impl_->mutex);
  impl_->entries.push_back({level, std::string(text)});
}

std::vector<LogEntry> LogCapture::Entries() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy, so the caller can read it while other threads keep logging.
  return impl_->entries;
}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> out;
  for (const auto& e : impl_->entries) out.push_back(e.text);
  return out;
}

bool LogCapture::Contains(std::string_view fragment) const {
  std::lock_guard lock(impl_->mutex);
  return std::any_of(impl_->entries.begin(), impl_->entries.end(),
                     [&](const LogEntry& e) { return e.text.find(fragment) != std::string::npos; });
}

size_t LogCapture::Count(std::string_view exactText) const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<size_t>(std::count_if(impl_->entries.begin(), impl_->entries.end(),
                                           [&](const LogEntry& e) { return e.text == exactText; }));
}

void LogCapture::Clear() {
  std::lock_guard lock(impl_->mutex);
  impl_->entries.clear();
}

}  // namespace engine
