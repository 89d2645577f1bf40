/*
 * Drives particle systems through engine frames of fixed length and compares particle counts,
 * positions and colours with values worked out by hand. Each test sets its numbers on a quiet
 * system from MakeSystem, starts it with Play, Emit or activation, and moves time on with Seconds.
 * Lifetimes longer than the test turn the particle count into a total of what was emitted.
 * RenderQuality::particleShare is global, so the test that changes it sets it back to 1.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "EngineFixture.h"
#include "engine/assets/Prefab.h"
#include "engine/core/GameObject.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderQuality.h"

using namespace engine;

namespace {

class ParticleSystemTest : public EngineTest {
protected:
  // A quiet system: no emission of its own until a test sets it up.
  static ParticleSystem* MakeSystem(const std::string& name = "Effect") {
    GameObject* go = GameObject::Create(name);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->rateOverTime = 0.0f;
    return ps;
  }
  // 50 frames of 20 ms: one second in round numbers.
  static void Seconds(float s) { Frames(static_cast<int>(s * 50.0f + 0.5f), 0.02); }
};

TEST_F(ParticleSystemTest, EmitsAtItsRateAndParticlesDieAtTheEndOfTheirLifetime) {
  ParticleSystem* ps = MakeSystem();
  ps->rateOverTime = 20.0f;
  ps->startLifetime = 0.5f;
  ps->Play();
  Seconds(0.25f);
  // 13 frames are 0.26 s, and 20 per second makes 5.2, so five whole particles exist.
  EXPECT_EQ(ps->particleCount(), 5);
  Seconds(1.0f);
  // Steady state: half a second of particles at 20 per second.
  EXPECT_EQ(ps->particleCount(), 10);
  ps->Stop();
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 10);  // stopping only stops emission
  Seconds(0.5f);
  EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleSystemTest, BurstsFireOncePerCycleOfALoopingSystem) {
  ParticleSystem* ps = MakeSystem();
  ps->duration = 1.0f;
  // Ten seconds outlast the test, so nothing dies and the count is the sum of the bursts: 3, then
  // 3 + 2 = 5, then another cycle for 10.
  ps->startLifetime = 10.0f;
  ps->bursts = {ParticleBurst{0.0f, 3}, ParticleBurst{0.5f, 2}};
  ps->Play();
  Seconds(0.1f);
  EXPECT_EQ(ps->particleCount(), 3);
  Seconds(0.5f);
  EXPECT_EQ(ps->particleCount(), 5);
  Seconds(1.0f);  // through the start of the second cycle and its middle
  EXPECT_EQ(ps->particleCount(), 10);
}

TEST_F(ParticleSystemTest, ASavingMachineEmitsItsShareAndEveryBurstStillShows) {
  struct Case {
    float share;
    int afterFirstBurst, afterSecond, fromTheRate;
  };
  // A burst is scaled but shows at least one particle: at share 0.1, bursts of 4 and 1 come to 0.4
  // and 0.1 and emit one each, 2 together. The steady rate has no such minimum: 10 per second for
  // one second gives 1.
  for (const Case c : {Case{1.0f, 4, 5, 10}, Case{0.5f, 2, 3, 5}, Case{0.1f, 1, 2, 1}}) {
    SCOPED_TRACE(c.share);
    RenderQuality::particleShare = c.share;
    ParticleSystem* bursts = MakeSystem("Bursts");
    bursts->duration = 10.0f;
    bursts->startLifetime = 10.0f;
    bursts->bursts = {ParticleBurst{0.0f, 4}, ParticleBurst{0.5f, 1}};
    ParticleSystem* rate = MakeSystem("Rate");
    rate->rateOverTime = 10.0f;
    rate->startLifetime = 10.0f;
    bursts->Play();
    rate->Play();
    Seconds(0.1f);
    EXPECT_EQ(bursts->particleCount(), c.afterFirstBurst);
    Seconds(0.9f);
    EXPECT_EQ(bursts->particleCount(), c.afterSecond);
    EXPECT_EQ(rate->particleCount(), c.fromTheRate);
    // Both systems go before the next share is set, so each pass counts only systems of its own.
    Object::Destroy(bursts->gameObject());
    Object::Destroy(rate->gameObject());
  }
  RenderQuality::particleShare = 1.0f;
}

TEST_F(ParticleSystemTest, AOneShotSystemStopsByItselfWhenItsLastParticleDies) {
  ParticleSystem* ps = MakeSystem();
  ps->looping = false;
  ps->duration = 0.2f;
  ps->startLifetime = 0.3f;
  ps->bursts = {ParticleBurst{0.0f, 4}};
  ps->Play();
  Seconds(0.1f);
  EXPECT_TRUE(ps->isPlaying());
  Seconds(0.2f);
  // At 0.3 s the duration of 0.2 s is over, so emission has ended, but isPlaying stays true until
  // the last particle is gone.
  EXPECT_FALSE(ps->isEmitting());
  EXPECT_TRUE(ps->isPlaying());  // its particles still live
  Seconds(0.2f);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->isStopped());
}

TEST_F(ParticleSystemTest, StopAndClearEmptiesAtOnceAndPlayActsOnChildSystems) {
  ParticleSystem* parent = MakeSystem("Effect");
  ParticleSystem* ring = MakeSystem("ring");
  ring->transform()->SetParent(parent->transform());
  for (ParticleSystem* ps : {parent, ring}) {
    ps->rateOverTime = 50.0f;
    ps->startLifetime = 5.0f;
  }
  parent->Play();
  EXPECT_TRUE(ring->isPlaying());
  Seconds(0.2f);
  // 50 per second is one particle for each 20 ms frame, so 0.2 s gives 10 in the parent and in the
  // child.
  EXPECT_EQ(parent->particleCount(), 10);
  EXPECT_EQ(ring->particleCount(), 10);

  parent->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(parent->particleCount(), 0);
  EXPECT_EQ(ring->particleCount(), 0);

  // The false argument leaves child systems out, whereas the plain Play above started the ring
  // too.
  parent->Play(false);
  EXPECT_FALSE(ring->isPlaying());
}

TEST_F(ParticleSystemTest, PausingFreezesParticlesAndPlayResumesThem) {
  ParticleSystem* ps = MakeSystem();
  ps->rateOverTime = 10.0f;
  ps->startLifetime = 1.0f;
  ps->Play();
  Seconds(0.5f);
  // This is a copy; a reference would follow the particle and make the comparison below
  // meaningless.
  const Vector3 before = ps->particles().front().position;
  ps->Pause();
  // The pause is twice the lifetime of 1 s, so the particles would be dead if they aged during it.
  Seconds(2.0f);
  EXPECT_EQ(ps->particleCount(), 5);
  EXPECT_EQ(ps->particles().front().position, before);
  ps->Play();
  Seconds(0.1f);
  EXPECT_EQ(ps->particleCount(), 6);
}

TEST_F(ParticleSystemTest, ParticlesMoveAtTheirSpeedAndTakeTheirColourFromTheGradient) {
  ParticleSystem* ps = MakeSystem();
  ps->shape = ParticleSystemShapeType::Point;
  ps->startSpeed = 2.0f;
  ps->startLifetime = 1.0f;
  ps->startColor = Color{1, 1, 1, 1};
  // Halfway through its life a particle has the mean of the two keys: red 1 to 0, blue 0 to 1 and
  // alpha 1 to 0 each give 0.5.
  ps->colorOverLifetime.keys = {GradientKey{0.0f, Color{1, 0, 0, 1}}, GradientKey{1.0f, Color{0, 0, 1, 0}}};
  // Emit works without Play, and the particle still moves: 2 units per second for 0.5 s is 1 unit.
  ps->Emit(1);
  Seconds(0.5f);
  ASSERT_EQ(ps->particleCount(), 1);
  const Particle& p = ps->particles().front();
  EXPECT_NEAR(p.position.z, 1.0f, 1e-4f);  // along local +z
  EXPECT_NEAR(p.color.r, 0.5f, 1e-4f);
  EXPECT_NEAR(p.color.b, 0.5f, 1e-4f);
  EXPECT_NEAR(p.color.a, 0.5f, 1e-4f);
}

TEST_F(ParticleSystemTest, ASystemPlaysWhenActivatedAndIsClearedWhenDeactivated) {
  ParticleSystem* ps = MakeSystem();
  ps->playOnAwake = true;
  ps->rateOverTime = 10.0f;
  // playOnAwake was set after the component was added, so the object is switched off and on to
  // make it start.
  ps->gameObject()->SetActive(false);
  ps->gameObject()->SetActive(true);
  EXPECT_TRUE(ps->isPlaying());
  Seconds(0.5f);
  EXPECT_EQ(ps->particleCount(), 5);
  ps->gameObject()->SetActive(false);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
}

TEST_F(ParticleSystemTest, AFixedSeedRepeatsTheSameParticles) {
  ParticleSystem* a = MakeSystem("A");
  ParticleSystem* b = MakeSystem("B");
  for (ParticleSystem* ps : {a, b}) {
    ps->randomSeed = 42;
    ps->shape = ParticleSystemShapeType::Sphere;
    // The sphere shape and the speed range give the particles varying velocities, so equal results
    // in both systems come from the shared seed.
    ps->startSpeed = FloatRange(1.0f, 3.0f);
    ps->Emit(5);
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a->particles()[i].velocity, b->particles()[i].velocity);
}

TEST_F(ParticleSystemTest, SettingsComeFromDocumentsAndTheRendererIsAddedWithTheSystem) {
  auto prefab = Prefab::FromJson("Test/Spark", nlohmann::json::parse(R"({
    "name": "Spark", "components": [
      { "type": "ParticleSystem", "playOnAwake": false, "looping": false, "duration": 0.5,
        "startLifetime": [0.5, 1.5], "startColor": "#FF8000", "shape": "sphere",
        "bursts": [[0, 12]], "colorOverLifetime": [[0, "#FFFFFF"], [1, [1, 1, 1, 0]]] } ] })"));
  GameObject* go = Instantiate(prefab);
  auto* ps = go->GetComponent<ParticleSystem>();
  ASSERT_NE(ps, nullptr);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_FLOAT_EQ(ps->startLifetime.min, 0.5f);
  EXPECT_FLOAT_EQ(ps->startLifetime.max, 1.5f);
  EXPECT_EQ(ps->shape, ParticleSystemShapeType::Sphere);
  EXPECT_EQ(ps->colorOverLifetime.keys.size(), 2u);
  // The document lists no renderer, so the one found here was added along with the particle
  // system.
  EXPECT_NE(go->GetComponent<ParticleSystemRenderer>(), nullptr);
  ps->Play();
  // The burst is due at time 0, so a single frame brings out its 12 particles.
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 12);
}

}  // namespace
