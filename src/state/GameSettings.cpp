/*
 * Reads and writes the player's settings directly in PlayerPrefs, with no cached copy, limiting
 * numbers to their range in both directions so that a value edited outside the game is corrected
 * when read.
 */
#include "state/GameSettings.h"

#include <algorithm>
#include <cmath>

#include "engine/prefs/PlayerPrefs.h"

namespace GameSettings {

namespace {
// A hand-edited settings file may hold anything; out-of-range values are
// read as the nearest sensible one rather than trusted.
float Volume(const char* key) {
  const float v = engine::PlayerPrefs::GetFloat(key, 1.0f);
  // The finite test comes first because std::clamp passes NaN through; infinities also give 1.0,
  // while 1.7 gives 1.0 and -0.2 gives 0.
  return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
}
}  // namespace

float MusicVolume() { return Volume(kMusicVolume); }
float EffectsVolume() { return Volume(kEffectsVolume); }
bool Fullscreen() { return engine::PlayerPrefs::GetInt(kFullscreen, 0) != 0; }
bool ReducedFlashing() { return engine::PlayerPrefs::GetInt(kReducedFlashing, 0) != 0; }
int AudioOffsetMs() {
  return std::clamp(engine::PlayerPrefs::GetInt(kAudioOffsetMs, 0), -kAudioOffsetLimitMs, kAudioOffsetLimitMs);
}

void SetMusicVolume(float volume) { engine::PlayerPrefs::SetFloat(kMusicVolume, std::clamp(volume, 0.0f, 1.0f)); }
void SetEffectsVolume(float volume) { engine::PlayerPrefs::SetFloat(kEffectsVolume, std::clamp(volume, 0.0f, 1.0f)); }
void SetFullscreen(bool on) { engine::PlayerPrefs::SetInt(kFullscreen, on ? 1 : 0); }
void SetReducedFlashing(bool on) { engine::PlayerPrefs::SetInt(kReducedFlashing, on ? 1 : 0); }
// 450 is stored as 300 and -450 as -300.
void SetAudioOffsetMs(int ms) {
  engine::PlayerPrefs::SetInt(kAudioOffsetMs, std::clamp(ms, -kAudioOffsetLimitMs, kAudioOffsetLimitMs));
}

}  // namespace GameSettings
