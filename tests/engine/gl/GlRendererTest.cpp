// The OpenGL backend draws the render and UI components where the camera
// and the canvas say, in the colours the materials say. Runs on an X server
// (a private Xvfb when none is set) and Mesa's software renderer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "EngineFixture.h"
#include "XvfbDisplay.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/gl/GlRenderer.h"
#include "engine/gl/GlWindow.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageEffect.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/KeyboardFocus.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"

using namespace engine;

namespace {

// Renders small scenes into a 320x180 window and checks single pixels of what comes back. The
// fixture keeps one window and renderer open for a suite; a test builds a camera with shapes,
// effects or canvas graphics, then Render() runs an engine frame, draws it and reads the pixels
// into a Picture. The pixel to look at comes from projecting a world point through the camera or,
// for canvas graphics, from multiplying design units by kScale. Checks often pair a pixel that
// must carry the drawn colour with one that must still be kBackground, so drawing too much fails
// as well as drawing nothing.
constexpr int kW = 320, kH = 180;

// Pixels as the renderer hands them over: four bytes each, rows from the top of the picture down.
// The default size matches what Render() reads, so a Picture needs nothing but its bytes filled
// in.
struct Picture {
  std::vector<uint8_t> rgba;
  int width = kW, height = kH;
  // (x, y) in pixels from the bottom-left corner, like screen coordinates.
  Color At(float x, float y) const {
    int ix = std::clamp(static_cast<int>(x), 0, width - 1);
    // Rows are stored top first while y counts from the bottom, so y 0 reads row 179 and y 179
    // reads row 0. Both indices are clamped, so a point outside the picture reads the nearest edge
    // pixel instead of running past the vector.
    int iy = std::clamp(height - 1 - static_cast<int>(y), 0, height - 1);
    const uint8_t* p = &rgba[(static_cast<size_t>(iy) * width + ix) * 4];
    return Color::FromBytes(p[0], p[1], p[2]);
  }
  Color AtScreen(Vector3 screen) const { return At(screen.x, screen.y); }
};

float Brightness(Color c) { return (c.r + c.g + c.b) / 3.0f; }
// Compares the three colour channels one by one and leaves alpha out. The default tolerance of
// 0.06 is about 15 of 255 steps, which allows for rounding but not for a different colour.
bool Near(Color a, Color b, float tolerance = 0.06f) {
  return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance;
}
std::string Describe(Color c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The three channels differ from each other, so swapped channels would show. Its brightness is
// 0.4, the level that the brightness thresholds in the tests below have to stay clear of.
const Color kBackground = Color(0.2f, 0.4f, 0.6f);

// The window and renderer are static: the first SetUp that finds no window opens them and later
// tests draw into the same ones. GlUiTest inherits both the statics and TearDownTestSuite, so each
// of the two suites closes its window at its end and the next suite to run opens a new one.
class GlRendererTest : public EngineTest {
protected:
  static void TearDownTestSuite() {
    // The renderer goes first, while the window whose OpenGL context it was initialised on still
    // exists.
    renderer_.reset();
    window_.reset();
  }
  void TearDown() override {
    EngineTest::TearDown();
    Screen::width = 1280;  // the headless size other tests expect
    Screen::height = 720;
  }

  void SetUp() override {
    EngineTest::SetUp();
    std::string why;
    // Without a display or an OpenGL context the test is skipped rather than failed. As window_
    // then stays null, the next test tries again.
    if (!XvfbDisplay::Ensure(&why)) GTEST_SKIP() << why;
    if (!window_) {
      gl::WindowSettings s;
      s.title = "kuvo render test";
      s.width = kW;
      s.height = kH;
      s.resizable = false;
      s.vsync = false;
      s.msaaSamples = 0;  // exact pixels
      std::string error;
      window_ = gl::GlWindow::Open(s, &error);
      if (!window_) GTEST_SKIP() << "no OpenGL 3.3 context on " << XvfbDisplay::display() << ": " << error;
      renderer_ = std::make_unique<gl::GlRenderer>();
      ASSERT_TRUE(renderer_->Init());
    }
    // The pixel positions in the tests assume one drawable pixel per window unit; a scaled display
    // would move every sample.
    ASSERT_EQ(window_->drawableWidth(), kW);
    // Layout and hit tests before the first frame see the window's size too.
    Screen::width = kW;
    Screen::height = kH;
  }

  // By default the camera stands 10 units in front of the origin, looking along +z. Clearing to a
  // solid kBackground is what lets a test recognise a pixel that nothing was drawn on.
  Camera* MakeCamera(Vector3 position = {0, 0, -10}, Vector3 euler = {0, 0, 0}) {
    GameObject* go = GameObject::Create("Main Camera");
    go->tag = "MainCamera";
    go->transform()->localPosition = position;
    go->transform()->localRotation = Quaternion::Euler(euler);
    auto* cam = go->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = kBackground;
    return cam;
  }

  // The default "Unlit" shader puts the material colour on the screen unchanged, so tests can
  // compare pixels with it directly. Pass "Standard" where light should matter.
  static MeshRenderer* MakeShape(PrimitiveType type, Vector3 position, Color color, Vector3 size = Vector3::one(),
                                 const char* shader = "Unlit") {
    GameObject* go = GameObject::Create("Shape");
    go->transform()->localPosition = position;
    auto* f = go->AddComponent<MeshFilter>();
    f->primitive = type;
    f->size = size;
    auto* r = go->AddComponent<MeshRenderer>();
    r->material.color = color;
    r->material.shader = shader;
    return r;
  }

  // Each call advances the engine by one frame before drawing, so a second Render() in a test also
  // shows changes made since the first. Components added just before the call get their start in
  // that frame.
  Picture Render() {
    Frames(1);  // components start, particles simulate
    renderer_->RenderFrame(kW, kH);
    Picture p;
    p.rgba = renderer_->ReadPixels(kW, kH);
    return p;
  }

  static inline std::unique_ptr<gl::GlWindow> window_;
  static inline std::unique_ptr<gl::GlRenderer> renderer_;
};

// Every position is off the centre of the view, because a centred box would be its own mirror
// image. A flipped x or y axis would put the box on the mirrored spot and fail both checks.
TEST_F(GlRendererTest, ShapesAppearWhereTheCameraProjectsThem) {
  Camera* cam = MakeCamera();
  struct Case {
    Vector3 position;
    const char* where;
  };
  for (Case c :
       {Case{{3, 0, 0}, "right"}, Case{{-3, 0, 0}, "left"}, Case{{0, 2, 0}, "up"}, Case{{0, -2, 5}, "down and far"}}) {
    SCOPED_TRACE(c.where);
    MeshRenderer* r = MakeShape(PrimitiveType::Box, c.position, Color::red());
    Picture p = Render();
    Vector3 screen = cam->WorldToScreenPoint(c.position);
    EXPECT_TRUE(Near(p.AtScreen(screen), Color::red())) << Describe(p.AtScreen(screen));
    // The mirrored spot on the other side of the picture stays background.
    Vector3 mirrored{kW - screen.x, kH - screen.y, 0};
    EXPECT_TRUE(Near(p.AtScreen(mirrored), kBackground)) << Describe(p.AtScreen(mirrored));
    // The box has to be gone before the next case: the mirrored spot of "left" at x -3 is where
    // the "right" box stood at x 3, and would still be red.
    Object::Destroy(r->gameObject());
    Frames(1);
  }
}

TEST_F(GlRendererTest, LightFromAboveMakesTopFacesBrighterThanFrontFaces) {
  // Raised and tilted 35 degrees down, the camera sees both the top and the front of the box.
  MakeCamera({0, 3, -5}, {35, 0, 0});
  GameObject* sun = GameObject::Create("Sun");
  sun->transform()->localRotation = Quaternion::Euler(90, 0, 0);  // shining straight down
  sun->AddComponent<Light>();
  MakeShape(PrimitiveType::Box, {0, 0, 0}, Color(0.8f, 0.8f, 0.8f), {2, 2, 2}, "Standard");
  Picture p = Render();
  Camera* cam = Camera::main();
  // Both points lie on the surface of the 2-unit box, which reaches from -1 to 1 on each axis: y 1
  // is its top face, z -1 the face towards the camera.
  Color top = p.AtScreen(cam->WorldToScreenPoint({0, 1, 0.2f}));
  Color front = p.AtScreen(cam->WorldToScreenPoint({0, 0.2f, -1}));
  EXPECT_GT(Brightness(top), Brightness(front) + 0.15f) << "top " << Describe(top) << " front " << Describe(front);
  // Light falling straight down runs along the front face and adds nothing to it, so whatever
  // brightness is found there is ambient.
  EXPECT_GT(Brightness(front), 0.05f) << "the ambient light is missing";
}

TEST_F(GlRendererTest, ALineIsAStripOfItsWidthAndColour) {
  Camera* cam = MakeCamera();
  GameObject* go = GameObject::Create("Line");
  auto* line = go->AddComponent<LineRenderer>();
  line->SetPositions({{-4, 0, 0}, {4, 0, 0}});
  // A width of 0.6 reaches 0.3 to either side of the line: y 0.1 below is inside the strip and y
  // 0.8 outside. The last point is at x 4, so x 5 lies beyond the end.
  line->SetWidth(0.6f);
  line->SetColor(Color::green());
  Picture p = Render();
  EXPECT_TRUE(Near(p.AtScreen(cam->WorldToScreenPoint({0, 0, 0})), Color::green(), 0.1f));
  EXPECT_TRUE(Near(p.AtScreen(cam->WorldToScreenPoint({2, 0.1f, 0})), Color::green(), 0.1f));
  EXPECT_TRUE(Near(p.AtScreen(cam->WorldToScreenPoint({0, 0.8f, 0})), kBackground));
  EXPECT_TRUE(Near(p.AtScreen(cam->WorldToScreenPoint({5, 0, 0})), kBackground)) << "drawn past its last point";
}

TEST_F(GlRendererTest, ParticlesBrightenThePictureWhereTheyAre) {
  Camera* cam = MakeCamera();
  GameObject* go = GameObject::Create("Sparks");
  auto* ps = go->AddComponent<ParticleSystem>();
  // With no automatic start and a rate of 0, the picture holds just the five particles emitted
  // below. Zero speed keeps them on the origin and a lifetime of 10 outlasts the frames run here.
  ps->playOnAwake = false;
  ps->shape = ParticleSystemShapeType::Point;
  ps->startSpeed = FloatRange(0.0f);
  ps->startSize = FloatRange(2.0f);
  ps->startLifetime = FloatRange(10.0f);
  ps->rateOverTime = 0;
  auto* pr = go->AddComponent<ParticleSystemRenderer>();
  pr->material.shader = "Particles/Additive";
  // Lets the new components start before particles are emitted by hand.
  Frames(1);
  ps->Emit(5);
  Picture p = Render();
  // The particles add to what is behind them, so the test asks for a brighter pixel, above 0.6 on
  // a background of 0.4, and not for an exact colour. At size 2 they reach about one unit from the
  // origin, well short of x 3.
  EXPECT_GT(Brightness(p.AtScreen(cam->WorldToScreenPoint({0, 0, 0}))), Brightness(kBackground) + 0.2f);
  EXPECT_TRUE(Near(p.AtScreen(cam->WorldToScreenPoint({3, 0, 0})), kBackground));
}

TEST_F(GlRendererTest, ACameraDrawsOnlyIntoItsPartOfTheScreen) {
  Camera* cam = MakeCamera();
  // The rectangle is in fractions of the screen, here the left half. The red clear must stop at
  // its edge, and the half that no camera covers must come out black, not red or left over from an
  // earlier picture.
  cam->rect = Rect(0, 0, 0.5f, 1);
  cam->backgroundColor = Color::red();
  Picture p = Render();
  EXPECT_TRUE(Near(p.At(kW * 0.25f, kH * 0.5f), Color::red()));
  EXPECT_TRUE(Near(p.At(kW * 0.75f, kH * 0.5f), Color::black()));
}

class GlUiTest : public GlRendererTest {
protected:
  GameObject* MakeCanvas() {
    GameObject* go = GameObject::Create("Canvas");
    go->AddComponent<Canvas>();
    return go;
  }
  // A rectangle in the 1280x720 design space, anchored at the lower-left corner.
  template <class G>
  G* MakeGraphic(GameObject* canvas, Vector2 position, Vector2 size) {
    GameObject* go = GameObject::Create("Graphic");
    go->transform()->SetParent(canvas->transform(), false);
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = Vector2{0, 0};
    rt->pivot = Vector2{0, 0};
    rt->sizeDelta = size;
    rt->SetAnchoredPosition(position);
    return go->AddComponent<G>();
  }
  // 320 / 1280 = 0.25. The height gives the same factor, 180 / 720, so one scale serves both axes;
  // a change of kW or kH has to keep that ratio.
  static constexpr float kScale = static_cast<float>(kW) / 1280.0f;  // canvas units to pixels
};

TEST_F(GlUiTest, ImagesTextsAndFillsAreDrawnOverTheSceneAtTheCanvasScale) {
  MakeCamera();
  GameObject* canvas = MakeCanvas();
  auto* block = MakeGraphic<Image>(canvas, {0, 0}, {320, 180});
  block->color = Color::red();
  auto* bar = MakeGraphic<Image>(canvas, {640, 0}, {640, 180});
  bar->color = Color::green();
  bar->type = Image::Type::Filled;
  bar->fillMethod = Image::FillMethod::Horizontal;
  // Half of a bar from x 640 to 1280 ends at 960, so the sample at 800 must be green and the one
  // at 1120 must show the scene behind.
  bar->fillAmount = 0.5f;
  auto* label = MakeGraphic<Text>(canvas, {0, 400}, {1280, 200});
  label->text = "Kuvo 你好";
  label->fontSize = 120;
  label->alignment = TextAnchor::MiddleCenter;
  label->color = Color::white();
  Picture p = Render();

  EXPECT_TRUE(Near(p.At(160 * kScale, 90 * kScale), Color::red()));
  EXPECT_TRUE(Near(p.At(400 * kScale, 90 * kScale), kBackground)) << "the image is larger than its rectangle";
  EXPECT_TRUE(Near(p.At(800 * kScale, 90 * kScale), Color::green())) << "the filled half is missing";
  EXPECT_TRUE(Near(p.At(1120 * kScale, 90 * kScale), kBackground)) << "the unfilled half is drawn";
  // Glyph shapes depend on the font, so the test counts white pixels in the label's band, canvas y
  // 400 to 600 or rows 100 to 150, instead of looking at fixed spots. The background's 0.4 is far
  // below the 0.8 that counts.
  int bright = 0;
  for (int x = 0; x < kW; ++x)
    for (float y = 400 * kScale; y < 600 * kScale; y += 1) bright += Brightness(p.At(static_cast<float>(x), y)) > 0.8f;
  EXPECT_GT(bright, 100) << "the text left no white pixels";
  EXPECT_TRUE(Near(p.At(5, 650 * kScale), kBackground)) << "text outside its rectangle";
}

TEST_F(GlUiTest, ButtonsLookPressedWhileHeldAndGreyWhenTheyCannotBePressed) {
  MakeCamera();
  GameObject* canvas = MakeCanvas();
  auto* normal = MakeGraphic<Image>(canvas, {100, 300}, {200, 120});
  normal->gameObject()->AddComponent<Button>();
  auto* pressed = MakeGraphic<Image>(canvas, {500, 300}, {200, 120});
  pressed->gameObject()->AddComponent<Button>();
  auto* disabled = MakeGraphic<Image>(canvas, {900, 300}, {200, 120});
  disabled->gameObject()->AddComponent<Button>()->interactable = false;
  // The buttons need a frame to start and be laid out before a pointer press can find them.
  Frames(1);
  // The pointer works in screen pixels, so the middle of the second button, (600, 360) in canvas
  // units, becomes (150, 90). It stays down while the picture is drawn.
  UI::PointerDown(Vector2{600 * kScale, 360 * kScale});
  Picture p = Render();
  const Color up = p.At(200 * kScale, 360 * kScale);
  const Color down = p.At(600 * kScale, 360 * kScale);
  const Color grey = p.At(1000 * kScale, 360 * kScale);
  EXPECT_TRUE(Near(up, Color::white())) << Describe(up);
  EXPECT_LT(Brightness(down), Brightness(up) - 0.1f) << Describe(down);
  EXPECT_LT(Brightness(grey), Brightness(up) - 0.2f) << Describe(grey);
  // A pressed button is drawn a little smaller: its edge shows the background.
  EXPECT_TRUE(Near(p.At(503 * kScale, 303 * kScale), kBackground)) << Describe(p.At(503 * kScale, 303 * kScale));
  UI::PointerUp(Vector2{600 * kScale, 360 * kScale});
}

// The player sees where the keyboard focus is: a light ring just outside the
// focused control, and nothing around the others.
TEST_F(GlUiTest, TheFocusedControlHasARingAroundIt) {
  MakeCamera();
  GameObject* canvas = MakeCanvas();
  // Set before the first frame; the ring under test belongs to keyboard navigation on this canvas.
  canvas->GetComponent<Canvas>()->keyboardNavigation = true;
  auto* focused = MakeGraphic<Image>(canvas, {100, 300}, {200, 120});
  focused->color = Color::red();
  auto* button = focused->gameObject()->AddComponent<Button>();
  // Same size, colour and component as the first button, so the focus is the one thing that can
  // make their surroundings differ.
  auto* other = MakeGraphic<Image>(canvas, {500, 300}, {200, 120});
  other->color = Color::red();
  other->gameObject()->AddComponent<Button>();
  Frames(1);
  // Drawn straight away: a frame would let the focus go again, as nothing
  // in this bare scene makes the button a candidate a player could reach.
  KeyboardFocus::Focus(button);
  renderer_->RenderFrame(kW, kH);
  Picture p;
  p.rgba = renderer_->ReadPixels(kW, kH);
  KeyboardFocus::Focus(nullptr);
  // The focused button grows from its pivot, its lower-left corner, so its
  // left edge stays at x 100; the ring starts 2 pixels out and is 2 wide.
  const float ringX = 100 * kScale - 3.0f, middleY = 360 * kScale;
  EXPECT_GT(Brightness(p.At(ringX, middleY)), 0.6f) << Describe(p.At(ringX, middleY));
  // The button's top is at canvas y 420, pixel 105, and this sample is at pixel 112, above where
  // the ring should end.
  EXPECT_TRUE(Near(p.At(ringX, 450 * kScale), kBackground)) << "the ring reaches beyond the control";
  const float otherX = 500 * kScale - 3.0f;
  EXPECT_TRUE(Near(p.At(otherX, middleY), kBackground)) << Describe(p.At(otherX, middleY));
  EXPECT_TRUE(Near(p.At(200 * kScale, middleY), Color::red())) << "the ring covers the control";
}

TEST_F(GlUiTest, ParticlesInsideACanvasAreDrawnInCanvasUnits) {
  MakeCamera();
  GameObject* canvas = MakeCanvas();
  auto* anchor = MakeGraphic<Image>(canvas, {960, 540}, {10, 10});
  // The image is there to give the particle system a place on the canvas; being clear, it adds
  // nothing to the pixels measured.
  anchor->color = Color::clear();
  auto* ps = anchor->gameObject()->AddComponent<ParticleSystem>();
  ps->playOnAwake = false;
  ps->shape = ParticleSystemShapeType::Point;
  ps->startSpeed = FloatRange(0.0f);
  // 160 canvas units are 40 pixels, so the particles reach 20 pixels from (240, 135). The middle
  // of the picture, 80 pixels to the left, must stay untouched.
  ps->startSize = FloatRange(160.0f);  // canvas units
  ps->startLifetime = FloatRange(10.0f);
  ps->rateOverTime = 0;
  anchor->gameObject()->AddComponent<ParticleSystemRenderer>()->material.shader = "Particles/Additive";
  Frames(1);
  ps->Emit(4);
  Picture p = Render();
  // The pivot of the 10x10 rectangle sits at its lower-left corner.
  EXPECT_GT(Brightness(p.At(965 * kScale, 545 * kScale)), Brightness(kBackground) + 0.2f);
  EXPECT_TRUE(Near(p.At(640 * kScale, 360 * kScale), kBackground));
}

TEST_F(GlUiTest, ATextScaledByItsTransformIsDrawnWithLargerGlyphs) {
  MakeCamera();
  GameObject* canvas = MakeCanvas();
  auto* label = MakeGraphic<Text>(canvas, {240, 160}, {800, 400});
  label->text = "88";
  label->fontSize = 80;
  label->alignment = TextAnchor::MiddleCenter;
  // Counts bright pixels over the whole picture, because the scaled label is not where the plain
  // one was.
  auto count = [&](const Picture& p) {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) n += Brightness(p.At(static_cast<float>(x), static_cast<float>(y))) > 0.7f;
    return n;
  };
  const int plain = count(Render());
  // Scaling happens about the lower-left pivot, so the text's centre moves from canvas (640, 360)
  // to (240 + 800, 160 + 400) = (1040, 560). The larger digits still fit in the 1280x720 area
  // there; if they were cut off, the count would come out short.
  label->transform()->localScale = Vector3{2, 2, 1};
  const int scaled = count(Render());
  // Guards the ratio below: with hardly any pixels in the plain text, it would say nothing.
  EXPECT_GT(plain, 50);
  // Twice the size, four times the ink (give or take the glyphs' rounding).
  EXPECT_NEAR(static_cast<double>(scaled) / plain, 4.0, 0.8);
}

TEST_F(GlUiTest, ARadialFillCoversTheSweptPartOnly) {
  MakeCamera();
  GameObject* canvas = MakeCanvas();
  auto* dial = MakeGraphic<Image>(canvas, {440, 160}, {400, 400});
  dial->color = Color::white();
  dial->type = Image::Type::Filled;
  dial->fillMethod = Image::FillMethod::Radial360;
  dial->fillOrigin = 2;  // top
  dial->fillClockwise = true;
  dial->fillAmount = 0.25f;  // top to right
  Picture p = Render();
  // The dial's centre is pixel (160, 90) and its half width 50 pixels. Offsets of 30 pixels along
  // the diagonals land in the middle of each quarter, away from the edges of the sweep.
  const float cx = 640 * kScale, cy = 360 * kScale, d = 120 * kScale;
  EXPECT_TRUE(Near(p.At(cx + d, cy + d), Color::white())) << "upper right quarter";
  EXPECT_TRUE(Near(p.At(cx - d, cy + d), kBackground)) << "upper left quarter";
  EXPECT_TRUE(Near(p.At(cx + d, cy - d), kBackground)) << "lower right quarter";
}

TEST_F(GlRendererTest, ImageEffectsPassThePictureThroughTheirShaders) {
  Camera* cam = MakeCamera();
  // 20 units tall, the bar runs through every row of the view, which the row-by-row search further
  // down relies on. Pixel (20, 20) stays clear of it and shows the background.
  MakeShape(PrimitiveType::Box, {0, 0, 0}, Color::white(), {0.4f, 20, 1});  // a thin upright bar
  Picture plain = Render();
  auto* inversion = cam->gameObject()->AddComponent<ColorInversionEffect>();
  inversion->Fade = 1.0f;
  Picture inverted = Render();
  // The inverse of the background (0.2, 0.4, 0.6) is (0.8, 0.6, 0.4). A Fade of 0 must then give
  // the original picture back.
  EXPECT_TRUE(Near(inverted.At(20, 20), Color(0.8f, 0.6f, 0.4f))) << Describe(inverted.At(20, 20));
  inversion->Fade = 0.0f;
  EXPECT_TRUE(Near(Render().At(20, 20), kBackground));
  // Switched off so that the wave is the one effect left, which the pass count at the end of the
  // test depends on.
  inversion->SetEnabled(false);

  auto* wave = cam->gameObject()->AddComponent<WaveDistortionEffect>();
  wave->amplitude = 0.03f;
  Picture waved = Render();
  // The bar's rows are shifted sideways by different amounts.
  auto barCentre = [](const Picture& p, int y) {
    float sum = 0, n = 0;
    for (int x = 0; x < kW; ++x)
      if (Brightness(p.At(static_cast<float>(x), static_cast<float>(y))) > 0.9f) sum += static_cast<float>(x), n += 1;
    return n > 0 ? sum / n : -1.0f;
  };
  float lo = 1e9f, hi = -1e9f;
  for (int y = 10; y < kH - 10; y += 5) {
    float c = barCentre(waved, y);
    ASSERT_GE(c, 0) << "row " << y << " lost the bar";
    lo = std::min(lo, c);
    hi = std::max(hi, c);
  }
  // Compares rows with each other: a bar moved sideways as a whole would give hi - lo = 0 and
  // fail.
  EXPECT_GT(hi - lo, 2.0f) << "the wave moved nothing";
  // The control: without effects the bar stands in the middle. Pixel indices count from a pixel's
  // left edge, so a bar over pixels 156 to 163 averages 159.5, not 160, which the tolerance allows
  // for.
  EXPECT_NEAR(barCentre(plain, kH / 2), kW / 2.0f, 1.5f);
  EXPECT_EQ(renderer_->stats().passes, 1);
}

TEST_F(GlRendererTest, AMeshDocumentIsDrawnInsteadOfThePrimitiveAndABrokenOneFallsBack) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("kuvo_render_meshes-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "Meshes");
  // A triangle pointing right: its left half covers the centre, its tip is thin.
  std::ofstream(root / "Meshes" / "Wedge.mesh.json")
      << R"({"positions": [-1,-1,0, -1,1,0, 1,0,0], "indices": [0,1,2]})";
  // Three numbers make a single vertex, but the indices also ask for vertices 1 and 2.
  std::ofstream(root / "Meshes" / "Broken.mesh.json") << R"({"positions": [0,0,0], "indices": [0,1,2]})";
  Resources::AddRoot(root);
  Camera* cam = MakeCamera();
  MeshRenderer* wedge = MakeShape(PrimitiveType::Box, {-2, 0, 0}, Color::green(), {2, 2, 2});
  wedge->GetComponent<MeshFilter>()->mesh = "Meshes/Wedge";
  MeshRenderer* broken = MakeShape(PrimitiveType::Box, {3, 0, 0}, Color::red());
  broken->GetComponent<MeshFilter>()->mesh = "Meshes/Broken";
  Picture p = Render();
  // The size of 2 doubles the mesh, so around x -2 the wedge runs from -4 to its tip at 0. x -3.5
  // is inside it, while a 2-unit box would end at -3 and an unscaled wedge too.
  EXPECT_TRUE(Near(p.AtScreen(cam->WorldToScreenPoint({-3.5f, 0, 0})), Color::green()));
  // A box would fill this corner; the wedge does not.
  EXPECT_TRUE(Near(p.AtScreen(cam->WorldToScreenPoint({-0.2f, 1.8f, 0})), kBackground));
  EXPECT_TRUE(Near(p.AtScreen(cam->WorldToScreenPoint({3, 0, 0})), Color::red())) << "no fallback to the box";
  EXPECT_TRUE(log.Contains("mesh \"Meshes/Broken\""));
  // Takes this test's folder out again and keeps the other roots, so later lookups do not search a
  // folder that is deleted next.
  Resources::SetRoots([&] {
    auto roots = Resources::roots();
    roots.erase(std::remove(roots.begin(), roots.end(), root), roots.end());
    return roots;
  }());
  std::filesystem::remove_all(root);
}

TEST_F(GlRendererTest, AScreenshotFileHoldsThePictureShown) {
  MakeCamera();
  MakeShape(PrimitiveType::Sphere, {0, 0, 0}, Color::yellow(), {3, 3, 3});
  Picture p = Render();
  // The process id keeps test processes running side by side from writing to the same file.
  const std::string file =
      (std::filesystem::temp_directory_path() / ("kuvo_render_test-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(gl::WritePng(file, kW, kH, p.rgba));
  int w = 0, h = 0, n = 0;
  // The 4 makes stb_image return four channels whatever the file holds, matching the layout of
  // p.rgba.
  stbi_uc* read = stbi_load(file.c_str(), &w, &h, &n, 4);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  // PNG is lossless, so every byte must match, alpha included. stb_image returns the top row
  // first, as Picture stores it, so a picture written upside down would fail here too.
  EXPECT_EQ(std::vector<uint8_t>(read, read + static_cast<size_t>(w) * h * 4), p.rgba);
  stbi_image_free(read);
  std::filesystem::remove(file);
}

}  // namespace
