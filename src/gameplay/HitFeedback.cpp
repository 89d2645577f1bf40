/*
 * Draws the feedback on the dancer's moves: a hit or miss mark above the head and a row of pips
 * for the dancer's state. ShowJudgement starts one mark by setting its age to zero, and Update
 * then moves, fades and ages it until it is hidden. An age below zero means that nothing is
 * running, for the marks and for the pip's pop alike.
 */
#include "gameplay/HitFeedback.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "gameplay/DancerController.h"
#include "state/GameSettings.h"

using engine::Color;
using engine::GameObject;

namespace {

// Above the dancer's head, where the eye already is when it looks at the moves.
constexpr float kMarkHeight = 2.2f;

const Color kHitColour = Color::FromBytes(0x7E, 0xF0, 0xFF, 255);
const Color kMissColour = Color::FromBytes(0xFF, 0x4D, 0x6A, 255);
const Color kPipOn = Color::FromBytes(0xFF, 0xD8, 0x4D, 255);
const Color kPipOff = Color::FromBytes(0xFF, 0xFF, 0xFF, 70);

void Paint(GameObject* mark, Color colour) {
  for (engine::Image* image : mark->GetComponentsInChildren<engine::Image>(true)) image->color = colour;
}

// Fast at first, slow at the end: 0.5 gives 0.75.
float EaseOut(float t) { return 1.0f - (1.0f - t) * (1.0f - t); }

}  // namespace

void HitFeedback::Awake() { instance = this; }

void HitFeedback::Start() {
  if (hitMark) hitMark->SetActive(false);
  if (missMark) missMark->SetActive(false);
  UpdatePips();
}

void HitFeedback::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void HitFeedback::ShowJudgement(bool hit) {
  if (hit) {
    hitAge_ = 0.0f;
    // Ending the other mark here keeps hit and miss from showing together.
    missAge_ = -1.0f;
    if (missMark) missMark->SetActive(false);
    if (hitMark) hitMark->SetActive(true);
  } else {
    missAge_ = 0.0f;
    hitAge_ = -1.0f;
    if (hitMark) hitMark->SetActive(false);
    if (missMark) missMark->SetActive(true);
  }
  Update();  // placed and painted before this frame draws
}

void HitFeedback::Update() {
  // Read every frame: the player may change it on the pause panel's settings.
  dim_ = GameSettings::ReducedFlashing() ? 0.55f : 1.0f;
  const float dt = engine::Time::deltaTime;
  auto step = [&](engine::ObjectRef<GameObject>& mark, float& age, float length, bool hit) {
    if (age < 0.0f || !mark) return;
    // Tested before drawing, so an expired mark is hidden and not painted once more.
    if (age >= length) {
      mark->SetActive(false);
      age = -1.0f;
      return;
    }
    Follow(mark.get());
    Fade(mark.get(), age, length, hit);
    age += dt;
  };
  step(hitMark, hitAge_, hitTime, true);
  step(missMark, missAge_, missTime, false);
  UpdatePips();
}

void HitFeedback::Follow(GameObject* mark) {
  DancerController* dancer = DancerController::instance;
  engine::Camera* cam = engine::Camera::main();
  auto* rect = mark->GetComponent<engine::RectTransform>();
  engine::Canvas* canvas = mark->GetComponentInParent<engine::Canvas>();
  if (!dancer || !cam || !rect || !canvas) return;
  const engine::Vector3 head = dancer->transform()->position() + engine::Vector3{0.0f, kMarkHeight, 0.0f};
  const engine::Vector3 screen = cam->WorldToScreenPoint(head);
  if (screen.z <= 0.0f) return;  // behind the camera: leave the mark where it was
  const engine::Vector2 point = canvas->ScreenToCanvasPoint({screen.x, screen.y});
  const engine::Vector2 size = canvas->size();
  // Kept inside the screen, so a mark is seen even while the camera swings.
  const engine::Vector2 margin{80.0f, 80.0f};
  // std::clamp needs its lower bound to be no greater than the upper, so the canvas must measure
  // at least 160 each way.
  const engine::Vector2 clamped{std::clamp(point.x, margin.x, size.x - margin.x),
                                std::clamp(point.y, margin.y, size.y - margin.y)};
  // Moves the origin from the corner to the centre: on a canvas 1920 wide, x 80 becomes -880.
  rect->SetAnchoredPosition(clamped - size * 0.5f);
}

void HitFeedback::Fade(GameObject* mark, float age, float length, bool hit) {
  const float t = std::clamp(age / length, 0.0f, 1.0f);
  Color c = hit ? kHitColour : kMissColour;
  c.a = (1.0f - t) * dim_;
  Paint(mark, c);
  if (hit) {
    // Grows from 0.6 to 1.5 while the mark fades.
    const float s = 0.6f + 0.9f * EaseOut(t);
    mark->transform()->localScale = {s, s, 1.0f};
  } else {
    // A short sideways shake that settles: "no".
    const float shake = std::sin(t * 6.0f * 3.14159265f) * (1.0f - t) * 14.0f;
    // Three full swings over the mark's life, under 14 degrees and shrinking to none.
    mark->transform()->SetLocalEulerAngles({0.0f, 0.0f, shake});
    const float s = 1.25f - 0.25f * EaseOut(t);
    mark->transform()->localScale = {s, s, 1.0f};
  }
}

void HitFeedback::UpdatePips() {
  if (!statePips) return;
  DancerController* dancer = DancerController::instance;
  const int state = dancer ? dancer->playerState : 0;
  if (state != shownState_) {
    // A negative shownState_ means no state has been shown yet, so the first one appears without a
    // pop.
    if (shownState_ >= 0) popAge_ = 0.0f;
    shownState_ = state;
  }
  engine::Transform* row = statePips->transform();
  for (int i = 0; i < row->childCount(); ++i) {
    GameObject* pip = row->GetChild(i)->gameObject();
    // State 2 lights pips 0, 1 and 2.
    if (auto* image = pip->GetComponent<engine::Image>()) image->color = i <= state ? kPipOn : kPipOff;
    float s = 1.0f;
    if (i == state && popAge_ >= 0.0f) {
      const float t = std::clamp(popAge_ / popTime, 0.0f, 1.0f);
      // The current pip starts at 1.8 times its size, or 1.35 with reduced flashing, and eases
      // back to 1.
      s = 1.0f + (dim_ < 1.0f ? 0.35f : 0.8f) * (1.0f - EaseOut(t));
    }
    // Written for each pip, so one whose pop was cut short by a state change returns to normal
    // size.
    pip->transform()->localScale = {s, s, 1.0f};
  }
  if (popAge_ >= 0.0f) {
    popAge_ += engine::Time::deltaTime;
    if (popAge_ > popTime) popAge_ = -1.0f;
  }
}
