// GlShaders: the GLSL 330 sources of the backend's programs. Lighting is a
// simple, cheap model that reads well in a low-poly scene: hemisphere
// ambient, Lambert plus a soft specular per light, a rim term, emission and
// distance fog. Lines and particles are drawn from streamed vertices with a
// soft profile computed in the shader, so no textures are needed for glow.
#pragma once

namespace engine::gl::shaders {

// The position goes to world space first and then to view space, so vWorld and vDepth describe the
// same point. The camera looks along negative z in view space, hence the minus sign: a point 10
// units ahead gives a vDepth of 10, which the fog compares with its start and end. vNormal is left
// at any length here, because interpolation shortens it anyway and the fragment shader normalises
// it. The layout qualifiers need GLSL 330, so a #version line has to be put in front of this text
// before it is compiled.
inline constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uView;
uniform mat4 uProj;
uniform mat3 uNormalMat;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out float vDepth;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = uNormalMat * aNormal;
  vUv = aUv;
  vec4 v = uView * w;
  vDepth = -v.z;
  gl_Position = uProj * v;
}
)";

// Light adds up per source. A w of 0 marks a direction without falloff; otherwise the falloff is
// squared and ends at the range, so range 10 at distance 5 gives 0.5 * 0.5 = 0.25. uLightCount
// must not exceed the array size of 8. In the grid, abs(fract(g - 0.5) - 0.5) is the distance to
// the nearest whole number (g = 2.1 gives 0.1), and dividing by fwidth turns it into pixels. Fog
// comes last so that it also covers emission and grid. The colour is not multiplied by alpha,
// unlike in the streamed shaders, so blending must do that.
inline constexpr const char* kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in float vDepth;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform vec4 uRimColor;       // a coloured light round the silhouette: rgb, strength in a
uniform int uLit;
uniform int uHasTex;
uniform sampler2D uTex;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform int uLightCount;
uniform vec4 uLightPos[8];    // w = 0: xyz is the direction towards the light
uniform vec4 uLightColor[8];  // rgb * intensity, w = range
uniform vec3 uCameraPos;
uniform vec3 uFog;            // enabled, start, end
uniform vec3 uFogColor;
uniform vec3 uGrid;           // cell size (world units), line width (pixels), on
uniform vec3 uGridColor;
out vec4 fragColor;
void main() {
  vec4 base = uColor;
  if (uHasTex == 1) base *= texture(uTex, vUv);
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 col;
  if (uLit == 1) {
    vec3 V = normalize(uCameraPos - vWorld);
    vec3 light = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    vec3 specular = vec3(0.0);
    for (int i = 0; i < uLightCount; ++i) {
      vec3 L;
      float att = 1.0;
      if (uLightPos[i].w == 0.0) {
        L = normalize(uLightPos[i].xyz);
      } else {
        vec3 d = uLightPos[i].xyz - vWorld;
        float dist = length(d);
        L = d / max(dist, 1e-4);
        float k = clamp(1.0 - dist / max(uLightColor[i].w, 1e-3), 0.0, 1.0);
        att = k * k;
      }
      float ndl = max(dot(n, L), 0.0);
      vec3 H = normalize(L + V);
      light += uLightColor[i].rgb * ndl * att;
      specular += uLightColor[i].rgb * pow(max(dot(n, H), 0.0), 24.0) * 0.18 * att * step(0.0, ndl);
    }
    float rim = pow(1.0 - max(dot(n, V), 0.0), 3.0) * 0.22;
    col = base.rgb * light + specular + rim * (base.rgb + uEmission) + uEmission;
    col += pow(1.0 - max(dot(n, V), 0.0), 2.0) * uRimColor.rgb * uRimColor.a;
  } else {
    col = base.rgb + uEmission;
  }
  if (uGrid.z > 0.5) {
    // Glowing lines on the world's x/z grid, one pixel sharp at any distance
    // and fading where cells get smaller than a few pixels.
    vec2 g = vWorld.xz / uGrid.x;
    vec2 w = fwidth(g);
    vec2 d = abs(fract(g - 0.5) - 0.5) / max(w, vec2(1e-5));
    float line = 1.0 - clamp(min(d.x, d.y) / max(uGrid.y, 0.5), 0.0, 1.0);
    line *= 1.0 - smoothstep(0.15, 0.5, max(w.x, w.y));
    col += uGridColor * line;
  }
  if (uFog.x > 0.5) {
    float f = clamp((vDepth - uFog.y) / max(uFog.z - uFog.y, 1e-3), 0.0, 1.0);
    col = mix(col, uFogColor, f);
  }
  fragColor = vec4(col, base.a);
}
)";

