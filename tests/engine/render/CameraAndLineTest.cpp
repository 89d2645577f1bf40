/*
 * Checks where a camera puts world points on the screen and how a line keeps its points.
 * MakeCamera builds the tagged camera the camera tests share, and Multiply applies the matrices by
 * hand, so the point conversions can be compared with a separate calculation. The line test needs
 * no camera: it looks at the stored points and draws nothing.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Screen.h"

using namespace engine;

namespace {

class CameraTest : public EngineTest {
protected:
  // The pose is off the origin and turned about two axes, so a swapped axis or a wrong sign in a
  // conversion changes the result.
  Camera* MakeCamera(bool ortho) {
    GameObject* go = GameObject::Create("Main Camera");
    go->tag = "MainCamera";
    go->transform()->localPosition = Vector3{1, 3, -10};
    go->transform()->localRotation = Quaternion::Euler(15, 20, 0);
    auto* cam = go->AddComponent<Camera>();
    cam->orthographic = ortho;
    return cam;
  }

  // Column-major, as OpenGL stores matrices: row 0 of column 3 is m[12]. out must not be the same
  // array as v, because out[row] is cleared before v is read.
  static void Multiply(const float m[16], const float v[4], float out[4]) {
    for (int row = 0; row < 4; ++row) {
      out[row] = 0;
      for (int col = 0; col < 4; ++col) out[row] += m[col * 4 + row] * v[col];
    }
  }
};

TEST_F(CameraTest, TheMainCameraIsTheEnabledOneTaggedMainCamera) {
  GameObject* other = GameObject::Create("Other");
  other->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* cam = MakeCamera(false);
  EXPECT_EQ(Camera::main(), cam);
  cam->SetEnabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(CameraTest, APointAheadOfTheCameraLandsInTheMiddleOfTheScreen) {
  Camera* cam = MakeCamera(false);
  const Vector3 ahead = cam->transform()->position() + cam->transform()->forward() * 7.0f;
  const Vector3 s = cam->WorldToScreenPoint(ahead);
  EXPECT_NEAR(s.x, Screen::width * 0.5f, 1e-2f);
  EXPECT_NEAR(s.y, Screen::height * 0.5f, 1e-2f);
  EXPECT_NEAR(s.z, 7.0f, 1e-4f);
}

TEST_F(CameraTest, ScreenAndWorldPointsConvertBothWaysAndAgreeWithTheMatrices) {
  for (bool ortho : {false, true}) {
    SCOPED_TRACE(ortho ? "orthographic" : "perspective");
    ResetEngineState();
    Camera* cam = MakeCamera(ortho);
    const Vector3 world{2.5f, 1.0f, 4.0f};
    const Vector3 screen = cam->WorldToScreenPoint(world);
    // screen.z carries the depth, without which a pixel would stand for a whole ray of points.
    const Vector3 back = cam->ScreenToWorldPoint(screen);
    EXPECT_NEAR(back.x, world.x, 1e-3f);
    EXPECT_NEAR(back.y, world.y, 1e-3f);
    EXPECT_NEAR(back.z, world.z, 1e-3f);

    float view[16], proj[16], eye[4], clip[4];
    cam->WorldToCameraMatrix(view);
    cam->ProjectionMatrix(proj);
    const float p[4] = {world.x, world.y, world.z, 1};
    Multiply(view, p, eye);
    Multiply(proj, eye, clip);
    // Perspective needs the division by w; in the orthographic pass w is 1 and nothing changes.
    const float ndcX = clip[0] / clip[3], ndcY = clip[1] / clip[3];
    EXPECT_NEAR((ndcX * 0.5f + 0.5f) * Screen::width, screen.x, 1e-2f);
    EXPECT_NEAR((ndcY * 0.5f + 0.5f) * Screen::height, screen.y, 1e-2f);
    EXPECT_NEAR(-eye[2], screen.z, 1e-3f);  // GL eye space looks down −z
  }
}

TEST_F(CameraTest, ALinesPointsAreSetByIndexAndOutOfRangeIndicesAreRefusedWithAnError) {
  GameObject* go = GameObject::Create("Line");
  auto* line = go->AddComponent<LineRenderer>();
  line->SetPositionCount(2);
  line->SetPosition(0, Vector3{-20, 0, 0});
  line->SetPosition(1, Vector3{21, 0, 0});
  // With two points the valid indices are 0 and 1; the refused call must not grow the line.
  line->SetPosition(2, Vector3{99, 0, 0});
  EXPECT_TRUE(log.Contains("LineRenderer.SetPosition index 2 out of bounds"));
  EXPECT_EQ(line->positionCount(), 2);
  EXPECT_EQ(line->GetPosition(1), (Vector3{21, 0, 0}));
  line->SetPositionCount(3);
  EXPECT_EQ(line->GetPosition(2), Vector3{});

  GameObject* copy = Instantiate(go);
  EXPECT_EQ(copy->GetComponent<LineRenderer>()->GetPosition(0), (Vector3{-20, 0, 0}));
}

}  // namespace
