/*
 * Runs one game from the loaded song to the results screen. Starting a song resets the session,
 * then takes its onset list from a file or waits for an analysis that FixedUpdate polls; both ways
 * meet in IsRederSongDateAndPlay, which sets the track speed and starts play, at once or after an
 * interstitial. From then on Update drives music, camera actions, prompts, figures and the track
 * line from the audio playhead. The flag isPlay gates that step: pausing clears it, and resuming
 * sets it again, after a count-in where there is one. Track positions are song time multiplied by
 * Global::g_XMoveVelocity.
 */
#include "gameplay/GameManager.h"

#include <algorithm>

#include <fmt/format.h>

#include "analysis/BeatRate.h"
#include "analysis/ProcessedSongData.h"
#include "analysis/ProcessedSongSpectral.h"
#include "analysis/SongDataManager.h"
#include "data/DataRows.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/l10n/Localization.h"
#include "engine/render/LineRenderer.h"
#include "engine/services/AdNetwork.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontcommon/Progress.h"
#include "frontcommon/Tip.h"
#include "frontcommon/TransitionManager.h"
#include "gameplay/CameraControl.h"
#include "gameplay/ContinuousImpact.h"
#include "gameplay/CountIn.h"
#include "gameplay/DancerController.h"
#include "gameplay/DifficultyChart.h"
#include "gameplay/GamePause.h"
#include "gameplay/GameRevive.h"
#include "gameplay/GraphicManager.h"
#include "gameplay/HitJudge.h"
#include "gameplay/NodeActionTrigger.h"
#include "gameplay/PlayerLive.h"
#include "gameplay/SessionRules.h"
#include "gameplay/SongNodeTrigger.h"
#include "services/ADSDKManager.h"
#include "state/Global.h"

using engine::Log;
using engine::Vector3;

namespace {

// The beat-capture mode plays the song at the tutorial's speed and builds no track.
bool IsCaptureMode() { return ProcessedSongData::instance && ProcessedSongData::instance->isEditor; }

void UpdateProgress(float persent) {
  if (Progress::instance) Progress::instance->UpdateProgress(persent);
}

// Points into the global table, so the result is good only while that entry stays there; null when
// the current id is unknown.
const Song* CurrentSong() {
  auto it = Global::g_DictSongs.find(Global::g_SongId);
  return it == Global::g_DictSongs.end() ? nullptr : &it->second;
}

const MySong* CurrentMySong() {
  auto it = Global::g_DictMySongs.find(Global::g_SongId);
  return it == Global::g_DictMySongs.end() ? nullptr : &it->second;
}

}  // namespace

// ---------------------------------------------------------------- lifecycle

GameManager::GameManager() = default;
GameManager::~GameManager() = default;

// Publishes the instance and collects what later steps rely on. Start's reset already uses the
// audio source and the line renderer, so both are fetched here. A missing one is logged and later
// code tests for null.
void GameManager::Awake() {
  instance = this;
  audioSource = GetComponent<engine::AudioSource>();
  if (!audioSource) Log::Error("GameManager: no AudioSource on its object, the song cannot play");
  GraphicManager::Init();
  if (!GetComponent<HitJudge>()) gameObject()->AddComponent<HitJudge>();
  if (liner) lineRenderer = liner->GetComponent<engine::LineRenderer>();
  if (!lineRenderer) Log::Error("GameManager: the track line template has no LineRenderer");
}

// In the guide no song is started from here; the pause button is wired in either case.
void GameManager::Start() {
  if (Global::gameMode != GameMode::Guide) SetMusicClipAndGameStar(Global::gameAudioClip);
  if (pauseButton) pauseButton->onClick.AddListener([this] { ShowPausePanel(); });
}

void GameManager::OnApplicationPause(bool paused) {
  // isPlay is false during the count-in after a pause, so the count has to be asked for separately
  // or leaving the app then would not bring the pause panel back.
  const bool countingIn = CountIn::instance && CountIn::instance->running();
  if (paused && (isPlay || countingIn) && pauseButton) pauseButton->Click();
}

