/*
 * Drives input through the engine's frame loop: events are injected or supplied by a source,
 * Frames advances the engine, and the tests check what Update or a key query then sees.
 */
#include <gtest/gtest.h>

#include <vector>

#include "EngineFixture.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/input/TimelineInputSource.h"

using namespace engine;

namespace {

// Reads the first touch in Update, as gameplay code does.
class TouchReader : public Behaviour {
public:
  std::vector<TouchPhase> phases;
  void Update() override {
    if (Input::touchCount() > 0) phases.push_back(Input::GetTouch(0).phase);
  }
};

class InputEngineTest : public EngineTest {};

TEST_F(InputEngineTest, BehavioursSeeInjectedTouchesInTheNextFrame) {
  auto* reader = GameObject::Create("Reader")->AddComponent<TouchReader>();
  Input::Inject(InputEvent::TouchDown(0, {10, 10}));
  Input::Inject(InputEvent::TouchUp(0, {10, 10}));
  // Both events wait for the first frame, but the release shows only in the second; the third adds
  // no phase because the touch is gone.
  Frames(3);
  EXPECT_EQ(reader->phases, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Ended}));
}

TEST_F(InputEngineTest, ResettingTheEngineDropsInputSources) {
  Input::AddSource(
      std::make_unique<TimelineInputSource>(std::vector<InputEvent>{InputEvent::KeyDown(KeyCode::Escape, 0.0)}));
  // Had the source survived, its key event would show in the next frame.
  ResetEngineState();
  Frames(1);
  EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
}

}  // namespace
