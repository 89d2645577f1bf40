/*
 * Measures the audio offset by playing a generated click track and comparing the player's taps
 * with the click times. Show switches between the four pages. StartTrack clears the last attempt
 * and plays, UpdateTrack collects taps frame by frame, and FinishTrack turns them into a proposal
 * or the too-few page; Nudge alters the proposal and Save stores it. Start must have built the
 * track before a run can begin. Save and Cancel both end in Close, which destroys the panel.
 */
#include "frontend/CalibrationPanel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/l10n/Localization.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/KeyboardFocus.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"
#include "frontcommon/AudioManager.h"
#include "state/GameSettings.h"

using engine::GameObject;
using engine::KeyCode;
using engine::Localization;

namespace {

constexpr int kTrackRate = 48000;
constexpr double kClickSeconds = 0.06;
// The time in which a click falls to about 37%; by its end at 60 ms it is below 1%.
constexpr double kClickDecaySeconds = 0.012;
// How long the track runs on after its last click: the last tap may come a
// third of a beat late.
constexpr double kTailSeconds = 0.6;
// Above this spread ShowProposal adds the hint to retry.
constexpr double kUnevenSpreadMs = 40.0;
// Show compares a Step's number with the index of a page, so this order must match the values of
// Step.
constexpr const char* kPageNames[] = {"PageIntro", "PageTrack", "PageProposal", "PageTooFew"};

// "{0}" and "{1}" of a localized text filled in.
std::string Fill(std::string text, const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string mark = "{" + std::to_string(i) + "}";
    // The search goes on behind the inserted text, so an argument that contains its own mark
    // cannot cause an endless loop.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + args[i].size()))
      text.replace(at, mark.size(), args[i]);
  }
  return text;
}

// Zero gets no sign: 12 gives "+12", 0 gives "0" and -7 gives "-7".
std::string SignedMs(int ms) { return ms > 0 ? fmt::format("+{}", ms) : fmt::format("{}", ms); }

// A missing object and a missing component give the same warning and an empty reference, so users
// of the result test it first.
template <class T>
engine::ObjectRef<T> Part(GameObject* root, std::string_view name) {
  GameObject* go = engine::FindDescendant(root, name);
  T* c = go ? go->GetComponent<T>() : nullptr;
  if (!c) engine::Log::Warning(fmt::format("CalibrationPanel: the template has no \"{}\"", name));
  return engine::ObjectRef<T>(c);
}

void SetText(const engine::ObjectRef<engine::Text>& label, std::string text) {
  if (label) label->text = std::move(text);
}

}  // namespace

// Values are not checked here. MakeClickTrack brings the beat, the two counts, the lead-in and the
// volume into range; the two frequencies are used as given.
void CalibrationPanel::RegisterType() {
  engine::ComponentRegistry::Register<CalibrationPanel>("CalibrationPanel")
      .Field("beatsPerMinute", &CalibrationPanel::beatsPerMinute)
      .Field("countInBeats", &CalibrationPanel::countInBeats)
      .Field("measuredBeats", &CalibrationPanel::measuredBeats)
      .Field("leadInSeconds", &CalibrationPanel::leadInSeconds)
      .Field("clickHz", &CalibrationPanel::clickHz)
      .Field("countInHz", &CalibrationPanel::countInHz)
      .Field("clickVolume", &CalibrationPanel::clickVolume);
}

