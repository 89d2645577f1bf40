/*
 * Reads and writes the player's settings through engine::PlayerPrefs and turns a quality level
 * into limits for the renderer. No value is cached here: each getter asks the store again, and
 * volumes and the audio offset are clamped both on the way in and on the way out. The quality is
 * stored as text, with QualityName writing it and ParseQuality reading it back. SetGraphicsQuality
 * only stores the choice; the renderer changes when ApplyGraphicsQuality is called.
 */
#include "state/GameSettings.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/RenderQuality.h"

namespace GameSettings {

namespace {
// A hand-edited settings file may hold anything; out-of-range values are
// read as the nearest sensible one rather than trusted.
float Volume(const char* key) {
  const float v = engine::PlayerPrefs::GetFloat(key, 1.0f);
  // The finite test has to come first, because std::clamp hands NaN back unchanged. A stored 3.0
  // reads as 1.0 and -0.5 as 0.0, but negative infinity gives full volume, not silence.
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
void SetAudioOffsetMs(int ms) {
  engine::PlayerPrefs::SetInt(kAudioOffsetMs, std::clamp(ms, -kAudioOffsetLimitMs, kAudioOffsetLimitMs));
}

bool ShowFps() { return engine::PlayerPrefs::GetInt(kShowFps, 0) != 0; }
void SetShowFps(bool on) { engine::PlayerPrefs::SetInt(kShowFps, on ? 1 : 0); }

bool ParseQuality(const std::string& name, Quality& out) {
  std::string lower;
  // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
  // char can hold for non-ASCII bytes.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The spellings come from QualityName, so a new level must be added both to this list and to
  // that switch. `out` is written only on a match and keeps the caller's value otherwise.
  for (Quality q : {Quality::Low, Quality::Medium, Quality::High, Quality::Auto}) {
    std::string n = QualityName(q);
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (n == lower) {
      out = q;
      return true;
    }
  }
  return false;
}

const char* QualityName(Quality quality) {
  switch (quality) {
    case Quality::Low:
      return "Low";
    case Quality::Medium:
      return "Medium";
    case Quality::High:
      return "High";
    case Quality::Auto:
      return "Auto";
  }
  // Reached only by a number cast to Quality that matches no enumerator.
  return "High";
}

// A setting that names no level (edited by hand, from a newer version) is today's full picture.
Quality GraphicsQuality() {
  Quality q = Quality::High;
  return ParseQuality(engine::PlayerPrefs::GetString(kQuality, "High"), q) ? q : Quality::High;
}
void SetGraphicsQuality(Quality quality) { engine::PlayerPrefs::SetString(kQuality, QualityName(quality)); }

// Must name the same levels that get a non-zero maxSamples in ApplyGraphicsQuality.
bool MultisampledWindow(Quality quality) { return quality == Quality::High || quality == Quality::Auto; }

void ApplyGraphicsQuality(Quality quality) {
  // The comparisons bind before ?:, so Low and Medium get 0 and High and Auto get 16. This is the
  // one limit in which Medium differs from High; the three below single out Low.
  engine::RenderQuality::maxSamples = quality == Quality::Low || quality == Quality::Medium ? 0 : 16;
  engine::RenderQuality::costlyEffects = quality != Quality::Low;
  engine::RenderQuality::effectScale = quality == Quality::Low ? 0.4f : 1.0f;
  engine::RenderQuality::particleShare = quality == Quality::Low ? 0.5f : 1.0f;
  engine::Log::Info(std::string("graphics quality ") + QualityName(quality));
}

}  // namespace GameSettings
