/*
 * Shows the gesture prompt, times it, recolours it and passes pointer input to the dancer. Awake
 * finds the prompt object and its effects, and Start builds the image list, colour tables and
 * effect list from them, so ChangeColor has nothing to colour until both have run.
 * ShowNodeActionTrigger restarts the timer and picks the animation and effect; Update then only
 * counts time and sets the ended flag, while the click and long-press hooks can end the prompt
 * sooner and switch its object off. A missed long press is also reported to the dancer as a broken
 * combo.
 */
#include "gameplay/NodeActionTrigger.h"

#include <cstdlib>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Image.h"
#include "frontcommon/AudioManager.h"
#include "gameplay/DancerController.h"

using engine::Color;
using engine::GameObject;

namespace {

// A null hex string stands for white. Alpha comes as a byte and applies to both colours: 128
// becomes about 0.50.
ObjectColor Entry(const char* black, const char* white, int alpha) {
  ObjectColor c;
  c.blackColor = black ? NodeActionTrigger::ColorFromHex(black) : Color::white();
  c.whiteColor = white ? NodeActionTrigger::ColorFromHex(white) : Color::white();
  c.blackColor.a = alpha / 255.0f;
  c.whiteColor.a = alpha / 255.0f;
  return c;
}

engine::ParticleSystem* EffectOf(const engine::ObjectRef<GameObject>& obj) {
  return obj ? obj->GetComponent<engine::ParticleSystem>() : nullptr;
}

}  // namespace

Color NodeActionTrigger::ColorFromHex(const std::string& hex) {
  std::string digits = !hex.empty() && hex[0] == '#' ? hex.substr(1) : hex;
  if (digits.size() != 6) return Color::white();
  char* end = nullptr;
  const unsigned long v = std::strtoul(digits.c_str(), &end, 16);
  // strtoul stops at the first character that is not a hex digit, so text such as 12G456 leaves
  // end short of the terminator and gives white.
  if (!end || *end != '\0') return Color::white();
  // The top byte is red and the lowest is blue: 9BF7FF splits into 155, 247 and 255.
  return Color::FromBytes(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                          static_cast<int>(v & 0xFF), 255);
}

// ---------------------------------------------------------------- lifecycle

void NodeActionTrigger::Awake() {
  instance = this;
  engine::Transform* g = transform()->Find("Guide");
  if (!g) {
    // With no prompt object guide stays empty, and showing a prompt does nothing.
    engine::Log::Error("NodeActionTrigger: no prompt object \"Guide\" among its children");
    return;
  }
  guide = g->gameObject();
  if (engine::Transform* t = g->Find("GuideClickEff")) clickeff = t->gameObject();
  if (engine::Transform* t = g->Find("GuideRightEff")) righteff = t->gameObject();
  if (engine::Transform* t = g->Find("GuideUpEff")) upeff = t->gameObject();
  guideAnimator = guide->GetComponent<engine::Animator>();
  guide->SetActive(false);
}

void NodeActionTrigger::Start() {
  guideImages.clear();
  if (guide)
    for (engine::Image* image : guide->GetComponentsInChildren<engine::Image>(true)) guideImages.emplace_back(image);
  InitColor();
  // Order matters: ChangeColor takes index 0 as the tap effect and the rest as swipes. A missing
  // effect keeps its place as an empty entry.
  lstParticle = {EffectOf(clickeff), EffectOf(righteff), EffectOf(upeff)};
}

void NodeActionTrigger::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void NodeActionTrigger::Update() {
  if (!promptShowing_) return;
  promptTime_ += engine::Time::deltaTime;
  // Only the flags change; the prompt object stays active. A length of zero or less ends at the
  // next Update.
  if (promptTime_ >= promptLength_) {
    promptShowing_ = false;
    promptEnded_ = true;
  }
}

void NodeActionTrigger::InitColor() {
  guideImageColor = Entry(nullptr, "#9BF7FF", 255);
  guideClickEffColor = {
      {"main", Entry(nullptr, "#7EE0FF", 150)},    {"ring", Entry(nullptr, "#B3EEFF", 128)},
      {"light", Entry("#ABABAB", "#86ECFF", 128)}, {"glow", Entry("#878787", "#81EAFF", 148)},
      {"star", Entry(nullptr, "#70FAFF", 128)},    {"glow02", Entry(nullptr, "#61F5FF", 148)},
  };
  // This table has no glow02, and ChangeColor asks for it only on the tap effect. It reads with
  // at, which throws on a missing key, so the other five names must stay in both tables.
  guideSlideEffColor = {
      {"main", Entry(nullptr, "#81EAFF", 218)},  {"ring", Entry("#808080", "#79E7FF", 71)},
      {"light", Entry(nullptr, "#CBF7FF", 128)}, {"glow", Entry(nullptr, "#61F5FF", 148)},
      {"star", Entry(nullptr, "#70FAFF", 128)},
  };
}

// ---------------------------------------------------------------- prompts

void NodeActionTrigger::RestartPromptTimer(float length) {
  promptTime_ = 0.0f;
  promptLength_ = length;
  promptShowing_ = true;
  promptEnded_ = false;
}

void NodeActionTrigger::EndPrompt() {
  promptShowing_ = false;
  promptEnded_ = true;
}

void NodeActionTrigger::ShowNodeActionTrigger(const NodeAction& nodeAction, float dt, float it) {
  (void)it;
  if (!guide) return;
  guide->SetActive(true);
  // click1 is the fallback: for a gesture without a case in ShowActionByType, such as Left or
  // Down, it keeps playing after the error is logged.
  if (guideAnimator) guideAnimator->Play("click1", 0, 0.0f);
  RestartPromptTimer(dt);
  ShowActionByType(nodeAction.actionhandle, dt);
}

