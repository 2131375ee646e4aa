// The look of a colour VGA monitor, drawn by a GPU: the model of
// player/crt_look.h, worked out for each output pixel as the processor path
// works it out for each row and column (the same weights, integrated over
// the pixel's extent, from the same constants, which the program passes in).
// It compiles as GLSL 3.30 core and as GLSL ES 3.00 (WebGL 2) with only the
// version and precision lines before it, and CRT_VERTEX or CRT_FRAGMENT
// defined for the stage.

#if defined(CRT_VERTEX)

// One triangle over the whole output, from the vertex number alone.
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}

#else

uniform sampler2D uPicture;  // the source picture, RGB, one texel a pixel
uniform ivec2 uSource;       // its width and height
uniform int uScanLines;      // scan lines it is drawn with (2 per row when double-scanned)
uniform ivec4 uBox;          // the picture's 4:3 box in the output: x, y from the top, width, height
uniform int uOutputHeight;   // the output's height, to count rows from the top
uniform float uGamma;
uniform float uSpotAcross;  // the spot's deviation across, in source pixels
uniform float uSpotNarrow;  // the profiles' deviations down, in scan-line pitches
uniform float uSpotWide;
uniform int uMask;          // 1: the shadow mask shows
uniform float uTriad;       // its pitch across, in output pixels
uniform float uDotRow;      // the pitch of its rows of dots, in output pixels
uniform float uMaskDepth;
uniform int uVignette;  // 1: the vignette
uniform float uVignetteAmount;
uniform int uCurvature;  // 1: the glass bends the picture
uniform float uCurvatureAmount;

out vec4 fragColor;

const float Pi = 3.14159265358979;
const int MostAcross = 16;  // source pixels one output pixel takes at most

// The error function (Abramowitz and Stegun 7.1.26, within 1.5e-7).
float Erf(float x) {
  float s = sign(x);
  float a = abs(x);
  float t = 1.0 / (1.0 + 0.3275911 * a);
  float y = 1.0 - (((((1.061405429 * t - 1.453152027) * t) + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t *
                      exp(-a * a);
  return s * y;
}
float Phi(float t) { return 0.5 * (1.0 + Erf(t * 0.70710678118)); }
float PhiIntegral(float t) { return t * Phi(t) + exp(-0.5 * t * t) * 0.39894228040; }

vec3 Light(int x, int y) {
  if (x < 0 || x >= uSource.x) return vec3(0.0);
  return pow(texelFetch(uPicture, ivec2(x, y), 0).rgb, vec3(uGamma));
}

// G(e): the integral over [a, b) of Phi((u - e) / sigma).
float SoftEdge(float a, float b, float e) {
  return uSpotAcross * (PhiIntegral((b - e) / uSpotAcross) - PhiIntegral((a - e) / uSpotAcross));
}

float Shade(float u) { return 1.0 - uVignetteAmount * u * u * u * u; }

// Fractions of [a, b) in even and odd rows of height q, even minus odd.
float EvenLessOdd(float a, float b, float q) {
  float sum = 0.0;
  float row = floor(a / q);
  for (int i = 0; i < 8 && row * q < b; ++i, row += 1.0) {
    float begin = max(a, row * q), end = min(b, (row + 1.0) * q);
    if (end > begin) sum += (mod(row, 2.0) < 0.5 ? 1.0 : -1.0) * (end - begin);
  }
  return sum / (b - a);
}

// The level (0 to 1) of pixel p of the flat picture, p counted in the box.
vec3 FlatPixel(ivec2 p) {
  float w = float(uSource.x);
  float bw = float(uBox.z), bh = float(uBox.w);

  // Across: the source pixels the output column takes, softened by the spot.
  float a = float(p.x) * w / bw, b = float(p.x + 1) * w / bw;
  int first = int(floor(a)) - 1;
  int count = min(int(ceil(b)) - first + 1, MostAcross);
  float weights[MostAcross];
  float total = 0.0;
  for (int k = 0; k < count; ++k) {
    float e = float(first + k);
    weights[k] = (SoftEdge(a, b, e) - SoftEdge(a, b, e + 1.0)) / (b - a);
    total += weights[k];
  }

  // Down: the scan lines whose profiles reach the output row.
  float lines = float(uScanLines);
  int perRow = uScanLines / uSource.y;
  float u0 = float(p.y) * lines / bh, u1 = float(p.y + 1) * lines / bh;
  int s0 = max(0, int(ceil(u0 - 2.5))), s1 = min(uScanLines - 1, int(floor(u1 + 1.5)));
  vec3 sum = vec3(0.0);
  for (int s = s0; s <= s1; ++s) {
    float c = float(s) + 0.5;
    float narrow = (Phi((u1 - c) / uSpotNarrow) - Phi((u0 - c) / uSpotNarrow)) / (u1 - u0);
    float wide = (Phi((u1 - c) / uSpotWide) - Phi((u0 - c) / uSpotWide)) / (u1 - u0);
    int row = s / perRow;
    vec3 light = vec3(0.0);
    for (int k = 0; k < count; ++k) light += weights[k] / total * Light(first + k, row);
    float share = sqrt(max(max(light.r, max(light.g, light.b)), 0.0));
    sum += light * narrow + light * share * (wide - narrow);
  }

  if (uMask == 1) {
    float x = float(p.x);
    vec3 phase = vec3(0.0, 1.0, 2.0) / 3.0;
    vec3 across = (sin(2.0 * Pi * ((x + 1.0) / uTriad - phase)) - sin(2.0 * Pi * (x / uTriad - phase))) * uTriad /
                  (2.0 * Pi);
    float down = uMaskDepth * EvenLessOdd(float(p.y), float(p.y + 1), uDotRow);
    sum += sum * down * across;
  }
  if (uVignette == 1) {
    sum *= Shade((float(p.x) + 0.5) / bw * 2.0 - 1.0) * Shade((float(p.y) + 0.5) / bh * 2.0 - 1.0);
  }
  return pow(clamp(sum, 0.0, 1.0), vec3(1.0 / uGamma));
}

vec3 FlatOrBlack(ivec2 p) {
  if (p.x < 0 || p.y < 0 || p.x >= uBox.z || p.y >= uBox.w) return vec3(0.0);
  return FlatPixel(p);
}

void main() {
  ivec2 p = ivec2(int(gl_FragCoord.x), uOutputHeight - 1 - int(gl_FragCoord.y)) - uBox.xy;
  if (p.x < 0 || p.y < 0 || p.x >= uBox.z || p.y >= uBox.w) {
    fragColor = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  if (uCurvature == 0) {
    fragColor = vec4(FlatPixel(p), 1.0);
    return;
  }
  // The glass: the pixel centre c shows the flat picture at c (1 + K r^2),
  // between the four flat pixels around that point.
  vec2 size = vec2(uBox.zw);
  vec2 c = (vec2(p) + 0.5) / size * 2.0 - 1.0;
  float r2 = c.x * c.x * 0.64 + c.y * c.y * 0.36;
  vec2 f = (c * (1.0 + uCurvatureAmount * r2) + 1.0) * 0.5 * size - 0.5;
  ivec2 q = ivec2(floor(f));
  vec2 t = f - floor(f);
  vec3 top = mix(FlatOrBlack(q), FlatOrBlack(q + ivec2(1, 0)), t.x);
  vec3 bottom = mix(FlatOrBlack(q + ivec2(0, 1)), FlatOrBlack(q + ivec2(1, 1)), t.x);
  fragColor = vec4(mix(top, bottom, t.y), 1.0);
}

#endif
