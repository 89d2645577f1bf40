// The graphics quality setting: what each level lets the renderer spend,
// and how a stored or typed name is read.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/RenderQuality.h"
#include "state/GameSettings.h"

namespace {

using GameSettings::Quality;

class GraphicsQualityTest : public EngineTest {
protected:
  void TearDown() override {
    // The applied level sits in static RenderQuality fields that outlast the test, so High is put
    // back for whatever runs next.
    GameSettings::ApplyGraphicsQuality(Quality::High);
    EngineTest::TearDown();
  }
};

TEST_F(GraphicsQualityTest, EachLevelSetsMultisamplingBloomAndThePictureSize) {
  struct Case {
    Quality level;
    bool samples, bloom;
    float scale, particles;
    bool window;  // the window itself multisampled
  };
  // Low alone shrinks the effect scale and the particle share; Medium keeps both at 1.0 and
  // differs from High only in multisampling.
  for (const Case c :
       {Case{Quality::Low, false, false, 0.4f, 0.5f, false}, Case{Quality::Medium, false, true, 1.0f, 1.0f, false},
        Case{Quality::High, true, true, 1.0f, 1.0f, true}}) {
    // The three levels share the same check lines, so a failure message needs the level's name.
    SCOPED_TRACE(GameSettings::QualityName(c.level));
    GameSettings::ApplyGraphicsQuality(c.level);
    EXPECT_EQ(engine::RenderQuality::maxSamples > 0, c.samples);
    EXPECT_EQ(engine::RenderQuality::costlyEffects, c.bloom);
    EXPECT_FLOAT_EQ(engine::RenderQuality::effectScale, c.scale);
    EXPECT_FLOAT_EQ(engine::RenderQuality::particleShare, c.particles);
    EXPECT_EQ(GameSettings::MultisampledWindow(c.level), c.window);
  }
  EXPECT_TRUE(GameSettings::MultisampledWindow(Quality::Auto)) << "Auto starts at High";
}

TEST_F(GraphicsQualityTest, TheSettingIsReadByNameAndAnythingElseIsTheFullPicture) {
  EXPECT_EQ(GameSettings::GraphicsQuality(), Quality::High) << "unset";
  GameSettings::SetGraphicsQuality(Quality::Auto);
  EXPECT_EQ(engine::PlayerPrefs::GetString(GameSettings::kQuality), "Auto");
  EXPECT_EQ(GameSettings::GraphicsQuality(), Quality::Auto);
  // Written straight to the preferences, past the setter, to store a name that matches no level.
  engine::PlayerPrefs::SetString(GameSettings::kQuality, "Ultra");
  EXPECT_EQ(GameSettings::GraphicsQuality(), Quality::High);
  // q holds a different level before each successful parse, so a parse that returned true without
  // writing q would be caught.
  Quality q = Quality::High;
  EXPECT_TRUE(GameSettings::ParseQuality("low", q));
  EXPECT_EQ(q, Quality::Low);
  EXPECT_TRUE(GameSettings::ParseQuality("MEDIUM", q));
  EXPECT_EQ(q, Quality::Medium);
  EXPECT_FALSE(GameSettings::ParseQuality("", q));
  // Starts with "low", so this fails if matching a prefix is enough.
  EXPECT_FALSE(GameSettings::ParseQuality("lowest", q));
}

}  // namespace
