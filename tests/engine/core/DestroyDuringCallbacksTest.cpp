// Destroys started from inside the callbacks of a destroy: the frame loop
// must neither touch freed objects nor run a callback twice. These cases
// are meant to be run under the address sanitizer as well.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"

using namespace engine;

namespace {
// Holds the callbacks of all Hook objects in call order, as "id.Callback". It lives outside the
// hooks because the tests count events after the hooks themselves have been freed.
std::vector<std::string> g_destroyEvents;

// Records its callbacks and runs an optional action from OnDisable or OnDestroy.
class Hook : public Behaviour {
public:
  std::string id = "h";
  std::function<void(Hook&)> onDisable;
  std::function<void(Hook&)> onDestroy;
  void OnDisable() override {
    // The event is logged before the action runs. If the action destroys something and that leads
    // back into this same callback, the second entry shows up as a count of 2.
    g_destroyEvents.push_back(id + ".OnDisable");
    if (onDisable) onDisable(*this);
  }
  void OnDestroy() override {
    g_destroyEvents.push_back(id + ".OnDestroy");
    if (onDestroy) onDestroy(*this);
  }
};

class DestroyDuringCallbacksTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_destroyEvents.clear();
  }
  // Compares whole strings, so each id needs to be distinct within a test for a count of 1 to mean
  // one object.
  static long Count(const std::string& event) {
    return std::count(g_destroyEvents.begin(), g_destroyEvents.end(), event);
  }
};

TEST_F(DestroyDuringCallbacksTest, AnObjectQueuedForDestroyThenDestroyedAtOnceIsNotTouchedByTheFlush) {
  GameObject* go = GameObject::Create("a");
  go->AddComponent<Hook>()->id = "a";
  ObjectRef<GameObject> ref(go);
  // Destroy only queues the object, while DestroyImmediate on the next line frees it at once. The
  // queue is therefore left with an entry for an object that no longer exists when the frame
  // reaches it.
  Object::Destroy(go);
  World::Get().DestroyImmediate(go);
  EXPECT_FALSE(ref);
  Frames(2);
  EXPECT_EQ(Count("a.OnDestroy"), 1);
}

TEST_F(DestroyDuringCallbacksTest, AnObjectQueuedFromOnDestroyAndThenRemovedWithItsSceneIsNotTouchedAgain) {
  // The builder creates nothing, so loading this scene amounts to removing what is there now.
  SceneManager::Register("Empty", [] {});
  GameObject* first = GameObject::Create("first");
  GameObject* partner = GameObject::Create("partner");
  partner->AddComponent<Hook>()->id = "partner";
  ObjectRef<GameObject> partnerRef(partner);
  auto* hook = first->AddComponent<Hook>();
  hook->id = "first";
  // The lambda keeps its own copy of the ref rather than a raw pointer, because only a ref can
  // tell at callback time whether the partner still exists.
  hook->onDestroy = [partnerRef](Hook&) {
    if (partnerRef) Object::Destroy(partnerRef.get());
  };
  ASSERT_TRUE(SceneManager::LoadSceneNow("Empty"));  // frees both, partner after first
  EXPECT_FALSE(partnerRef);
  Frames(2);  // the queued destroy of the freed partner must be dropped
  EXPECT_EQ(Count("partner.OnDestroy"), 1);
}

TEST_F(DestroyDuringCallbacksTest, AChildQueuedFromOnDestroyAndFreedWithItsParentInTheSameFlushIsSkipped) {
  GameObject* trigger = GameObject::Create("trigger");
  GameObject* parent = GameObject::Create("parent");
  GameObject* child = GameObject::Create("child");
  child->transform()->SetParent(parent->transform());
  child->AddComponent<Hook>()->id = "child";
  ObjectRef<GameObject> childRef(child);
  auto* hook = trigger->AddComponent<Hook>();
  hook->id = "trigger";
  hook->onDestroy = [childRef](Hook&) {
    if (childRef) Object::Destroy(childRef.get());
  };
  // The order of these two calls matters. The trigger goes first and its OnDestroy queues the
  // child while the flush is under way. The parent then takes the child with it, which leaves the
  // child's own entry pointing at a freed object.
  Object::Destroy(trigger);
  Object::Destroy(parent);
  Frames(2);
  EXPECT_FALSE(childRef);
  EXPECT_EQ(Count("child.OnDestroy"), 1);
}

struct NestedDestroyCase {
  const char* name;
  // Which callback of the dying behaviour "self" (on object "root", child "leaf") acts.
  bool fromOnDestroy;
  // What it destroys at once: its own object, the leaf, or the root.
  enum Target { Own, Leaf, Root } target;
};

// Combines both bases: SetUp and Count come from the fixture, GetParam from the parameter
// interface.
class NestedDestroyTest : public DestroyDuringCallbacksTest, public ::testing::WithParamInterface<NestedDestroyCase> {};

