// MenuTest: the shipped main-menu scene on the headless engine, with the
// build's catalogue, a fresh player folder and a device clock the test sets.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "ComponentRegistration.h"
#include "EngineFixture.h"
#include "GameTestState.h"
#include "data/CatalogueLoader.h"
#include "economy/PhysicalManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/platform/DeviceClock.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/services/AdNetwork.h"
#include "engine/ui/Carousel.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"
#include "frontend/KuvoMusicScene.h"
#include "frontend/MainCanvas.h"
#include "gameplay/MainDancer.h"
#include "services/ADSDKManager.h"
#include "state/Global.h"

// Each test gets its own registered components, player folder, clock and catalogue from SetUp,
// then calls LoadMenu itself, so it can first change Global or the preferences. The helpers reach
// the scene through static instances and object paths.
class MenuTest : public EngineTest {
protected:
  static constexpr const char* kRing = "Canvas/MenuRoot/Kuvomenu";
  static constexpr const char* kSongsPage = "Canvas/PanelFancy";
  static constexpr const char* kStart = "Canvas/PanelFancy/ButtonStart";
  static constexpr const char* kSongsBack = "Canvas/PanelFancy/ButtonBack";
  static constexpr const char* kTipOk = "Canvas/TipsPanel(Clone)/OneButton/OKButton";

  void SetUp() override {
    EngineTest::SetUp();
    // The component types must be known before LoadMenu builds the shipped scene from them.
    RegisterGameplayComponents();
    RegisterFlowComponents();
    RegisterMenuComponents();
    dataDir = ResetGameStateForTest("menu", 11);
    // 2.5 hours in milliseconds. Time on the device clock moves only when a test changes clockMs.
    clockMs = 9'000'000;
    engine::DeviceClock::SetSourceForTests([this] { return clockMs; });
    // Checked before the catalogue is read, so a build without it skips instead of failing. The
    // test body doesn't run after a skip but TearDown does, so it must cope with a catalogue that
    // was never loaded.
    if (!std::filesystem::exists(engine::Application::packagePath() / "Base"))
      GTEST_SKIP() << "the build's catalogue and songs are not generated";
    ASSERT_TRUE(CatalogueLoader::StartUp());
    ASSERT_GE(Global::g_DictSongs.size(), 7u);
  }
  void TearDown() override {
    PhysicalManager::ShowWidget(false);
    EngineTest::TearDown();
    // The clock source captures this fixture, so it must be removed before the fixture is
    // destroyed.
    engine::DeviceClock::SetSourceForTests({});
    engine::PlayerPrefs::Close();
    ADSDKManager::ResetForTests();
    engine::AdNetwork::Reset();
    Global::ResetForTests();
    // A static flag, which would otherwise carry over into the next test.
    KuvoMusicScrollViewCell::IsEnbale = false;
  }

  // Loads the menu scene and waits for its canvas (coming from another
  // scene, the canvas shows once the incoming transition is over).
  void LoadMenu() {
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("MainScene"));
    ASSERT_TRUE(
        StepUntil([] { return MainCanvas::instance && MainCanvas::instance->hasStarted(); }, 120, "the menu canvas"));
    // One more frame after the canvas has started, before a test looks at the scene or clicks.
    Frames(1);
  }
  static void Key(engine::KeyCode key) {
    // Press and release fall in separate frames, so each Key call moves the game on by two.
    engine::Input::Inject(engine::InputEvent::KeyDown(key));
    Frames(1);
    engine::Input::Inject(engine::InputEvent::KeyUp(key));
    Frames(1);
  }
  // False says only that nothing was found: a mistyped path gives the same answer as a hidden
  // page.
  static bool Active(const char* path) { return engine::GameObject::Find(path) != nullptr; }
  static std::string TextAt(const std::string& path) {
    engine::GameObject* go = engine::GameObject::Find(path);
    auto* t = go ? go->GetComponent<engine::Text>() : nullptr;
    // Returns the path in place of an empty string, so a failed comparison shows which label was
    // missing.
    return t ? t->text : "<no label at " + path + ">";
  }
  static KuvoMusicScrollView* Carousel() {
    return KuvoMusicScene::instance ? KuvoMusicScene::instance->scrollView.get() : nullptr;
  }
  // The song of the centred cell.
  static int CentredSongId() {
    KuvoMusicScrollView* view = Carousel();
    // -1 is no song's id, so a wait for a given song simply goes on while the carousel has no
    // centre cell.
    if (!view || !view->centerCell()) return -1;
    return static_cast<KuvoMusicScrollViewCell*>(view->centerCell())->theSong.id;
  }
  bool OpenSongsPage() {
    // One click opens the page only while Kuvo is in front, as on a newly loaded menu; with
    // another entry there it would merely turn the ring.
    if (!engine::UI::Click(std::string(kRing) + "/Kuvo")) return false;
    Frames(1);
    return StepUntil(
        [] { return KuvoMusicScene::instance && Carousel() && !Carousel()->scrollPositionController->isMoving(); }, 120,
        "the song page at rest");
  }

  // Each shown cell's image stands where the shipped cell animation puts the
  // cell's position: full size in the centre (0.5), smaller and 290 to the
  // side at 0.2 and 0.8. Returns how many shown cells there are.
  template <class Cell>
  static int ExpectCellsWhereTheirAnimationPutsThem(const engine::CarouselViewBase& view) {
    struct Place {
      float position, x, scale;
    };
    // Only the three places of a carousel at rest are listed, so callers wait until it has
    // stopped.
    const Place places[] = {{0.2f, -290.0f, 0.74f}, {0.5f, 0.0f, 1.0f}, {0.8f, 290.0f, 0.74f}};
    int shown = 0;
    for (engine::CarouselCellBase* base : view.cells()) {
      if (!base->IsVisible()) continue;
      ++shown;
      const auto* cell = dynamic_cast<Cell*>(base);
      // Such a cell still counts as shown, so the returned number stays right while the failure is
      // recorded.
      if (!cell || !cell->image) {
        ADD_FAILURE() << "a shown cell has no image";
        continue;
      }
      const engine::Transform* image = cell->image->transform();
      bool placed = false;
      for (const Place& p : places) {
        // The tolerance is tight on purpose: a cell caught between two places matches none of them
        // and fails the check below.
        if (std::abs(cell->currentPosition - p.position) > 1e-4f) continue;
        placed = true;
        EXPECT_NEAR(image->localPosition.x, p.x, 0.5f) << "cell at " << p.position;
        EXPECT_NEAR(image->localScale.x, p.scale, 1e-3f) << "cell at " << p.position;
      }
      EXPECT_TRUE(placed) << "a shown cell rests at " << cell->currentPosition;
    }
    return shown;
  }

  int64_t clockMs = 0;
  std::filesystem::path dataDir;
};
