// NodeActionTrigger: the on-screen prompt that shows the gesture the next
// figure wants, shortly before its beat. Its animation is sped up so that a
// one-second prompt ends 0.1 s before the beat; the particle effect of the
// prompt bursts when the figure is hit. The prompt and its effects are
// recoloured while the dancer is in its top state.
//
// Lifecycle: Awake sets `instance`, finds the prompt object "Guide" with
// its effect children and animator, and hides it; Start collects the
// prompt's images and builds the colour tables. A new prompt replaces the
// running one at once; the code never hides the prompt between two
// prompts (the scene's animations or hooks may end it).
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/ui/PointerEvents.h"
#include "gameplay/NodeAction.h"

namespace engine {
class Animator;
class Image;
class ParticleSystem;
}  // namespace engine

// The two colours of one prompt part: below the top state, and in it.
struct ObjectColor {
  engine::Color blackColor;
  engine::Color whiteColor;
};

class NodeActionTrigger : public engine::Behaviour {
public:
  static inline NodeActionTrigger* instance = nullptr;

  engine::ObjectRef<engine::GameObject> guide;
  engine::ObjectRef<engine::GameObject> clickeff;
  engine::ObjectRef<engine::GameObject> righteff;
  engine::ObjectRef<engine::GameObject> upeff;
  engine::ObjectRef<engine::Animator> guideAnimator;
  engine::ObjectRef<engine::ParticleSystem> particle;  // the current prompt's effect
  std::vector<engine::ObjectRef<engine::Image>> guideImages;
  ObjectColor guideImageColor;
  std::map<std::string, ObjectColor> guideClickEffColor;
  std::map<std::string, ObjectColor> guideSlideEffColor;
  std::vector<engine::ObjectRef<engine::ParticleSystem>> lstParticle;  // tap, right swipe, up swipe
  int longPressCount = 0;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // `dt` = beat − now − 0.1, `it` = beat − now (seconds).
  void ShowNodeActionTrigger(const NodeAction& nodeAction, float dt, float it);
  void ShowActionByType(Actionhandle actionhandle, float dt);
  void ChangeColor(bool isWhite);
  void InitColor();
  void SetDancerToDoAction();
  void RemoveListen(engine::GameObject* obj);
  void AddTriggersListener(engine::GameObject* obj, engine::EventTriggerType eventID, std::function<void()> action);

  // Hooks for the scene's pointer and animation events.
  void EndShow();
  void SetOnceClick(engine::GameObject* obj);
  void OnTwoPress(std::function<void()> action);
  void OnTwoUp();
  void OnLongPressMiss();

  // The prompt timer: seconds since the current prompt began, and its length.
  float promptTime() const { return promptTime_; }
  float promptLength() const { return promptLength_; }
  bool isPromptShowing() const { return promptShowing_; }
  bool isPromptEnded() const { return promptEnded_; }

  // The prompt on screen now, as its animator state and how far into it
  // (normalized); nothing while no prompt shows. For the host's screenshot notes.
  struct ShownPrompt {
    std::string state;
    float normalizedTime = 0.0f;
  };
  static std::optional<ShownPrompt> CurrentPrompt();

  // "#9BF7FF" read as an opaque colour; white for text that is not a colour.
  static engine::Color ColorFromHex(const std::string& hex);

private:
  void RestartPromptTimer(float length);
  void EndPrompt();
  void TintPart(engine::GameObject* part, const ObjectColor& color, bool isWhite);

  float promptTime_ = 0.0f;
  float promptLength_ = 0.0f;
  bool promptShowing_ = false;
  bool promptEnded_ = false;
};
