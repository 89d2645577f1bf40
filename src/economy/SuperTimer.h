// SuperTimer: a callback once per fixed interval of real elapsed time that,
// when started, first credits the whole intervals that passed while it was
// not running - also while the game was closed. Time is the device's
// elapsed-time clock (milliseconds since boot, counting sleep); the reading
// of the last credited step is kept in the settings under the timer's name,
// as a decimal integer, or "0" while the timer is stopped.
//
// The countdown between two ticks runs in a TimerObject on a scene object of
// its own that survives scene loads. A reboot resets the clock: a reading
// below the stored one starts the count afresh and credits nothing.
//
// Main thread only. Subscriptions to the two callbacks may change from any
// thread; a call runs the subscribers present when it began.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace engine {
class GameObject;
class PluginObject;
}  // namespace engine

// A list of subscribers called in the order they subscribed.
template <class... Args>
class TimerEvent {
public:
  using Fn = std::function<void(Args...)>;
  int Add(Fn fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({++lastId_, std::move(fn)});
    return lastId_;
  }
  void Remove(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
  }
  bool empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.empty();
  }
  void Invoke(Args... args) const {
    std::vector<Entry> snapshot;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      snapshot = entries_;
    }
    for (const Entry& e : snapshot)
      if (e.fn) e.fn(args...);
  }

private:
  struct Entry {
    int id;
    Fn fn;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  int lastId_ = 0;
};

// The countdown of a running SuperTimer: once started it counts `passTime`
// down by the frame's unscaled time (game pauses and time scale do not stop
// it); at zero it starts a full interval again - an overshoot is dropped -
// and ticks.
class TimerObject : public engine::Behaviour {
public:
  double BaseInterval = 0.0;  // milliseconds
  TimerEvent<> Elapsed;
  bool isUpdate = false;
  float passTime = 0.0f;  // seconds to the next tick

  // Milliseconds to the next tick.
  void SetInterval(double milliseconds) { passTime = static_cast<float>(milliseconds / 1000.0); }
  void SetTimerStart() { isUpdate = true; }
  void DoActionByTime();

  void Awake() override;
  void Update() override;
};

class SuperTimer {
public:
  SuperTimer(std::string name, double interval, std::function<void()> elapsedAction,
             std::function<void(int64_t)> elapsedCountAction);
  ~SuperTimer();
  SuperTimer(const SuperTimer&) = delete;
  SuperTimer& operator=(const SuperTimer&) = delete;

  engine::ObjectRef<engine::GameObject> timer;
  engine::ObjectRef<TimerObject> timerObject;
  std::string timerName;

  double Interval() const { return interval_; }
  void SetInterval(double milliseconds) { interval_ = milliseconds; }

  // Further subscribers of the tick and of the start's credit.
  TimerEvent<>& elapsedAction() { return _elapsedAction; }
  TimerEvent<int64_t>& elapsedCountAction() { return _elapsedCountAction; }

  // Credits the intervals since the stored reading, then runs the countdown.
  void Start();
  // Removes the countdown and stores "0".
  void Stop();
  void CreateTimer();
  // False when the clock cannot be read (the countdown must not run).
  bool CalculationTime();
  bool running() const { return static_cast<bool>(timerObject) && timerObject->isUpdate; }

  static int64_t GetElapsedTimeCallAndroid();
  // The last plug-in handle made for a clock reading.
  static inline std::shared_ptr<engine::PluginObject> jo;

private:
  void RemoveTimer();
  void StoreReading(int64_t reading) const;
  int64_t StoredReading() const;

  double interval_ = 0.0;
  TimerEvent<> _elapsedAction;
  TimerEvent<int64_t> _elapsedCountAction;
};
