// GameSettings: the player's own settings (volumes, full screen, reduced
// flashing, the audio offset), one name per setting, read and written
// through the persistent settings so that every scene sees the same values.
#pragma once

namespace GameSettings {

// Setting names in the settings file.
inline constexpr const char* kMusicVolume = "MusicVolume";          // float 0..1
inline constexpr const char* kEffectsVolume = "EffectsVolume";      // float 0..1
inline constexpr const char* kFullscreen = "Fullscreen";            // int 0/1
inline constexpr const char* kReducedFlashing = "ReducedFlashing";  // int 0/1
inline constexpr const char* kAudioOffsetMs = "AudioOffsetMs";      // int, ms the sound reaches the ear late

// Range of the audio offset the player may set.
inline constexpr int kAudioOffsetLimitMs = 300;

float MusicVolume();
float EffectsVolume();
bool Fullscreen();
bool ReducedFlashing();
int AudioOffsetMs();
// Seconds to take off the song clock so that what is judged is what is heard.
inline float AudioOffsetSeconds() { return static_cast<float>(AudioOffsetMs()) / 1000.0f; }

void SetMusicVolume(float volume);
void SetEffectsVolume(float volume);
void SetFullscreen(bool on);
void SetReducedFlashing(bool on);
void SetAudioOffsetMs(int ms);

}  // namespace GameSettings
