// The line-vector scene: the title caption as the outline of block letters,
// made of horizontal, vertical and 45-degree line segments that are projected
// in perspective every frame. The caption stands in white while the white
// background fades to black, then flies away from the viewer. The screen is
// never cleared: each frame draws in a colour entry of its own and turns the
// previous frame's entry black.
#include <cmath>

#include "display/display.h"
#include "scenes/scenes.h"

namespace zenoflux {

namespace {

#include "data/caption_model.inc"

constexpr uint16_t StartDistance = 1000;
constexpr uint16_t FallRight = 321;  // one row down, one column right
constexpr uint16_t FallLeft = 319;   // one row down, one column left

LineSegment& Slant(CaptionSegments& m, int i) { return m[size_t(FirstSlant + i - 1)]; }
LineSegment& Run(CaptionSegments& m, int i) { return m[size_t(FirstRun + i - 1)]; }
LineSegment& Span(CaptionSegments& m, int i) { return m[size_t(FirstSpan + i - 1)]; }
const LineSegment& Slant(const CaptionSegments& m, int i) { return m[size_t(FirstSlant + i - 1)]; }
const LineSegment& Run(const CaptionSegments& m, int i) { return m[size_t(FirstRun + i - 1)]; }
const LineSegment& Span(const CaptionSegments& m, int i) { return m[size_t(FirstSpan + i - 1)]; }

// The screen column of model x: x + 160 - (x / Distance) * Travel, rounded
// with halves away from zero.
int16_t Column(int16_t x, uint16_t Distance, uint16_t Travel) {
  const int shifted = x + 160;
  const double c = double(shifted) - (double(x) / double(Distance)) * double(Travel);
  return static_cast<int16_t>(std::lround(c));
}

// The screen row of model y: 100 - (y - (y / Distance) * Travel), rounded.
int16_t Row(int16_t y, uint16_t Distance, uint16_t Travel) {
  const double r = 100.0 - (double(y) - (double(y) / double(Distance)) * double(Travel));
  return static_cast<int16_t>(std::lround(r));
}

uint16_t ScreenOffset(int16_t row, int16_t column) { return static_cast<uint16_t>(row * 320 + column); }

// Step 4 of the scene: the darkening ramp of entries 1..252, in groups of
// four tints per level.
void SetFlightRamp(Runtime& rt) {
  for (int g = 1; g <= 63; ++g) {
    const uint8_t L = static_cast<uint8_t>(64 - g);
    const uint8_t D = static_cast<uint8_t>(L - 1);
    SetColor(rt, static_cast<uint8_t>(4 * g - 3), L, L, L);
    SetColor(rt, static_cast<uint8_t>(4 * g - 2), L, D, L);
    SetColor(rt, static_cast<uint8_t>(4 * g - 1), D, L, D);
    SetColor(rt, static_cast<uint8_t>(4 * g), L, D, D);
  }
}

}  // namespace

void ProjectSpan(LineSegment& segment, uint16_t Distance, uint16_t Travel) {
  const int16_t X1 = Column(segment.modelA, Distance, Travel);
  const int16_t X2 = Column(segment.modelB, Distance, Travel);
  const int16_t Y = Row(segment.modelC, Distance, Travel);
  segment.start = ScreenOffset(Y, X1);
  segment.count = static_cast<int16_t>(X2 - X1);
}

void ProjectRun(LineSegment& segment, uint16_t Distance, uint16_t Travel) {
  const int16_t X = Column(segment.modelA, Distance, Travel);
  const int16_t Ytop = Row(segment.modelC, Distance, Travel);
  const int16_t Ybottom = Row(segment.modelB, Distance, Travel);
  segment.start = ScreenOffset(Ytop, X);
  segment.count = static_cast<int16_t>(Ybottom - Ytop);
}

void DrawSpan(Runtime& rt, const LineSegment& segment, uint8_t DrawColour) {
  for (int k = 0; k < segment.count; ++k) PutByte(rt, static_cast<uint16_t>(segment.start + k), DrawColour);
}

void DrawColumn(Runtime& rt, const LineSegment& segment, uint8_t DrawColour) {
  for (int k = 0; k < segment.count; ++k)
    PutByte(rt, static_cast<uint16_t>(segment.start + 320 * k), DrawColour);
}

void DrawSlant(Runtime& rt, const LineSegment& segment, uint16_t step, uint8_t DrawColour) {
  for (int k = 0; k < segment.count; ++k)
    PutByte(rt, static_cast<uint16_t>(segment.start + step * k), DrawColour);
}

void ProjectAll(CaptionSegments& model, uint16_t Distance, uint16_t Travel) {
  for (int i = 1; i <= SpanCount; ++i) {
    ProjectRun(Run(model, i), Distance, Travel);
    ProjectSpan(Span(model, i), Distance, Travel);
  }
  for (int i = 1; i <= SlantCount; ++i) ProjectRun(Slant(model, i), Distance, Travel);
  ProjectRun(Run(model, RunCount), Distance, Travel);
}

void DrawAll(Runtime& rt, const CaptionSegments& model, uint8_t DrawColour) {
  for (int i = 1; i <= SpanCount; ++i) DrawSpan(rt, Span(model, i), DrawColour);
  for (int i = 1; i <= RunCount; ++i) DrawColumn(rt, Run(model, i), DrawColour);
  for (int i = 1; i <= SlantCount; ++i) {
    DrawSlant(rt, Slant(model, i), i <= FallingRightSlants ? FallRight : FallLeft, DrawColour);
  }
}

CaptionSegments CaptionModel() {
  CaptionSegments model{};
  for (size_t i = 0; i < model.size(); ++i) {
    model[i].modelA = CaptionModelTable[i][0];
    model[i].modelB = CaptionModelTable[i][1];
    model[i].modelC = CaptionModelTable[i][2];
  }
  return model;
}

void LineVectorScene(Runtime& rt) {
  CaptionSegments model = CaptionModel();

  WaitRetrace(rt);
  SetColor(rt, 0, 63, 63, 63);
  for (uint16_t i = 0; i < 64000; ++i) PutByte(rt, i, 0);
  SetFlightRamp(rt);

  // The caption at full size in entry 1: white on white.
  uint8_t DrawColour = 1;
  uint16_t Distance = StartDistance;
  uint16_t Travel = 0;
  ProjectAll(model, Distance, Travel);
  DrawAll(rt, model, DrawColour);

  // The background fades to black and leaves the white caption.
  for (int k = 63; k >= 0; --k) {
    WaitRetrace(rt);
    const uint8_t level = static_cast<uint8_t>(k);
    SetColor(rt, 0, level, level, level);
  }

  // The flight: each frame a step further, drawn in the next entry of the
  // ramp, while the previous frame's entry turns black.
  for (int n = 1; n <= 252; ++n) {
    Distance = static_cast<uint16_t>(Distance + n);
    Travel = static_cast<uint16_t>(Distance - StartDistance);
    ProjectAll(model, Distance, Travel);
    WaitRetrace(rt);
    SetColor(rt, static_cast<uint8_t>(n - 1), 0, 0, 0);
    DrawColour = static_cast<uint8_t>(n);
    DrawAll(rt, model, DrawColour);
  }
}

}  // namespace zenoflux
