// AudioSource: a component that plays one clip (play, pause, resume, stop,
// seek, loop) and fires overlapping one-shots. Its `time` is the song clock
// of the game.
//
// Contract:
//   - time is seconds from the start of the clip. On the null device it
//     advances by the frame's unscaled seconds while playing (timeScale 0
//     does not freeze music; pause the source for that).
//   - Play starts a stopped source at its current time (0 unless seeked),
//     resumes a paused one, and restarts a playing one from 0.
//   - Pause keeps time; UnPause resumes only a paused source; Stop rewinds
//     to 0 and silences the one-shots too.
//   - At the end of a non-looping clip the source stops by itself:
//     isPlaying becomes false and time reads 0. A looping clip wraps.
//   - isPlaying is about the clip only (false while paused); one-shots are
//     fire-and-forget voices that Pause, UnPause (and Play) and Stop also
//     reach.
//   - SetClip with another clip stops the source and rewinds it.
//   - A source whose object is inactive, or which is disabled, cannot play
//     (a warning says so); disabling a source stops it. With playOnAwake
//     set, a source that has a clip starts each time it becomes enabled.
#pragma once
#include <memory>

#include "engine/audio/AudioBus.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Behaviour.h"

namespace engine {

struct MixerChannel;

class AudioSource : public Behaviour {
public:
  AudioSource();
  // A copy takes the settings and the clip; it starts silent.
  AudioSource(const AudioSource& other);
  ~AudioSource() override;

  // Makes "AudioSource" known to scene and template documents, with the
  // fields "clip" (a resource path), "loop", "volume", "mute", "playOnAwake".
  static void RegisterType();

  const std::shared_ptr<AudioClip>& clip() const { return clip_; }
  void SetClip(std::shared_ptr<AudioClip> clip);
  bool loop() const { return loop_; }
  void SetLoop(bool loop);
  // 0 (silent) to 1 (the clip as decoded); other values are clamped.
  float volume() const { return volume_; }
  void SetVolume(float volume);
  bool mute() const { return mute_; }
  void SetMute(bool mute);
  bool playOnAwake = true;

  void Play();
  void Pause();
  void UnPause();
  void Stop();
  // Plays `clip` once over whatever this source is playing, at
  // volume() * volumeScale. It keeps running when Play restarts the clip.
  // `secondsAgo`: the moment the sound belongs to passed that long ago; a
  // device that schedules starts keeps every such sound the same distance
  // from its moment.
  void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f, double secondsAgo = 0.0);
  // Which group of the mix this source plays in (music unless set).
  AudioBus bus() const { return bus_; }
  void SetBus(AudioBus bus);

  bool isPlaying() const;
  float time() const;
  // Seeks within the clip, playing or not; values outside [0, length] are
  // clamped with a warning. Without a clip it does nothing.
  void SetTime(float seconds);
  int timeSamples() const;
  void SetTimeSamples(int frames);
  // One-shots still sounding (or paused).
  int oneShotCount() const;

  void OnEnable() override;
  void OnDisable() override;

private:
  bool CanPlay(const char* operation) const;
  // Registers the voices with the mixer and hands it the current settings.
  void Connect();
  void Disconnect();
  void PushSettingsLocked();

  std::shared_ptr<AudioClip> clip_;
  bool loop_ = false;
  float volume_ = 1.0f;
  bool mute_ = false;
  AudioBus bus_ = AudioBus::Music;
  std::shared_ptr<MixerChannel> channel_;
  bool connected_ = false;
};

}  // namespace engine