// Clears the pointer only if it still names this object, so a manager that has taken over in the
// meantime is not lost.
void GameManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

// Polls the running analysis. The list is taken over once it is ready; until then
// TakeSongSpectralFluxInfo returns false and only the progress text moves.
void GameManager::FixedUpdate() {
  if (!processedSongSpectral) return;
  if (processedSongSpectral->failed.load(std::memory_order_acquire)) {
    CannotStart("the analysis of the song failed");
    return;
  }
  ShowAnalysisProgress(processedSongSpectral->progress.load(std::memory_order_relaxed));
  std::vector<SpectralFluxInfo> list;
  if (!processedSongSpectral->TakeSongSpectralFluxInfo(list)) return;
  // Dropped before play is set up, so the next fixed step returns at its first line and the song
  // is not started twice.
  processedSongSpectral.reset();
  IsRederSongDateAndPlay(std::move(list), nullptr);
}

void GameManager::ShowAnalysisProgress(float share) {
  // A first play of an imported song waits for its analysis: the loading
  // indicator says how far it has got.
  if (!LoadingObj) return;
  engine::Transform* t = LoadingObj->transform()->Find("TextPercent");
  auto* label = t ? t->gameObject()->GetComponent<engine::Text>() : nullptr;
  // The cast cuts off the fraction: a share of 0.999 shows as 99%, and 100% appears only when the
  // share reaches 1.
  if (label) label->text = fmt::format("{}%", static_cast<int>(engine::Mathf::Clamp01(share) * 100.0f));
}

float GameManager::ClipLength() const {
  if (!audioSource || !audioSource->clip()) return 0.0f;
  return audioSource->clip()->length();
}

bool GameManager::IsPlaying() { return instance && instance->isPlay; }

// An empty result means that no song is being played, which a plain 0 could not tell from the
// song's first moment.
std::optional<float> GameManager::PlayingSongTime() {
  if (!instance || !instance->isPlay || !instance->audioSource) return std::nullopt;
  return instance->audioSource->time();
}

// ---------------------------------------------------------------- starting

void GameManager::SetMusicClipAndGameStar(std::shared_ptr<engine::AudioClip> audioClip) {
  // The reset comes first: it stops the old song, drops a pending analysis and removes the old
  // track before the lists and the clip are replaced.
  Init();
  theSongSpectralFluxInfo = {};
  cameraActions = {};
  if (audioClip && audioSource) audioSource->SetClip(audioClip);
  const float length = audioClip ? audioClip->length() : 0.0f;

  std::string processFile;
  if (Global::gameMode == GameMode::Kuvo) {
    if (const Song* song = CurrentSong()) {
      if (auto cams = SongDataManager::LoadCameraActionData(song->cameraPath)) cameraActions = std::move(*cams);
      processFile = song->processFilePath;
    } else {
      Log::Error(fmt::format("GameManager: no built-in song with id {}", Global::g_SongId));
    }
  } else if (Global::gameMode == GameMode::My) {
    if (const MySong* song = CurrentMySong())
      processFile = song->processFilePath;
    else
      Log::Error(fmt::format("GameManager: no imported song with id {}", Global::g_SongId));
  }
  // Reached with an empty schedule for imported songs and for built-in ones whose camera file did
  // not load; a schedule is then made from the clip's length. It must be settled before turnHolds
  // is derived from it.
  if (cameraActions.empty()) cameraActions = CameraActionData::GetCameraActions(length);
  // The guide runs no camera schedule, so nothing holds its figures back.
  turnHolds = Global::gameMode == GameMode::Guide ? TurnHolds{} : TurnHolds::For(cameraActions, advanceTime);

  std::vector<SpectralFluxInfo> samples;
  if (!processFile.empty())
    if (auto read = SongDataManager::RederSongDateFile(processFile, length)) samples = std::move(*read);
  // Capture mode goes on even with an empty list, since it lays out no figures. Other modes with
  // no samples fall through to the analysis.
  if (!samples.empty() || IsCaptureMode()) {
    IsRederSongDateAndPlay(std::move(samples), nullptr);
    return;
  }
  if (!audioClip) {
    CannotStart("no song to play and nothing to analyse");
    return;
  }
  if (!ProcessedSongSpectral::instance) {
    CannotStart("the song has no analysis file and the analysis is not running in this scene");
    return;
  }
  // Returns while the work is still going on; the handle kept here is what FixedUpdate polls.
  processedSongSpectral = ProcessedSongSpectral::instance->ProcessSamples(audioClip, processFile);
  if (!processedSongSpectral) CannotStart("the analysis of the song could not be started");
}

