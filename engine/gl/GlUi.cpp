/*
 * Turns the object tree of each root canvas into batches of coloured, textured triangles in screen
 * pixels, with the origin at the bottom-left. Draw sets the GL state and starts the walk;
 * DrawObject recurses, handing tint and press shrink down by value, and Corners maps rectangles to
 * pixels. The drawing methods call Use to declare the state they need, then Push vertices into one
 * shared batch. State that Flush or the scissor applies may change only after the vertices pushed
 * under the old state have been flushed.
 */
#include "engine/gl/GlUi.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/gl/GlRenderer.h"
#include "engine/gl/Mat4.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/TextBreak.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/KeyboardFocus.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollArea.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine::gl {

namespace {

Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Rich-text tags (<b>, <color=#fff>, </size>, …) are not drawn.
std::string StripTags(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A tag is dropped only when its name is known and ends at '>' or '='. So "<b>Hi</b> <3" gives
    // "Hi <3", since the last '<' has no '>' after it, and "<bold>" stays as text.
    if (s[i] == '<') {
      size_t close = s.find('>', i);
      if (close != std::string::npos) {
        size_t j = i + 1;
        if (j < close && s[j] == '/') ++j;
        size_t nameStart = j;
        while (j < close && std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
        const std::string name = s.substr(nameStart, j - nameStart);
        if ((name == "b" || name == "i" || name == "color" || name == "size" || name == "material" || name == "quad") &&
            (j == close || s[j] == '=')) {
          i = close;
          continue;
        }
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace

GlUi::GlUi(GlRenderer& renderer) : renderer_(renderer) {}

void GlUi::Draw(int width, int height, FrameStats& stats) {
  width_ = width;
  height_ = height;
  const GlProgram& p = renderer_.uiProgram();
  p.Use();
  p.Set("uViewProj", Mat4::Ortho(0, static_cast<float>(width), 0, static_cast<float>(height), -1, 1));
  p.Set("uView", Mat4::Identity());
  p.Set("uTex", 0);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  // The source is added unscaled, so the shader must output colour already multiplied by its
  // alpha; colour with zero alpha then only adds light.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  texture_ = renderer_.whiteTexture().id();
  // No Use call passes -1, so the first one of the frame counts as a change and stores all its
  // values, whatever the last frame left behind.
  mode_ = -1;
  for (Canvas* canvas : Canvas::rootCanvases()) {
    GameObject* go = canvas->gameObject();
    // The whole parent chain is asked here, because DrawObject checks only an object's own flag
    // and relies on having come down through active parents.
    if (!go || !go->activeInHierarchy() || !canvas->isActiveAndEnabled()) continue;
    DrawObject(go, *canvas, Look{}, stats);
  }
  Flush();
  ApplyScissor(ScissorBox{});
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  text_.EndFrame();
}

bool GlUi::Corners(GameObject* go, const Canvas& canvas, const Look& look, Quad& out) const {
  auto* rt = go->GetComponent<RectTransform>();
  if (!rt) return false;
  (void)rt->canvasRect();  // brings the anchored layout up to date
  const Transform* root = canvas.transform();
  const Transform* t = go->transform();
  const Vector2 half = canvas.size() * 0.5f;
  const float scale = canvas.scaleFactor();
  const Rect r = rt->rect();
  const Vector2 local[4] = {r.min(), {r.x + r.width, r.y}, r.max(), {r.x, r.y + r.height}};
  for (int i = 0; i < 4; ++i) {
    const Vector3 inRoot = root->InverseTransformPoint(t->TransformPoint(Vector3{local[i].x, local[i].y, 0.0f}));
    // Root space is centred on the canvas, so adding half its size moves the origin to the
    // bottom-left corner before scaling. For an 800x600 canvas at scale 2, root point (0, 0)
    // becomes (400, 300) and then pixel (800, 600).
    Vector2 px = (Vector2{inRoot.x, inRoot.y} + half) * scale;
    if (look.scale != 1.0f) px = look.scaleCentre + (px - look.scaleCentre) * look.scale;
    out.p[i] = px;
  }
  return true;
}

// Draws particles first, then the object's graphics, its children and the focus ring, each over
// what came before. look is a copy, so changes made here reach the children but not the siblings.
void GlUi::DrawObject(GameObject* go, const Canvas& canvas, Look look, FrameStats& stats) {
  if (!go->activeSelf() || go->destroyPending()) return;
  if (auto* sel = go->GetComponent<Selectable>(); sel && sel->isActiveAndEnabled()) {
    if (!sel->interactable) {
      look.tint = Mul(look.tint, Color(0.55f, 0.55f, 0.58f, 0.75f));
    } else if (sel->isPressed()) {
      look.tint = Mul(look.tint, Color(0.78f, 0.78f, 0.8f, 1.0f));
      Quad q;
      Look plain = look;
      if (Corners(go, canvas, plain, q)) {
        // Opposite corners give the middle even of a rotated control. Children inherit this
        // centre, so a button's label shrinks towards the button's middle, not its own.
        look.scaleCentre = (q.p[0] + q.p[2]) * 0.5f;
        look.scale *= 0.94f;
      }
    }
  }
  const ParticleSystem* system = go->GetComponent<ParticleSystem>();
  const ParticleSystemRenderer* particles = go->GetComponent<ParticleSystemRenderer>();
  if (system && particles && particles->isVisible() && system->particleCount() > 0) {
    DrawParticles(*system, *particles, canvas, look.tint);
    ++stats.uiElements;
  }
  for (const auto& c : go->components()) {
    auto* graphic = dynamic_cast<Graphic*>(c.get());
    if (!graphic || !graphic->isActiveAndEnabled() || graphic->destroyPending()) continue;
    Quad q;
    if (!Corners(go, canvas, look, q)) continue;
    const Color color = Mul(graphic->color, look.tint);
    if (color.a <= 0.001f) continue;
    if (auto* image = dynamic_cast<Image*>(graphic)) {
      DrawImage(*image, q, color);
      ++stats.uiElements;
    } else if (auto* text = dynamic_cast<Text*>(graphic)) {
      // Glyphs grow with the rectangle: a text scaled by its transform (a
      // combo counter's pop) is drawn larger, not just laid out wider.
      const float rectWidth = go->GetComponent<RectTransform>()->rect().width;
      // Drawn pixels per layout unit, with transform scale and press shrink included: a rectangle
      // 100 wide drawn across 300 pixels gives 3, so font size 20 is rendered at 60. A width near
      // zero cannot be divided by, so the canvas scale stands in.
      const float pixelsPerUnit =
          rectWidth > 1e-3f ? (q.p[1] - q.p[0]).magnitude() / rectWidth : canvas.scaleFactor() * look.scale;
      DrawText(*text, q, color, pixelsPerUnit);
      ++stats.uiElements;
    }
  }
  // A mask clips what lies under it to its rectangle (its bounds on screen).
  const RectMask2D* mask = go->GetComponent<RectMask2D>();
  Quad clip;
  const bool clips = mask && mask->isActiveAndEnabled() && Corners(go, canvas, look, clip);
  const ScissorBox outer = scissor_;
  if (clips) {
    // The scissor acts when vertices are drawn, not when they are pushed, so those queued under
    // the outer clip go out first. They include the mask object's own graphics, which its mask
    // therefore does not cut.
    Flush();
    ScissorBox box{clip.p[0].x, clip.p[0].y, clip.p[0].x, clip.p[0].y, true};
    for (const Vector2& p : clip.p) {
      box.x0 = std::min(box.x0, p.x), box.y0 = std::min(box.y0, p.y);
      box.x1 = std::max(box.x1, p.x), box.y1 = std::max(box.y1, p.y);
    }
    if (outer.on) {
      // Nested masks show only their overlap. Without one the box turns inside out, such as x0 =
      // 120 and x1 = 100, and ApplyScissor makes its width 0 so that nothing shows.
      box.x0 = std::max(box.x0, outer.x0), box.y0 = std::max(box.y0, outer.y0);
      box.x1 = std::min(box.x1, outer.x1), box.y1 = std::min(box.y1, outer.y1);
    }
    ApplyScissor(box);
  }
  for (Transform* child : go->transform()->children()) DrawObject(child->gameObject(), canvas, look, stats);
  if (clips) {
    // The children's last vertices still need the inner clip. Restoring the outer one before the
    // focus ring lets the ring reach outside this mask, though not outside an enclosing one.
    Flush();
    ApplyScissor(outer);
  }
  if (Selectable* focused = KeyboardFocus::focusedControl(); focused && focused->gameObject() == go) {
    Quad q;
    if (Corners(go, canvas, look, q)) {
      DrawFocusRing(q, canvas.scaleFactor());
      ++stats.uiElements;
    }
  }
}

void GlUi::DrawFocusRing(const Quad& q, float scaleFactor) {
  // Clear of the control by a small gap, so the ring reads as a frame around
  // it on a dark page as on a bright button.
  // At least two pixels each, so a small window still shows it.
  const float gap = std::max(2.0f, 4.0f * scaleFactor), width = std::max(2.0f, 3.0f * scaleFactor);
  Vector2 u = q.p[1] - q.p[0], v = q.p[3] - q.p[0];
  const float lu = u.magnitude(), lv = v.magnitude();
  if (lu <= 0.0f || lv <= 0.0f) return;
  const Vector2 du = u * ((gap + width) / lu), dv = v * ((gap + width) / lv);
  const Vector2 o = q.p[0] - du - dv;
  u = u + du * 2.0f;
  v = v + dv * 2.0f;
  // At scale 1 the quad reaches 4 + 3 = 7 pixels past each side: a 100x40 control gives 114x54,
  // with inner = 7.2 and radius = 14.2.
  const float w = lu + 2.0f * (gap + width), h = lv + 2.0f * (gap + width);
  // The corner follows the rounded panels' own rounding, widened by the gap.
  const float inner = std::min(std::min(lu, lv) * 0.5f, std::max(6.0f, std::min(lu, lv) * 0.18f));
  const float radius = std::min(std::min(w, h) * 0.5f, inner + gap + width);
  Use(renderer_.whiteTexture().id(), 4, radius, Vector2{w, h});
  // Use does not compare the ring width, so rings of another width still in the batch are drawn
  // before the value changes. If Use has just flushed, this Flush finds nothing to do.
  if (ring_ != width) {
    Flush();
    ring_ = width;
  }
  const Color c(1.0f, 1.0f, 1.0f, 0.9f);
  Push(o, c, {0, 0});
  Push(o + u, c, {1, 0});
  Push(o + u + v, c, {1, 1});
  Push(o, c, {0, 0});
  Push(o + u + v, c, {1, 1});
  Push(o + v, c, {0, 1});
}

void GlUi::ApplyScissor(const ScissorBox& box) {
  scissor_ = box;
  if (!box.on) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  glEnable(GL_SCISSOR_TEST);
  // Edges are rounded outwards so that partly covered pixels stay visible: 10.4 to 20.2 gives x =
  // 10 and a width of 21 - 10 = 11. glScissor rejects negative sizes, hence the lower bound of 0.
  const int x = static_cast<int>(std::floor(box.x0)), y = static_cast<int>(std::floor(box.y0));
  glScissor(x, y, std::max(0, static_cast<int>(std::ceil(box.x1)) - x),
            std::max(0, static_cast<int>(std::ceil(box.y1)) - y));
}

void GlUi::Use(unsigned texture, int mode, float radius, Vector2 size, bool additive) {
  // Radius and size hold for a whole batch but matter only to the rounded modes. Ignoring them
  // elsewhere lets plain quads of different sizes share one draw call.
  const bool changed = texture != texture_ || mode != mode_ || additive != additive_ ||
                       ((mode == 2 || mode == 4) && (radius != radius_ || !(size == size_)));
  if (!changed) return;
  // Must run before the fields below are overwritten, because Flush reads them for the older
  // vertices.
  Flush();
  texture_ = texture;
  mode_ = mode;
  radius_ = radius;
  size_ = size;
  additive_ = additive;
}

void GlUi::Flush() {
  if (batch_.empty()) return;
  const GlProgram& p = renderer_.uiProgram();
  p.Set("uMode", mode_ < 0 ? 0 : mode_);
  p.Set("uAdditive", additive_ ? 1 : 0);
  p.Set("uSize", size_);
  p.Set("uRadius", radius_);
  p.Set("uRing", ring_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture_);
  renderer_.stream().DrawTriangles(batch_);
  batch_.clear();
}

void GlUi::Push(Vector2 p, Color c, Vector2 uv) { batch_.push_back({Vector3{p.x, p.y, 0}, c, uv}); }

void GlUi::DrawImage(const Image& image, const Quad& q0, Color color) {
  Quad q = q0;
  const GlTexture* tex = image.sprite.empty() ? nullptr : renderer_.textures().Get(image.sprite);
  const unsigned texId = tex ? tex->id() : renderer_.whiteTexture().id();
  Vector2 u = q.p[1] - q.p[0], v = q.p[3] - q.p[0];

  if (tex && image.preserveAspect && tex->height() > 0) {
    const float want = static_cast<float>(tex->width()) / static_cast<float>(tex->height());
    const float lu = u.magnitude(), lv = v.magnitude();
    if (lu > 0 && lv > 0) {
      Vector2 c = q.p[0] + u * 0.5f + v * 0.5f;
      // The side that is too long shrinks and the centre stays. A 200x100 picture has want = 2: in
      // a 300x100 rectangle u shrinks to 200, in a 100x100 one v shrinks to 50.
      if (lu / lv > want)
        u = u * (want * lv / lu);
      else
        v = v * (lu / want / lv);
      q.p[0] = c - u * 0.5f - v * 0.5f;
      q.p[1] = q.p[0] + u;
      q.p[3] = q.p[0] + v;
      q.p[2] = q.p[0] + u + v;
    }
  }
  auto at = [&](float s, float t) { return q.p[0] + u * s + v * t; };
  const Color pc = color;

  if (image.type == Image::Type::Sliced && !tex) {
    const float w = u.magnitude(), h = v.magnitude();
    // The rounding is 18% of the shorter side, at least 6 pixels but at most half that side:
    // 200x50 gives 9, 20x8 gives 4. DrawFocusRing repeats this formula, so the two must change
    // together.
    const float radius = std::min(std::min(w, h) * 0.5f, std::max(6.0f, std::min(w, h) * 0.18f));
    Use(texId, 2, radius, Vector2{w, h});
  } else {
    Use(texId, 0);
  }

  if (image.type != Image::Type::Filled) {
    Push(at(0, 0), pc, {0, 0});
    Push(at(1, 0), pc, {1, 0});
    Push(at(1, 1), pc, {1, 1});
    Push(at(0, 0), pc, {0, 0});
    Push(at(1, 1), pc, {1, 1});
    Push(at(0, 1), pc, {0, 1});
    return;
  }
  const float f = Mathf::Clamp01(std::isfinite(image.fillAmount) ? image.fillAmount : 0.0f);
  if (f <= 0.0f) return;
  if (image.fillMethod == Image::FillMethod::Horizontal || image.fillMethod == Image::FillMethod::Vertical) {
    // Positions and texture coordinates share one range, so filling uncovers the picture instead
    // of squeezing it. With f = 0.25 from the end, s0 = 0.75 shows the picture's right quarter in
    // place.
    float s0 = 0, s1 = 1, t0 = 0, t1 = 1;
    const bool fromEnd = image.fillOrigin == 1;
    if (image.fillMethod == Image::FillMethod::Horizontal) {
      if (fromEnd)
        s0 = 1 - f;
      else
        s1 = f;
    } else {
      if (fromEnd)
        t0 = 1 - f;
      else
        t1 = f;
    }
    Push(at(s0, t0), pc, {s0, t0});
    Push(at(s1, t0), pc, {s1, t0});
    Push(at(s1, t1), pc, {s1, t1});
    Push(at(s0, t0), pc, {s0, t0});
    Push(at(s1, t1), pc, {s1, t1});
    Push(at(s0, t1), pc, {s0, t1});
    return;
  }
  // Radial fills: a fan from the centre (an edge's middle, a corner) to the
  // rectangle's border, swept from the origin edge.
  Vector2 centre{0.5f, 0.5f};
  // Angles are degrees in the rectangle's unit space, 0 pointing right and growing
  // counter-clockwise; cw = -1 reverses the sweep.
  float start = 0, total = 360;
  const int origin = std::clamp(image.fillOrigin, 0, 3);
  const float cw = image.fillClockwise ? -1.0f : 1.0f;
  if (image.fillMethod == Image::FillMethod::Radial360) {
    const float starts[4] = {-90, 0, 90, 180};  // bottom, right, top, left
    start = starts[origin];
    total = 360;
  } else if (image.fillMethod == Image::FillMethod::Radial180) {
    const Vector2 centres[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};  // bottom, left, top, right
    const float into[4] = {90, 0, -90, 180};
    centre = centres[origin];
    // into points from the edge's middle into the rectangle, and the sweep starts a quarter turn
    // to one side. Bottom origin, clockwise: 90 + 90 = 180 (left), running down to 0 (right).
    start = into[origin] - cw * 90;
    total = 180;
  } else {
    const Vector2 centres[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};  // bottom-left, top-left, top-right, bottom-right
    const float into[4] = {45, -45, -135, 135};
    centre = centres[origin];
    start = into[origin] - cw * 45;
    total = 90;
  }
  // Casts a ray from the centre and returns where it leaves the unit square, the nearer hit of the
  // two edges it heads for. From the middle at 45 degrees both are about 0.707 away, which gives
  // (1, 1).
  auto border = [&](float degrees) {
    const float a = degrees * kDeg2Rad;
    const Vector2 d{std::cos(a), std::sin(a)};
    float k = 1e9f;
    if (std::fabs(d.x) > 1e-6f) {
      float tx = d.x > 0 ? (1 - centre.x) / d.x : -centre.x / d.x;
      if (tx >= 0) k = std::min(k, tx);
    }
    // A ray running along an edge must skip that edge. From (0.5, 0) at 180 degrees, a sine
    // rounded just below zero would otherwise give distance 0 and drop the point onto the centre.
    if (std::fabs(d.y) > 1e-6f) {
      float ty = d.y > 0 ? (1 - centre.y) / d.y : -centre.y / d.y;
      if (ty >= 0) k = std::min(k, ty);
    }
    if (k > 1e8f) k = 0;
    return Vector2{centre.x + d.x * k, centre.y + d.y * k};
  };
  // A full turn gets 64 steps: half of 360 degrees takes 32, while a tenth of 90 gives 1.6 and is
  // raised to 2.
  const int steps = std::max(2, static_cast<int>(std::ceil(64.0f * f * total / 360.0f)));
  const float sweep = total * f;
  Vector2 prev = border(start);
  for (int i = 1; i <= steps; ++i) {
    Vector2 next = border(start + cw * sweep * static_cast<float>(i) / static_cast<float>(steps));
    Push(at(centre.x, centre.y), pc, centre);
    Push(at(prev.x, prev.y), pc, prev);
    Push(at(next.x, next.y), pc, next);
    prev = next;
  }
}

void GlUi::DrawParticles(const ParticleSystem& system, const ParticleSystemRenderer& renderer, const Canvas& canvas,
                         Color look) {
  const Material& mat = renderer.material;
  const bool hasTint = mat.HasProperty("_TintColor");
  // A _TintColor of 0.5 is neutral, as it doubles to 1. Alpha is capped at 1 afterwards, while the
  // colour channels may go beyond and brighten the particle.
  Color tint = hasTint ? mat.GetColor("_TintColor") * 2.0f : mat.color;
  tint.a = hasTint ? std::min(mat.GetColor("_TintColor").a * 2.0f, 1.0f) : mat.color.a;
  tint = Mul(tint, look);
  const Transform* root = canvas.transform();
  const Transform* t = system.transform();
  const Vector2 half = canvas.size() * 0.5f;
  const float scale = canvas.scaleFactor();
  const bool local = system.simulationSpace == ParticleSystemSimulationSpace::Local;
  const float sizeScale = local ? t->lossyScale().x : 1.0f;
  const GlTexture* tex = mat.mainTexture.empty() ? nullptr : renderer_.textures().Get(mat.mainTexture);
  const bool additive =
      !(mat.shader.find("Alpha") != std::string::npos || mat.shader.find("Transparent") != std::string::npos);
  Use(tex ? tex->id() : renderer_.whiteTexture().id(), tex ? 0 : 3, 0, {}, additive);
  for (const Particle& p : system.particles()) {
    const Vector3 world = local ? t->TransformPoint(p.position) : p.position;
    const Vector3 inRoot = root->InverseTransformPoint(world);
    const Vector2 c = (Vector2{inRoot.x, inRoot.y} + half) * scale;
    const float h = std::fabs(p.size * sizeScale) * 0.5f * scale;
    if (!(h > 0.05f)) continue;
    const Color col{p.color.r * tint.r, p.color.g * tint.g, p.color.b * tint.b,
                    std::clamp(p.color.a * tint.a, 0.0f, 1.0f)};
    Push(c + Vector2{-h, -h}, col, {0, 0});
    Push(c + Vector2{h, -h}, col, {1, 0});
    Push(c + Vector2{h, h}, col, {1, 1});
    Push(c + Vector2{-h, -h}, col, {0, 0});
    Push(c + Vector2{h, h}, col, {1, 1});
    Push(c + Vector2{-h, h}, col, {0, 1});
  }
}

void GlUi::DrawText(const Text& text, const Quad& q, Color color, float scaleFactor) {
  if (text.text.empty() || !text_.available()) return;
  const std::string content = text.richText ? StripTags(text.text) : text.text;
  const int px = std::clamp(static_cast<int>(std::lround(static_cast<float>(text.fontSize) * scaleFactor)), 4, 400);
  Vector2 u = q.p[1] - q.p[0], v = q.p[3] - q.p[0];
  const float width = u.magnitude(), height = v.magnitude();
  if (width <= 0.5f || height <= 0.5f) return;
  const Vector2 ux = u / width, vy = v / height;

  // Lines: the text's own breaks, then wrapping at the rectangle's width.
  std::vector<std::string> lines;
  size_t begin = 0;
  // The "<=" lets text that ends in a line break yield a last empty line, which counts towards the
  // block's height and so shifts middle and lower alignment.
  while (begin <= content.size()) {
    size_t end = content.find('\n', begin);
    if (end == std::string::npos) end = content.size();
    std::string paragraph = content.substr(begin, end - begin);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    if (text.horizontalOverflow == Text::HorizontalWrapMode::Overflow ||
        text_.Measure(paragraph, px, false, false) <= width + 1) {
      lines.push_back(paragraph);
    } else {
      std::string line;
      for (const std::string& piece : TextBreakPieces(paragraph)) {
        std::string candidate = line + piece;
        // Pieces are added until the next would not fit. An empty line takes any piece, so one
        // wider than the rectangle stays whole on its own line instead of leaving a blank line
        // before it.
        if (!line.empty() && text_.Measure(candidate, px, false, false) > width + 1) {
          while (!line.empty() && line.back() == ' ') line.pop_back();
          lines.push_back(line);
          line = piece;
        } else {
          line = candidate;
        }
      }
      lines.push_back(line);
    }
    if (end == content.size()) break;
    begin = end + 1;
  }

  const float lineHeight = static_cast<float>(text_.LineHeight(px)) * std::max(text.lineSpacing, 0.1f);
  const float blockHeight = lineHeight * static_cast<float>(lines.size());
  const int a = static_cast<int>(text.alignment);
  const int row = a / 3, col = a % 3;  // row 0 upper, 1 middle, 2 lower
  // For height 100 and blockHeight 40 this becomes 100 for upper, 70 for middle and 40 for lower.
  float top;                           // distance from the rectangle's bottom to the block's top
  if (row == 0)
    top = height;
  else if (row == 1)
    top = (height + blockHeight) * 0.5f;
  else
    top = blockHeight;
  const bool axisAligned = std::fabs(ux.y) < 1e-4f && std::fabs(vy.x) < 1e-4f;

  for (size_t i = 0; i < lines.size(); ++i) {
    GlText::Line line = text_.Render(lines[i], px, false, false);
    if (!line.texture) continue;
    const float w = static_cast<float>(line.width), h = static_cast<float>(line.height);
    float x = col == 0 ? 0.0f : col == 1 ? (width - w) * 0.5f : width - w;
    // Centres the line's texture in its row: with top = 100, lineHeight = 30 and h = 24, the line
    // at i = 1 has its top at 100 - 30 - 3 = 67.
    float yTop = top - lineHeight * static_cast<float>(i) - (lineHeight - h) * 0.5f;
    Vector2 o = q.p[0] + ux * x + vy * (yTop - h);
    if (axisAligned) o = Vector2{std::round(o.x), std::round(o.y)};
    Use(line.texture->id(), 1);
    // Texture rows were stored bottom-up, so v = 1 is the glyphs' top.
    Vector2 p0 = o, p1 = o + ux * w, p2 = o + ux * w + vy * h, p3 = o + vy * h;
    Push(p0, color, {0, 0});
    Push(p1, color, {1, 0});
    Push(p2, color, {1, 1});
    Push(p0, color, {0, 0});
    Push(p2, color, {1, 1});
    Push(p3, color, {0, 1});
  }
}

}  // namespace engine::gl
