// Loader: one named step of a start-up chain, with a status, a stopwatch and
// callbacks. A step's work runs in its OnStart and ends by calling Success()
// or Fail() on the loader; the next step is started from OnSuccess. Every
// loader ever made is kept in `Loaders`, so IsAllLoaderSuccess() answers for
// the whole process.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

enum class LoaderStatus : int { Create = 0, Start = 1, Success = 2, Fail = 3 };

// A millisecond stopwatch that resumes where it stopped.
class Stopwatch {
public:
  void Start();
  void Stop();
  bool isRunning() const { return running_; }
  double ElapsedMilliseconds() const;

private:
  using Clock = std::chrono::steady_clock;
  bool running_ = false;
  Clock::time_point startedAt_;
  Clock::duration total_{};
};

class Loader {
public:
  using Callback = std::function<void(Loader&)>;

  // Every loader constructed, in construction order; never cleared.
  static std::vector<Loader*> Loaders;
  // After any loader's own success callback; no start-up code sets it.
  static inline Callback OnAnySuccess;

  explicit Loader(std::string name = {});
  ~Loader();
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  std::string Name;
  LoaderStatus Status = LoaderStatus::Create;
  Stopwatch stopwatch;
  Callback OnStart, OnSuccess, OnFail, OnFinish;

  // Starts (resumes) the stopwatch, Status = Start, then OnStart.
  void Start();
  // Status = Success, stops the stopwatch, logs "加载器成功:{Name},耗时{ms}",
  // then OnSuccess and OnAnySuccess.
  void Success();
  // Status = Fail, then OnFail; the stopwatch keeps running, nothing is logged.
  void Fail();
  // OnFinish; the status stays.
  void Finish();

  // Every loader in Loaders has succeeded (true for none).
  static bool IsAllLoaderSuccess();
};
