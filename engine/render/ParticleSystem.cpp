/*
 * Runs particle systems as plain data: it reads their settings from JSON, emits particles and ages
 * them. Systems enter a shared list when enabled and leave it when disabled; TickParticles walks
 * that list once per frame and hands each active system its time step. Simulate then moves
 * existing particles, drops dead ones, and cuts the rest of the step into windows for EmitCycle,
 * which turns bursts and rate into EmitOne calls. Play, Stop and Pause only change the runtime
 * state that the next Simulate acts on, apart from the optional clearing in Stop.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Render.h"
#include "engine/render/RenderQuality.h"

namespace engine {

// ---------------------------------------------------------------- value types

void FloatRange::ReadJson(const nlohmann::json& j, FloatRange& out, LoadContext& ctx) {
  if (j.is_number()) {
    out = FloatRange(j.get<float>());
  } else if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
    out = FloatRange(j[0].get<float>(), j[1].get<float>());
  } else {
    ctx.Fail("a range needs a number or [min, max] (got " + j.dump() + ")");
  }
}

// Walks to the first key at or after t and blends from the one before it, so keys must be in time
// order. Before the first key or after the last, that key's colour holds. With keys at 0.2 and
// 0.6, t = 0.3 blends a quarter of the way.
Color Gradient::Evaluate(float t) const {
  if (keys.empty()) return Color::white();
  if (t <= keys.front().time) return keys.front().color;
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].time) {
      const GradientKey& a = keys[i - 1];
      const GradientKey& b = keys[i];
      const float span = b.time - a.time;
      return Color::Lerp(a.color, b.color, span > 0 ? (t - a.time) / span : 1.0f);
    }
  }
  return keys.back().color;
}

void Gradient::ReadJson(const nlohmann::json& j, Gradient& out, LoadContext& ctx) {
  out.keys.clear();
  if (!j.is_array()) {
    ctx.Fail("a gradient needs [[time, colour], ...]");
    return;
  }
  for (const auto& k : j) {
    GradientKey key;
    const nlohmann::json* colour = nullptr;
    if (k.is_array() && k.size() == 2 && k[0].is_number()) {
      key.time = k[0].get<float>();
      colour = &k[1];
    } else if (k.is_object() && k.contains("time") && k["time"].is_number() && k.contains("color")) {
      key.time = k["time"].get<float>();
      colour = &k["color"];
    } else {
      ctx.Fail("a gradient key needs [time, colour] (got " + k.dump() + ")");
      return;
    }
    if (!ReadValue(*colour, key.color, ctx, "gradient colour")) return;
    out.keys.push_back(key);
  }
  // The stable sort keeps keys of equal time in document order, so two keys at 0.5 make a hard
  // step: the first colour holds up to 0.5, the second takes over just after.
  std::stable_sort(out.keys.begin(), out.keys.end(),
                   [](const GradientKey& a, const GradientKey& b) { return a.time < b.time; });
}

// The time may be fractional but the count must be a JSON integer, so [0.5, 2.5] is rejected. In
// the object form a missing key reads as null and fails the type test.
void ParticleBurst::ReadJson(const nlohmann::json& j, ParticleBurst& out, LoadContext& ctx) {
  if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number_integer()) {
    out.time = j[0].get<float>();
    out.count = j[1].get<int>();
  } else if (j.is_object() && j.value("time", nlohmann::json()).is_number() &&
             j.value("count", nlohmann::json()).is_number_integer()) {
    out.time = j["time"].get<float>();
    out.count = j["count"].get<int>();
  } else {
    ctx.Fail("a burst needs [time, count] (got " + j.dump() + ")");
  }
}

// ---------------------------------------------------------------- system

namespace {

// Holds raw pointers without owning them; OnDisable must take a system out before it goes away.
std::vector<ParticleSystem*>& ActiveSystems() {
  static std::vector<ParticleSystem*> list;
  return list;
}

// Unit direction of `angleDeg` off +z, turned about z by `turn` (0..1 of a circle).
Vector3 ConeDirection(float angleDeg, float turn) {
  // Angle 0 gives +z whatever the turn; angle 90 with turn 0.25 gives +y.
  const float a = angleDeg * kDeg2Rad;
  const float phi = turn * 2.0f * kPi;
  return {std::sin(a) * std::cos(phi), std::sin(a) * std::sin(phi), std::cos(a)};
}

}  // namespace

void Render::TickParticles() {
  // Loops over a copy made of references, so the list may change meanwhile; systems gone or
  // inactive by their turn are skipped.
  std::vector<ObjectRef<ParticleSystem>> systems(ActiveSystems().begin(), ActiveSystems().end());
  for (auto& ref : systems) {
    ParticleSystem* ps = ref.get();
    if (!ps || !ps->isActiveAndEnabled()) continue;
    ps->Simulate(ps->useUnscaledTime ? Time::unscaledDeltaTime : Time::deltaTime);
  }
}

template <class Fn>
void ParticleSystem::ForSelfAndChildren(bool withChildren, Fn fn) {
  fn(*this);
  if (!withChildren || !gameObject()) return;
  // The search can return this system as well, and fn must not run on it twice.
  for (ParticleSystem* child : gameObject()->GetComponentsInChildren<ParticleSystem>())
    if (child != this) fn(*child);
}

void ParticleSystem::Play(bool withChildren) {
  ForSelfAndChildren(withChildren, [](ParticleSystem& ps) {
    Runtime& r = ps.run_;
    if (r.state == State::Playing) return;
    // Only a start from Stopped rewinds the cycle. Resuming from Paused keeps time, remaining
    // delay, fired bursts and the fractional particle. Particles still alive from an earlier run
    // are kept either way.
    if (r.state == State::Stopped) {
      r.time = 0.0f;
      r.delayLeft = std::max(0.0f, ps.startDelay);
      r.emitAccumulator = 0.0f;
      r.burstDone.assign(ps.bursts.size(), false);
      if (ps.randomSeed != 0) r.rng = 0;  // a fixed seed repeats its particles on every play
      r.emitting = true;
    }
    r.state = State::Playing;
  });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
  ForSelfAndChildren(withChildren, [behavior](ParticleSystem& ps) {
    // Simulate holds back only paused systems, so after a plain Stop the living particles still
    // age and die, even if the system was paused before.
    ps.run_.state = State::Stopped;
    ps.run_.emitting = false;
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) ps.run_.particles.clear();
  });
}

void ParticleSystem::Pause(bool withChildren) {
  ForSelfAndChildren(withChildren, [](ParticleSystem& ps) {
    if (ps.run_.state == State::Playing) ps.run_.state = State::Paused;
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForSelfAndChildren(withChildren, [](ParticleSystem& ps) { ps.run_.particles.clear(); });
}

// Ignores the quality share, which EmitCycle applies beforehand, but maxParticles still limits it.
void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count; ++i) EmitOne();
}

float ParticleSystem::NextRandom() {
  uint64_t& s = run_.rng;
  // State 0 means "not seeded yet"; the xorshift below would stay at 0 forever. Systems without a
  // fixed seed take the next counter value, so they differ from each other.
  if (s == 0) {
    static uint64_t counter = 0;
    const uint64_t seed = randomSeed != 0 ? randomSeed : ++counter;
    s = seed * 0x9E3779B97F4A7C15ull;
    if (s == 0) s = 0x2545F4914F6CDD1Dull;
  }
  s ^= s >> 12;
  s ^= s << 25;
  s ^= s >> 27;
  // Keeps the top 24 bits and divides by 2^24, which a float holds exactly, so the result stays
  // below 1.
  return static_cast<float>(((s * 0x2545F4914F6CDD1Dull) >> 40) & 0xFFFFFF) / 16777216.0f;
}

void ParticleSystem::EmitOne() {
  // At the limit the new particle is dropped and no random number is drawn. The order of draws
  // below decides what a fixed seed repeats.
  if (static_cast<int>(run_.particles.size()) >= maxParticles) return;
  Vector3 pos;
  Vector3 dir{0, 0, 1};
  switch (shape) {
    case ParticleSystemShapeType::Cone: {
      // The square root spreads points evenly over the disc: a draw of 0.25 gives r = 0.5, and
      // half the radius encloses a quarter of the area.
      const float r = std::sqrt(NextRandom());
      const float turn = NextRandom();
      pos = Vector3{std::cos(turn * 2 * kPi), std::sin(turn * 2 * kPi), 0} * (r * shapeRadius);
      dir = ConeDirection(shapeAngle * r, turn);  // wider at the rim, as a nozzle sprays
      break;
    }
    case ParticleSystemShapeType::Sphere: {
      // An even z with an even turn covers the sphere's surface evenly, without crowding at the
      // poles.
      const float z = NextRandom() * 2.0f - 1.0f;
      const float turn = NextRandom();
      const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
      dir = Vector3{ring * std::cos(turn * 2 * kPi), ring * std::sin(turn * 2 * kPi), z};
      // The cube root fills the volume evenly: a draw of 0.125 lands at half the radius.
      pos = dir * (shapeRadius * std::cbrt(NextRandom()));
      break;
    }
    case ParticleSystemShapeType::Box:
      pos = Vector3{(NextRandom() - 0.5f) * shapeBoxSize.x, (NextRandom() - 0.5f) * shapeBoxSize.y,
                    (NextRandom() - 0.5f) * shapeBoxSize.z};
      break;
    case ParticleSystemShapeType::Point:
      break;
  }
  Particle p;
  p.velocity = dir * startSpeed.Lerp(NextRandom());
  p.position = pos;
  // World particles are placed once, at birth, and no longer follow the object. Velocity is only
  // rotated, so the object's position does not leak into it.
  if (simulationSpace == ParticleSystemSimulationSpace::World) {
    if (const Transform* t = transform()) {
      p.position = t->TransformPoint(pos);
      p.velocity = t->rotation() * p.velocity;
    }
  }
  // The floor keeps Simulate from dividing by a zero lifetime.
  p.startLifetime = std::max(1e-4f, startLifetime.Lerp(NextRandom()));
  p.remainingLifetime = p.startLifetime;
  p.startSize = startSize.Lerp(NextRandom());
  p.size = p.startSize * sizeOverLifetime.x;
  p.startColor = startColor;
  const Color over = colorOverLifetime.Evaluate(0.0f);
  p.color = Color{startColor.r * over.r, startColor.g * over.g, startColor.b * over.b, startColor.a * over.a};
  run_.particles.push_back(p);
}

// The window includes `from` but not `to`, so a burst on the border of two windows fires in the
// later one only.
void ParticleSystem::EmitCycle(float from, float to) {
  Runtime& r = run_;
  if (r.burstDone.size() != bursts.size()) r.burstDone.assign(bursts.size(), false);
  for (size_t i = 0; i < bursts.size(); ++i) {
    if (r.burstDone[i] || bursts[i].time < from || bursts[i].time >= to) continue;
    r.burstDone[i] = true;
    // A machine that cannot afford them all gets a share, never none.
    const float share = std::clamp(RenderQuality::particleShare, 0.0f, 1.0f);
    // With a share of 0.25, 10 becomes 3 (2.5 rounded up) and 1 stays 1; a count of 0 emits
    // nothing.
    Emit(bursts[i].count > 0 ? std::max(1, static_cast<int>(std::lround(bursts[i].count * share))) : 0);
  }
  // Fractions carry over between calls: 10 per second at 60 frames per second adds about 0.167 a
  // frame, so one particle appears every sixth frame.
  r.emitAccumulator +=
      std::max(0.0f, rateOverTime) * std::clamp(RenderQuality::particleShare, 0.0f, 1.0f) * (to - from);
  // A hair of slack so that rate × time lands on whole particles despite rounding.
  const int n = static_cast<int>(std::floor(r.emitAccumulator + 1e-4f));
  if (n > 0) {
    r.emitAccumulator -= static_cast<float>(n);
    Emit(n);
  }
}

void ParticleSystem::Simulate(float dt) {
  Runtime& r = run_;
  if (r.state == State::Paused || dt <= 0.0f) return;
  dt *= simulationSpeed;

  // Existing particles first, so that particles born this frame start at age 0.
  Vector3 gravity = Vector3{0.0f, -9.81f, 0.0f} * gravityModifier;
  // Local particles live in the object's turned space, so world gravity is turned back into it and
  // they still fall downwards in the world.
  if (simulationSpace == ParticleSystemSimulationSpace::Local)
    if (const Transform* t = transform()) gravity = Quaternion::Inverse(t->rotation()) * gravity;
  for (Particle& p : r.particles) {
    p.remainingLifetime -= dt;
    // Velocity changes before position, so the new speed already counts in this step.
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
    const float life = Mathf::Clamp01(1.0f - p.remainingLifetime / p.startLifetime);
    const Color over = colorOverLifetime.Evaluate(life);
    p.color = Color{p.startColor.r * over.r, p.startColor.g * over.g, p.startColor.b * over.b, p.startColor.a * over.a};
    p.size = p.startSize * Mathf::Lerp(sizeOverLifetime.x, sizeOverLifetime.y, life);
  }
  r.particles.erase(std::remove_if(r.particles.begin(), r.particles.end(),
                                   [](const Particle& p) { return p.remainingLifetime <= 0.0f; }),
                    r.particles.end());

  if (r.state == State::Playing && r.emitting) {
    float left = dt;
    // The delay uses up only its part of the step: 0.2 left of a 0.5 step leaves 0.3 for emission.
    if (r.delayLeft > 0.0f) {
      const float wait = std::min(r.delayLeft, left);
      r.delayLeft -= wait;
      left -= wait;
    }
    const float cycle = std::max(duration, 1e-3f);
    // A step is split at cycle ends: with duration 5, time 4.9 and a step of 0.3, the windows are
    // 4.9 to 5 and 0 to 0.2. The guard bounds the work when cycles are tiny; time left over then
    // is dropped.
    for (int guard = 0; left > 0.0f && r.emitting && guard < 10000; ++guard) {
      const float span = std::min(left, cycle - r.time);
      EmitCycle(r.time, r.time + span);
      r.time += span;
      left -= span;
      if (r.time >= cycle - 1e-6f) {
        if (looping) {
          r.time = 0.0f;
          r.burstDone.assign(bursts.size(), false);
        } else {
          // Emission ends here, but the state stays Playing until the last particle has died.
          r.time = cycle;
          r.emitting = false;
        }
      }
    }
  }
  if (r.state == State::Playing && !r.emitting && r.particles.empty()) r.state = State::Stopped;
}

void ParticleSystem::Awake() {
  if (gameObject() && !gameObject()->GetComponent<ParticleSystemRenderer>())
    gameObject()->AddComponent<ParticleSystemRenderer>();
}

void ParticleSystem::OnEnable() {
  auto& list = ActiveSystems();
  // A second entry would make the system advance twice per frame.
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
  if (playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
  auto& list = ActiveSystems();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
}

}  // namespace engine
