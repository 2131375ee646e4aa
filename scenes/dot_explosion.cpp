// The zoom and the explosion: the still dot grid that the dot-grid scene
// leaves pulls together in nine frames until the picture stands solid, pixel
// against pixel, in the middle of the screen, while its red background fades
// to black; then every pixel of the figure flies off as a particle with a
// random velocity and falls under a constant gravity until it leaves the
// screen. Particles move in 16-bit fixed point, in hundredths of a pixel.
#include <array>
#include <cmath>

#include "display/display.h"
#include "scenes/scenes.h"

namespace zenoflux {

namespace {

constexpr int PictureColumns = DotPictureColumns;
constexpr int PictureRows = DotPictureRows;
constexpr int PixelCount = PictureColumns * PictureRows;  // 589
constexpr uint8_t Background = DotPictureBackground;
constexpr int GreyCount = 18;
constexpr int16_t CentreX = 160;
constexpr int16_t CentreY = 93;
constexpr int16_t SolidLeft = 145;  // the solid picture covers x 145..175,
constexpr int16_t SolidTop = 84;    // y 84..102
constexpr int GridScale = 10;
constexpr int ParticleCount = 312;
constexpr int16_t LeftBound = 1, RightBound = 31900;
constexpr int16_t TopBound = 1, BottomBound = 19900;
constexpr int PauseFrames = 50;
constexpr int ExplosionFrames = 400;

// Where picture pixel n lies from the middle of the picture, in pixels.
struct GridOffset {
  int16_t dx;
  int16_t dy;
};

using OffsetTable = std::array<GridOffset, PixelCount>;
using Particles = std::array<Particle, ParticleCount>;

int16_t Add16(int16_t a, int16_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(a) + static_cast<uint16_t>(b));
}

// Every pixel of the picture at scale s around the middle of the screen.
void DrawAtScale(Runtime& rt, const FarPtr& picture, const OffsetTable& Offsets, int s, bool erase) {
  for (int n = 0; n < PixelCount; ++n) {
    const GridOffset o = Offsets[size_t(n)];
    const uint8_t colour = erase ? 0 : rt.pc.Read8(picture + static_cast<uint16_t>(n));
    PutPixel(rt, static_cast<int16_t>(s * o.dx + CentreX), static_cast<int16_t>(s * o.dy + CentreY), colour);
  }
}

// One particle for each figure pixel, in picture order, at its place in the
// solid picture. The table holds 312 records: a picture with more figure
// pixels keeps the rest in place, one with fewer fills only the first
// records; the count says how many there are.
int CreateParticles(Runtime& rt, const FarPtr& picture, Particles& ParticleTable) {
  int count = 0;
  for (int n = 0; n < PixelCount && count < ParticleCount; ++n) {
    const uint8_t colour = rt.pc.Read8(picture + static_cast<uint16_t>(n));
    if (colour == Background) continue;
    Particle& p = ParticleTable[size_t(count++)];
    p.x = static_cast<int16_t>((n % PictureColumns + SolidLeft) * 100);
    p.y = static_cast<int16_t>((n / PictureColumns + SolidTop) * 100);
    p.prevX = p.x;
    p.prevY = p.y;
    p.vx = static_cast<int16_t>(rt.Random(400) - 200);
    p.vy = static_cast<int16_t>(rt.Random(300) - 150);
    p.colour = colour;
    p.wasAlive = 1;
    p.alive = 1;
  }
  return count;
}

}  // namespace

void MoveParticle(Particle& p) {
  p.wasAlive = p.alive;
  p.vy = Add16(p.vy, 1);
  p.prevX = p.x;
  p.prevY = p.y;
  p.x = Add16(p.x, p.vx);
  p.y = Add16(p.y, p.vy);
  if (p.y > BottomBound || p.y < TopBound || p.x < LeftBound || p.x > RightBound) p.alive = 0;
}

void DrawParticle(Runtime& rt, const Particle& p) {
  if (p.wasAlive != 0) {
    PutPixel(rt, static_cast<int16_t>(p.prevX / 100), static_cast<int16_t>(p.prevY / 100), 0);
  }
  if (p.alive != 0) PutPixel(rt, static_cast<int16_t>(p.x / 100), static_cast<int16_t>(p.y / 100), p.colour);
}

void DotExplosionScene(Runtime& rt, FarPtr& picture) {
  rt.Randomize();
  OffsetTable GridOffsets;
  for (int n = 0; n < PixelCount; ++n) {
    GridOffsets[size_t(n)] = GridOffset{static_cast<int16_t>(n % PictureColumns - 15),
                                        static_cast<int16_t>(n / PictureColumns - 9)};
  }
  // The grey ramp of the figure, 1 the brightest, and the red background.
  for (int i = 1; i <= GreyCount; ++i) {
    const uint8_t v = static_cast<uint8_t>(std::lround(3.5 * i));
    SetColor(rt, static_cast<uint8_t>(Background - i), v, v, v);
  }
  SetColor(rt, Background, 63, 0, 0);
  // The grid once more where the dot-grid scene left it.
  DrawAtScale(rt, picture, GridOffsets, GridScale, false);
  for (int f = 1; f <= PauseFrames; ++f) WaitRetrace(rt);

  // The zoom: the grid pulls together one step a frame while its
  // background fades from red to black.
  for (int s = GridScale; s >= 2; --s) {
    WaitRetrace(rt);
    DrawAtScale(rt, picture, GridOffsets, s, true);
    DrawAtScale(rt, picture, GridOffsets, s - 1, false);
    SetColor(rt, Background, static_cast<uint8_t>(7 * (s - 2)), 0, 0);
  }

  Particles ParticleTable{};
  const int count = CreateParticles(rt, picture, ParticleTable);
  for (int f = 1; f <= PauseFrames; ++f) WaitRetrace(rt);

  // The burst.
  for (int f = 1; f <= ExplosionFrames; ++f) {
    for (int i = 0; i < count; ++i) MoveParticle(ParticleTable[size_t(i)]);
    WaitRetrace(rt);
    for (int i = 0; i < count; ++i) DrawParticle(rt, ParticleTable[size_t(i)]);
  }
}

}  // namespace zenoflux
