// GameOver: the result screen. It shows the lives left and the hits of the
// game that just ended, grades it from S to E, stores the grade as the
// song's best result when it beats the stored one, lets the dancer cheer
// or mope, reveals the grade badge after 1.5 s and then offers the way back
// to the main menu and a retry of the same game.
//
// What the player reads comes in order: the grade first, then "New best!"
// (when it is one), then the details (lives, hits, longest run), then the
// buttons; until its turn each of them is hidden.
//
// Lifecycle: Awake finds its children, hides the back button and the badge
// and takes Global::resultParameter; each OnEnable plays the result sound;
// Start runs ShowResult. OnDestroy clears `instance`.
#pragma once
#include <optional>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "state/Global.h"

namespace engine {
class Animator;
class Button;
class SkeletonGraphic;
class Text;
}  // namespace engine

struct BestResultKey;

class GameOver : public engine::Behaviour {
public:
  static inline GameOver* instance = nullptr;
  static constexpr float kRevealSeconds = 1.5f;
  // After the grade: "New best!", then the details, each this much later.
  static constexpr float kStepSeconds = 0.5f;
  static constexpr const char* kBadgeFolder = "Texture/GameResult/";

  engine::ObjectRef<engine::Button> backButton;            // child "ButtonBack"
  engine::ObjectRef<engine::Button> retryButton;           // child "ButtonRetry": the same game again
  engine::ObjectRef<engine::GameObject> imageResult;       // child "ImageResult"
  engine::ObjectRef<engine::Text> playLivesText;           // child "TextPlayLives"
  engine::ObjectRef<engine::SkeletonGraphic> playLivesSG;  // child "SGPlayLives"
  engine::ObjectRef<engine::Text> comboText;               // child "TextComBo"
  int _SongId = 0;
  int _PlayerLives = 0;
  int _ComboTotal = 0;
  int _ComboCount = 0;
  int _ComboMax = 0;
  ResultType resultType = ResultType::E;
  HitSummary judgement;                                // the timing of the game's presses, its rules and chart
  engine::ObjectRef<engine::Animator> dancerAnimator;  // scene: triggers "IsVictory", "IsFail"
  // Why the grade could not be stored as the best result (the player was
  // told with a tip); empty when it was stored or nothing needed storing.
  std::string storeError;

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;

  void SetResultParameter(const ResultParameter& gameResultParameter);
  // Grades the game and stores the best result of its mode.
  ResultType SetResult();
  void OnBackButtonClick();
  void OnRetryButtonClick();
  engine::Routine ShowResult();

  // The grade of lives left, prompts generated, prompts hit and longest run.
  static ResultType Grade(int lives, int comboTotal, int comboCount, int comboMax);
  // The grade under the game's rule set: Classic as above, Precise from accuracy and misses.
  static ResultType GradeUnder(const HitSummary& judgement, int lives, int comboTotal, int comboCount, int comboMax);

private:
  BestResultKey BestKey() const;
  // The player's own record of the game: song, hits out of the figures, the
  // longest run (optional texts); "New best!" has its own moment.
  void ShowDetails();
  // Shows or hides the labels of the details (not the grade, not "New best!").
  void ShowDetailLabels(bool shown);
  std::optional<ResultType> previousBest_;
  bool hasResult_ = false;  // a result scene opened without a finished game stores nothing
};
