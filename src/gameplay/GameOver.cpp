/*
 * Turns the finished game's numbers into a grade, saves it and reveals it step by step on a screen
 * whose parts are looked up by child name. Awake copies the parameters and reads the old best; the
 * coroutine begun in Start then grades, saves and fills the texts before its first wait. The old
 * best must be read before the save, or the comparison for "New best!" would see this game's own
 * grade. The `hasResult_` flag ties the two halves together: without it a grade is computed but
 * nothing is written.
 */
#include "gameplay/GameOver.h"

#include <fmt/format.h>

#include "data/BestResults.h"
#include "data/DataRows.h"
#include "data/SongResult.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/SkeletonGraphic.h"
#include "engine/ui/Text.h"
#include "frontcommon/AudioManager.h"
#include "frontcommon/Tip.h"
#include "gameplay/GameRetry.h"
#include "gameplay/HitJudge.h"

namespace {

// Depth-first search by object name below `root`, which is not tested itself. A child's whole
// subtree is searched before its next sibling, so with duplicate names the first in that order
// wins.
engine::Transform* FindDeep(engine::Transform* root, const std::string& name) {
  for (engine::Transform* child : root->children()) {
    if (child->gameObject()->name == name) return child;
    if (engine::Transform* found = FindDeep(child, name)) return found;
  }
  return nullptr;
}

// An absent child logs a warning and gives an empty ref, so callers test the result before using
// it.
template <class T>
engine::ObjectRef<T> ChildComponent(engine::Transform* root, const std::string& name) {
  engine::Transform* t = FindDeep(root, name);
  if (!t) {
    engine::Log::Warning(fmt::format("GameOver: no child \"{}\"", name));
    return {};
  }
  return engine::ObjectRef<T>(t->gameObject()->template GetComponent<T>());
}

}  // namespace

// The tests run from best to worst, and a middle band that misses its ratio falls through to the
// run length. With 5 lives, 6 hits of 10 give 0.6 and a B; 5 of 10 give exactly 0.5, which is not
// enough, so a longest run of 10 makes it C and 9 makes it D. No prompts at all count as ratio 0,
// which avoids dividing by zero.
ResultType GameOver::Grade(int lives, int comboTotal, int comboCount, int comboMax) {
  if (lives <= 0) return ResultType::E;
  if (lives >= 7) return comboCount == comboTotal ? ResultType::S : ResultType::A;
  if (lives >= 4) {
    const double ratio = comboTotal > 0 ? static_cast<double>(comboCount) / static_cast<double>(comboTotal) : 0.0;
    if (ratio > 0.5) return ResultType::B;
  }
  return comboMax >= 10 ? ResultType::C : ResultType::D;
}

// Precise rules ignore the three combo numbers; they matter to Classic grading alone.
ResultType GameOver::GradeUnder(const HitSummary& judgement, int lives, int comboTotal, int comboCount, int comboMax) {
  if (judgement.rules == RuleSet::Precise) return PreciseGrade(lives, judgement);
  return Grade(lives, comboTotal, comboCount, comboMax);
}

void GameOver::Awake() {
  instance = this;
  engine::Transform* root = transform();
  backButton = ChildComponent<engine::Button>(root, "ButtonBack");
  if (engine::Transform* badge = FindDeep(root, "ImageResult"))
    imageResult = engine::ObjectRef<engine::GameObject>(badge->gameObject());
  playLivesText = ChildComponent<engine::Text>(root, "TextPlayLives");
  playLivesSG = ChildComponent<engine::SkeletonGraphic>(root, "SGPlayLives");
  comboText = ChildComponent<engine::Text>(root, "TextComBo");
  if (backButton) {
    backButton->onClick.AddListener([this] { OnBackButtonClick(); });
    backButton->gameObject()->SetActive(false);
  }
  retryButton = ChildComponent<engine::Button>(root, "ButtonRetry");
  if (retryButton) {
    retryButton->onClick.AddListener([this] { OnRetryButtonClick(); });
    retryButton->gameObject()->SetActive(false);
  }
  ShowDetailLabels(false);
  if (imageResult) imageResult->SetActive(false);
  if (Global::resultParameter) {
    hasResult_ = true;
    // Has to precede BestKey(), which is built from the song id and judgement copied here.
    SetResultParameter(*Global::resultParameter);
    // Read before this game's grade is stored over it: the best of this
    // song at this difficulty under these rules.
    try {
      // A failed read leaves `previousBest_` empty, the same state as a song with no stored best.
      if (auto r = BestResults::Get(BestKey())) previousBest_ = r->resultLevel;
    } catch (const std::exception& e) {
      engine::Log::Warning(
          fmt::format("GameOver: the stored best of song {} could not be read: {}", _SongId, e.what()));
    }
  } else {
    engine::Log::Warning("GameOver: no game result to show; nothing is graded or stored");
    // Default values keep the later steps running, while `hasResult_` stays false and blocks
    // saving.
    SetResultParameter(ResultParameter{});
  }
}

