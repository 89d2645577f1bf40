/*
 * Builds objects from JSON templates and scene documents and checks what survives copying, loading
 * and resetting. A test behaviour is registered under a type name with its fields, so documents
 * can create it, set its values and point its references at other objects by path. The template
 * cases compare instances with each other and with live copies. The scene cases register documents
 * in memory, start a load directly, at the end of the frame or asynchronously, and then look
 * objects up by name to see which scene is there.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/assets/Prefab.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"

using namespace engine;

namespace {

// Covers the kinds of field a document can fill: a number, a reference to an object, one to a
// component, and a list of references. The two fields set in Awake record when it ran and what was
// known by then.
class Spinner : public Behaviour {
public:
  float speed = 1.0f;
  int awakeCount = 0;
  bool targetKnownAtAwake = false;
  ObjectRef<GameObject> target;
  ObjectRef<Spinner> buddy;
  std::vector<ObjectRef<Transform>> points;
  void Awake() override {
    ++awakeCount;
    // Has to be noted here, since looking at the target after Instantiate could not tell whether
    // it was set before or after Awake.
    targetKnownAtAwake = static_cast<bool>(target);
  }
};

class SceneAndPrefabTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Ties the "type" string in documents to the class and the JSON keys to its members. The two
    // Awake records are not registered, so a document has no key for them.
    ComponentRegistry::Register<Spinner>("Spinner")
        .Field("speed", &Spinner::speed)
        .Field("target", &Spinner::target)
        .Field("buddy", &Spinner::buddy)
        .Field("points", &Spinner::points);
  }
};

// The references are paths starting at the template's root. "Wheel/Hub" is used before the child
// is described, so references can be resolved only once the whole tree exists. "buddy" names an
// object although the field holds a Spinner: the component is taken from the object found.
const char* kTemplate = R"({
  "name": "Wheel", "tag": "Obstacle", "position": [1, 2, 3],
  "components": [ { "type": "Spinner", "speed": 2.5, "target": {"ref": "Wheel/Hub"},
                    "points": [{"ref": "Wheel/Hub"}, {"ref": "Wheel"}] } ],
  "children": [ { "name": "Hub", "active": false,
                  "components": [ { "type": "Spinner", "buddy": {"ref": "Wheel"} } ] } ]
})";

TEST_F(SceneAndPrefabTest, TemplateInstancesAreIndependentCopiesWithTheirOwnReferences) {
  auto prefab = Prefab::FromJson("Test/Wheel", nlohmann::json::parse(kTemplate));
  GameObject* a = Instantiate(prefab);
  GameObject* b = Instantiate(prefab);
  ASSERT_TRUE(a && b);
  // The instance gets a new name, yet the references written as "Wheel/..." still resolve inside
  // it.
  EXPECT_EQ(a->name, "Wheel(Clone)");
  EXPECT_EQ(a->tag, "Obstacle");
  EXPECT_FLOAT_EQ(a->transform()->position().y, 2.0f);
  auto* sa = a->GetComponent<Spinner>();
  auto* sb = b->GetComponent<Spinner>();
  EXPECT_FLOAT_EQ(sa->speed, 2.5f);
  EXPECT_TRUE(sa->targetKnownAtAwake);  // references exist before Awake
  // Each instance must point at its own Hub. A reference resolved once for the template and shared
  // would make both equal.
  EXPECT_EQ(sa->target.get(), a->transform()->Find("Hub")->gameObject());
  EXPECT_EQ(sb->target.get(), b->transform()->Find("Hub")->gameObject());
  ASSERT_EQ(sa->points.size(), 2u);
  EXPECT_EQ(sa->points[1].get(), a->transform());
  // Changes one instance after both were made, to show that neither the other instance nor the
  // template's value follows.
  sa->speed = 9;
  EXPECT_FLOAT_EQ(sb->speed, 2.5f);
  // The inactive child is not awake yet, but its reference is set.
  auto* hub = a->transform()->Find("Hub")->gameObject()->GetComponent<Spinner>();
  EXPECT_EQ(hub->awakeCount, 0);
  EXPECT_EQ(hub->buddy.get(), sa);
}

TEST_F(SceneAndPrefabTest, CopyingALiveObjectRetargetsInnerReferencesAndKeepsOuterOnes) {
  auto prefab = Prefab::FromJson("Test/Wheel", nlohmann::json::parse(kTemplate));
  GameObject* original = Instantiate(prefab);
  GameObject* outsider = GameObject::Create("Outsider");
  auto* s = original->GetComponent<Spinner>();
  // Points outside the tree about to be copied, unlike target, which points at the Hub inside it.
  // The copy must treat the two differently.
  s->buddy = ObjectRef<Spinner>(outsider->AddComponent<Spinner>());
  s->speed = 7;
  // The copy takes its values from the live object, not from the template: speed is 7, not 2.5.
  // Unregistered fields come along too, so awakeCount starts at the original's 1 and the copy's
  // own Awake makes it 2.
  GameObject* copy = Instantiate(original);
  auto* cs = copy->GetComponent<Spinner>();
  EXPECT_EQ(copy->name, "Wheel(Clone)(Clone)");
  EXPECT_FLOAT_EQ(cs->speed, 7.0f);
  EXPECT_EQ(cs->target.get(), copy->transform()->Find("Hub")->gameObject());
  EXPECT_EQ(cs->buddy.get(), outsider->GetComponent<Spinner>());
  // Fields are copied as they are; the copy then gets its own Awake.
  EXPECT_EQ(cs->awakeCount, s->awakeCount + 1);
  EXPECT_FALSE(copy->transform()->Find("Hub")->gameObject()->activeSelf());
}

TEST_F(SceneAndPrefabTest, MalformedDocumentsAreReportedNotFatal) {
  // Holds three separate mistakes: an unknown type, text where a number belongs, and a path that
  // leads nowhere. Each must be logged, so the first may not stop the reading of the rest.
  const char* bad = R"({"name": "X", "components": [ {"type": "Nope"}, {"type": "Spinner", "speed": "fast",
                       "target": {"ref": "X/Missing"}} ]})";
  GameObject* go = Instantiate(Prefab::FromJson("Test/Bad", nlohmann::json::parse(bad)));
  ASSERT_NE(go, nullptr);
  EXPECT_TRUE(log.Contains("unknown component type \"Nope\""));
  EXPECT_TRUE(log.Contains("\"speed\" has a value of the wrong kind"));
  EXPECT_TRUE(log.Contains("no object at \"X/Missing\""));
  // A template that does not exist gives a null result, not an exception.
  EXPECT_EQ(Prefab::Load("Does/Not/Exist"), nullptr);
}

TEST_F(SceneAndPrefabTest, LoadingASceneReplacesObjectsButKeepsDontDestroyOnLoad) {
  SceneManager::RegisterDocument("One", R"({"objects": [{"name": "A"}, {"name": "B"}]})");
  // "Keeper" is not part of this document. The reference can be resolved only against an object
  // that is already in the world and outlives the load.
  SceneManager::RegisterDocument("Two", R"({"objects": [{"name": "C",
      "components": [{"type": "Spinner", "target": {"ref": "Keeper"}}]}]})");
  ASSERT_TRUE(SceneManager::LoadSceneNow("One"));
  GameObject* keeper = GameObject::Create("Keeper");
  // Without this the keeper would be removed along with the objects of scene One.
  Object::DontDestroyOnLoad(keeper);
  ObjectRef<GameObject> a(GameObject::Find("A"));
  ASSERT_TRUE(a);
  // Only asks for the load. The swap waits for the end of the frame, so code running after this
  // call can still use the old scene's objects.
  SceneManager::LoadScene("Two");
  EXPECT_TRUE(a);  // not before the end of the frame
  Frames(1);
  EXPECT_FALSE(a);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Two");
  ASSERT_NE(GameObject::Find("C"), nullptr);
  EXPECT_EQ(GameObject::Find("C")->GetComponent<Spinner>()->target.get(), keeper);
  EXPECT_NE(GameObject::Find("Keeper"), nullptr);
}

TEST_F(SceneAndPrefabTest, AsyncLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
  SceneManager::RegisterDocument("One", R"({"objects": [{"name": "A"}]})");
  SceneManager::RegisterDocument("Two", R"({"objects": [{"name": "B"}]})");
  SceneManager::LoadSceneNow("One");
  auto op = SceneManager::LoadSceneAsync("Two");
  // Set before any frame runs, because a load that is allowed to activate would finish in the very
  // next one.
  op->allowSceneActivation = false;
  Frames(10);
  // Progress stops at 0.9 however many frames pass, so code waiting for 1.0 before allowing
  // activation would wait forever. The old scene stays in place meanwhile.
  EXPECT_FLOAT_EQ(op->progress, 0.9f);
  EXPECT_FALSE(op->isDone);
  EXPECT_NE(GameObject::Find("A"), nullptr);
  op->allowSceneActivation = true;
  Frames(1);
  EXPECT_TRUE(op->isDone);
  EXPECT_FLOAT_EQ(op->progress, 1.0f);
  EXPECT_EQ(GameObject::Find("A"), nullptr);
  EXPECT_NE(GameObject::Find("B"), nullptr);
}

TEST_F(SceneAndPrefabTest, AsyncLoadAllowedToActivateIsActiveAfterTheFrameItWasAskedIn) {
  // Nothing is read before activation, so a game started from a menu waits
  // no frames for a load that has nothing to do.
  SceneManager::RegisterDocument("One", R"({"objects": [{"name": "A"}]})");
  SceneManager::RegisterDocument("Two", R"({"objects": [{"name": "B"}]})");
  SceneManager::LoadSceneNow("One");
  auto op = SceneManager::LoadSceneAsync("Two");
  // Even a load with nothing to wait for does not finish inside the call: the old scene lasts
  // until the frame has run.
  EXPECT_FALSE(op->isDone);
  EXPECT_NE(GameObject::Find("A"), nullptr);
  Frames(1);
  EXPECT_TRUE(op->isDone);
  EXPECT_FLOAT_EQ(op->progress, 1.0f);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Two");
  EXPECT_EQ(GameObject::Find("A"), nullptr);
  EXPECT_NE(GameObject::Find("B"), nullptr);
}

TEST_F(SceneAndPrefabTest, AsyncLoadWhoseHandleIsDroppedStillActivatesItsScene) {
  SceneManager::RegisterDocument("One", R"({"objects": [{"name": "A"}]})");
  SceneManager::RegisterDocument("Two", R"({"objects": [{"name": "B"}]})");
  SceneManager::LoadSceneNow("One");
  // The returned handle is dropped at once, so the pending load must not depend on the caller
  // keeping it.
  SceneManager::LoadSceneAsync("Two");  // fire and forget
  StepUntil([] { return SceneManager::GetActiveScene().name == "Two"; }, 10, "scene Two active");
  EXPECT_EQ(GameObject::Find("A"), nullptr);
  EXPECT_NE(GameObject::Find("B"), nullptr);
}

TEST_F(SceneAndPrefabTest, AResetCancelsAnAsyncLoadInProgress) {
  SceneManager::RegisterDocument("Two", R"({"objects": [{"name": "B"}]})");
  auto op = SceneManager::LoadSceneAsync("Two");
  // The test still holds the handle across the reset. The frames that follow would have activated
  // the scene had the load still been pending, and isDone staying false shows that a cancelled
  // load does not report success.
  engine::ResetEngineState();
  Frames(10);
  EXPECT_FALSE(op->isDone);
  EXPECT_EQ(GameObject::Find("B"), nullptr);
}

TEST_F(SceneAndPrefabTest, AResetForgetsScenesRegisteredInCode) {
  // One scene is built by a function and one from a document. The reset must forget both kinds.
  SceneManager::Register("InCode", [] { GameObject::Create("Built"); });
  SceneManager::RegisterDocument("InMemory", R"({"objects": [{"name": "A"}]})");
  ASSERT_TRUE(SceneManager::Exists("InCode"));
  engine::ResetEngineState();
  EXPECT_FALSE(SceneManager::Exists("InCode"));
  EXPECT_FALSE(SceneManager::Exists("InMemory"));
  // Loading a forgotten scene logs an error and does not run the old builder, so "Built" never
  // appears.
  SceneManager::LoadSceneNow("InCode");
  EXPECT_EQ(GameObject::Find("Built"), nullptr);
  EXPECT_TRUE(log.Contains("has not been added to the build settings"));
}

TEST_F(SceneAndPrefabTest, UnknownSceneIsAnErrorAndChangesNothing) {
  SceneManager::RegisterDocument("One", R"({"objects": [{"name": "A"}]})");
  SceneManager::LoadSceneNow("One");
  SceneManager::LoadScene("NoSuchScene");
  Frames(1);
  // The failed request must be noticed before the old objects are removed, or the world would be
  // left empty.
  EXPECT_NE(GameObject::Find("A"), nullptr);
  EXPECT_TRUE(log.Contains("NoSuchScene"));
  auto op = SceneManager::LoadSceneAsync("NoSuchScene");
  // An unknown scene still gives a handle, and it is already done, so a caller that waits for
  // isDone does not hang.
  EXPECT_TRUE(op->isDone);
}

}  // namespace
