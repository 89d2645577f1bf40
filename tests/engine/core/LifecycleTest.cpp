/*
 * Checks the order and timing of behaviour callbacks by recording them as strings and comparing
 * the whole list after known steps. Objects get a recording behaviour, frames are advanced by
 * chosen lengths of time, and the log is emptied between phases so that each comparison covers one
 * phase only. Further cases cover deferred destruction, lookup by name and path, and world
 * positions under a parent. The log is shared by all recorders, so the order between different
 * objects can be compared too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/core/GameObject.h"

using namespace engine;

namespace {
// One list for all recorders. Comparing it as a whole also catches callbacks that should not have
// run, which counting single events would miss.
std::vector<std::string> g_events;

class Recorder : public Behaviour {
public:
  std::string id = "r";
  void Awake() override { g_events.push_back(id + ".Awake"); }
  void OnEnable() override { g_events.push_back(id + ".OnEnable"); }
  void Start() override { g_events.push_back(id + ".Start"); }
  void FixedUpdate() override { g_events.push_back(id + ".FixedUpdate"); }
  void Update() override { g_events.push_back(id + ".Update"); }
  void LateUpdate() override { g_events.push_back(id + ".LateUpdate"); }
  void OnDisable() override { g_events.push_back(id + ".OnDisable"); }
  void OnDestroy() override { g_events.push_back(id + ".OnDestroy"); }
};

class LifecycleTest : public EngineTest {
protected:
  // The base set-up runs first and the log is emptied last, so nothing logged during set-up
  // reaches the test.
  void SetUp() override {
    EngineTest::SetUp();
    g_events.clear();
  }
};

TEST_F(LifecycleTest, AwakeAndOnEnableRunAtAddAndStartBeforeFirstUpdate) {
  GameObject* go = GameObject::Create("a");
  go->AddComponent<Recorder>();
  EXPECT_EQ(g_events, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  g_events.clear();
  Frames(1, 0.01);  // shorter than a fixed step: no FixedUpdate
  EXPECT_EQ(g_events, (std::vector<std::string>{"r.Start", "r.Update", "r.LateUpdate"}));
}

// A scene is built in one batch: everything in it wakes before anything is
// enabled, so an OnEnable that hides a later object (a transition hiding the
// canvas) leaves it awake, only not yet enabled.
class Hider : public Recorder {
public:
  GameObject* hides = nullptr;
  void OnEnable() override {
    // Logs its own event before hiding the other object, so anything the hiding causes would
    // appear after "hider.OnEnable" in the list.
    Recorder::OnEnable();
    if (hides) hides->SetActive(false);
  }
};

TEST_F(LifecycleTest, ABatchWakesEveryBehaviourBeforeItEnablesAny) {
  World::Get().BeginBatch();
  GameObject* first = GameObject::Create("first");
  GameObject* later = GameObject::Create("later");
  auto* hider = first->AddComponent<Hider>();
  hider->id = "hider";
  hider->hides = later;
  later->AddComponent<Recorder>()->id = "later";
  EXPECT_TRUE(g_events.empty()) << "nothing wakes while the batch is open";
  World::Get().EndBatch();
  // Two events are absent on purpose: no "later.OnEnable", because the hider switched the object
  // off first, and no "later.OnDisable", because what was never enabled is not disabled either.
  EXPECT_EQ(g_events, (std::vector<std::string>{"hider.Awake", "later.Awake", "hider.OnEnable"}));
  g_events.clear();
  later->SetActive(true);
  EXPECT_EQ(g_events, (std::vector<std::string>{"later.OnEnable"})) << "it woke once, with the batch";
}

TEST_F(LifecycleTest, FixedStepsRunBeforeUpdateAndFollowTheAccumulator) {
  GameObject* go = GameObject::Create("a");
  go->AddComponent<Recorder>();
  g_events.clear();
  Frames(1, 0.05);  // 2 fixed steps of 0.02, 0.01 left over
  // Start comes before the fixed steps as well, not just before Update, so FixedUpdate can rely on
  // what Start prepared.
  EXPECT_EQ(g_events,
            (std::vector<std::string>{"r.Start", "r.FixedUpdate", "r.FixedUpdate", "r.Update", "r.LateUpdate"}));
  g_events.clear();
  Frames(1, 0.01);  // leftover 0.01 + 0.01 = one more step
  EXPECT_EQ(g_events, (std::vector<std::string>{"r.FixedUpdate", "r.Update", "r.LateUpdate"}));
}

TEST_F(LifecycleTest, OneSecondAtSixtyFramesGivesFiftyFixedStepsAndNoneWhenTimeIsStopped) {
  GameObject* go = GameObject::Create("a");
  go->AddComponent<Recorder>();
  g_events.clear();
  // Sixty frames of the default 1/60 s make one second, and 1 / 0.02 = 50 steps. The count is
  // exact, so rounding in the accumulator must neither lose nor add a step.
  Frames(60);
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "r.FixedUpdate"), 50);
  EXPECT_NEAR(Time::time, 1.0f, 1e-4f);
  g_events.clear();
  // Stops scaled time only. Update still runs 60 times with a deltaTime of 0 and Time::time stays
  // at 1, while the real time goes on to 2 seconds.
  Time::timeScale = 0;
  Frames(60);
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "r.FixedUpdate"), 0);
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "r.Update"), 60);
  EXPECT_NEAR(Time::time, 1.0f, 1e-4f);
  EXPECT_NEAR(Time::realtimeSinceStartup, 2.0, 1e-9);
  EXPECT_FLOAT_EQ(Time::deltaTime, 0.0f);
  EXPECT_NEAR(Time::unscaledDeltaTime, 1.0f / 60.0f, 1e-7f);
}

TEST_F(LifecycleTest, DisabledBehaviourGetsNoUpdateAndToggleCallsOnDisableOnEnable) {
  GameObject* go = GameObject::Create("a");
  auto* r = go->AddComponent<Recorder>();
  // Lets Start and the first updates pass, so the lists below hold nothing but the effect of the
  // toggles.
  Frames(1, 0.01);
  g_events.clear();
  r->SetEnabled(false);
  Frames(1, 0.01);
  // The frame above added nothing: a disabled behaviour gets neither Update nor LateUpdate.
  EXPECT_EQ(g_events, (std::vector<std::string>{"r.OnDisable"}));
  g_events.clear();
  r->SetEnabled(true);
  EXPECT_EQ(g_events, (std::vector<std::string>{"r.OnEnable"}));
}

TEST_F(LifecycleTest, SetActiveReachesChildrenAndAwakeWaitsForFirstActivation) {
  GameObject* parent = GameObject::Create("p");
  GameObject* child = GameObject::Create("c");
  child->transform()->SetParent(parent->transform());
  // Must come before the component is added, so that it joins a hierarchy that is already inactive
  // and its Awake is held back.
  parent->SetActive(false);
  child->AddComponent<Recorder>()->id = "c";
  EXPECT_TRUE(g_events.empty());  // inactive: no Awake yet
  EXPECT_FALSE(child->activeInHierarchy());
  // activeSelf is the child's own flag and stays true. activeInHierarchy also depends on the
  // parent, which is why the two differ here.
  EXPECT_TRUE(child->activeSelf());
  parent->SetActive(true);
  EXPECT_EQ(g_events, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
  g_events.clear();
  parent->SetActive(false);
  EXPECT_EQ(g_events, (std::vector<std::string>{"c.OnDisable"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredToEndOfFrameAndRefsReadNoneAfterwards) {
  GameObject* go = GameObject::Create("a");
  GameObject* child = GameObject::Create("child");
  child->transform()->SetParent(go->transform());
  auto* r = go->AddComponent<Recorder>();
  ObjectRef<GameObject> ref(go);
  ObjectRef<GameObject> childRef(child);
  ObjectRef<Recorder> compRef(r);
  Frames(1, 0.01);
  g_events.clear();

  struct Killer : Behaviour {
    ObjectRef<GameObject> target;
    bool sawAliveAfterDestroy = false;
    void Update() override {
      if (target) {
        // The target is tested again right after the call. It must still read as alive, because
        // the object goes only at the end of the frame, and other behaviours may use it until
        // then.
        Object::Destroy(target.get());
        sawAliveAfterDestroy = static_cast<bool>(target);
      }
    }
  };
  auto* killer = GameObject::Create("k")->AddComponent<Killer>();
  killer->target = ref;
  Frames(1, 0.01);
  EXPECT_TRUE(killer->sawAliveAfterDestroy);
  EXPECT_FALSE(ref);
  // The child and the component were never destroyed by name. Their refs read none because they
  // went with the object.
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(compRef);
  // Only the tail of the log is compared, since the recorder also had its updates in this frame.
  // The last two entries must be OnDisable and then OnDestroy.
  EXPECT_EQ(g_events.back(), "r.OnDestroy");
  EXPECT_EQ(*(g_events.end() - 2), "r.OnDisable");
  EXPECT_EQ(GameObject::Find("a"), nullptr);
}

TEST_F(LifecycleTest, DestroyingAComponentKeepsItsObject) {
  GameObject* go = GameObject::Create("a");
  auto* r = go->AddComponent<Recorder>();
  Object::Destroy(r);
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);  // pending destroys are not found
  Frames(1, 0.01);
  EXPECT_TRUE(ObjectRef<GameObject>(go));
  EXPECT_EQ(g_events.back(), "r.OnDestroy");
}

TEST_F(LifecycleTest, FindsChildrenByNameAndPathAndComponentsInChildren) {
  GameObject* root = GameObject::Create("Root");
  GameObject* a = GameObject::Create("A");
  GameObject* b = GameObject::Create("B");
  a->transform()->SetParent(root->transform());
  b->transform()->SetParent(a->transform());
  auto* r = b->AddComponent<Recorder>();
  EXPECT_EQ(root->transform()->Find("A"), a->transform());
  EXPECT_EQ(root->transform()->Find("A/B"), b->transform());
  // Transform::Find takes a path from its own children and does not search deeper, so "B" alone
  // fails where "A/B" works. GameObject::Find below does find a nested object by its bare name.
  EXPECT_EQ(root->transform()->Find("B"), nullptr);
  EXPECT_EQ(GameObject::Find("Root/A/B"), b);
  EXPECT_EQ(GameObject::Find("B"), b);
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(), r);
  a->SetActive(false);
  // B's own flag is untouched, but its parent is inactive, which is enough to leave it out.
  // Passing true includes inactive objects.
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(true), r);
  EXPECT_EQ(GameObject::Find("B"), nullptr);  // inactive objects are not found
}

TEST_F(LifecycleTest, WorldPositionFollowsParentAndSetParentCanKeepIt) {
  GameObject* p = GameObject::Create("p");
  GameObject* c = GameObject::Create("c");
  p->transform()->localPosition = {10, 0, 0};
  p->transform()->localScale = {2, 2, 2};
  c->transform()->localPosition = {1, 1, 0};
  // With true the child stays where it is in the world and its local position is recomputed: (1 -
  // 10) / 2 = -4.5 on x.
  c->transform()->SetParent(p->transform(), true);
  EXPECT_NEAR(c->transform()->position().x, 1.0f, 1e-5f);
  EXPECT_NEAR(c->transform()->localPosition.x, -4.5f, 1e-5f);
  GameObject* d = GameObject::Create("d");
  d->transform()->localPosition = {1, 0, 0};
  // With false the local position is kept and the child moves in the world: 10 + 2 * 1 = 12 on x.
  d->transform()->SetParent(p->transform(), false);
  EXPECT_NEAR(d->transform()->position().x, 12.0f, 1e-5f);
  // A quarter turn about y carries the scaled offset (2, 0, 0) to (0, 0, -2). Added to the
  // parent's position, this gives (10, 0, -2).
  p->transform()->SetEulerAngles({0, 90, 0});
  Vector3 pos = d->transform()->position();
  EXPECT_NEAR(pos.x, 10.0f, 1e-4f);
  EXPECT_NEAR(pos.z, -2.0f, 1e-4f);
}

}  // namespace
