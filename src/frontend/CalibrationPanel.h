// CalibrationPanel: the audio-offset calibration screen, the template
// "UI/PanelCalibration". Whoever offers the calibration instantiates the
// template (anywhere: the panel lifts itself to a canvas of its own above
// every page) and, once the instance is gone, reads GameSettings::AudioOffsetMs().
//
// The player's steps: the explanation and Start; a count-in of clicks, then a
// click track at a steady tempo with a pulse on every click, which the player
// taps along to (a touch or click anywhere on the panel, Space or Return);
// then the proposal (OffsetCalibration's median) with its spread, nudged in
// 1 ms steps (the − and + buttons, Left and Right), and Save, Retry or Cancel.
// Too few taps on the clicks give a message and Retry. Only Save writes the
// setting. The menu music is paused while the panel is open.
//
// The clock: the click track is one clip made in memory with every click at
// a known sample, played on the panel's own source. A tap counts at the
// source's song-clock reading in the frame that sees it, the way play judges
// a gesture, so input delay is part of what the offset makes up for. That
// reading already has the offset in use taken off (AudioDevice::offsetSeconds,
// 0 headless); it is added back per tap and the proposal is measured from the
// offset in use when the track began: the tap window stays centred on the
// player's current setting, and a second calibration refines the first.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "frontend/OffsetCalibration.h"

namespace engine {
class AudioClip;
class AudioSource;
class Button;
class Canvas;
class GameObject;
class Image;
class Text;
}  // namespace engine

class CalibrationPanel : public engine::Behaviour {
public:
  static constexpr const char* kTemplate = "UI/PanelCalibration";
  // Above the pages and panels it is opened over, under the ad layer.
  static constexpr int kSortingOrder = 20000;

  enum class Step { Intro, Track, Proposal, TooFew };

  // Template fields: the click track.
  float beatsPerMinute = 100.0f;
  int countInBeats = 4;  // clicks before the measured ones, not measured
  int measuredBeats = 20;
  float leadInSeconds = 0.8f;  // silence before the first click
  float clickHz = 1760.0f;     // a measured click
  float countInHz = 880.0f;    // a count-in click, lower so the start is heard
  float clickVolume = 0.8f;

  // Called once, as the panel closes: whether the setting was saved.
  std::function<void(bool saved)> onClosed;

  static void RegisterType();

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

  Step step() const { return step_; }
  // The offset the proposal page shows (after nudges), in ms.
  int proposedMs() const { return proposedMs_; }
  const std::optional<OffsetEstimate>& estimate() const { return estimate_; }
  // Click times on the track's clock, measured clicks only (seconds).
  const std::vector<double>& clickTimes() const { return clicks_; }
  // The song-clock seconds of the track as the device hears it without the
  // player's offset (what taps and clicks are compared on).
  double TrackClock() const;

  void StartTrack();
  void Nudge(int ms);
  void Save();
  void Cancel();

private:
  void Show(Step step);
  void FinishTrack();
  void ShowProposal();
  void ShowValue();
  void UpdateTrack();
  void UpdatePulse(double now);
  bool TapThisFrame() const;
  void Close(bool saved);
  void ResumeMenuMusic();
  void LiftToOwnCanvas();
  std::shared_ptr<engine::AudioClip> MakeClickTrack();

  Step step_ = Step::Intro;
  std::shared_ptr<engine::AudioClip> track_;
  engine::ObjectRef<engine::AudioSource> source_;
  std::vector<double> clicks_;     // measured clicks
  std::vector<double> allClicks_;  // with the count-in, for the pulse
  std::vector<double> taps_;       // track clock, less the offset in use at the start
  double offsetAtStart_ = 0.0;     // seconds
  double trackEnd_ = 0.0;
  bool trackHeard_ = false;  // the track's clock has started moving
  double lastTapAt_ = -1e9;  // track clock
  std::optional<OffsetEstimate> estimate_;
  int measuredMs_ = 0;   // what the taps said
  int proposedMs_ = 0;   // ... nudged
  int matchedTaps_ = 0;  // on a click, when too few
  bool pausedMenuMusic_ = false;
  bool closed_ = false;

  engine::ObjectRef<engine::Canvas> canvas_;
  engine::ObjectRef<engine::GameObject> pages_[4];
  engine::ObjectRef<engine::Text> current_, count_, proposal_, spread_, value_, tooFew_;
  engine::ObjectRef<engine::Image> pulseRing_, pulseDot_;
  engine::ObjectRef<engine::GameObject> muted_;
  engine::ObjectRef<engine::Button> start_, save_, retryAfterTooFew_;
};
