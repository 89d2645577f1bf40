/*
 * Turns a stored clock reading into credited intervals and then ticks from frame to frame. Start
 * builds the countdown object, CalculationTime compares the stored reading with the device clock
 * and reports whole intervals, and only then is the countdown switched on. Each tick stores a
 * fresh reading before it runs the subscribers, so the next start measures from the last tick.
 */
#include "economy/SuperTimer.h"

#include <charconv>

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/DeviceClock.h"
#include "engine/platform/PluginBridge.h"
#include "engine/prefs/PlayerPrefs.h"

using engine::Log;

void TimerObject::Awake() { engine::Object::DontDestroyOnLoad(gameObject()); }

void TimerObject::Update() {
  if (!isUpdate) return;
  passTime -= engine::Time::unscaledDeltaTime;
  if (passTime <= 0.0f) {
    // Rearmed before the subscribers run, so whatever they do to the countdown is not overwritten.
    // The full BaseInterval is used even when the first wait was shortened by a credit.
    SetInterval(BaseInterval);
    DoActionByTime();
  }
}

void TimerObject::DoActionByTime() {
  Log::Info("DoActionByTime  ");
  Elapsed.Invoke();
}

SuperTimer::SuperTimer(std::string name, double interval, std::function<void()> elapsedAction,
                       std::function<void(int64_t)> elapsedCountAction)
    : timerName(std::move(name)), interval_(interval) {
  // Empty callbacks are not subscribed. Nothing counts until Start is called.
  if (elapsedAction) _elapsedAction.Add(std::move(elapsedAction));
  if (elapsedCountAction) _elapsedCountAction.Add(std::move(elapsedCountAction));
  Log::Info("创建  SafeTimerNew");
}

SuperTimer::~SuperTimer() {
  // The countdown object outlives scenes; without its timer it must not tick
  // into callbacks that are gone.
  if (timerObject) {
    // Unlike Stop, this leaves the stored reading alone, so a later timer of the same name can
    // credit the time in between.
    timerObject->isUpdate = false;
    engine::Object::Destroy(timerObject->gameObject());
  }
}

void SuperTimer::RemoveTimer() {
  if (timerObject) timerObject->isUpdate = false;  // the destroy waits for the frame's end
  if (timer) engine::Object::Destroy(timer.get());
  timer.reset();
  timerObject.reset();
}

void SuperTimer::CreateTimer() {
  RemoveTimer();
  engine::GameObject* go = engine::GameObject::Create(timerName);
  TimerObject* countdown = go->AddComponent<TimerObject>();
  countdown->SetInterval(interval_);
  // The interval is copied here, so a later SuperTimer::SetInterval reaches the countdown only
  // when it is created again.
  countdown->BaseInterval = interval_;
  // Subscribed first on purpose: if an action of the same tick calls Stop, its "0" is written last
  // and stays.
  countdown->Elapsed.Add([this] { StoreReading(GetElapsedTimeCallAndroid()); });
  countdown->Elapsed.Add([this] { _elapsedAction.Invoke(); });
  timer = engine::ObjectRef<engine::GameObject>(go);
  timerObject = engine::ObjectRef<TimerObject>(countdown);
  Log::Info("创建  CreateTimer");
}

void SuperTimer::Start() {
  CreateTimer();
  // The countdown exists but is not running yet, so the credit can adjust its first wait.
  if (!CalculationTime()) {
    Log::Info("获取时间失败，不能统计计算");
    return;
  }
  // The credit may have filled what the timer regenerates and stopped it.
  if (timerObject) timerObject->SetTimerStart();
}

void SuperTimer::Stop() {
  RemoveTimer();
  engine::PlayerPrefs::SetString(timerName, "0");
}

bool SuperTimer::CalculationTime() {
  const int64_t last = StoredReading();
  const int64_t now = GetElapsedTimeCallAndroid();
  Log::Info(fmt::format("获取时间 nowTime :{}", now));
  if (now < 0) {
    Log::Info("获取时间失败，不能统计计算");
    return false;
  }
  // The countdown keeps the full interval given by CreateTimer, and the new reading becomes the
  // base for later credits.
  if (last == 0 || now < last) {
    Log::Info("有关机重启过或者第一次启动该计时器");
    StoreReading(now);
    return true;
  }
  // The cast drops fractions, so 0.5 ms becomes 0 and is refused before it can be a divisor.
  const auto interval = static_cast<int64_t>(interval_);
  if (interval <= 0) {
    // Every reading would be a whole number of intervals.
    Log::Error(fmt::format("timer \"{}\" has no interval ({} ms); nothing is credited", timerName, interval_));
    return false;
  }
  const int64_t count = (now - last) / interval;
  // Less than one interval has passed. The old reading stays stored, so this time is not lost to a
  // later start.
  if (count <= 0) return true;
  // Shortens the first wait to the rest of the current interval. With last 1000, now 3500 and an
  // interval of 1000, count is 2 and the wait is 3000 + 1000 - 3500 = 500 ms. Done before the
  // callback, which may remove the countdown.
  if (timerObject)
    timerObject->SetInterval(interval_ * static_cast<double>(count + 1) + static_cast<double>(last) -
                             static_cast<double>(now));
  Log::Info(fmt::format("经过的结算周期 : {}", count));
  _elapsedCountAction.Invoke(count);
  StoreReading(now);
  return true;
}

int64_t SuperTimer::GetElapsedTimeCallAndroid() {
  Log::Info("AndroidJavaClass !");
  jo = std::make_shared<engine::PluginObject>(engine::DeviceClock::kPluginClass);
  const engine::PluginValue answer =
      engine::PluginBridge::CallStatic(jo->className(), engine::DeviceClock::kPluginMethod);
  // A missing plug-in is a clock that cannot be read, not a reading of 0.
  const int64_t* reading = std::get_if<int64_t>(&answer);
  // An answer of another type also gives -1, which CalculationTime takes as a failed reading.
  const int64_t value = reading ? *reading : -1;
  Log::Info(fmt::format("ElapsedTime ! {}", value));
  return value;
}

void SuperTimer::StoreReading(int64_t reading) const {
  engine::PlayerPrefs::SetString(timerName, std::to_string(reading));
}

int64_t SuperTimer::StoredReading() const {
  const std::string text = engine::PlayerPrefs::GetString(timerName, "0");
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be a number: "12x" stops before the end and is rejected, as is a value too
  // large for 64 bits.
  if (ec != std::errc{} || ptr != end || value < 0) {
    // Only this timer writes the key; anything else is damage, read as a
    // timer that never ran, so nothing is credited on its account.
    Log::Warning(
        fmt::format("setting \"{}\" holds \"{}\", not a clock reading; counting starts afresh", timerName, text));
    return 0;
  }
  return value;
}
