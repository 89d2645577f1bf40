// The result scene on its own: the flow components registered, fresh
// databases, and a stand-in main scene for the way back.
#pragma once
#include "ComponentRegistration.h"
#include "FlowFixture.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "state/Global.h"

class ResultSceneTest : public FlowTest {
protected:
  void SetUp() override {
    FlowTest::SetUp();
    RegisterFlowComponents();
    Global::ResetForTests();
    UseFreshDatabases();
    engine::SceneManager::Register("MainScene", [] { engine::GameObject::Create("MainSceneMarker"); });
  }
  void TearDown() override {
    FlowTest::TearDown();
    Global::ResetForTests();
  }
};
