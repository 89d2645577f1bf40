#include "gameplay/CountIn.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"
#include "frontcommon/AudioManager.h"

namespace {
// A beat rate the analysis could not give: a count at 120 beats a minute.
constexpr float kFallbackBeat = 0.5f;
// Song and count clocks may part by this much before the song is put back
// exactly where play stopped.
constexpr float kResyncSeconds = 0.03f;
}  // namespace

CountIn::Plan CountIn::MakePlan(float resumeAt, float beatSeconds, float firstBeat) {
  const float beat = beatSeconds > 0.0f && std::isfinite(beatSeconds) ? beatSeconds : kFallbackBeat;
  // "1" stays up at least half a beat before play goes on.
  const float onBeat = firstBeat + std::floor((resumeAt - 0.5f * beat - firstBeat) / beat) * beat;
  Plan plan;
  for (int i = 0; i < kCounts; ++i)
    plan.counts[static_cast<size_t>(i)] = onBeat - static_cast<float>(kCounts - 1 - i) * beat;
  plan.start = plan.counts[0] - beat;
  return plan;
}

void CountIn::Awake() {
  instance = this;
  if (engine::Transform* t = transform()->Find("Text")) {
    label_ = engine::ObjectRef<engine::Text>(t->gameObject()->GetComponent<engine::Text>());
    t->gameObject()->SetActive(false);
  }
  if (!label_) engine::Log::Warning("CountIn: no child \"Text\"; the count is heard, not seen");
}

void CountIn::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void CountIn::Begin(engine::AudioSource* song, float resumeAt, float beatSeconds, float firstBeat,
                    std::function<void()> done) {
  Cancel();
  song_ = engine::ObjectRef<engine::AudioSource>(song);
  done_ = std::move(done);
  resumeAt_ = resumeAt;
  running_ = true;
  routine_ = StartCoroutine(Run(MakePlan(resumeAt, beatSeconds, firstBeat), resumeAt));
}

void CountIn::Cancel() {
  if (!running_) return;
  running_ = false;
  StopCoroutine(routine_);
  Show(0);
  if (song_) {
    song_->Pause();
    song_->SetTime(resumeAt_);
  }
}

void CountIn::Show(int count) {
  if (!label_) return;
  label_->gameObject()->SetActive(count > 0);
  if (count > 0) label_->text = std::to_string(count);
}

engine::Routine CountIn::Run(Plan plan, float resumeAt) {
  // The count keeps its own clock (the game is frozen, time scale 0) and
  // hands over to the song's as soon as the song sounds.
  float clock = plan.start;
  bool sounding = false;
  size_t next = 0;
  while (true) {
    if (!sounding && clock >= 0.0f && song_) {
      song_->SetTime(clock);
      song_->UnPause();
      sounding = true;
    }
    while (next < plan.counts.size() && clock >= plan.counts[next]) {
      const int count = kCounts - static_cast<int>(next);
      Show(count);
      AudioManager::Play(SongEff::Click, 1.0f);
      engine::Log::Info(fmt::format("count-in {}", count));
      ++next;
    }
    if (clock >= resumeAt && next == plan.counts.size()) break;
    co_await engine::NextFrame{};
    const float counted = clock + engine::Time::unscaledDeltaTime;
    clock = sounding && song_ && song_->isPlaying() ? song_->time() : counted;
  }
  if (song_ && std::fabs(song_->time() - resumeAt) > kResyncSeconds) song_->SetTime(resumeAt);
  Show(0);
  running_ = false;
  if (auto done = std::move(done_)) done();
}
