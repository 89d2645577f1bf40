/*
 * Times and reports start-up steps and keeps a process-wide list of them. Each call changes the
 * status first and then runs its callbacks directly, so a callback that starts another loader runs
 * that step before the outer call returns.
 */
#include "frontend/Loader.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/Log.h"

void Stopwatch::Start() {
  // A second start while running is ignored; taking a new start time would drop the span measured
  // so far.
  if (running_) return;
  running_ = true;
  startedAt_ = Clock::now();
}

void Stopwatch::Stop() {
  if (!running_) return;
  total_ += Clock::now() - startedAt_;
  running_ = false;
}

double Stopwatch::ElapsedMilliseconds() const {
  Clock::duration d = total_;
  // Adds the running span to a copy, so reading the time changes nothing.
  if (running_) d += Clock::now() - startedAt_;
  return std::chrono::duration<double, std::milli>(d).count();
}

std::vector<Loader*> Loader::Loaders;

Loader::Loader(std::string name) : Name(std::move(name)) { Loaders.push_back(this); }

// Loaders live for the process (the title's are statics); one that goes
// earlier (a test's) leaves the list so that nothing points at it.
Loader::~Loader() { Loaders.erase(std::remove(Loaders.begin(), Loaders.end(), this), Loaders.end()); }

void Loader::Start() {
  stopwatch.Start();
  Status = LoaderStatus::Start;
  if (OnStart) OnStart(*this);
}

void Loader::Success() {
  Status = LoaderStatus::Success;
  // Stopped before logging and callbacks, so later steps do not count towards this one.
  stopwatch.Stop();
  engine::Log::Info(fmt::format("加载器成功:{},耗时{}", Name, stopwatch.ElapsedMilliseconds()));
  if (OnSuccess) OnSuccess(*this);
  if (OnAnySuccess) OnAnySuccess(*this);
}

void Loader::Fail() {
  Status = LoaderStatus::Fail;
  if (OnFail) OnFail(*this);
}

void Loader::Finish() {
  if (OnFinish) OnFinish(*this);
}

bool Loader::IsAllLoaderSuccess() {
  return std::all_of(Loaders.begin(), Loaders.end(),
                     [](const Loader* l) { return l->Status == LoaderStatus::Success; });
}
