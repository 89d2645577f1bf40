// ParticleSystem: emits and simulates particles as data, once per frame
// after Update (scaled time unless `useUnscaledTime`). A backend draws
// `particles()` with the ParticleSystemRenderer of the same object.
//
// Life of a system:
//   Play     starts emitting (resumes when paused; nothing when playing).
//            A system with playOnAwake plays each time it becomes active.
//   emitting for `duration` seconds after `startDelay`, again and again when
//            `looping`; a one-shot system stops by itself when its last
//            particle has died.
//   Stop     stops emitting; living particles play out (StopEmittingAndClear
//            removes them too). Clear removes living particles only.
//   Becoming inactive stops the system and clears its particles.
// Play/Stop/Clear/Pause act on child systems too unless told otherwise.
#pragma once
#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Math.h"
#include "engine/render/Renderer.h"

namespace engine {

class LoadContext;

// A value drawn uniformly from [min, max] for each particle (a constant when equal).
struct FloatRange {
  float min = 0.0f;
  float max = 0.0f;
  constexpr FloatRange() = default;
  constexpr FloatRange(float value) : min(value), max(value) {}
  constexpr FloatRange(float lo, float hi) : min(lo), max(hi) {}
  float Lerp(float t) const { return min + (max - min) * t; }
  // A number, or [min, max].
  static void ReadJson(const nlohmann::json& j, FloatRange& out, LoadContext& ctx);
};

struct GradientKey {
  float time = 0.0f;  // 0..1 of the particle's life
  Color color;
};

// Colour keys blended linearly; no keys reads as white.
struct Gradient {
  std::vector<GradientKey> keys;
  Color Evaluate(float t) const;
  // [[time, colour], ...] or [{"time": t, "color": c}, ...]
  static void ReadJson(const nlohmann::json& j, Gradient& out, LoadContext& ctx);
};

struct ParticleBurst {
  float time = 0.0f;  // seconds into each cycle
  int count = 0;
  // [time, count] or {"time": t, "count": n}
  static void ReadJson(const nlohmann::json& j, ParticleBurst& out, LoadContext& ctx);
};

enum class ParticleSystemSimulationSpace { Local = 0, World = 1 };
enum class ParticleSystemShapeType { Cone = 0, Sphere = 1, Box = 2, Point = 3 };
enum class ParticleSystemStopBehavior { StopEmitting = 0, StopEmittingAndClear = 1 };

struct Particle {
  Vector3 position;  // in the simulation space
  Vector3 velocity;
  Color startColor;
  Color color;  // startColor × colour over lifetime
  float startSize = 1.0f;
  float size = 1.0f;  // startSize × size over lifetime
  float startLifetime = 1.0f;
  float remainingLifetime = 1.0f;
  float age() const { return startLifetime - remainingLifetime; }
};

class ParticleSystem : public Behaviour {
public:
  // Main.
  float duration = 5.0f;
  bool looping = true;
  float startDelay = 0.0f;
  FloatRange startLifetime{5.0f};
  FloatRange startSpeed{5.0f};
  FloatRange startSize{1.0f};
  Color startColor = Color::white();
  float gravityModifier = 0.0f;
  ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
  float simulationSpeed = 1.0f;
  bool useUnscaledTime = false;
  bool playOnAwake = true;
  int maxParticles = 1000;
  // 0 picks a seed per system; any other value repeats the same particles.
  uint32_t randomSeed = 0;

  // Emission.
  float rateOverTime = 10.0f;  // particles per second
  std::vector<ParticleBurst> bursts;

  // Shape: emits from the object's origin region along local +z (cone, box,
  // point) or outwards (sphere).
  ParticleSystemShapeType shape = ParticleSystemShapeType::Cone;
  float shapeAngle = 25.0f;  // cone half-angle, degrees
  float shapeRadius = 1.0f;
  Vector3 shapeBoxSize = Vector3::one();

  // Over lifetime.
  Gradient colorOverLifetime;
  Vector2 sizeOverLifetime{1.0f, 1.0f};  // size multiplier at birth and at death

  void Play(bool withChildren = true);
  void Stop(bool withChildren = true, ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
  void Pause(bool withChildren = true);
  void Clear(bool withChildren = true);
  // Emits `count` particles at once, whatever the state.
  void Emit(int count);
  // Advances this system alone by `dt` seconds (the frame does this).
  void Simulate(float dt);

  bool isPlaying() const { return run_.state == State::Playing; }
  bool isPaused() const { return run_.state == State::Paused; }
  bool isStopped() const { return run_.state == State::Stopped; }
  bool isEmitting() const { return run_.state == State::Playing && run_.emitting; }
  int particleCount() const { return static_cast<int>(run_.particles.size()); }
  const std::vector<Particle>& particles() const { return run_.particles; }
  // Seconds into the current cycle.
  float time() const { return run_.time; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

private:
  enum class State { Stopped, Playing, Paused };
  // What a system is doing, as opposed to how it is set up: a copy of a
  // system starts stopped and empty.
  struct Runtime {
    Runtime() = default;
    Runtime(const Runtime&) {}
    Runtime& operator=(const Runtime&) { return *this; }
    State state = State::Stopped;
    bool emitting = false;
    float time = 0.0f;
    float delayLeft = 0.0f;
    float emitAccumulator = 0.0f;
    std::vector<bool> burstDone;
    std::vector<Particle> particles;
    uint64_t rng = 0;
  };
  template <class Fn>
  void ForSelfAndChildren(bool withChildren, Fn fn);
  void EmitCycle(float from, float to);
  void EmitOne();
  float NextRandom();  // [0, 1)

  Runtime run_;
};

class ParticleSystemRenderer : public Renderer {
public:
  enum class RenderMode { Billboard = 0, Stretch = 1, HorizontalBillboard = 2, VerticalBillboard = 3 };
  RenderMode renderMode = RenderMode::Billboard;
};

}  // namespace engine
