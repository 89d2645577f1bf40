/*
 * Checks how the camera effects advance their time, fill their material and draw. The wrap of the
 * time is tested on NextTimeX alone; the other tests add the component, run one frame so that it
 * looks up its shader, then call OnRenderImage by hand and count the blits. The shader name has to
 * be set before that frame.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "effects/CameraEff.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace {

class CameraEffTest : public EngineTest {};

TEST_F(CameraEffTest, EffectTimeStartsAgainFromZeroOnceItWouldPassOneHundred) {
  struct Case {
    float timeX, dt, next;
  } cases[] = {
      {1.0f, 0.5f, 1.5f},       // the usual frame
      {99.5f, 0.25f, 99.75f},   // close to the wrap, still below
      {99.75f, 0.25f, 100.0f},  // exactly 100 stays 100
      {99.9f, 0.2f, 0.0f},      // past 100: 0, not the sum
      {0.0f, 0.2f, 0.2f},       // and the next frame goes on from 0
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(CameraEff::NextTimeX(c.timeX, c.dt), c.next) << c.timeX << " + " << c.dt;
}

TEST_F(CameraEffTest, EachDrawnFrameAdvancesTheTimeAndHandsTheShaderItsFourProperties) {
  engine::GameObject* cam = engine::GameObject::Create("LogoCamera");
  auto* eff = cam->AddComponent<LogoCameraEff>();
  eff->shaderName = "ImageEffects/DreamDistortion";
  Frames(1);
  ASSERT_TRUE(eff->SCShader);
  // Set by hand after the frame, since OnRenderImage is called directly and no further frame
  // changes it. From 99.9 a step of 0.5 would give 100.4, so the first draw wraps to 0 and the
  // second reaches 0.5.
  engine::Time::deltaTime = 0.5f;
  eff->TimeX = 99.9f;
  // The count is a running total, so the tests compare it before and after a draw.
  const int blits = engine::Graphics::blitCount();
  eff->OnRenderImage(engine::RenderTexture{0, 640, 360}, engine::RenderTexture{0, 640, 360});
  EXPECT_EQ(engine::Graphics::blitCount(), blits + 1);
  ASSERT_TRUE(eff->SCMaterial);
  EXPECT_FLOAT_EQ(eff->TimeX, 0.0f);
  EXPECT_FLOAT_EQ(eff->SCMaterial->GetFloat("_TimeX"), 0.0f);
  EXPECT_FLOAT_EQ(eff->SCMaterial->GetFloat("_Speed"), 5.0f);
  EXPECT_FLOAT_EQ(eff->SCMaterial->GetFloat("_Distortion"), 6.0f);
  // The resolution travels as a colour: width in r, height in g.
  const engine::Color res = eff->SCMaterial->GetColor("_ScreenResolution");
  EXPECT_FLOAT_EQ(res.r, 640.0f);
  EXPECT_FLOAT_EQ(res.g, 360.0f);
  eff->OnRenderImage(engine::RenderTexture{0, 640, 360}, engine::RenderTexture{0, 640, 360});
  EXPECT_FLOAT_EQ(eff->TimeX, 0.5f);
  // Switched off, it lets its material go at once.
  eff->SetEnabled(false);
  EXPECT_FALSE(eff->SCMaterial);
}

TEST_F(CameraEffTest, WithoutAShaderThePicturePassesThroughAndNoMaterialIsMade) {
  engine::GameObject* cam = engine::GameObject::Create("LogoCamera");
  auto* eff = cam->AddComponent<LogoCameraEff>();
  eff->shaderName = "ImageEffects/NoSuchShader";
  Frames(1);
  EXPECT_FALSE(eff->SCShader);
  EXPECT_TRUE(log.Contains("LogoCameraEff: no shader \"ImageEffects/NoSuchShader\""));
  const int blits = engine::Graphics::blitCount();
  eff->OnRenderImage(engine::RenderTexture{0, 64, 64}, engine::RenderTexture{0, 64, 64});
  EXPECT_EQ(engine::Graphics::blitCount(), blits + 1);
  EXPECT_FALSE(eff->SCMaterial);
  // The time keeps its starting value of 1, because a draw without a shader does not advance it.
  EXPECT_FLOAT_EQ(eff->TimeX, 1.0f);
  // The game scenes' variant finds its shader by name itself.
  auto* game = engine::GameObject::Create("GameCamera")->AddComponent<CameraEff>();
  Frames(1);
  EXPECT_TRUE(game->SCShader);
}

}  // namespace
