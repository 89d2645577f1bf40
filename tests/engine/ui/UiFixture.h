// A canvas built from a document, with helpers to reach its controls by path.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EngineFixture.h"
#include "engine/assets/Prefab.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

class UiTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The canvas has a scale factor of 1 at this size, so tests can use one set of coordinates for
    // layout and pointer.
    engine::Screen::width = 1280;
    engine::Screen::height = 720;
  }
  void TearDown() override {
    // The screen size is static and would carry over into the next test.
    engine::Screen::width = 1280;
    engine::Screen::height = 720;
    EngineTest::TearDown();
  }

  static engine::GameObject* Build(const std::string& json) {
    auto prefab = engine::Prefab::FromJson("Test/UI", nlohmann::json::parse(json));
    engine::GameObject* go = engine::Instantiate(prefab);
    // Paths given to At start with the root's name, so the instance must bear it exactly.
    if (go) go->name = prefab->rootName();
    return go;
  }
  template <class T>
  static T* At(const std::string& path) {
    engine::GameObject* go = engine::GameObject::Find(path);
    // Gives null when no object has this path.
    return go ? go->GetComponent<T>() : nullptr;
  }

  std::vector<std::string> heard;
};
