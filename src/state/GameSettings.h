// GameSettings: the player's own settings (volumes, full screen, reduced
// flashing, the audio offset), one name per setting, read and written
// through the persistent settings so that every scene sees the same values.
#pragma once
#include <string>

namespace GameSettings {

// Setting names in the settings file.
inline constexpr const char* kMusicVolume = "MusicVolume";          // float 0..1
inline constexpr const char* kEffectsVolume = "EffectsVolume";      // float 0..1
inline constexpr const char* kFullscreen = "Fullscreen";            // int 0/1
inline constexpr const char* kReducedFlashing = "ReducedFlashing";  // int 0/1
inline constexpr const char* kAudioOffsetMs = "AudioOffsetMs";      // int, ms the sound reaches the ear late
inline constexpr const char* kShowFps = "ShowFps";                  // int 0/1
inline constexpr const char* kQuality = "Quality";                  // string: Low, Medium, High or Auto

// Range of the audio offset the player may set.
inline constexpr int kAudioOffsetLimitMs = 300;

float MusicVolume();
float EffectsVolume();
bool Fullscreen();
bool ReducedFlashing();
int AudioOffsetMs();

void SetMusicVolume(float volume);
void SetEffectsVolume(float volume);
void SetFullscreen(bool on);
void SetReducedFlashing(bool on);
void SetAudioOffsetMs(int ms);

// The frame-rate counter in the window's corner.
bool ShowFps();
void SetShowFps(bool on);
// How much the picture may cost: Low drops multisampling and bloom and draws
// the effects at reduced resolution, High is the full picture, Auto starts
// at High and drops to Low when the first seconds of play run slow.
enum class Quality { Low, Medium, High, Auto };
Quality GraphicsQuality();
void SetGraphicsQuality(Quality quality);
// "Low", "Medium", "High", "Auto" (any letter case); false for anything else.
bool ParseQuality(const std::string& name, Quality& out);
const char* QualityName(Quality quality);
// Sets what the renderer may spend for a level (Auto is not a level: the
// host starts it at High).
void ApplyGraphicsQuality(Quality quality);
// Whether the window itself is opened multisampled for a run that starts at
// `quality`. A level without multisampling opens a window without it: drawn
// in software, resolving a multisampled window at every swap costs more than
// the whole picture at Low. (The camera's own picture is multisampled apart
// from the window, so a run switched to High later still gets it.)
bool MultisampledWindow(Quality quality);

}  // namespace GameSettings
