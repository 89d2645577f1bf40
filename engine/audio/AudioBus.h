// AudioBus: the two groups a mix is staged in. The game sets one gain for
// each (the player's volumes, and effects kept under the music).
#pragma once

namespace engine {

enum class AudioBus { Music = 0, Effects = 1 };
inline constexpr int kAudioBusCount = 2;

}  // namespace engine
