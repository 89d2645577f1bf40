// CameraActionData: a built-in song's camera schedule as it is stored in the
// packaged resources. These are plain records; running the actions and the
// presets that author them belong to the camera choreography.
#pragma once
#include <cstdint>
#include <vector>

enum class CameraActionEnum : int32_t { Reset = 0, Round = 1, Zoom = 2, Angle = 3 };

// The kinds of action an authoring tool adds next (not read by the game).
enum class CameraActionEditorType : int32_t {
  Reset = 0,
  Round = 1,
  Zoom = 2,
  Angle50 = 3,
  Angle34 = 4,
  Angle142 = 5,
  Angle208 = 6,
};

struct CameraAction {
  CameraActionEnum actionEnum = CameraActionEnum::Reset;
  float nodeTime = 0.0f;  // song time in seconds at which the action starts
  int32_t roundCount = 0;
  float zoom = 0.0f;
  float angleX = 0.0f;
  float angleY = 0.0f;
  float totalTime = 0.0f;  // seconds
};

struct CameraActionData {
  CameraActionEditorType actionEnum = CameraActionEditorType::Reset;  // authoring only
  float nodeTime = 0.0f;                                              // authoring only
  std::vector<CameraAction> CameraActions;                            // ascending nodeTime

  // Presets and the default schedule belong to the camera choreography
  // (defined in gameplay/CameraControl.cpp).
  static CameraAction GetCameraAction(int index);
  static std::vector<CameraAction> GetCameraActions(float songLenght);
  int AddNote(CameraActionEditorType actionEnum, float nodeTime);
  void RemoveNote(int index);
};