// Streamed geometry (ribbons, particles, UI): position, colour, uv.
inline constexpr const char* kStreamVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj;
uniform mat4 uView;
out vec4 vColor;
out vec2 vUv;
out float vDepth;
void main() {
  vColor = aColor;
  vUv = aUv;
  vDepth = -(uView * vec4(aPos, 1.0)).z;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Ribbon: v runs across the ribbon; a bright core and, with uGlow, a soft
// halo around it. Premultiplied output (blend ONE, ONE_MINUS_SRC_ALPHA, or
// ONE, ONE when additive).
inline constexpr const char* kRibbonFragment = R"(
in vec4 vColor;
in vec2 vUv;
in float vDepth;
uniform float uCore;  // part of the width that is solid
uniform float uGlow;  // halo strength
uniform vec3 uFog;
uniform vec3 uFogColor;
out vec4 fragColor;
void main() {
  float d = abs(vUv.y * 2.0 - 1.0);
  float edge = fwidth(d) * 1.5;
  float core = 1.0 - smoothstep(uCore - edge, uCore + edge, d);
  float halo = uGlow * pow(max(1.0 - d, 0.0), 2.2) * 0.55;
  float a = clamp(core + halo, 0.0, 1.0) * vColor.a;
  vec3 rgb = vColor.rgb * (core + halo);
  if (uFog.x > 0.5) {
    float f = clamp((vDepth - uFog.y) / max(uFog.z - uFog.y, 1e-3), 0.0, 1.0);
    rgb = mix(rgb, uFogColor * a, f);
  }
  fragColor = vec4(rgb * vColor.a, a);
}
)";

// Particle: a soft round spot, or the material's texture.
inline constexpr const char* kParticleFragment = R"(
in vec4 vColor;
in vec2 vUv;
in float vDepth;
uniform int uHasTex;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  vec4 c = vColor;
  if (uHasTex == 1) {
    c *= texture(uTex, vUv);
  } else {
    float r = length(vUv * 2.0 - 1.0);
    float spot = pow(clamp(1.0 - r, 0.0, 1.0), 1.6);
    c.a *= spot;
  }
  fragColor = vec4(c.rgb * c.a, c.a);
}
)";

// UI in pixels: uViewProj maps the screen; texture optional; fill masks.
inline constexpr const char* kUiFragment = R"(
in vec4 vColor;
in vec2 vUv;
in float vDepth;
uniform int uMode;      // 0 colour x texture, 1 text (texture alpha), 2 rounded panel, 3 soft spot, 4 rounded ring
uniform int uAdditive;  // light is added to what lies beneath
uniform sampler2D uTex;
uniform vec2 uSize;     // rounded panel: size in pixels
uniform float uRadius;  // rounded panel: corner radius in pixels
uniform float uRing;    // rounded ring: width in pixels, inward from the edge
out vec4 fragColor;
void main() {
  vec4 c = vColor;
  if (uMode == 1) {
    c.a *= texture(uTex, vUv).a;
  } else if (uMode == 2 || uMode == 4) {
    vec2 p = (vUv - 0.5) * uSize;
    vec2 q = abs(p) - (uSize * 0.5 - vec2(uRadius));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - uRadius;
    c.a *= clamp(0.5 - d, 0.0, 1.0);
    if (uMode == 4) c.a *= clamp(d + uRing + 0.5, 0.0, 1.0);
  } else if (uMode == 3) {
    float r = length(vUv * 2.0 - 1.0);
    c.a *= pow(clamp(1.0 - r, 0.0, 1.0), 1.6);
  } else {
    c *= texture(uTex, vUv);
  }
  // Premultiplied: an additive draw leaves the destination's share whole.
  fragColor = vec4(c.rgb * c.a, uAdditive == 1 ? 0.0 : c.a);
}
)";