void GameOver::OnDestroy() {
  // Another screen may already have taken over `instance`; its pointer must not be cleared.
  if (instance == this) instance = nullptr;
}

void GameOver::OnEnable() { AudioManager::Play(SongEff::Result, 1.0f); }

void GameOver::Start() {
  if (!imageResult) return;
  imageResult->SetActive(true);
  // The animator runs only until the reveal, where ShowResult disables it before choosing the
  // badge picture.
  if (auto* anim = imageResult->GetComponent<engine::Animator>()) anim->SetEnabled(true);
  StartCoroutine(ShowResult());
}

void GameOver::SetResultParameter(const ResultParameter& gameResultParameter) {
  _SongId = gameResultParameter.songId;
  _PlayerLives = gameResultParameter.playerLives;
  _ComboTotal = gameResultParameter.comboTotal;
  _ComboCount = gameResultParameter.comboCount;
  _ComboMax = gameResultParameter.comboMax;
  judgement = gameResultParameter.judgement;
  engine::Log::Info(fmt::format("playerLives = {},comboTotal = {},comboCount = {},comboMax = {}", _PlayerLives,
                                _ComboTotal, _ComboCount, _ComboMax));
}

ResultType GameOver::SetResult() {
  engine::Log::Info(fmt::format("playerLives = {},comboTotal = {},comboCount = {},comboMax = {}", _PlayerLives,
                                _ComboTotal, _ComboCount, _ComboMax));
  const ResultType grade = GradeUnder(judgement, _PlayerLives, _ComboTotal, _ComboCount, _ComboMax);
  if (!hasResult_) return grade;
  try {
    // The per-song tables keep their meaning: the best Normal game under Classic rules.
    const bool classicNormal = judgement.rules == RuleSet::Classic && judgement.difficulty == Difficulty::Normal;
    // Only the older per-song tables depend on the mode here. The tutorial has none, yet its grade
    // still reaches the save after the switch, under a key that includes the mode.
    switch (Global::gameMode) {
      case GameMode::Kuvo:
        if (classicNormal) SongResult::SaveTheBestResult(_SongId, grade);
        break;
      case GameMode::My:
        if (classicNormal) MySongResult::SaveTheBestResult(_SongId, grade);
        break;
      case GameMode::Guide:
        break;
    }
    BestResults::Save(BestKey(), grade, judgement.AccuracyPercent());
  } catch (const std::exception& e) {
    // Besides keeping the reason, a non-empty text makes ShowResult leave out "New best!".
    storeError = e.what();
    engine::Log::Error(fmt::format("GameOver: the best result of song {} was not stored: {}", _SongId, e.what()));
    // The player must not leave believing the grade was kept.
    Tip tip;
    tip.Content = CurrentLanguage() == kLanguageChineseSimplified
                      ? "成绩未能保存：存储空间不足或数据文件被占用，请检查后重试"
                      : "Your result could not be saved: the disk may be full or the game's data is in use.";
    tip.Mode = 1;
    tip.Show();
  }
  return grade;
}

// Awake reads and SetResult writes through this one key, so the old and new grades compared belong
// to the same mode, song, difficulty and rules.
BestResultKey GameOver::BestKey() const {
  return BestResultKey{Global::gameMode, _SongId, judgement.difficulty, judgement.rules};
}

void GameOver::OnBackButtonClick() {
  engine::Log::Info("  OnBackButtonClick ");
  gameObject()->SetActive(false);
  Global::isGameBack = true;
  engine::SceneManager::LoadScene("MainScene");
}

