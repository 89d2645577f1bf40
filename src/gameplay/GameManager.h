// GameManager: the session driver of the game scene. It loads the chosen
// song's analysis list (or has it computed), derives the track speed from
// the beat rate, plays the song and, frame by frame, runs the camera
// schedule, shows the prompt of the next action and turns peaks up to four
// seconds ahead into track figures. When the song is over or the game is
// lost it stores the result in Global and hands over to the result scene.
//
// Lifecycle: Awake sets `instance`, takes the audio source of its own
// object, fills the figure table and takes the line renderer of `liner`;
// Start begins the game unless the tutorial drives it; Update is the frame
// step (only while `isPlay`); FixedUpdate picks up a list delivered by the
// analysis worker. OnDestroy clears `instance`.
//
// Time base: "now" is the playback time of `audioSource`, the song clock;
// `songPlayTime` sums scaled frame times and decides the end of the song.
// Every x on the track is song time times Global::g_XMoveVelocity.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/CameraActionData.h"
#include "analysis/SpectralFluxInfo.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "gameplay/NodeAction.h"
#include "gameplay/SessionRules.h"

struct SongSpectralHandOver;

namespace engine {
class AudioClip;
class AudioSource;
class LineRenderer;
class Button;
class Prefab;
}  // namespace engine

struct GuideSpectralFluxInfo;

class GameManager : public engine::Behaviour {
public:
  static inline GameManager* instance = nullptr;

  // ---- set by the scene ----
  engine::ObjectRef<engine::GameObject> liner;          // template track line with two points
  std::shared_ptr<engine::Prefab> nodeTriggerTemplate;  // action zone (NodeCollider)
  std::shared_ptr<engine::Prefab> node;                 // hit trigger (SongNodeTrigger)
  std::shared_ptr<engine::Prefab> nodeMiss;             // miss trigger (SongMissTrigger)
  engine::ObjectRef<engine::Transform> nodeColliders;   // parent of every spawned piece
  engine::ObjectRef<engine::Button> pauseButton;
  engine::ObjectRef<engine::GameObject> LoadingObj;

  // ---- session state ----
  engine::ObjectRef<engine::LineRenderer> lineRenderer;  // the segment being extended
  std::vector<SpectralFluxInfo> theSongSpectralFluxInfo;
  std::vector<GuideSpectralFluxInfo> guideSpectralFluxInfos;  // tutorial only, parallel to the list
  engine::ObjectRef<engine::AudioSource> audioSource;
  bool isPlay = false;
  bool musicPlay = false;
  int PreprocessingNode = 0;
  float beforeNodeTime = 0.0f;
  bool isGraphic = false;
  int linePositionCount = 0;
  float advanceTime = 4.0f;
  // Pieces of the track this far (world units) behind the dancer are out of
  // every camera view and are destroyed before the end of the game, so a
  // long song keeps a short track in the scene.
  float releaseBehind = 24.0f;
  float nodePassTime = 0.6f;
  std::vector<engine::ObjectRef<engine::GameObject>> allTrackObject;
  std::vector<CameraAction> cameraActions;
  int cameraActionIndex = 0;
  bool isBeginRound = false;
  // The beats the schedule's camera turns hold back (from cameraActions).
  TurnHolds turnHolds;
  // The analysis request this game waits for, if any. Its worker publishes
  // the list and then its isProcessedSongSpectral flag (release); the physics
  // step reads the flag (acquire) before taking the list. A game that is
  // reset or left drops the handle, so a late list never reaches it.
  std::shared_ptr<SongSpectralHandOver> processedSongSpectral;
  int comboCountTotal = 0;
  int reviveCount = 1;
  float songPlayTime = 0.0f;
  std::vector<NodeAction> nodeActionTimes;
  int nodeActionIndex = 0;

  // Out of line: the tutorial's rows are whole only in GameManager.cpp, so a
  // change to a catalogue row does not rebuild every includer of this header.
  GameManager();
  ~GameManager() override;

  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnDestroy() override;
  // The window lost focus or was minimised: a game in play pauses, as its
  // pause button would; coming back leaves the pause panel up.
  void OnApplicationPause(bool paused) override;

  void SetMusicClipAndGameStar(std::shared_ptr<engine::AudioClip> audioClip);
  // `glst` is the tutorial's beat list, or nullptr.
  void IsRederSongDateAndPlay(std::vector<SpectralFluxInfo> lst, const std::vector<GuideSpectralFluxInfo>* glst);
  int GetBPM();
  void SetMoveX(int bpm);
  // The figure routine for the beat at `time`; `GraphicIndex` -1 means any
  // figure. `endPosition` is kept for callers that pass it and is not used.
  engine::Routine GraphicDrawing(engine::Vector3 endPosition, float time, int GraphicIndex);
  void SetGameOver(bool isDead);
  void Init();
  void ClearAllTrackObject();
  void ShowPausePanel();
  void PausePlay();
  void ContinuePlay();
  void ShowRevivePanel();
  void SetGameRevive();

  // The game cannot begin (its analysis failed or could not run, the
  // tutorial's rows or song are missing): logs why, hides the loading
  // indicator and shows a tip whose OK leads to `backScene`.
  void CannotStart(const std::string& why, const std::string& backScene = "MainScene");

  bool isWaitingForAnalysis() const { return static_cast<bool>(processedSongSpectral); }

  // Shows `share` (0 … 1) of the analysis as a per cent on the loading indicator.
  void ShowAnalysisProgress(float share);

  // Length of the clip being played, 0 without one.
  float ClipLength() const;
  // The song's playback time while a game plays (the running session's
  // isPlay and its audio source), else nothing.
  static std::optional<float> PlayingSongTime();
  // A game is playing (not loading, paused, offering a revive or over).
  static bool IsPlaying();

private:
  bool playBegun_ = false;   // play of this game has started (cleared by Init)
  int playBegunFrame_ = -1;  // the frame play started on: its picture is drawn before the music starts
  int playBpm_ = 0;          // the beat rate this game plays at (the count-in's beat)
  // Song time of the first peak: where the song's beat grid is anchored.
  float FirstBeatTime() const;
  // Easy and Hard: the samples chosen for figures, and the next one due.
  // Normal walks the list as it always has.
  std::vector<int> chartPicks_;
  int chartCursor_ = 0;
  bool useChart_ = false;
  // The sample that becomes the next figure on this frame, if any.
  std::optional<int> NextFigure(float now);
  void StartPlaying();

  void RunCameraAction(const CameraAction& action);
  void SetLastLinePoint(float x);
  void ShowInterstitialThenPlay();
  // Destroys track pieces the dancer has left behind.
  void ReleasePassedTrack(float dancerX);
};