void GameManager::CannotStart(const std::string& why, const std::string& backScene) {
  // Without a list the game would wait on its loading indicator for ever:
  // say so and offer the way back to the menu instead.
  Log::Error(fmt::format("GameManager: {}; the game cannot start", why));
  // Without the handle FixedUpdate has nothing to poll, so a failed analysis is reported once and
  // not again at each fixed step.
  processedSongSpectral.reset();
  isPlay = false;
  if (LoadingObj) LoadingObj->SetActive(false);
  Tip tip;
  tip.Content =
      engine::Localization::Get("Tips/AnalysisFailed", "This song could not be analysed. Please choose another one.");
  tip.Mode = 1;
  // Runs when the player confirms, long after this call has returned, so backScene is captured by
  // value. Time is set running again in case the game was paused meanwhile.
  tip.OnOKClick = [backScene] {
    engine::Time::timeScale = 1.0f;
    if (backScene == "MainScene") Global::isGameBack = true;
    TransitionManager::GoToScene(backScene);
  };
  tip.Show();
}

void GameManager::IsRederSongDateAndPlay(std::vector<SpectralFluxInfo> lst,
                                         const std::vector<GuideSpectralFluxInfo>* glst) {
  // The list has to be in place first: the chart and GetBPM below both read it from the member.
  theSongSpectralFluxInfo = std::move(lst);
  nodeActionTimes = {};
  nodeActionIndex = 0;
  chartCursor_ = 0;
  // Normal difficulty picks its figures on the fly in NextFigure; Easy and Hard have them chosen
  // for the whole song here.
  useChart_ = Global::gameMode != GameMode::Guide && !IsCaptureMode() && Global::g_Difficulty != Difficulty::Normal;
  chartPicks_ = useChart_ ? DifficultyChart::Choose(theSongSpectralFluxInfo, Global::g_Difficulty, nodePassTime)
                          : std::vector<int>{};
  int bpm = 0;
  if (Global::gameMode == GameMode::Guide || IsCaptureMode()) {
    guideSpectralFluxInfos = glst ? *glst : std::vector<GuideSpectralFluxInfo>{};
    bpm = 280;
  } else {
    bpm = GetBPM();
  }
  SetMoveX(bpm);
  // Kept for ContinuePlay, which needs the length of a beat for its count-in.
  playBpm_ = bpm;
  if (LoadingObj) LoadingObj->SetActive(false);
  // With the counter at 2, a normal game raises it to 3 and meets the interstitial test below; at
  // 4 or 5 it does not.
  if (Global::gameMode != GameMode::Guide) Global::g_gameTimes += 1;
  // The every-third-game test runs in the tutorial too; it just does not count.
  if (Global::g_gameTimes > 0 && Global::g_gameTimes % 3 == 0) {
    CheckADModel check;
    check.adType = ADType::Insert;
    ADSDKManager::instance().ExcuteFun(ExcuteADType::CHECKAD, check);
    if (engine::AdNetwork::IsInterstitialReady()) {
      // Play is not started on this path until the advertisement's dismissal callback calls
      // StartPlaying.
      ShowInterstitialThenPlay();
      return;
    }
  }
  StartPlaying();
}

// playBegun_ stays set through a pause, unlike isPlay, which is how ContinuePlay tells a paused
// game from one that has not begun. The frame number lets Update hold the music back until a later
// frame.
void GameManager::StartPlaying() {
  playBegun_ = true;
  playBegunFrame_ = engine::Time::frameCount;
  isPlay = true;
}

