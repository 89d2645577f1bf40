/*
 * Lets the player step through difficulties and switch rule sets with two buttons. A click works
 * out the next value from Global, writes it to both the stored preference and Global, then calls
 * Refresh. Labels and best results are read from Global, so it must be updated before Refresh
 * runs. Showing the page copies the stored preferences back into Global first.
 */
#include "frontend/PlayChoicePanel.h"

#include "data/BestResults.h"
#include "engine/core/Log.h"
#include "engine/l10n/Localization.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontend/KuvoMusicScene.h"
#include "state/Global.h"

namespace {

// Gives null when the button is unset, has no child called "Text", or that child has no Text
// component, so callers must test the result.
engine::Text* LabelOf(const engine::ObjectRef<engine::Button>& button) {
  if (!button) return nullptr;
  engine::Transform* t = button->transform()->Find("Text");
  return t ? t->gameObject()->GetComponent<engine::Text>() : nullptr;
}

}  // namespace

std::string PlayChoicePanel::DifficultyText(Difficulty difficulty) {
  using engine::Localization;
  switch (difficulty) {
    case Difficulty::Easy:
      return Localization::Get("Play/Easy", "Easy");
    case Difficulty::Hard:
      return Localization::Get("Play/Hard", "Hard");
    // Leaves the switch for the shared return below, so a value outside the three cases also reads
    // as Normal.
    case Difficulty::Normal:
      break;
  }
  return Localization::Get("Play/Normal", "Normal");
}

std::string PlayChoicePanel::RulesText(RuleSet rules) {
  return rules == RuleSet::Precise ? engine::Localization::Get("Play/Precise", "Precise")
                                   : engine::Localization::Get("Play/Classic", "Classic");
}

// The key takes difficulty and rules from Global, so the same mode and song can give another
// answer after either button is clicked.
std::string PlayChoicePanel::BestText(GameMode mode, int songId) {
  try {
    if (auto best = BestResults::Get(BestResultKey{mode, songId, Global::g_Difficulty, Global::g_Rules}))
      return best->result;
  } catch (const std::exception& e) {
    // A failed read is only logged; control then falls through to the "None" text, as for a song
    // without a result.
    engine::Log::Warning(std::string("PlayChoicePanel: the best result could not be read: ") + e.what());
  }
  // A song never finished this way reads as the page always showed it.
  const bool zh = engine::Localization::CurrentLanguage() == engine::Localization::kChineseSimplified;
  return engine::Localization::Get("Grade/None", zh ? "无" : "None");
}

void PlayChoicePanel::Awake() {
  auto button = [this](const char* buttonName) {
    engine::Transform* t = transform()->Find(buttonName);
    return engine::ObjectRef<engine::Button>(t ? t->gameObject()->GetComponent<engine::Button>() : nullptr);
  };
  difficultyButton = button("ButtonDifficulty");
  rulesButton = button("ButtonRules");
  // Hooked up here because doing it in OnEnable would add another listener per showing, and one
  // click would then step several times.
  if (difficultyButton) difficultyButton->onClick.AddListener([this] { NextDifficulty(); });
  if (rulesButton) rulesButton->onClick.AddListener([this] { ToggleRules(); });
}

void PlayChoicePanel::OnEnable() {
  // The page opens on the player's standing choice, which is what its
  // start button will play.
  Global::g_Difficulty = PlayChoice::PreferredDifficulty();
  Global::g_Rules = PlayChoice::PreferredRules();
  Refresh();
}

void PlayChoicePanel::NextDifficulty() {
  // Cycles Easy, Normal, Hard and back to Easy.
  const Difficulty next = Global::g_Difficulty == Difficulty::Easy     ? Difficulty::Normal
                          : Global::g_Difficulty == Difficulty::Normal ? Difficulty::Hard
                                                                       : Difficulty::Easy;
  // OnEnable reloads Global from this preference, so without this call the choice would be lost at
  // the next showing.
  PlayChoice::SetPreferredDifficulty(next);
  Global::g_Difficulty = next;
  Refresh();
}

void PlayChoicePanel::ToggleRules() {
  const RuleSet next = Global::g_Rules == RuleSet::Classic ? RuleSet::Precise : RuleSet::Classic;
  PlayChoice::SetPreferredRules(next);
  Global::g_Rules = next;
  Refresh();
}

namespace {
// "Difficulty: Hard" - the separator is the language's own.
std::string Choice(const std::string& what, const std::string& value) {
  std::string text = engine::Localization::Get("Play/Choice", "{0}: {1}");
  // Each mark is searched for by itself, so a translation may reorder them, and a missing one is
  // skipped. "{0}: {1}" becomes "Difficulty: {1}", then "Difficulty: Hard".
  for (const auto& [mark, with] : {std::pair{std::string("{0}"), what}, std::pair{std::string("{1}"), value}})
    if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), with);
  return text;
}
}  // namespace

std::string PlayChoicePanel::difficultyText() const {
  return Choice(engine::Localization::Get("Play/Difficulty", "Difficulty"), DifficultyText(Global::g_Difficulty));
}

std::string PlayChoicePanel::rulesText() const {
  return Choice(engine::Localization::Get("Play/Rules", "Rules"), RulesText(Global::g_Rules));
}

void PlayChoicePanel::Refresh() {
  if (engine::Text* t = LabelOf(difficultyButton)) t->text = difficultyText();
  if (engine::Text* t = LabelOf(rulesButton)) t->text = rulesText();
  // The song page beside shows the best of what is chosen now.
  if (engine::Transform* page = transform()->parent())
    if (auto* view = page->gameObject()->GetComponentInChildren<KuvoMusicScrollView>()) view->ShowBest();
}