void GameOver::ShowDetails() {
  engine::Transform* root = transform();
  std::string songName;
  // Tutorial games and ids absent from the dictionary leave the name empty, which also clears any
  // placeholder text.
  if (Global::gameMode == GameMode::Kuvo) {
    if (auto it = Global::g_DictSongs.find(_SongId); it != Global::g_DictSongs.end()) songName = it->second.songName;
  } else if (Global::gameMode == GameMode::My) {
    if (auto it = Global::g_DictMySongs.find(_SongId); it != Global::g_DictMySongs.end())
      songName = it->second.songName;
  }
  if (auto t = ChildComponent<engine::Text>(root, "TextSongName")) t->text = songName;
  if (auto t = ChildComponent<engine::Text>(root, "TextOutOf")) t->text = fmt::format("of {}", _ComboTotal);
  if (auto t = ChildComponent<engine::Text>(root, "TextMaxCombo")) t->text = std::to_string(_ComboMax);
}

void GameOver::ShowDetailLabels(bool shown) {
  static constexpr const char* kDetails[] = {"TextPlayLivesTitle", "TextPlayLives", "SGPlayLives",
                                             "TextComBoTitle",     "TextComBo",     "TextOutOf",
                                             "TextMaxComboTitle",  "TextMaxCombo"};
  // Names that are not found are skipped silently, so a scene may leave labels out.
  for (const char* detail : kDetails)
    if (engine::Transform* t = FindDeep(transform(), detail)) {
      // A lost game's lives animation stays hidden.
      const bool lostLives = playLivesSG && t == playLivesSG->transform() && _PlayerLives <= 0;
      t->gameObject()->SetActive(shown && !lostLives);
    }
}

void GameOver::OnRetryButtonClick() {
  engine::Log::Info("  OnRetryButtonClick ");
  // The returned bool is not needed: when the retry cannot be paid for, no scene is loaded and
  // this screen stays up.
  GameRetry::Retry();
}

// Grading and saving come before the first wait, so closing the scene during the reveal does not
// lose the grade. The badge appears at 1.5 s; a new best follows at 2.0 s and the details and
// buttons at 2.5 s, or at 2.0 s without one.
engine::Routine GameOver::ShowResult() {
  const int lives = _PlayerLives;
  if (playLivesText) playLivesText->text = std::to_string(lives);
  if (playLivesSG) {
    if (lives <= 0) {
      playLivesSG->gameObject()->SetActive(false);
    } else {
      // Animation names carry the life count after a fixed "note0": 7 lives play "note07", once
      // and without looping.
      playLivesSG->AnimationState().SetAnimation(0, fmt::format("note0{}", lives), false);
    }
  }
  if (comboText) comboText->text = std::to_string(_ComboCount);
  resultType = SetResult();
  // Evaluated after SetResult because that call fills `storeError`. A smaller enum value is the
  // better grade, so equalling the old best is not a new one.
  const bool newBest = hasResult_ && Global::gameMode != GameMode::Guide && storeError.empty() &&
                       (!previousBest_ || static_cast<int>(resultType) < static_cast<int>(*previousBest_));
  ShowDetails();
  if (dancerAnimator) dancerAnimator->SetTrigger(resultType == ResultType::E ? "IsFail" : "IsVictory");

  co_await engine::Seconds{kRevealSeconds};

  if (imageResult) {
    if (auto* anim = imageResult->GetComponent<engine::Animator>()) anim->SetEnabled(false);
    const std::string picture = kBadgeFolder + ResultTypeName(resultType);
    // Without a matching picture the badge keeps the sprite it already has.
    if (engine::Image::SpriteExists(picture)) {
      if (auto* image = imageResult->GetComponent<engine::Image>()) image->sprite = picture;
    }
  }
  if (newBest) {
    co_await engine::Seconds{kStepSeconds};
    if (engine::Transform* best = FindDeep(transform(), "TextNewBest")) best->gameObject()->SetActive(true);
  }
  co_await engine::Seconds{kStepSeconds};
  ShowDetailLabels(true);
  if (backButton) backButton->gameObject()->SetActive(true);
  if (retryButton) retryButton->gameObject()->SetActive(true);
}