// Starts the gesture's animation from its beginning, then sets the speed to the reciprocal of the
// time left: with dt 0.5 the speed is 2, so a one-second animation ends after half a second.
void NodeActionTrigger::ShowActionByType(Actionhandle actionhandle, float dt) {
  switch (actionhandle) {
    case Actionhandle::Click:
      if (guideAnimator) guideAnimator->Play("click1", 0, 0.0f);
      particle = EffectOf(clickeff);
      break;
    case Actionhandle::Right:
      if (guideAnimator) guideAnimator->Play("right", 0, 0.0f);
      particle = EffectOf(righteff);
      break;
    case Actionhandle::Up:
      if (guideAnimator) guideAnimator->Play("up", 0, 0.0f);
      particle = EffectOf(upeff);
      break;
    case Actionhandle::Press:
      if (guideAnimator) guideAnimator->Play("press", 0, 0.0f);
      break;
    default:
      engine::Log::Error("未知操作类型 。。。");
      break;
  }
  // A prompt with no time left (a beat in the first second of play) jumps to
  // its end instead of playing backwards or at an infinite speed.
  if (guideAnimator) guideAnimator->speed = dt > 0.01f ? 1.0f / dt : 100.0f;
}

void NodeActionTrigger::TintPart(GameObject* part, const ObjectColor& color, bool isWhite) {
  if (!part) return;
  if (auto* renderer = part->GetComponent<engine::Renderer>())
    renderer->material.SetColor("_TintColor", isWhite ? color.whiteColor : color.blackColor);
}

void NodeActionTrigger::ChangeColor(bool isWhite) {
  for (auto& image : guideImages)
    if (image) image->color = isWhite ? guideImageColor.whiteColor : guideImageColor.blackColor;
  for (size_t i = 0; i < lstParticle.size(); ++i) {
    if (!lstParticle[i]) continue;
    GameObject* effect = lstParticle[i]->gameObject();
    const bool tap = i == 0;
    const auto& table = tap ? guideClickEffColor : guideSlideEffColor;
    // The main colour belongs to the effect object itself; the others go to children found by
    // name, and a child that is absent is skipped.
    TintPart(effect, table.at("main"), isWhite);
    for (const char* child : {"ring", "light", "glow", "star"})
      if (engine::Transform* t = effect->transform()->Find(child)) TintPart(t->gameObject(), table.at(child), isWhite);
    if (tap)
      if (engine::Transform* t = effect->transform()->Find("glow02"))
        TintPart(t->gameObject(), table.at("glow02"), isWhite);
  }
}

// ---------------------------------------------------------------- input hooks

void NodeActionTrigger::SetDancerToDoAction() {
  if (DancerController::instance) DancerController::instance->toDoAction = true;
}

void NodeActionTrigger::RemoveListen(GameObject* obj) {
  if (!obj) return;
  obj->SetActive(false);
  if (auto* hooks = obj->GetComponent<engine::EventTrigger>()) engine::Object::Destroy(hooks);
}

void NodeActionTrigger::AddTriggersListener(GameObject* obj, engine::EventTriggerType eventID,
                                            std::function<void()> action) {
  if (!obj) return;
  obj->SetActive(true);
  auto* hooks = obj->GetComponent<engine::EventTrigger>();
  if (!hooks) hooks = obj->AddComponent<engine::EventTrigger>();
  hooks->AddListener(eventID, [action = std::move(action)](engine::PointerEventData&) {
    if (action) action();
  });
}

void NodeActionTrigger::EndShow() {
  RemoveListen(guide.get());
  EndPrompt();
}

void NodeActionTrigger::SetOnceClick(GameObject* obj) {
  RemoveListen(obj);
  AddTriggersListener(obj, engine::EventTriggerType::PointerClick, [this] {
    engine::Log::Info("SetOnceClick PointerClick");
    SetDancerToDoAction();
    RemoveListen(guide.get());
    EndPrompt();
  });
}

void NodeActionTrigger::OnTwoPress(std::function<void()> action) {
  const int before = longPressCount;
  longPressCount += 1;
  // Fires when the second finger lands while the first is still down: the count goes 0 to 1, then
  // 1 to 2. A third press finds 2 and does nothing more; OnTwoUp takes one off again at each lift.
  if (before == 1) {
    SetDancerToDoAction();
    if (action) action();
  }
}

void NodeActionTrigger::OnTwoUp() { longPressCount -= 1; }

void NodeActionTrigger::OnLongPressMiss() {
  RemoveListen(guide.get());
  EndPrompt();
  if (AudioManager::instance) AudioManager::instance->PlaySongEff(SongEff::Obstacle, 1.0f);
  if (DancerController* dancer = DancerController::instance) {
    dancer->doName = "Miss";
    dancer->PlayerDoMove();
    dancer->CalculationCombo(false);
  }
}

std::optional<NodeActionTrigger::ShownPrompt> NodeActionTrigger::CurrentPrompt() {
  NodeActionTrigger* prompt = instance;
  // Goes by whether the object is active, not by the timer, so a prompt whose time has run out is
  // still reported until something hides it.
  if (!prompt || !prompt->guide || !prompt->guide->activeInHierarchy() || !prompt->guideAnimator) return std::nullopt;
  const engine::AnimatorStateInfo info = prompt->guideAnimator->GetCurrentAnimatorStateInfo(0);
  return ShownPrompt{info.name, info.normalizedTime};
}