void CalibrationPanel::Awake() {
  GameObject* root = gameObject();
  canvas_ = engine::ObjectRef<engine::Canvas>(GetComponent<engine::Canvas>());
  // Looked up without Part, so a missing page gives no warning; Show skips it.
  for (int i = 0; i < 4; ++i) pages_[i] = engine::ObjectRef<GameObject>(engine::FindDescendant(root, kPageNames[i]));
  current_ = Part<engine::Text>(root, "TextCurrent");
  count_ = Part<engine::Text>(root, "TextCount");
  proposal_ = Part<engine::Text>(root, "TextProposal");
  spread_ = Part<engine::Text>(root, "TextSpread");
  value_ = Part<engine::Text>(root, "TextValue");
  tooFew_ = Part<engine::Text>(root, "TextTooFew");
  pulseRing_ = Part<engine::Image>(root, "PulseRing");
  pulseDot_ = Part<engine::Image>(root, "PulseDot");
  muted_ = engine::ObjectRef<GameObject>(engine::FindDescendant(root, "TextMuted"));

  // Every button of a name does the same on every page.
  for (engine::Button* button : root->GetComponentsInChildren<engine::Button>(true)) {
    const std::string& kind = button->gameObject()->name;
    if (kind == "ButtonStart" || kind == "ButtonRetry")
      button->onClick.AddListener([this] { StartTrack(); });
    else if (kind == "ButtonCancel")
      button->onClick.AddListener([this] { Cancel(); });
    else if (kind == "ButtonSave")
      button->onClick.AddListener([this] { Save(); });
    else if (kind == "ButtonMinus")
      button->onClick.AddListener([this] { Nudge(-1); });
    else if (kind == "ButtonPlus")
      button->onClick.AddListener([this] { Nudge(+1); });
  }
  // Kept so that Show can put the keyboard focus on them.
  start_ = Part<engine::Button>(root, "ButtonStart");
  save_ = Part<engine::Button>(root, "ButtonSave");
  // Searched under the too-few page alone, because a search from the root could find another
  // page's Retry.
  if (pages_[3]) retryAfterTooFew_ = Part<engine::Button>(pages_[3].get(), "ButtonRetry");

  auto* source = root->AddComponent<engine::AudioSource>();
  source->playOnAwake = false;
  // The muted note on the intro page rests on this choice of bus.
  source->SetBus(engine::AudioBus::Music);
  source_ = engine::ObjectRef<engine::AudioSource>(source);
}

void CalibrationPanel::OnEnable() {
  // Pauses only music that is playing and remembers having done so, so that ResumeMenuMusic leaves
  // alone music that was already silent.
  if (!pausedMenuMusic_ && AudioManager::instance && AudioManager::instance->MainCancasAu &&
      AudioManager::instance->MainCancasAu->isPlaying()) {
    AudioManager::instance->MainCancasAu->Pause();
    pausedMenuMusic_ = true;
  }
  // Shown again after being hidden (its track stopped with it): from the start.
  if (hasStarted()) Show(Step::Intro);
}

void CalibrationPanel::OnDisable() { ResumeMenuMusic(); }

// The first OnEnable comes before this and leaves the intro page to it, as hasStarted() is still
// false then.
void CalibrationPanel::Start() {
  LiftToOwnCanvas();
  track_ = MakeClickTrack();
  if (source_) source_->SetClip(track_);
  Show(Step::Intro);
}

void CalibrationPanel::LiftToOwnCanvas() {
  // Opened inside another page's canvas, the panel would be drawn, hit and
  // navigated as part of that page; a root canvas of its own lies above it.
  engine::Transform* t = transform();
  // The position and scale were relative to the old parent, so they are reset after the move. A
  // panel already at the root keeps its own.
  if (t->parent()) {
    t->SetParent(nullptr, false);
    t->localPosition = engine::Vector3::zero();
    t->localScale = engine::Vector3::one();
  }
  if (!canvas_) canvas_ = engine::ObjectRef<engine::Canvas>(gameObject()->AddComponent<engine::Canvas>());
  canvas_->sortingOrder = kSortingOrder;
}