// Sky: a vertical gradient over the camera's rectangle.
inline constexpr const char* kSkyVertex = R"(
out vec2 vUv;
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  vUv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// With the horizon at 0.4, a pixel at height 0.7 gets h = 0.3 and t = 0.3 / 0.6 = 0.5, before the
// power bends the gradient towards the top colour. Below the horizon t stays 0, so the plain
// horizon colour continues downwards. The exponential adds a band of light on both sides of the
// horizon: 35 per cent at the line itself, about 10 per cent at a distance of 0.1. The lower limit
// of 0.05 keeps the division valid when the horizon lies at or above the top edge.
inline constexpr const char* kSkyFragment = R"(
in vec2 vUv;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform float uHorizonY;  // screen height of the horizon, 0..1
out vec4 fragColor;
void main() {
  float h = vUv.y - uHorizonY;
  float t = clamp(h / max(1.0 - uHorizonY, 0.05), 0.0, 1.0);
  vec3 c = mix(uHorizon, uTop, pow(t, 0.7));
  c += uHorizon * 0.35 * exp(-abs(h) * 12.0);
  fragColor = vec4(c, 1.0);
}
)";

// Full-screen passes: the vertex shader covers the target with one triangle.
inline constexpr const char* kPassVertex = R"(
out vec2 vUv;
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  vUv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Alpha is set to 1 so that whatever blending left in the source's alpha channel does not travel
// on to the next target. Sampling goes by uv and not by pixel, so source and destination may
// differ in size.
inline constexpr const char* kCopyFragment = R"(
in vec2 vUv;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() { fragColor = vec4(texture(_MainTex, vUv).rgb, 1.0); }
)";

// The shift depends on the height alone, so each row of pixels moves sideways as a whole.
// _Amplitude is a fraction of the width: 0.01 on a 1920 pixel picture moves a row by up to 19
// pixels, or 26 with the second wave's extra 35 per cent. That second wave runs the other way at
// another frequency, which hides the regular pattern. _Frequency counts full waves over the
// height. Rows pushed past the border rely on the source texture clamping to its edge.
inline constexpr const char* kWaveFragment = R"(
in vec2 vUv;
uniform sampler2D _MainTex;
uniform float _Amplitude;
uniform float _Frequency;
uniform float _Speed;
uniform float _TimeX;
out vec4 fragColor;
void main() {
  float shift = sin(vUv.y * _Frequency * 6.2831853 + _TimeX * _Speed) * _Amplitude;
  shift += sin(vUv.y * _Frequency * 2.3 * 6.2831853 - _TimeX * _Speed * 1.7) * _Amplitude * 0.35;
  fragColor = vec4(texture(_MainTex, vec2(vUv.x + shift, vUv.y)).rgb, 1.0);
}
)";

// _Fade blends from the picture at 0 to its negative at 1. Halfway every colour meets at the same
// grey: 0.8 and its inverse 0.2 both give 0.5, so a slow fade passes through a flat picture. The
// clamp stops values outside 0..1 from overshooting.
inline constexpr const char* kInversionFragment = R"(
in vec2 vUv;
uniform sampler2D _MainTex;
uniform float _Fade;
out vec4 fragColor;
void main() {
  vec3 c = texture(_MainTex, vUv).rgb;
  fragColor = vec4(mix(c, vec3(1.0) - c, clamp(_Fade, 0.0, 1.0)), 1.0);
}
)";