void GameManager::ShowInterstitialThenPlay() {
  ShowADModel show;
  show.adType = ADType::Insert;
  show.posId = ALLADPara::InsertADPos;
  show.adListener.onAdClick = [] { Log::Info("Insert 被点击"); };
  show.adListener.onAdPresent = [] { Log::Info("Insert 展示"); };
  show.adListener.onAdWillPresent = [] { Log::Info("Insert 将要展示"); };
  // The callback can outlive this object, so it holds a reference that can be tested and not a
  // bare this.
  engine::ObjectRef<GameManager> self(this);
  show.adListener.onAdDismissed = [self] {
    Log::Info("Insert 被关闭");
    if (!self) return;  // the game scene was left while the ad showed
    self->StartPlaying();
    CheckADModel next;
    next.adType = ADType::Insert;
    ADSDKManager::instance().ExcuteFun(ExcuteADType::CHECKAD, next);
  };
  ADSDKManager::instance().ExcuteFun(ExcuteADType::SHOWAD, show);
}

// Derives the tempo from the number of peaks and the clip's length, applies the song's own
// correction for built-in songs, then clamps it. It also sets the dancer's run weight from the
// clamped rate, so calling it is more than a query.
int GameManager::GetBPM() {
  int bpm = BeatRate::MeasuredBpm(BeatRate::CountPeaks(theSongSpectralFluxInfo), ClipLength());
  Log::Info(fmt::format("bpm = {}", bpm));
  if (Global::gameMode == GameMode::Kuvo) {
    if (const Song* song = CurrentSong()) bpm = BeatRate::Corrected(bpm, song->bpmCorrection);
    Log::Info(fmt::format("bpm值修正  = {}", bpm));
  }
  const BeatRate rate = BeatRate::Clamp(bpm);
  if (DancerController::instance) DancerController::instance->SetRunWeight(rate.runWeight);
  return rate.bpm;
}

// Sets the one speed that ties time to distance: at 6 units per second a beat at 2 s lies at x =
// 12. The dancer's animation speed comes from the same value. Changing it after pieces are laid
// out would leave them off their beats.
void GameManager::SetMoveX(int bpm) {
  const float v = BeatRate::TrackSpeed(bpm);
  if (DancerController::instance) DancerController::instance->SetAnimatiorSpeed(BeatRate::AnimatorSpeed(v));
  Global::g_XMoveVelocity = v;
  Log::Info(fmt::format("Global.g_XMoveVelocity : {}", v));
}

// ---------------------------------------------------------------- frame step