std::shared_ptr<engine::AudioClip> CalibrationPanel::MakeClickTrack() {
  // At 120 beats a minute a beat is 0.5 s. The limits keep it between 0.25 and 2 s and rule out a
  // division by zero.
  const double beat = 60.0 / std::clamp(static_cast<double>(beatsPerMinute), 30.0, 240.0);
  const int countIn = std::clamp(countInBeats, 0, 16);
  // At least kMinTaps measured clicks, the number of matched taps a player needs. std::clamp
  // requires kMinTaps to be no more than 64.
  const int measured = std::clamp(measuredBeats, OffsetCalibration::kMinTaps, 64);
  const double lead = std::clamp(static_cast<double>(leadInSeconds), 0.0, 5.0);
  clicks_.clear();
  allClicks_.clear();
  for (int i = 0; i < countIn + measured; ++i) {
    // Whole samples, so the times below are exactly where the clicks begin.
    const double at = std::round((lead + i * beat) * kTrackRate) / kTrackRate;
    // allClicks_ drives the sound and the pulse; clicks_ leaves out the count-in and is what the
    // taps are compared with. With a lead-in of 1 s, a beat of 0.5 s and 4 count-in beats,
    // allClicks_ begins at 1.0 and clicks_ at 3.0.
    allClicks_.push_back(at);
    if (i >= countIn) clicks_.push_back(at);
  }
  trackEnd_ = allClicks_.back() + kTailSeconds;
  std::vector<float> samples(static_cast<size_t>(std::ceil(trackEnd_ * kTrackRate)) + 1, 0.0f);
  const int clickFrames = static_cast<int>(kClickSeconds * kTrackRate);
  const float volume = std::clamp(clickVolume, 0.0f, 1.0f);
  for (size_t i = 0; i < allClicks_.size(); ++i) {
    const double hz = static_cast<int>(i) < countIn ? countInHz : clickHz;
    // Rounded rather than cut off, since the division above can leave the product just under the
    // whole sample.
    const auto first = static_cast<size_t>(std::llround(allClicks_[i] * kTrackRate));
    for (int n = 0; n < clickFrames && first + n < samples.size(); ++n) {
      const double t = static_cast<double>(n) / kTrackRate;
      // Full strength from its first sample (the moment the click is), dying
      // away fast enough to leave no doubt where it began.
      const double envelope = std::exp(-t / kClickDecaySeconds) * std::min(1.0, (clickFrames - n) / 48.0);
      // The cosine begins at 1, so the first sample is the peak, and the last 48 samples (1 ms)
      // fade out to avoid a hard cut. Plain assignment is enough: a click has 2880 samples and the
      // shortest beat 12000, so clicks do not overlap.
      samples[first + n] = static_cast<float>(volume * envelope * std::cos(2.0 * engine::kPi * hz * t));
    }
  }
  return engine::AudioClip::Create("CalibrationClicks", 1, kTrackRate, std::move(samples));
}

double CalibrationPanel::TrackClock() const {
  if (!source_) return 0.0;
  // UpdateTrack forms the same sum itself, as it also needs the bare reading of the source.
  return static_cast<double>(source_->time()) + engine::AudioSystem::device().offsetSeconds();
}

void CalibrationPanel::Show(Step step) {
  // Update, Nudge and Save look at this before they act.
  step_ = step;
  for (int i = 0; i < 4; ++i)
    if (pages_[i]) pages_[i]->SetActive(i == static_cast<int>(step));
  // While the track runs Return and Space are taps, and Escape is read here:
  // the focus keys must not press a button meanwhile.
  if (canvas_) {
    canvas_->keyboardNavigation = step != Step::Track;
    // On the proposal page Left and Right are nudges, read in Update.
    canvas_->leftRightAdjust = step == Step::Proposal;
  }
  switch (step) {
    case Step::Intro:
      SetText(current_, Fill(Localization::Get("Calibration/Current", "Offset in use: {0} ms"),
                             {SignedMs(GameSettings::AudioOffsetMs())}));
      // The clicks play with the music's volume, as the songs do.
      if (muted_) muted_->SetActive(GameSettings::MusicVolume() <= 0.0f);
      engine::KeyboardFocus::Focus(start_.get());
      break;
    case Step::Track:
      engine::KeyboardFocus::Focus(nullptr);
      break;
    case Step::Proposal:
      ShowProposal();
      engine::KeyboardFocus::Focus(save_.get());
      break;
    case Step::TooFew:
      // FinishTrack sets matchedTaps_ just before it shows this page.
      SetText(tooFew_,
              Fill(Localization::Get("Calibration/TooFew", "Only {0} of your taps landed on a click; {1} are needed."),
                   {std::to_string(matchedTaps_), std::to_string(OffsetCalibration::kMinTaps)}));
      engine::KeyboardFocus::Focus(retryAfterTooFew_.get());
      break;
  }
}

void CalibrationPanel::StartTrack() {
  if (!source_ || !track_) return;
  taps_.clear();
  estimate_.reset();
  trackHeard_ = false;
  // So long ago that the pulse of the dot has died away.
  lastTapAt_ = -1e9;
  // Fixed for the whole run: each tap has it subtracted and FinishTrack adds it back, so both must
  // use the same value even if the device's offset changes meanwhile.
  offsetAtStart_ = engine::AudioSystem::device().offsetSeconds();
  source_->Stop();
  source_->Play();
  Show(Step::Track);
  // Resets the ring, the dot and the count at once, so the page does not open with the look of the
  // last run.
  UpdatePulse(0.0);
}

void CalibrationPanel::Update() {
  if (step_ == Step::Track) {
    UpdateTrack();
    return;
  }
  if (step_ == Step::Proposal) {
    if (engine::Input::GetKeyDown(KeyCode::LeftArrow)) Nudge(-1);
    if (engine::Input::GetKeyDown(KeyCode::RightArrow)) Nudge(+1);
  }
}