// _Distortion is in pixels, because it is multiplied by the size of one pixel. The vertical shift
// reads uv.x after it has been moved, so swapping the two lines changes the pattern. The soft
// colour averages two samples three pixels away on a diagonal, and max lets it brighten but not
// darken: c = 0.2 beside soft = 0.6 ends at 0.4, while c = 0.6 beside soft = 0.2 stays 0.6. An
// unset _ScreenResolution is zero, and the lower limit of 1 avoids dividing by it.
inline constexpr const char* kDreamFragment = R"(
in vec2 vUv;
uniform sampler2D _MainTex;
uniform float _TimeX;
uniform float _Speed;
uniform float _Distortion;
uniform vec4 _ScreenResolution;
out vec4 fragColor;
void main() {
  vec2 res = max(_ScreenResolution.xy, vec2(1.0));
  vec2 px = 1.0 / res;
  float t = _TimeX * _Speed * 0.2;
  vec2 uv = vUv;
  uv.x += sin(uv.y * 10.0 + t) * _Distortion * px.x;
  uv.y += cos(uv.x * 8.0 + t * 1.3) * _Distortion * px.y;
  vec3 c = texture(_MainTex, uv).rgb;
  vec3 soft = (texture(_MainTex, uv + px * 3.0).rgb + texture(_MainTex, uv - px * 3.0).rgb) * 0.5;
  fragColor = vec4(mix(c, max(c, soft), 0.5), 1.0);
}
)";

// Brightness is the strongest channel and not a weighted sum, so a pure blue counts as fully
// bright. The colour is scaled as a whole, which keeps its hue, and rises gradually from the
// threshold: with 0.6, a brightness of 0.8 gives k = 0.5. At a threshold of 1 the divisor would be
// zero without the lower limit; a source that holds no values above 1 then yields black.
inline constexpr const char* kBloomPrefilterFragment = R"(
in vec2 vUv;
uniform sampler2D _MainTex;
uniform float _Threshold;
out vec4 fragColor;
void main() {
  vec3 c = texture(_MainTex, vUv).rgb;
  float b = max(c.r, max(c.g, c.b));
  float k = clamp((b - _Threshold) / max(1.0 - _Threshold, 1e-3), 0.0, 1.0);
  fragColor = vec4(c * k, 1.0);
}
)";

// This is one half of a two-step blur: run it once along x and once along y, feeding the first
// result into the second. The offsets fall between texels so that linear filtering averages two
// neighbours in one read; with nearest filtering the blur would be coarser. The weights add up to
// 0.227 + 2 * 0.316 + 2 * 0.070 = 0.999, so brightness is kept. Steps are measured in the source's
// texels, so a smaller source gives a wider blur on screen.
inline constexpr const char* kBlurFragment = R"(
in vec2 vUv;
uniform sampler2D _MainTex;
uniform float _DirX;
uniform float _DirY;
out vec4 fragColor;
void main() {
  vec2 px = vec2(_DirX, _DirY) / vec2(textureSize(_MainTex, 0));
  vec3 c = texture(_MainTex, vUv).rgb * 0.227;
  c += (texture(_MainTex, vUv + px * 1.385).rgb + texture(_MainTex, vUv - px * 1.385).rgb) * 0.316;
  c += (texture(_MainTex, vUv + px * 3.231).rgb + texture(_MainTex, vUv - px * 3.231).rgb) * 0.070;
  fragColor = vec4(c, 1.0);
}
)";

// The glow is added and not mixed in: 0.7 plus a bloom of 0.4 at intensity 0.5 gives 0.9, and an
// 8-bit target cuts sums above 1. The bloom texture may be smaller than the picture, since both
// are read with the same uv. Samplers start on unit 0, so _BloomTex must be set to a unit of its
// own, or the picture would be added to itself.
inline constexpr const char* kBloomCombineFragment = R"(
in vec2 vUv;
uniform sampler2D _MainTex;
uniform sampler2D _BloomTex;
uniform float _Intensity;
out vec4 fragColor;
void main() {
  vec3 c = texture(_MainTex, vUv).rgb + texture(_BloomTex, vUv).rgb * _Intensity;
  fragColor = vec4(c, 1.0);
}
)";

}  // namespace engine::gl::shaders