void GameManager::Update() {
  if (!isPlay) return;
  // The music starts once the first picture of play is out. That picture can
  // take seconds where the scene's shaders are built on first use (a fresh
  // install on a software renderer), and the song would run on unseen.
  if (!musicPlay && engine::Time::frameCount <= playBegunFrame_) return;
  // Summed from frame times, separately from the playhead, and used for the end-of-song test. It
  // stands still while isPlay is false.
  songPlayTime += engine::Time::deltaTime;
  const float length = ClipLength();
  if (!musicPlay) {
    musicPlay = true;
    if (audioSource) audioSource->Play();
    Log::Info("start play music!!");
    Log::Info(fmt::format("audioSource lenght :{}", length));
  }
  const float now = audioSource ? audioSource->time() : 0.0f;

  // Camera schedule: at most one action per frame.
  if (Global::gameMode != GameMode::Guide) {
    const CameraScheduleStep step =
        StepCameraSchedule(cameraActions, cameraActionIndex, now, advanceTime, isBeginRound);
    if (step.beginTurn) isBeginRound = true;
    if (step.due) RunCameraAction(*step.due);
  }

  // Prompt of the next action: at most one per frame, never in the first second.
  if (nodeActionIndex < static_cast<int>(nodeActionTimes.size())) {
    const NodeAction action = nodeActionTimes[static_cast<size_t>(nodeActionIndex)];
    NodeActionTrigger* prompt = NodeActionTrigger::instance;
    if (now > 1.0f && now > action.beforTime && prompt && prompt->isActiveAndEnabled()) {
      // Hands over the time left until the beat, and the same less 0.1 s: at 10 s with the beat at
      // 11.5 s these are 1.4 and 1.5. The index moves on only when the prompt was shown, so an
      // absent or inactive prompt delays the entry and does not lose it.
      prompt->ShowNodeActionTrigger(action, action.nodeActionTime - now - 0.1f, action.nodeActionTime - now);
      ++nodeActionIndex;
    }
  }

  linePositionCount = lineRenderer ? lineRenderer->positionCount() : 0;

  // Figures: one per frame at most, none while one is being laid out.
  if (!isGraphic && !IsCaptureMode()) {
    if (const auto p = NextFigure(now)) {
      const SpectralFluxInfo& s = theSongSpectralFluxInfo[static_cast<size_t>(*p)];
      // Counts figures laid out, not hit; SetGameOver passes it to the result as the total.
      comboCountTotal += 1;
      // In the guide the figure's type is looked up by the same index as the sample. Elsewhere,
      // and where the guide list is shorter, -1 is passed instead.
      int index = -1;
      if (Global::gameMode == GameMode::Guide) {
        index = *p < static_cast<int>(guideSpectralFluxInfos.size())
                    ? guideSpectralFluxInfos[static_cast<size_t>(*p)].graphicType
                    : -1;
      }
      StartCoroutine(GraphicDrawing(Vector3{}, s.time, index));
      // NextFigure hands this to the window as the time of the previous figure, so it must be
      // updated with each one laid out.
      beforeNodeTime = s.time;
      // The frame that lays out a figure leaves the line's head to the figure.
      return;
    }
  }

  // At the end the line is drawn to its final point. The guide does not end here, so this branch
  // repeats while it keeps playing.
  if (SongEnd::Reached(songPlayTime, length)) {
    Log::Info("歌曲结束了");
    SetLastLinePoint((length + advanceTime) * Global::g_XMoveVelocity);
    if (Global::gameMode != GameMode::Guide) SetGameOver(false);
  } else if (!isGraphic) {
    // The line's head runs advanceTime ahead of the music: at 10 s, with 3 s of advance and a
    // speed of 6, it lies at x = 78.
    SetLastLinePoint((now + advanceTime) * Global::g_XMoveVelocity);
  }
  // Read afresh because SetGameOver may just have rewound the audio. isPlay is tested again below
  // for the same reason.
  const float playhead = audioSource ? audioSource->time() : 0.0f;
  UpdateProgress(length > 0.0f ? playhead / length : 0.0f);
  // Twice a second is often enough: pieces are released well behind the dancer.
  if (isPlay && engine::Time::frameCount % 30 == 0) ReleasePassedTrack(playhead * Global::g_XMoveVelocity);
}

// Returns the index of the sample to lay out now, or nothing. The two ways keep separate cursors,
// chartCursor_ and PreprocessingNode, and useChart_ stays fixed for the whole game.
std::optional<int> GameManager::NextFigure(float now) {
  if (useChart_)
    return DifficultyChart::NextPick(theSongSpectralFluxInfo, chartPicks_, chartCursor_, now, advanceTime, turnHolds);
  const FigureWindow window{advanceTime, nodePassTime};
  return window.Next(theSongSpectralFluxInfo, PreprocessingNode, now, beforeNodeTime, turnHolds);
}