TEST_P(NestedDestroyTest, DestroyingPartOfADyingTreeFromItsCallbacksRunsEachCallbackOnce) {
  const NestedDestroyCase& c = GetParam();
  GameObject* root = GameObject::Create("root");
  GameObject* leaf = GameObject::Create("leaf");
  leaf->transform()->SetParent(root->transform());
  leaf->AddComponent<Hook>()->id = "leaf";
  auto* self = root->AddComponent<Hook>();
  self->id = "self";
  ObjectRef<GameObject> rootRef(root);
  ObjectRef<GameObject> leafRef(leaf);
  // Everything is captured by value, so the action stays valid however deep in the destroy it is
  // called. The refs are resolved only when the callback runs, and a null target simply ends the
  // action.
  auto act = [c, rootRef, leafRef](Hook& me) {
    GameObject* target = c.target == NestedDestroyCase::Own    ? me.gameObject()
                         : c.target == NestedDestroyCase::Leaf ? leafRef.get()
                                                               : rootRef.get();
    if (target) World::Get().DestroyImmediate(target);
  };
  (c.fromOnDestroy ? self->onDestroy : self->onDisable) = act;

  World::Get().DestroyImmediate(root);
  EXPECT_FALSE(rootRef);
  EXPECT_FALSE(leafRef);
  // The expected counts are the same for all cases: whichever callback acted and whatever it
  // destroyed, both behaviours get one OnDisable and one OnDestroy.
  for (const char* event : {"self.OnDisable", "self.OnDestroy", "leaf.OnDisable", "leaf.OnDestroy"})
    EXPECT_EQ(Count(event), 1) << event;
  // One more frame gives any leftover queue entry a chance to act before the world is checked for
  // remaining objects.
  Frames(1);
  EXPECT_TRUE(World::Get().AllGameObjects().empty());
}

// Own and Root end at the same object, since "self" sits on the root. They differ in how it is
// reached: through the dying behaviour's gameObject(), or through a ref taken beforehand.
INSTANTIATE_TEST_SUITE_P(Cases, NestedDestroyTest,
                         ::testing::Values(NestedDestroyCase{"OwnObjectFromOnDisable", false, NestedDestroyCase::Own},
                                           NestedDestroyCase{"OwnObjectFromOnDestroy", true, NestedDestroyCase::Own},
                                           NestedDestroyCase{"ChildFromOnDisable", false, NestedDestroyCase::Leaf},
                                           NestedDestroyCase{"ChildFromOnDestroy", true, NestedDestroyCase::Leaf},
                                           NestedDestroyCase{"RootFromOnDestroy", true, NestedDestroyCase::Root}),
                         [](const ::testing::TestParamInfo<NestedDestroyCase>& testCase) {
                           // The case name becomes the suffix of the test name, so it must be
                           // unique and made of letters, digits or underscores, as GoogleTest
                           // demands.
                           return std::string(testCase.param.name);
                         });

TEST_F(DestroyDuringCallbacksTest, AComponentWhoseOnDestroyDestroysItsObjectIsFreedOnce) {
  GameObject* go = GameObject::Create("a");
  auto* hook = go->AddComponent<Hook>();
  hook->id = "a";
  // The destroy below starts at the component, and this callback then destroys the object that
  // owns it. The component is thus reached a second time through its object while its own destroy
  // is still running.
  hook->onDestroy = [](Hook& me) { World::Get().DestroyImmediate(me.gameObject()); };
  ObjectRef<GameObject> ref(go);
  World::Get().DestroyImmediate(hook);
  EXPECT_FALSE(ref);
  EXPECT_EQ(Count("a.OnDestroy"), 1);
  EXPECT_EQ(Count("a.OnDisable"), 1);
}

TEST_F(DestroyDuringCallbacksTest, AChildAddedByOnDestroyGoesWithItsDyingParent) {
  GameObject* root = GameObject::Create("root");
  auto* hook = root->AddComponent<Hook>();
  ObjectRef<GameObject> late;
  // Capturing by reference lets the callback hand the new child's ref back to the test. That is
  // valid because DestroyImmediate runs the callback before it returns, while the local is still
  // in scope.
  hook->onDestroy = [&late](Hook& me) {
    GameObject* child = GameObject::Create("late");
    child->transform()->SetParent(me.transform());
    late = child;
  };
  World::Get().DestroyImmediate(root);
  EXPECT_FALSE(late);
  EXPECT_TRUE(World::Get().AllGameObjects().empty());
}

TEST_F(DestroyDuringCallbacksTest, ASceneObjectWhoseOnDestroyFreesAnotherRootAtOnceUnloadsCleanly) {
  SceneManager::Register("Empty", [] {});
  GameObject* first = GameObject::Create("first");
  GameObject* second = GameObject::Create("second");
  second->AddComponent<Hook>()->id = "second";
  ObjectRef<GameObject> secondRef(second);
  // Frees another root in the middle of the unload. An unload that walked a list of plain pointers
  // gathered beforehand would meet a freed one here.
  first->AddComponent<Hook>()->onDestroy = [secondRef](Hook&) {
    if (secondRef) World::Get().DestroyImmediate(secondRef.get());
  };
  ASSERT_TRUE(SceneManager::LoadSceneNow("Empty"));
  EXPECT_FALSE(secondRef);
  EXPECT_EQ(Count("second.OnDestroy"), 1);
  EXPECT_TRUE(World::Get().AllGameObjects().empty());
}

}  // namespace
