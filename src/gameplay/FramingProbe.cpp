/*
 * Samples, during play, whether the dancer and the next figure project inside the screen, and
 * turns the counts into percentages for a log line. Sample() feeds it once per frame and does
 * nothing but add to running totals, the list of dancer sizes and a tally per camera routine. The
 * medians, shares and summary texts are worked out from those totals on request, so they can be
 * read at any time, also before the first frame.
 */
#include "gameplay/FramingProbe.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "gameplay/DancerController.h"
#include "gameplay/DancerOnScreen.h"
#include "gameplay/GameManager.h"
#include "state/Global.h"

namespace {
// The middle of the dancer's body, above its feet.
constexpr float kDancerMiddle = 1.0f;
// A figure's first piece starts 0.1 s of track after its beat; half a unit
// into it and half a unit up is where the eye finds it.
constexpr float kFigureLead = 0.1f;

// Angle swings are told apart by their yaw, as the presets are.
std::string RoutineName(const GameManager& game) {
  // cameraActionIndex is taken as the number of actions already begun, so the one in force sits
  // one place before it: 3 means cameraActions[2]. Zero, or an index past the list, falls back to
  // the opening.
  const int started = game.cameraActionIndex;
  if (started <= 0 || started > static_cast<int>(game.cameraActions.size())) return "Opening";
  const CameraAction& a = game.cameraActions[static_cast<size_t>(started - 1)];
  switch (a.actionEnum) {
    case CameraActionEnum::Reset:
      return "Reset";
    case CameraActionEnum::Round:
      return "Round";
    case CameraActionEnum::Zoom:
      return "Zoom";
    case CameraActionEnum::Angle:
      return fmt::format("Angle {:g}", a.angleX);
  }
  return "Reset";
}
}  // namespace

bool FramingProbe::InFrame(const engine::Camera& camera, engine::Vector3 world) {
  // The depth test is needed because a point behind the lens can still project to coordinates
  // inside the picture. On a screen 1000 wide, x must lie between 30 and 970.
  const engine::Vector3 s = camera.WorldToScreenPoint(world);
  const float w = static_cast<float>(engine::Screen::width), h = static_cast<float>(engine::Screen::height);
  return s.z > 0.0f && s.x >= w * kMargin && s.x <= w * (1.0f - kMargin) && s.y >= h * kMargin &&
         s.y <= h * (1.0f - kMargin);
}

void FramingProbe::Sample() {
  GameManager* game = GameManager::instance;
  DancerController* dancer = DancerController::instance;
  engine::Camera* camera = engine::Camera::main();
  // Leaving before frames_ is raised keeps such frames out of the denominators as well as the
  // counts.
  if (!game || !game->isPlay || !dancer || !camera || !game->audioSource) return;
  const float now = game->audioSource->time();
  const float v = Global::g_XMoveVelocity;
  ++frames_;
  const bool dancerShown =
      InFrame(*camera, dancer->transform()->position() + engine::Vector3{0.0f, kDancerMiddle, 0.0f});
  dancer_ += dancerShown ? 1 : 0;
  // Starts true so that a frame with no figure ahead is judged on the dancer alone in both_;
  // withFigure_ stays as it was for that frame.
  bool figureShown = true;
  for (const NodeAction& action : game->nodeActionTimes) {
    if (action.nodeActionTime <= now) continue;
    ++withFigure_;
    // Track x is song time multiplied by speed: a beat at 10 s and a speed of 5 give (10 + 0.1) *
    // 5 + 0.5 = 51.
    figureShown = InFrame(*camera, {(action.nodeActionTime + kFigureLead) * v + 0.5f, 0.5f, 0.0f});
    figure_ += figureShown ? 1 : 0;
    break;
  }
  both_ += dancerShown && figureShown ? 1 : 0;
  // A dancer that cannot be measured (no model, a part behind the lens) is
  // not seen at any size.
  float size = 0.0f;
  if (engine::GameObject* model = CurrentDancerModel())
    if (const auto seen = MeasureDancer(*camera, *model)) {
      size = seen->HeightShare(static_cast<float>(engine::Screen::width), static_cast<float>(engine::Screen::height));
      covered_ += seen->CoveredBy(HudAreas()) ? 1 : 0;
    }
  // Pushed on each counted frame, zero included, so sizes_ has as many entries as frames_ and the
  // size figures cover the same frames as the shares.
  sizes_.push_back(size);
  Tally& routine = byRoutine_[RoutineName(*game)];
  ++routine.frames;
  routine.both += dancerShown && figureShown ? 1 : 0;
}

// Works on a copy because nth_element reorders its range. With an even count it returns the upper
// of the two middle values: of four sizes, the third smallest.
double FramingProbe::SizeMedian() const {
  if (sizes_.empty()) return 0.0;
  std::vector<float> sorted = sizes_;
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  return *middle;
}

double FramingProbe::SmallShare() const {
  if (sizes_.empty()) return 0.0;
  const auto small = std::count_if(sizes_.begin(), sizes_.end(), [](float s) { return s < kSmall; });
  return static_cast<double>(small) / static_cast<double>(sizes_.size());
}

std::string FramingProbe::Summary() const {
  return fmt::format(
      "framing: dancer {:.1f} %, next figure {:.1f} %, both {:.1f} % of {} frames of play, dancer size median {:.1f} "
      "%, under {:.0f} %: {:.1f} % of frames, covered: {:.1f} %",
      100.0 * DancerShare(), 100.0 * FigureShare(), 100.0 * BothShare(), frames_, 100.0 * SizeMedian(), 100.0 * kSmall,
      100.0 * SmallShare(), 100.0 * CoveredShare());
}

std::string FramingProbe::RoutineSummary() const {
  std::string out = "framing by camera routine:";
  const char* sep = " ";
  // The map is sorted by name, so routines are printed alphabetically and not in the order they
  // ran.
  for (const auto& [name, tally] : byRoutine_) {
    out += fmt::format("{}{} {:.1f} % of {}", sep, name, 100.0 * tally.BothShare(), tally.frames);
    sep = ", ";
  }
  return out;
}