void GameManager::ReleasePassedTrack(float dancerX) {
  // The invisible trigger pieces go as soon as the dancer is clear of them
  // (its contacts with them have ended); what the camera may still show
  // stays until it is `releaseBehind` behind.
  constexpr float kTriggerClearance = 2.0f;
  // True means the entry leaves the list: either its object is already gone or it is destroyed
  // here. remove_if calls this once per entry, so no piece is destroyed twice.
  auto passed = [&](const engine::ObjectRef<engine::GameObject>& ref) {
    engine::GameObject* piece = ref.get();
    if (!piece) return true;
    float endX = piece->transform()->position().x;
    // A cheap early exit with the smaller clearance: a piece not yet that far behind cannot meet
    // the larger one either, so its components are not searched.
    if (endX >= dancerX - kTriggerClearance) return false;
    // A line can reach well beyond its object's position. One placed at x = 10 that runs to 30
    // must stay while the dancer is at 20, so its furthest point counts.
    if (auto* line = piece->GetComponent<engine::LineRenderer>())
      for (const Vector3& p : line->positions()) endX = std::max(endX, p.x);
    const bool trigger = piece->GetComponent<NodeCollider>() || piece->GetComponent<SongNodeTrigger>() ||
                         piece->GetComponent<SongMissTrigger>();
    if (endX >= dancerX - (trigger ? kTriggerClearance : releaseBehind)) return false;
    engine::Object::Destroy(piece);
    return true;
  };
  allTrackObject.erase(std::remove_if(allTrackObject.begin(), allTrackObject.end(), passed), allTrackObject.end());
}

// Moves only the last point, which stretches the final segment along the track; earlier points
// keep the shape of figures already drawn. A line without points is left alone.
void GameManager::SetLastLinePoint(float x) {
  if (!lineRenderer) return;
  const int points = lineRenderer->positionCount();
  if (points <= 0) return;
  lineRenderer->SetPosition(points - 1, Vector3{x, 0.0f, 0.0f});
}

// Each kind of action reads the shared fields in its own way: a round turn takes its number of
// turns and angleY, while an angle swing takes both angles and also a zoom. A reset ignores them
// all.
void GameManager::RunCameraAction(const CameraAction& c) {
  CameraControl* cam = CameraControl::instance;
  if (!cam) return;
  switch (c.actionEnum) {
    case CameraActionEnum::Reset:
      cam->DoReset();
      break;
    case CameraActionEnum::Round:
      cam->DoTurnAround(engine::Vector2{static_cast<float>(c.roundCount), c.angleY}, c.totalTime);
      break;
    case CameraActionEnum::Zoom:
      cam->DoChangeZoom(c.zoom, c.totalTime, false);
      break;
    case CameraActionEnum::Angle:
      cam->DoChangeAngle(engine::Vector2{c.angleX, c.angleY}, c.totalTime, false, c.zoom);
      break;
  }
}

// ---------------------------------------------------------------- ending

void GameManager::SetGameOver(bool isDead) {
  Log::Info("===Is SetGameOver=====");
  // The results scene would otherwise inherit a frozen clock when the game ends from a pause.
  engine::Time::timeScale = 1.0f;
  if (CameraControl::instance) CameraControl::instance->DoReset();
  isPlay = false;

  Global::resultParameter =
      SongEnd::Result(Global::g_SongId, PlayerLive::instance ? PlayerLive::instance->totalLive : 0, comboCountTotal,
                      DancerController::instance ? DancerController::instance->comboCount : 0,
                      ContinuousImpact::instance ? ContinuousImpact::instance->numMax : 0, isDead);
  if (HitJudge::instance) Global::resultParameter->judgement = HitJudge::instance->Summary();

  TransitionManager::GoToScene("GameOverScene");
  Init();
}

// Brings the session back to its state before a song. The sample list, the prompt list and its
// index are not touched here; IsRederSongDateAndPlay replaces them.
void GameManager::Init() {
  isPlay = false;
  playBegun_ = false;
  playBegunFrame_ = -1;
  musicPlay = false;
  processedSongSpectral.reset();
  if (audioSource) {
    audioSource->Stop();
    audioSource->SetTime(0.0f);
  }
  // Coroutines stop before the track is cleared, so a figure half laid out cannot add pieces
  // afterwards. A stopped one cannot clear isGraphic either, so that is done below; left set, it
  // would block all further figures.
  StopAllCoroutines();
  ClearAllTrackObject();
  PreprocessingNode = 0;
  chartCursor_ = 0;
  beforeNodeTime = 0.0f;
  cameraActionIndex = 0;
  isBeginRound = false;
  isGraphic = false;
  comboCountTotal = 0;
  reviveCount = 1;
  songPlayTime = 0.0f;
  if (HitJudge::instance) HitJudge::instance->BeginGame();
  if (DancerController::instance) DancerController::instance->Init();
  UpdateProgress(0.0f);
}

