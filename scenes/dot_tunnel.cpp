// The dot tunnel: 64 elliptic rings of 36 grey dots, seen from inside. Every
// frame is drawn into a back buffer, far rings first, and copied to the
// screen whole right after the retrace. The nearest ring stays centred while
// the centres of new far rings follow two sine paths, so the bends travel
// from the far end toward the viewer. The tunnel builds up from the far end,
// runs, and fades out from the far end.
#include <cmath>
#include <numbers>

#include "display/display.h"
#include "scenes/scenes.h"

namespace zenoflux {

namespace {

constexpr int DotsPerRing = 36;
constexpr int16_t DotStep = 10;  // degrees between the dots of a ring
constexpr int PreRollSteps = 64;
constexpr int BuildUpFrames = 64;
constexpr int RunFrames = 500;
constexpr int16_t CentreX = 160;
constexpr int16_t CentreY = 100;

// Nearest integer, halves away from zero.
int16_t Round(double v) { return static_cast<int16_t>(std::round(v)); }

void WriteDrift(Runtime& rt, FarPtr drift, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  rt.pc.Write16(drift, static_cast<uint16_t>(bits));
  rt.pc.Write16(drift + 2, static_cast<uint16_t>(bits >> 16));
}

// One shift step: both path indices move on (wrapping at 256) and the new
// far ring takes its place on the paths.
void ShiftStep(Runtime& rt, TunnelState& t) {
  t.PathIndexX = static_cast<uint8_t>(t.PathIndexX + 4);
  t.PathIndexY = static_cast<uint8_t>(t.PathIndexY + 3);
  ShiftRingCentres(rt, t, t.PathSin40[t.PathIndexX], t.PathCos30[t.PathIndexY]);
}

// One frame: rings nearer than `firstLit` are drawn in black (colour 0),
// the others in their own colour; in the fade `fadeEntry` goes black right
// after the retrace.
void TunnelFrame(Runtime& rt, TunnelState& t, uint16_t back, int firstLit, int fadeEntry) {
  ClearBuffer(rt, back);
  ShiftStep(rt, t);
  for (int i = TunnelRings; i >= 1; --i) {
    const uint8_t colour = static_cast<uint8_t>(i >= firstLit ? i : 0);
    for (int dot = 0; dot < DotsPerRing; ++dot) {
      PlotRingDot(rt, t, t.RingCentreX[size_t(i)], t.RingCentreY[size_t(i)], t.RingDepth[size_t(i)],
                  static_cast<int16_t>(DotStep * dot), colour, back);
    }
  }
  WaitRetrace(rt);
  if (fadeEntry > 0) SetColor(rt, static_cast<uint8_t>(fadeEntry), 0, 0, 0);
  CopyBuffer(rt, back, VideoMemory);
}

}  // namespace

int32_t ReadDrift(Runtime& rt, FarPtr drift) {
  const uint32_t bits = rt.pc.Read16(drift) | (uint32_t{rt.pc.Read16(drift + 2)} << 16);
  return static_cast<int32_t>(bits);
}

void FillTunnelTables(TunnelState& t) {
  constexpr double Pi = std::numbers::pi;
  for (int a = 0; a < 450; ++a) {
    const double s = std::sin(a * Pi / 180.0);
    t.SinTable128[size_t(a)] = Round(128.0 * s);
    t.SinTable200[size_t(a)] = Round(200.0 * s);
  }
  for (int n = 0; n < 256; ++n) {
    t.PathSin40[size_t(n)] = Round(40.0 * std::sin(n * Pi / 128.0));
    t.PathCos30[size_t(n)] = Round(30.0 * std::cos(n * Pi / 128.0));
  }
  for (int i = 1; i <= TunnelRings; ++i) t.RingDepth[size_t(i)] = Round(136.0 / (i + 9) * 10.0);
}

void PlotRingDot(Runtime& rt, const TunnelState& t, int16_t centreX, int16_t centreY, int16_t depth,
                 int16_t angle, uint8_t colour, uint16_t segment) {
  // 16-bit products (at most 200 * 136); the division truncates toward zero.
  const int16_t across = static_cast<int16_t>(t.SinTable200[size_t(angle + 90)] * depth);
  const int16_t x = static_cast<int16_t>(across / 128 + centreX + CentreX);
  if (x < 0 || x > 319) return;
  const int16_t down = static_cast<int16_t>(t.SinTable128[size_t(angle)] * depth);
  const int16_t y = static_cast<int16_t>(down / 128 + centreY + CentreY);
  if (y < 0 || y > 199) return;
  rt.pc.Write8(FarPtr{segment, static_cast<uint16_t>(320 * y + x)}, colour);
}

void ShiftRingCentres(Runtime& rt, TunnelState& t, int16_t newX, int16_t newY) {
  const int16_t dx = static_cast<int16_t>(t.RingCentreX[1] - t.RingCentreX[2]);
  const int16_t dy = static_cast<int16_t>(t.RingCentreY[1] - t.RingCentreY[2]);
  const int32_t driftX = ReadDrift(rt, DriftX) + dx;
  const int32_t driftY = ReadDrift(rt, DriftY) + dy;
  WriteDrift(rt, DriftX, driftX);
  WriteDrift(rt, DriftY, driftY);
  for (int k = 1; k < TunnelRings; ++k) {
    t.RingCentreX[size_t(k)] = static_cast<int16_t>(t.RingCentreX[size_t(k + 1)] + dx);
    t.RingCentreY[size_t(k)] = static_cast<int16_t>(t.RingCentreY[size_t(k + 1)] + dy);
  }
  t.RingCentreX[TunnelRings] = static_cast<int16_t>(newX + driftX);
  t.RingCentreY[TunnelRings] = static_cast<int16_t>(newY + driftY);
}

void DotTunnelScene(Runtime& rt, FarPtr& work) {
  const uint16_t back = work.segment;
  SetMode13(rt);

  TunnelState t;
  FillTunnelTables(t);
  for (int i = 1; i <= TunnelRings; ++i) {
    t.RingCentreX[size_t(i)] = 0;
    t.RingCentreY[size_t(i)] = 0;
    const uint8_t grey = static_cast<uint8_t>(64 - i);
    SetColor(rt, static_cast<uint8_t>(i), grey, grey, grey);
  }

  // The pre-roll fills the centre history without drawing.
  t.PathIndexX = 0;
  t.PathIndexY = 0;
  for (int step = 1; step <= PreRollSteps; ++step) ShiftStep(rt, t);

  // Build-up: ring k and the rings beyond it show, the nearer ones are
  // drawn in black over whatever lies behind them.
  for (int k = BuildUpFrames; k >= 1; --k) TunnelFrame(rt, t, back, k, 0);
  for (int f = 1; f <= RunFrames; ++f) TunnelFrame(rt, t, back, 1, 0);
  // Fade: entry k goes black, from the far end to the nearest ring.
  for (int k = TunnelRings; k >= 1; --k) TunnelFrame(rt, t, back, 1, k);
}

}  // namespace zenoflux
