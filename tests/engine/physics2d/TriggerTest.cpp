/*
 * Places boxes in the world, runs fixed steps and checks which enter and exit messages the trigger
 * system sends, and in what order. Boxes made by the helper carry a Recorder that writes what it
 * hears into one shared list, which tests clear between phases so that a check sees only new
 * messages. A contact is found during a step and normally sends one line per side. Switching a
 * collider or object off ends its contacts immediately, whereas destruction and a body's simulated
 * flag are checked after a further step.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/assets/Prefab.h"
#include "engine/core/GameObject.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/Rigidbody2D.h"

using namespace engine;

namespace {

// Recorders are created by AddComponent and know nothing of the fixture, so they reach its list
// through this pointer. While it is null, messages are dropped.
std::vector<std::string>* gEvents = nullptr;

// Writes "<own object> enter|exit <other object>" for every message it hears.
class Recorder : public Behaviour {
public:
  void OnTriggerEnter2D(Collider2D* other) override { Note("enter", other); }
  void OnTriggerExit2D(Collider2D* other) override { Note("exit", other); }

private:
  void Note(const char* what, Collider2D* other) {
    if (gEvents) gEvents->push_back(gameObject()->name + " " + what + " " + other->gameObject()->name);
  }
};

class TriggerTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    gEvents = &events;
  }
  void TearDown() override {
    EngineTest::TearDown();
    // Cleared last, so messages sent while the base fixture tears down still find a list.
    gEvents = nullptr;
  }

  // A box centred on the given point. Without a body it only takes part through the other side's
  // body; with one it is kinematic, so it moves by velocity or MovePosition alone.
  static GameObject* Box(const std::string& name, Vector2 at, Vector2 size, bool trigger, bool body = false) {
    GameObject* go = GameObject::Create(name);
    go->transform()->localPosition = Vector3{at.x, at.y, 0};
    auto* box = go->AddComponent<BoxCollider2D>();
    box->size = size;
    box->isTrigger = trigger;
    if (body) go->AddComponent<Rigidbody2D>()->bodyType = RigidbodyType2D::Kinematic;
    go->AddComponent<Recorder>();
    return go;
  }
  // One fixed step per frame keeps the arithmetic of the tests obvious.
  static void Steps(int n) { Frames(n, Time::fixedDeltaTime); }

  std::vector<std::string> events;
};

TEST_F(TriggerTest, ARunnerPassingThroughATriggerHearsOneEnterAndOneExitOnBothObjects) {
  GameObject* runner = Box("Runner", {0, 0}, {0.1f, 1}, false, true);
  Box("Gate", {1, 0}, {0.5f, 2}, true);
  runner->GetComponent<Rigidbody2D>()->velocity = Vector2{5, 0};  // 0.1 per step

  // The runner is 0.1 wide, so its right edge is at 0.55. The checks skip the steps where edges
  // just meet, x = 0.7 and x = 1.3, because rounding would decide those.
  Steps(5);  // x = 0.5: still short of the gate (0.75 .. 1.25)
  EXPECT_TRUE(events.empty());
  Steps(3);  // x = 0.8
  EXPECT_EQ(events, (std::vector<std::string>{"Runner enter Gate", "Gate enter Runner"}));
  events.clear();
  Steps(4);  // x = 1.2: inside the whole time
  EXPECT_TRUE(events.empty());
  // The left edge is now at 1.35, past the gate's end at 1.25.
  Steps(2);  // x = 1.4: out
  EXPECT_EQ(events, (std::vector<std::string>{"Runner exit Gate", "Gate exit Runner"}));
}

struct PairCase {
  const char* what;
  bool triggerA, bodyA, triggerB, bodyB;
  bool reports;
};

// The boxes overlap in every case, A from -0.5 to 0.5 and B from 0 to 1, so only the flags can
// make the difference. It does not matter whether trigger and body sit on the same box or on
// different ones.
TEST_F(TriggerTest, APairReportsOnlyWithATriggerAndABodyAmongTheTwo) {
  const PairCase cases[] = {
      {"trigger meets body", true, false, false, true, true},
      {"trigger with body meets plain box", true, true, false, false, true},
      {"two triggers, one body", true, false, true, true, true},
      {"two plain boxes with bodies", false, true, false, true, false},
      {"two triggers without bodies", true, false, true, false, false},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the previous pair, which would otherwise overlap the new one. The list is cleared
    // after it, so messages caused by the removal are not counted.
    ResetEngineState();
    events.clear();
    Box("A", {0, 0}, {1, 1}, c.triggerA, c.bodyA);
    Box("B", {0.5f, 0}, {1, 1}, c.triggerB, c.bodyB);
    Steps(1);
    // Two lines are one enter heard on each side.
    EXPECT_EQ(events.size(), c.reports ? 2u : 0u);
  }
}

TEST_F(TriggerTest, TwoCollidersOfOneBodyNeverReportEachOther) {
  GameObject* body = Box("Body", {0, 0}, {1, 1}, true, true);
  GameObject* limb = Box("Limb", {0, 0}, {1, 1}, true);
  // The limb has no body of its own and belongs to the parent's. By flags alone the pair would
  // report, two triggers and a body, so the silence comes from the shared body.
  limb->transform()->SetParent(body->transform());
  Steps(2);
  EXPECT_TRUE(events.empty());
}

TEST_F(TriggerTest, DestroyingAnOverlappingObjectSendsExitToTheSurvivorOnly) {
  Box("Runner", {0, 0}, {1, 1}, false, true);
  GameObject* gate = Box("Gate", {0, 0}, {1, 1}, true);
  Steps(1);
  events.clear();

  Object::Destroy(gate);
  Steps(1);
  // The gate is going away and hears nothing, so there is one line here and not two.
  EXPECT_EQ(events, (std::vector<std::string>{"Runner exit Gate"}));
  EXPECT_EQ(Physics2D::contactCount(), 0);
  events.clear();
  // Further steps make sure the exit is not sent again for a contact that has been dropped.
  Steps(3);
  EXPECT_TRUE(events.empty());
}

TEST_F(TriggerTest, SwitchingAColliderOffWhileOverlappingSendsExitToBothAndOnAgainReEnters) {
  GameObject* runner = Box("Runner", {0, 0}, {1, 1}, false, true);
  GameObject* gate = Box("Gate", {0, 0}, {1, 1}, true);
  Steps(1);
  events.clear();

  gate->GetComponent<BoxCollider2D>()->SetEnabled(false);
  // No step has run since the switch: both exits are sent from within SetEnabled. Coming back is
  // different, as the overlap has to be found again by a step.
  EXPECT_EQ(events, (std::vector<std::string>{"Runner exit Gate", "Gate exit Runner"}));
  events.clear();
  Steps(2);
  EXPECT_TRUE(events.empty());

  gate->GetComponent<BoxCollider2D>()->SetEnabled(true);
  Steps(1);
  EXPECT_EQ(events, (std::vector<std::string>{"Runner enter Gate", "Gate enter Runner"}));
  events.clear();

  runner->SetActive(false);
  EXPECT_EQ(events, (std::vector<std::string>{"Runner exit Gate", "Gate exit Runner"}));
}

// The gate itself is never switched off, only its parent, so the contact must follow whether the
// object is active in the hierarchy. The exits again come without a step.
TEST_F(TriggerTest, DeactivatingTheParentOfAColliderEndsItsContacts) {
  Box("Runner", {0, 0}, {1, 1}, false, true);
  GameObject* track = GameObject::Create("Track");
  GameObject* gate = Box("Gate", {0, 0}, {1, 1}, true);
  gate->transform()->SetParent(track->transform());
  Steps(1);
  ASSERT_EQ(Physics2D::contactCount(), 1);
  events.clear();

  track->SetActive(false);
  EXPECT_EQ(events, (std::vector<std::string>{"Runner exit Gate", "Gate exit Runner"}));
  EXPECT_EQ(Physics2D::contactCount(), 0);
}

TEST_F(TriggerTest, ABodyThatStopsBeingSimulatedLeavesAtTheNextStep) {
  GameObject* runner = Box("Runner", {0, 0}, {1, 1}, false, true);
  Box("Gate", {0, 0}, {1, 1}, true);
  Steps(1);
  events.clear();
  // A plain field that sends no notice when it changes, so the contact ends only when the next
  // step looks at it. Both objects still exist, so both hear the exit.
  runner->GetComponent<Rigidbody2D>()->simulated = false;
  Steps(1);
  EXPECT_EQ(events, (std::vector<std::string>{"Runner exit Gate", "Gate exit Runner"}));
}

// The gates' left edges are at 1.9, 1.4 and 0.9 in the order they are made. The runner first spans
// -7.5 to -2.5 and touches none, then reaches all three in a single step.
TEST_F(TriggerTest, EntersWithinOneStepArriveInTheOrderTheBoxesStartAlongX) {
  // Made right to left, so creation order cannot be what orders them.
  Box("Third", {2.0f, 0}, {0.2f, 1}, true);
  Box("Second", {1.5f, 0}, {0.2f, 1}, true);
  Box("First", {1.0f, 0}, {0.2f, 1}, true);
  GameObject* runner = Box("Runner", {-5, 0}, {5, 1}, false, true);
  Steps(1);
  ASSERT_TRUE(events.empty());
  // Takes effect in the step that follows, not in this call.
  runner->GetComponent<Rigidbody2D>()->MovePosition(Vector2{0, 0});  // now spans -2.5 .. 2.5
  Steps(1);
  std::vector<std::string> runnerHeard;
  for (const auto& e : events)
    if (e.rfind("Runner", 0) == 0) runnerHeard.push_back(e);
  EXPECT_EQ(runnerHeard, (std::vector<std::string>{"Runner enter First", "Runner enter Second", "Runner enter Third"}));
}

// Destroys or switches off another collider from inside a handler.
class Saboteur : public Behaviour {
public:
  ObjectRef<GameObject> victim;
  // True switches the victim off and leaves it alive, false destroys it.
  bool deactivate = false;
  void OnTriggerEnter2D(Collider2D*) override {
    if (!victim) return;
    if (deactivate)
      victim->SetActive(false);
    else
      Object::Destroy(victim.get());
  }
};

// The runner spans -0.5 to 1.5 and meets both boxes in the same step. Near starts further left, so
// its enter comes first, and the handler then switches Far off before Far's turn. A system that
// gathered the pairs and sent them without looking again would still name Far.
TEST_F(TriggerTest, AColliderSwitchedOffByAnEarlierHandlerIsNotReportedLater) {
  Box("Near", {0.0f, 0}, {1, 1}, true);
  GameObject* far = Box("Far", {1.0f, 0}, {1, 1}, true);
  GameObject* runner = Box("Runner", {0.5f, 0}, {2, 1}, false, true);
  auto* saboteur = runner->AddComponent<Saboteur>();
  saboteur->victim = ObjectRef<GameObject>(far);
  saboteur->deactivate = true;
  Steps(1);
  for (const auto& e : events) EXPECT_EQ(e.find("Far"), std::string::npos) << e;
  // What remains is the contact with Near. Far must leave no contact behind, or an exit for it
  // could follow later.
  EXPECT_EQ(Physics2D::contactCount(), 1);
}

TEST_F(TriggerTest, BoxesFollowPositionOffsetAndLossyScale) {
  GameObject* parent = GameObject::Create("Parent");
  parent->transform()->localScale = Vector3{2, 3, 1};
  parent->transform()->localPosition = Vector3{10, 0, 0};
  GameObject* child = GameObject::Create("Child");
  child->transform()->SetParent(parent->transform(), false);
  child->transform()->localPosition = Vector3{1, 1, 0};
  auto* box = child->AddComponent<BoxCollider2D>();
  // Under the parent's scale of (2, 3) this covers 2 by 6 units. The offset is scaled as well,
  // which is why the y offset of -1 cancels the child's height of 3.
  box->size = Vector2{1, 2};
  box->offset = Vector2{0.5f, -1};
  const Bounds2D b = box->bounds();
  // Centre: (10 + 1*2 + 0.5*2, 0 + 1*3 - 1*3) = (13, 0); half size (1, 3).
  EXPECT_FLOAT_EQ(b.min.x, 12.0f);
  EXPECT_FLOAT_EQ(b.max.x, 14.0f);
  EXPECT_FLOAT_EQ(b.min.y, -3.0f);
  EXPECT_FLOAT_EQ(b.max.y, 3.0f);
}

// Compares the contacts after one step with a plain check of all pairs. The fixed seed repeats the
// same scene from run to run.
TEST_F(TriggerTest, TheSweepFindsExactlyThePairsThatABruteForceSearchFinds) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(0.0f, 60.0f), size(0.05f, 3.0f), coin(0.0f, 1.0f);
  std::vector<BoxCollider2D*> boxes;
  for (int i = 0; i < 400; ++i) {
    GameObject* go = GameObject::Create("B" + std::to_string(i));
    // The strip is 60 long but only 6 high, so many boxes share a range in x and have to be told
    // apart in y. Braces fix the order in which the random numbers are drawn.
    go->transform()->localPosition = Vector3{pos(rng), pos(rng) * 0.1f, 0};
    auto* box = go->AddComponent<BoxCollider2D>();
    box->size = Vector2{size(rng), size(rng)};
    box->isTrigger = coin(rng) < 0.5f;
    if (coin(rng) < 0.3f) go->AddComponent<Rigidbody2D>()->bodyType = RigidbodyType2D::Kinematic;
    boxes.push_back(box);
  }
  Steps(1);
  int expected = 0;
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      const bool trigger = boxes[i]->isTrigger || boxes[j]->isTrigger;
      const bool body = boxes[i]->attachedRigidbody() || boxes[j]->attachedRigidbody();
      const bool touching = boxes[i]->bounds().Overlaps(boxes[j]->bounds());
      if (trigger && body && touching) {
        ++expected;
        // This shows that no expected pair is missing, and the equal count at the end shows that
        // there is none too many.
        EXPECT_TRUE(Physics2D::IsTouching(boxes[i], boxes[j]));
      }
    }
  // Guards against a scene so sparse that the comparison would pass without testing much.
  EXPECT_GT(expected, 50);
  EXPECT_EQ(Physics2D::contactCount(), expected);
}

TEST_F(TriggerTest, ColliderAndBodyFieldsComeFromDocuments) {
  // Whole numbers and fractions are mixed in the vectors and must both be read as floats. Each
  // field differs from what the test would see if it were skipped in the body, such as simulated
  // being false.
  auto prefab = Prefab::FromJson("Test/Zone", nlohmann::json::parse(R"({
    "name": "Zone", "components": [
      { "type": "BoxCollider2D", "size": [2, 2.5], "offset": [0.5, 0], "isTrigger": true },
      { "type": "Rigidbody2D", "bodyType": "Kinematic", "simulated": false } ] })"));
  GameObject* zone = Instantiate(prefab);
  ASSERT_NE(zone, nullptr);
  auto* box = zone->GetComponent<BoxCollider2D>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size, (Vector2{2, 2.5f}));
  EXPECT_EQ(box->offset, (Vector2{0.5f, 0}));
  EXPECT_TRUE(box->isTrigger);
  auto* rb = zone->GetComponent<Rigidbody2D>();
  EXPECT_EQ(rb->bodyType, RigidbodyType2D::Kinematic);
  EXPECT_FALSE(rb->simulated);

  auto bad = Prefab::FromJson("Test/Bad", nlohmann::json::parse(R"({
    "name": "Bad", "components": [ { "type": "Rigidbody2D", "bodyType": "Floaty" } ] })"));
  // A bad enum name costs only a log line. The object is still created.
  EXPECT_NE(Instantiate(bad), nullptr);
  EXPECT_TRUE(log.Contains("\"bodyType\" needs"));
}

}  // namespace
