// CameraLookAhead: the point the game camera follows. It rides ahead of the
// dancer (its parent) towards the next figure on the track: a share of the
// way there, at least `aheadSeconds` and at most `maxAheadSeconds` of track,
// so the camera is centred between the dancer and what comes next at any
// speed and across long gaps. Scene content: the share, the two bounds and
// how far below the dancer's feet the point sits (lower tilts the view down
// onto the track). The camera's own follow smoothing evens out the jumps
// from one figure to the next.
#pragma once
#include "engine/core/Behaviour.h"

class CameraLookAhead : public engine::Behaviour {
public:
  float aheadSeconds = 0.5f;
  float maxAheadSeconds = 1.5f;
  float share = 0.5f;
  float height = -1.5f;

  void Awake() override { Place(); }
  void Update() override { Place(); }

private:
  void Place();
};
