// The economy's tests: a fresh engine and game state, the device clock
// replaced by one the test sets, and a stamina manager built with its
// widget and get-stamina panel the way the menu scene carries them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "EngineFixture.h"
#include "GameTestState.h"
#include "economy/PhysicalManager.h"
#include "engine/core/GameObject.h"
#include "engine/platform/DeviceClock.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

class EconomyTest : public EngineTest {
protected:
  static constexpr int64_t kMinute = 60 * 1000;
  static constexpr int64_t kInterval = 3 * kMinute;  // the stamina interval

  void SetUp() override {
    EngineTest::SetUp();
    ResetGameStateForTest("economy", 11);
    clockMs = 5'000'000;  // the machine has been up for a while
    engine::DeviceClock::SetSourceForTests([this] { return clockMs; });
  }
  void TearDown() override {
    PhysicalManager::ShowWidget(false);
    EngineTest::TearDown();
    engine::DeviceClock::SetSourceForTests({});
    engine::PlayerPrefs::DeleteAll();
    Global::ResetForTests();
  }

  // Real time passes: the clock moves and the frames run (unscaled), in
  // frames of a tenth of a second.
  void Pass(double seconds) {
    const int frames = static_cast<int>(seconds * 10.0 + 0.5);
    for (int i = 0; i < frames; ++i) {
      clockMs += 100;
      engine::World::Get().Step(0.1);
    }
  }

  static void Child(engine::GameObject* parent, engine::GameObject* child) {
    child->transform()->SetParent(parent->transform());
  }

  // A manager as the menu scene has it: the bar with the label and the add
  // button, and the hidden panel with its two buttons. Started by one frame.
  PhysicalManager* MakeManager(const std::string& name = "PhysicalManager") {
    using engine::GameObject;
    GameObject* root = GameObject::Create(name);
    root->AddComponent<engine::RectTransform>();
    root->AddComponent<engine::Canvas>();
    GameObject* bar = GameObject::Create("PhysicalBar");
    Child(root, bar);
    bar->AddComponent<engine::RectTransform>();
    GameObject* text = GameObject::Create("TextPhysical");
    Child(bar, text);
    text->AddComponent<engine::RectTransform>();
    text->AddComponent<engine::Text>();
    GameObject* button = GameObject::Create("ButtonPhysical");
    Child(bar, button);
    button->AddComponent<engine::RectTransform>();
    button->AddComponent<engine::Button>();
    GameObject* panel = GameObject::Create("PanelGetPhysical");
    Child(root, panel);
    panel->AddComponent<engine::RectTransform>();
    for (const char* b : {"ButtonNo", "ButtonYes"}) {
      GameObject* go = GameObject::Create(b);
      Child(panel, go);
      go->AddComponent<engine::RectTransform>();
      go->AddComponent<engine::Button>();
    }
    panel->AddComponent<GetPhysicalPanel>();
    panel->SetActive(false);
    auto* manager = root->AddComponent<PhysicalManager>();
    Frames(1, 0.0);
    return manager;
  }

  static std::string StoredTime() { return engine::PlayerPrefs::GetString("PysicalTime", "<none>"); }
  static int Stored() { return engine::PlayerPrefs::GetInt("Pysical", -1); }

  int64_t clockMs = 0;
  std::filesystem::path dataDir;
};
