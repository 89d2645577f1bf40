// CameraActionEditor: the developer's recording mode for camera schedules.
// While `isEditor` is set, each key press runs a camera action at once and
// appends it, stamped with the current song time, to `cameraActions`:
//   A zoom, R turn-around, 1-4 angle swings, P reset.
#pragma once
#include <string>
#include <vector>

#include "analysis/CameraActionData.h"
#include "engine/core/Behaviour.h"

class CameraActionEditor : public engine::Behaviour {
public:
  bool isEditor = false;  // scene
  std::vector<CameraAction> cameraActions;

  void Update() override;
  // Saving a recording is not supported; the call does nothing.
  void CameraWriteFile(const std::string& songname);

private:
  float SongTime() const;
  void Record(CameraAction action, float time);
};
