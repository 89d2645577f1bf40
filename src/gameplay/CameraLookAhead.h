// CameraLookAhead: the point the game camera follows. It rides ahead of the
// dancer (its parent) towards the next figure on the track: a share of the
// way there, at least `aheadSeconds` and at most `maxAheadSeconds` of track,
// so the camera is centred between the dancer and what comes next at any
// speed and across long gaps. Scene content: the share, the two bounds and
// how far below the dancer's feet the point sits (lower tilts the view down
// onto the track). The camera's own follow smoothing evens out the jumps
// from one figure to the next.
// When a camera routine swings round to look back along the track, the
// camera stands ahead of the dancer: the point then rides nearer the next
// figure (`shareLookingBack`, up to `maxAheadLookingBack` of track) so the
// figure stays in front of the lens while the dancer is seen down the track.
// A figure too far ahead to fit beside the dancer, or a dancer whose head
// would rise into the heads-up display's band, moves the point back along
// the lens (up to `maxPullBack`): the dancer gets smaller only while it must.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

class CameraLookAhead : public engine::Behaviour {
public:
  float aheadSeconds = 0.5f;
  float maxAheadSeconds = 1.5f;
  float share = 0.5f;
  float height = -1.5f;
  float shareLookingBack = 0.5f;
  float maxAheadLookingBack = 1.5f;
  // How far back along the lens the camera may step so that a far figure
  // fits in the frame beside the dancer (world units).
  float maxPullBack = 0.0f;
  // Share of the picture's height at the top that the heads-up display
  // takes: the camera steps back rather than put the dancer's head there.
  float topClear = 0.0f;
  // Seconds before a beat from which the figure after it is kept in view too.
  float previewSeconds = 0.0f;

  void Awake() override { Place(); }
  void Update() override { Place(); }

private:
  void Place();
  engine::Vector3 PointFor(float lead, float v, float pull) const;
  bool Shows(engine::Vector3 world, float lead, float v, float pull) const;
  bool HeadClear(float lead, float v, float pull) const;
  // Above the dancer's feet: a raised arm, or the top of a jump.
  static constexpr float kHeadTop = 3.5f;
  // 0 while the camera looks along the track or across it, 1 looking straight back.
  static float LookingBack();
  float KeepDancerInView(float lead, float v, float pull) const;
  // Where a figure's first piece starts, as the framing probe finds it.
  static constexpr float kFigureLead = 0.1f;
  // Part of the screen kept clear around the dancer at each edge, more than
  // the framing check asks, for the camera's follow lag.
  static constexpr float kViewMargin = 0.05f;
};
