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
#pragma once
#include "engine/core/Behaviour.h"

class CameraLookAhead : public engine::Behaviour {
public:
  float aheadSeconds = 0.5f;
  float maxAheadSeconds = 1.5f;
  float share = 0.5f;
  float height = -1.5f;
  float shareLookingBack = 0.5f;
  float maxAheadLookingBack = 1.5f;

  void Awake() override { Place(); }
  void Update() override { Place(); }

private:
  void Place();
  // 0 while the camera looks along the track or across it, 1 looking straight back.
  static float LookingBack();
  float KeepDancerInView(float lead, float v) const;
  // Part of the screen kept clear around the dancer at each edge, more than
  // the framing check asks, for the camera's follow lag.
  static constexpr float kViewMargin = 0.05f;
};