bool CalibrationPanel::TapThisFrame() const {
  if (engine::Input::GetKeyDown(KeyCode::Space) || engine::Input::GetKeyDown(KeyCode::Return)) return true;
  // Only the beginning of a touch counts, so a finger held down gives a single tap.
  for (const engine::Touch& touch : engine::Input::touches()) {
    if (touch.phase != engine::TouchPhase::Began) continue;
    // A press on a button (Cancel) is that button's, not a tap.
    const engine::RaycastResult hit = engine::UI::Raycast(touch.position);
    if (hit.selectable) continue;
    // Two fingers landing in the same frame are one tap.
    return true;
  }
  return false;
}

void CalibrationPanel::UpdateTrack() {
  if (engine::Input::GetKeyDown(KeyCode::Escape)) {
    Cancel();
    return;
  }
  const bool playing = source_ && source_->isPlaying();
  const double reading = playing ? static_cast<double>(source_->time()) : 0.0;
  const double now = reading + engine::AudioSystem::device().offsetSeconds();
  // The reading can still be 0 just after Play. Until it moves, taps are dropped and a silent
  // source is not taken for the end of the track.
  if (reading > 0.0) trackHeard_ = true;
  if (TapThisFrame() && trackHeard_) {
    taps_.push_back(now - offsetAtStart_);
    // Stays on the clock of now, which UpdatePulse compares it with, while taps_ has the starting
    // offset taken out.
    lastTapAt_ = now;
  }
  UpdatePulse(now);
  // The clip ends by itself (its clock then reads 0); a device that never
  // starts it leaves the player a Cancel, and Retry later.
  if (trackHeard_ && (!playing || now >= trackEnd_ - 0.05)) FinishTrack();
}

void CalibrationPanel::UpdatePulse(double now) {
  // The last click heard: its age drives the pulse, its index the count.
  int index = -1;
  // The clicks are in rising order, so the last one that passes is the latest; the index stays -1
  // before the first.
  for (int i = 0; i < static_cast<int>(allClicks_.size()); ++i)
    if (allClicks_[static_cast<size_t>(i)] <= now) index = i;
  const int countIn = static_cast<int>(allClicks_.size() - clicks_.size());
  // Before the first click the age is huge, which makes kick 0 and leaves the ring at rest.
  const double age = index < 0 ? 1e9 : now - allClicks_[static_cast<size_t>(index)];
  const bool calm = GameSettings::ReducedFlashing();
  // 1 at the click and about 0.37 after 0.15 s. The ring shrinks from 1.3 back to 1 and its alpha
  // falls from 1 to 0.35; with reduced flashing they start from 1.12 and 0.6.
  const float kick = static_cast<float>(std::exp(-age / 0.15));
  if (pulseRing_) {
    const float s = 1.0f + (calm ? 0.12f : 0.3f) * kick;
    pulseRing_->transform()->localScale = engine::Vector3{s, s, 1.0f};
    engine::Color c = pulseRing_->color;
    c.a = 0.35f + (calm ? 0.25f : 0.65f) * kick;
    pulseRing_->color = c;
  }
  // The ring beats with the clicks, the dot with the player's taps.
  if (pulseDot_) {
    // The lower bound keeps this at 1 or less when now is earlier than the last tap, as when the
    // source stops and its reading drops to 0.
    const float tapKick = static_cast<float>(std::exp(-std::max(0.0, now - lastTapAt_) / 0.1));
    const float s = 0.75f + (calm ? 0.15f : 0.35f) * tapKick;
    pulseDot_->transform()->localScale = engine::Vector3{s, s, 1.0f};
  }
  // With 4 count-in beats, indexes 0 to 3 show 4, 3, 2, 1, and index 4 shows the first of the
  // measured clicks.
  std::string text;
  if (index < 0)
    text = Localization::Get("Calibration/Listen", "Listen…");
  else if (index < countIn)
    text = std::to_string(countIn - index);
  else
    text = Fill(Localization::Get("Calibration/Beat", "{0} of {1}"),
                {std::to_string(index - countIn + 1), std::to_string(clicks_.size())});
  SetText(count_, std::move(text));
}

