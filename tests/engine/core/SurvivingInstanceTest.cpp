// One instance across scene loads: the first copy claims the slot and stays,
// later copies (each scene carries one) destroy their objects.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SurvivingInstance.h"

namespace {

class Keeper : public engine::Behaviour {
public:
  static inline Keeper* instance = nullptr;
  bool claimed = false;
  void Awake() override { claimed = engine::ClaimSurvivingInstance(instance, this, gameObject()); }
  void OnDestroy() override {
    if (instance == this) instance = nullptr;
  }
};

class SurvivingInstanceTest : public EngineTest {};

TEST_F(SurvivingInstanceTest, TheFirstCopyStaysAcrossALoadAndLaterCopiesGo) {
  engine::SceneManager::Register("WithKeeper", [] { engine::GameObject::Create("Keeper")->AddComponent<Keeper>(); });
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("WithKeeper"));
  Keeper* first = Keeper::instance;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->claimed);
  engine::ObjectRef<engine::GameObject> firstObject(first->gameObject());
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("WithKeeper"));  // the next scene brings its own copy
  Frames(1);
  EXPECT_TRUE(firstObject) << "the first copy was lost with its scene";
  EXPECT_EQ(Keeper::instance, first);
  int keepers = 0;
  for (engine::GameObject* go : engine::World::Get().AllGameObjects())
    if (go->name == "Keeper" && !go->destroyPending()) ++keepers;
  EXPECT_EQ(keepers, 1);
}

}  // namespace