// Entries may already be empty, hence the test. The line goes back to the template's renderer with
// two points, a straight stretch from x = -20 to 21, which gives Update a last point to move.
void GameManager::ClearAllTrackObject() {
  for (auto& ref : allTrackObject)
    if (ref) engine::Object::Destroy(ref.get());
  allTrackObject.clear();
  if (liner) lineRenderer = liner->GetComponent<engine::LineRenderer>();
  if (lineRenderer) {
    lineRenderer->SetPositionCount(2);
    lineRenderer->SetPosition(0, Vector3{-20.0f, 0.0f, 0.0f});
    lineRenderer->SetPosition(1, Vector3{21.0f, 0.0f, 0.0f});
  }
}

// ---------------------------------------------------------------- pause and revive

void GameManager::ShowPausePanel() {
  PausePlay();
  if (GamePause::instance) GamePause::instance->Show();
}

// Cancelling the count-in keeps it from setting isPlay behind the panel. Audio is paused as well
// as the clock, and playBegun_ is left alone so that ContinuePlay knows there is a game to go on
// with.
void GameManager::PausePlay() {
  Log::Info(" --- PausePlay ---");
  if (CountIn::instance) CountIn::instance->Cancel();
  if (audioSource) audioSource->Pause();
  engine::Time::timeScale = 0.0f;
  isPlay = false;
}

void GameManager::ContinuePlay() {
  // Music that is already playing means there is nothing to resume, so a second call changes
  // nothing.
  if (audioSource && audioSource->isPlaying()) return;
  Log::Info(" --- ContinuePlaying ---");
  engine::Time::timeScale = 1.0f;
  // Paused before play began (still loading, or waiting for the interstitial):
  // play starts when the list arrives or the interstitial closes, not here.
  if (!playBegun_) return;
  if (CountIn::instance && CountIn::instance->running()) return;
  if (!CountIn::instance || !audioSource) {
    // With no count-in available, music and play go on at once.
    if (audioSource) audioSource->UnPause();
    isPlay = true;
    return;
  }
  // The game stays frozen through the count and goes on where it stopped.
  engine::Time::timeScale = 0.0f;
  engine::ObjectRef<GameManager> self(this);
  // The third argument is the length of a beat in seconds: 120 beats per minute give 0.5. The
  // floor of 1 prevents a division by zero. The first beat's time tells the count where the song's
  // beats fall.
  CountIn::instance->Begin(audioSource.get(), audioSource->time(), 60.0f / static_cast<float>(std::max(1, playBpm_)),
                           FirstBeatTime(), [self] {
                             if (!self) return;
                             engine::Time::timeScale = 1.0f;
                             self->isPlay = true;
                           });
}

// The time of the first peak in list order, or 0 when the list has none.
float GameManager::FirstBeatTime() const {
  for (const SpectralFluxInfo& sample : theSongSpectralFluxInfo)
    if (sample.isPeak) return sample.time;
  return 0.0f;
}

// Init allows one revive. The first time lives run out the game pauses and offers it; once it is
// used up, the next call ends the game as a death.
void GameManager::ShowRevivePanel() {
  if (reviveCount <= 0) {
    SetGameOver(true);
    return;
  }
  PausePlay();
  if (GameRevive::instance) GameRevive::instance->Show();
}

// Uses up a revive and resets the lives. It does not resume play: isPlay and the clock stay as
// PausePlay left them until ContinuePlay is called.
void GameManager::SetGameRevive() {
  reviveCount -= 1;
  if (PlayerLive::instance) PlayerLive::instance->Init();
}
