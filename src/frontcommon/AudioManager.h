// AudioManager: the one process-wide sound player. Short effects are played
// by name on one channel (each clip loaded from the built-in resources on
// first use and kept for the rest of the process); the menu music, a clip
// drawn at random from the scene's list, loops on a second channel.
//
// Lifecycle: the first AudioManager becomes `instance` in Awake and survives
// scene loads; a copy carried by a later scene destroys its own object. The
// surviving one starts the menu music when it starts. OnDestroy clears
// `instance`.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine

// Effect names; the clip of a member is "SongEff/" followed by its name.
enum class SongEff : int32_t {
  Jump = 1,
  RollerCoaster = 2,
  Cross = 3,
  Roll = 4,
  Obstacle = 5,
  BackButton = 6,
  CommonButton = 7,
  Result = 8,
  Whoosh = 9,
  Menu = 10,
  Click = 11,
};

// The member name ("Whoosh"); a value without a member gives its digits.
std::string SongEffName(SongEff songEff);

class AudioManager : public engine::Behaviour {
public:
  static inline AudioManager* instance = nullptr;

  std::string audioEffPath = "SongEff/";
  std::map<std::string, std::shared_ptr<engine::AudioClip>> dctSongEffs;
  std::vector<std::shared_ptr<engine::AudioClip>> audioBGMMusic;  // scene
  engine::ObjectRef<engine::AudioSource> MainCancasAu;            // scene: the music channel
  engine::ObjectRef<engine::AudioSource> SoundEffect;             // own: the effect channel

  // Scene content: the gain that keeps effects under the music (before the
  // player's effects volume), and the scenes whose arrival brings the menu
  // music back when nothing plays it (a game stops it).
  float effectsUnderMusic = 0.2f;
  std::vector<std::string> menuMusicScenes{"MainScene"};

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Sets the mix's music and effects gains from the player's volumes; called
  // when the player changes them.
  void ApplyVolumes();
  // Effects played inside the scope belong to a moment `seconds` ago (a hit
  // noticed a physics step late); they are scheduled against that moment.
  struct Backdate {
    explicit Backdate(float seconds);
    ~Backdate();
    float previous;
  };

  // Plays the effect once at `volue`, over any effect still sounding.
  void PlaySongEff(SongEff songEff, float volue);
  // Starts a newly drawn menu clip from its beginning, looping.
  void PlayMainCancasAu();
  void StopMainCancasAu();

  // Plays an effect through the instance when there is one (scenes started
  // directly, tests); without one nothing sounds.
  static void Play(SongEff songEff, float volue = 1.0f);

  static void RegisterType();

private:
  void OnSceneLoaded(const std::string& name);

  bool duplicate_ = false;
  int sceneListener_ = 0;
  static inline float backdate_ = 0.0f;
};
