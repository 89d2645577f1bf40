// The screen effects of the shipped game scene while a song plays: what its
// camera draws over the picture, and how reduced flashing calms the flash.
#include <gtest/gtest.h>

#include "GameFlowFixture.h"
#include "effects/CameraEff.h"
#include "effects/CameraEffControl.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageEffect.h"
#include "state/GameSettings.h"

using engine::GameObject;

namespace {

// Runs the camera's image effects by hand, because without a window nothing calls OnRenderImage
// and the effects would never set up their materials.
class GameScreenEffectsTest : public GameFlowTest {
protected:
  // One drawn frame of `camera`'s passes, in component order, as the window's
  // renderer runs them (headless runs draw no pictures).
  static std::vector<engine::ImageEffect*> DrawPasses(GameObject* camera) {
    std::vector<engine::ImageEffect*> drawn;
    for (engine::ImageEffect* e : camera->GetComponents<engine::ImageEffect>())
      if (e->isActiveAndEnabled()) drawn.push_back(e);
    engine::RenderTexture source{0, 1280, 720};
    // Each pass reads what the one before it wrote, so a later effect works on the already changed
    // picture. The returned list is that drawing order, without disabled effects.
    for (engine::ImageEffect* e : drawn) {
      const engine::RenderTexture destination = engine::RenderTexture::GetTemporary(1280, 720);
      e->OnRenderImage(source, destination);
      source = destination;
    }
    return drawn;
  }
};

TEST_F(GameScreenEffectsTest, AGameDrawsTheDreamDistortionAndReducedFlashingTamesTheFlash) {
  struct Case {
    bool reducedFlashing;
    float flashFade;
  };
  for (const Case& c : {Case{false, 1.0f}, Case{true, 0.25f}}) {
    SCOPED_TRACE(c.reducedFlashing ? "reduced flashing" : "full flashing");
    // Set before the scene loads and the flash starts, so the whole run plays under the setting of
    // its case.
    GameSettings::SetReducedFlashing(c.reducedFlashing);
    MakeSong(1, 20.0f, Beats(2.0f, 18.0f, 1.0f));
    LoadGame();
    Frames(60);
    GameObject* camera = GameObject::Find("Main Camera");
    ASSERT_NE(camera, nullptr);
    const std::vector<engine::ImageEffect*> passes = DrawPasses(camera);
    auto* dream = camera->GetComponent<CameraEff>();
    ASSERT_NE(dream, nullptr) << "the game camera has no dream distortion";
    EXPECT_NE(std::find(passes.begin(), passes.end(), dream), passes.end()) << "it is not drawn";
    ASSERT_TRUE(dream->SCShader) << "its shader was not found";
    ASSERT_TRUE(dream->SCMaterial) << "drawing made no material";
    const float time = dream->TimeX;
    // The draw copies the effect's own values into the material, so both have to agree right after
    // it.
    EXPECT_FLOAT_EQ(dream->SCMaterial->GetFloat("_TimeX"), time);
    EXPECT_FLOAT_EQ(dream->SCMaterial->GetFloat("_Distortion"), dream->Distortion);
    EXPECT_GT(dream->Distortion, 0.0f);
    Frames(1);
    DrawPasses(camera);
    // One frame plus one draw may add deltaTime only once; advancing in both places would fail
    // here.
    EXPECT_FLOAT_EQ(dream->TimeX, time + engine::Time::deltaTime) << "the distortion does not move on";

    // The inversion flash, over the distorted picture.
    ASSERT_NE(CameraEffControl::instance, nullptr);
    auto* inversion = camera->GetComponent<engine::ColorInversionEffect>();
    ASSERT_NE(inversion, nullptr);
    // A frame after the call the flash is at its peak, 1.0 or, with reduced flashing, 0.25. After
    // 40 more frames it has to be back at zero in both cases.
    CameraEffControl::instance->SetBlackWhithEff(0.5f);
    Frames(1);
    EXPECT_FLOAT_EQ(inversion->Fade, c.flashFade);
    const auto order = DrawPasses(camera);
    // A smaller index means drawn earlier, so the inversion receives the distorted picture as its
    // source. A distortion missing from the list would get the index past the end and fail.
    EXPECT_LT(std::find(order.begin(), order.end(), dream) - order.begin(),
              std::find(order.begin(), order.end(), inversion) - order.begin())
        << "the flash is drawn over the distortion, whole";
    Frames(40);
    EXPECT_FLOAT_EQ(inversion->Fade, 0.0f);
  }
}

}  // namespace