void CalibrationPanel::FinishTrack() {
  if (source_) source_->Stop();
  estimate_ = OffsetCalibration::Estimate(clicks_, taps_);
  if (!estimate_) {
    // An empty estimate carries no count, so the taps are matched again to tell the player how
    // many landed.
    matchedTaps_ = static_cast<int>(OffsetCalibration::Match(clicks_, taps_).size());
    engine::Log::Info(
        fmt::format("calibration: {} taps, {} on a click: too few for a proposal", taps_.size(), matchedTaps_));
    Show(Step::TooFew);
    return;
  }
  // The estimate is relative to the offset in use: with 20 ms in use and a median of 15 ms the sum
  // is 35 ms, then held within the limit of the settings.
  const int inUse = static_cast<int>(std::lround(offsetAtStart_ * 1000.0));
  measuredMs_ =
      std::clamp(inUse + estimate_->offsetMs, -GameSettings::kAudioOffsetLimitMs, GameSettings::kAudioOffsetLimitMs);
  // Nudges change only proposedMs_; measuredMs_ stays as it was for the sentence on the page.
  proposedMs_ = measuredMs_;
  engine::Log::Info(
      fmt::format("calibration: {} taps, {} on a click, median {} ms from the offset in use ({} ms), "
                  "spread {:.1f} ms: proposed {} ms",
                  taps_.size(), estimate_->tapsUsed, estimate_->offsetMs, inUse, estimate_->spreadMs, proposedMs_));
  Show(Step::Proposal);
}

void CalibrationPanel::ShowProposal() {
  // The wording gives the direction, so the number has no sign: -12 reads as 12 ms before the
  // click.
  std::string line;
  if (measuredMs_ > 0)
    line = Fill(Localization::Get("Calibration/Late", "Your taps land {0} ms after the click"),
                {std::to_string(measuredMs_)});
  else if (measuredMs_ < 0)
    line = Fill(Localization::Get("Calibration/Early", "Your taps land {0} ms before the click"),
                {std::to_string(-measuredMs_)});
  else
    line = Localization::Get("Calibration/OnTime", "Your taps land right on the click");
  SetText(proposal_, std::move(line));
  if (estimate_) {
    std::string spread = Fill(Localization::Get("Calibration/Spread", "Spread ±{0} ms over {1} taps"),
                              {fmt::format("{:.0f}", estimate_->spreadMs), std::to_string(estimate_->tapsUsed)});
    // Taps this uneven leave the median uncertain by about as much.
    if (estimate_->spreadMs > kUnevenSpreadMs)
      spread += Localization::Get("Calibration/Uneven", ": uneven, Retry for a steadier reading");
    SetText(spread_, std::move(spread));
  }
  ShowValue();
}

void CalibrationPanel::ShowValue() {
  SetText(value_, Fill(Localization::Get("Calibration/Value", "{0} ms"), {SignedMs(proposedMs_)}));
}

void CalibrationPanel::Nudge(int ms) {
  // The listeners stay wired whatever page is up, so the step is checked here.
  if (step_ != Step::Proposal) return;
  proposedMs_ = std::clamp(proposedMs_ + ms, -GameSettings::kAudioOffsetLimitMs, GameSettings::kAudioOffsetLimitMs);
  ShowValue();
}

void CalibrationPanel::Save() {
  if (step_ != Step::Proposal) return;
  GameSettings::SetAudioOffsetMs(proposedMs_);
  engine::Log::Info(fmt::format("calibration: audio offset saved, {} ms", proposedMs_));
  Close(true);
}

void CalibrationPanel::Cancel() { Close(false); }

void CalibrationPanel::Close(bool saved) {
  // The first call decides the result; a later one, before the object is gone, neither calls
  // onClosed again nor destroys twice.
  if (closed_) return;
  closed_ = true;
  if (source_) source_->Stop();
  ResumeMenuMusic();
  engine::KeyboardFocus::Focus(nullptr);
  // Comes before Destroy, so the panel still exists while the callback runs.
  if (onClosed) onClosed(saved);
  engine::Object::Destroy(gameObject());
}

void CalibrationPanel::ResumeMenuMusic() {
  // Close, OnDisable and OnDestroy all come here; the flag lets only the first of them resume the
  // music.
  if (!pausedMenuMusic_) return;
  pausedMenuMusic_ = false;
  if (AudioManager::instance && AudioManager::instance->MainCancasAu) AudioManager::instance->MainCancasAu->UnPause();
}

void CalibrationPanel::OnDestroy() { ResumeMenuMusic(); }
