// The logo reveal's content: the fire palette, and the show's title ZENOFLUX
// in heavy capitals as two pictures of the screen's rows 80 to 120. The
// outline numbers the logo's edge pixels (three deep) 1..176 from left to right, so a glow
// climbing the colour table runs along the letters; the band fills the logo
// with the places of two flame ramps, the faces and their cast depth in ramp
// A and a bright rim round each face in ramp B, laid out as a field of rising
// flame tongues so that the turning ramps lick upward through the letters.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/content/lettering.h"
#include "tools/content/output.h"

namespace content {

namespace {

// The fire gradient: black through orange to pale yellow (entry 17) and back
// down to dark orange; entry 1 first, red, green, blue.
constexpr uint8_t FireGradient[32][3] = {
    {0, 0, 0},    {8, 3, 0},    {17, 8, 0},   {26, 12, 0},  {35, 17, 0},  {44, 22, 0},  {54, 26, 0},
    {63, 31, 0},  {63, 37, 4},  {63, 42, 10}, {63, 47, 16}, {63, 51, 21}, {63, 55, 27}, {63, 58, 33},
    {63, 60, 38}, {63, 62, 44}, {63, 63, 50}, {63, 61, 43}, {63, 59, 37}, {63, 57, 30}, {63, 53, 24},
    {63, 49, 18}, {63, 43, 11}, {63, 37, 5},  {63, 31, 0},  {55, 27, 0},  {47, 23, 0},  {39, 19, 0},
    {31, 15, 0},  {23, 11, 0},  {15, 7, 0},   {7, 3, 0},
};

// The logo's area on the screen: rows 80..120, columns 20..290.
constexpr int AreaLeft = 20;
constexpr int AreaTop = 80;
constexpr int AreaWidth = 271;
constexpr int AreaHeight = 41;
constexpr int BandStart = AreaTop * 320 + AreaLeft;  // 25620
constexpr int BandSize = 13071;                      // row 80 from column 20 to row 120, column 290
constexpr int OutlineNumbers = 176;
constexpr uint8_t OutlineSkip = 0xFF;
constexpr int OutlineWidth = 3;

// The capitals are 29 pixels tall: with the cast depth and a margin the
// letters fill most of the band's rows and width.
constexpr double CapHeight = 29.0;
// A letter's ink stands this many pixels from the ink of the letter before
// it, with that letter's cast depth, at their nearest, on its own rows and
// on the `Nearby` rows above and below, as the eye measures a gap: the same
// gap between every two letters.
constexpr int LetterGap = 4;
constexpr int Nearby = 3;
constexpr double FacesMiddle = 159.5 - AreaLeft;  // the faces centred on the screen
constexpr int Depth = 3;                          // the cast depth, down and to the right
constexpr int RimWidth = 2;
constexpr int RampSize = 15;

struct Mask {
  int width = AreaWidth, height = AreaHeight;
  std::vector<uint8_t> on = std::vector<uint8_t>(size_t(AreaWidth) * AreaHeight, 0);
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && on[size_t(y) * width + x];
  }
  void set(int x, int y) { on[size_t(y) * width + x] = 1; }
};

// The letters' faces: ZENOFLUX set in the heaviest face and cut at half
// coverage, since the band's values are ramp places and cannot blend. Each
// letter is drawn with its origin on a whole pixel, so that its upright stems,
// its bars and the ends of its diagonals lie on pixel edges in every letter
// alike, and is set by whole pixels at the gap LetterGap from the letter
// before it (its cast depth included). The faces are
// centred on the screen's middle and, with the cast depth, on the area's rows.
Mask Faces() {
  const Typeface face(TitleFace);
  const std::string text = "ZENOFLUX";
  const int trialLeft = 8, trialBaseline = static_cast<int>(CapHeight) + 4;
  // Each letter alone, and its ink's left and right end on every row.
  std::vector<Mask> letters;
  std::vector<std::vector<int>> inkLeft, inkRight;
  for (size_t i = 0; i < text.size(); ++i) {
    Coverage c(AreaWidth, AreaHeight);
    face.Draw(c, text.substr(i, 1), trialLeft, trialBaseline, CapHeight);
    Mask m;
    std::vector<int> l(AreaHeight, AreaWidth), r(AreaHeight, -1);
    for (int y = 0; y < AreaHeight; ++y) {
      for (int x = 0; x < AreaWidth; ++x) {
        if (c.at(x, y) < 0.5f) continue;
        m.set(x, y);
        l[size_t(y)] = std::min(l[size_t(y)], x), r[size_t(y)] = std::max(r[size_t(y)], x);
      }
    }
    letters.push_back(m), inkLeft.push_back(l), inkRight.push_back(r);
  }
  // The whole-pixel moves that set the gaps.
  std::vector<int> shift(text.size(), 0);
  for (size_t i = 1; i < text.size(); ++i) {
    // The letter before reaches, with its cast depth, Depth pixels further
    // right on the rows below its ink; the gap is measured to its ink on
    // the rows nearby too, as the eye measures it.
    int nearest = 1 << 20;
    for (int y = 0; y < AreaHeight; ++y) {
      if (inkRight[i][size_t(y)] < 0) continue;
      for (int near = y - Nearby; near <= y + Nearby; ++near) {
        for (int d = 0; d <= Depth; ++d) {
          if (near - d < 0 || near - d >= AreaHeight) continue;
          const int before = inkRight[i - 1][size_t(near - d)];
          if (before < 0) continue;
          nearest = std::min(nearest, inkLeft[i][size_t(y)] - (before + d) - shift[i - 1] - 1);
        }
      }
    }
    shift[i] = LetterGap - nearest;
  }
  // The faces stand on whole pixels, so they centre exactly only when their
  // width is even; when it is odd, the gap after the O, the narrowest, grows
  // by one.
  const auto width = [&] {
    int l = AreaWidth, r = -1;
    for (size_t i = 0; i < text.size(); ++i) {
      for (int y = 0; y < AreaHeight; ++y) {
        if (inkRight[i][size_t(y)] < 0) continue;
        l = std::min(l, inkLeft[i][size_t(y)] + shift[i]), r = std::max(r, inkRight[i][size_t(y)] + shift[i]);
      }
    }
    return r - l + 1;
  };
  if (width() % 2 != 0) {
    for (size_t i = text.find('O') + 1; i < text.size(); ++i) ++shift[i];
  }
  const auto place = [&](int dx, int dy) {
    Mask m;
    for (size_t i = 0; i < text.size(); ++i) {
      for (int y = 0; y < AreaHeight; ++y) {
        for (int x = 0; x < AreaWidth; ++x) {
          if (!letters[i].at(x, y)) continue;
          const int nx = x + shift[i] + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= AreaWidth || ny >= AreaHeight)
            throw std::runtime_error("the logo does not fit its area");
          m.set(nx, ny);
        }
      }
    }
    return m;
  };
  int left = AreaWidth, right = -1, top = AreaHeight, bottom = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    for (int y = 0; y < AreaHeight; ++y) {
      if (inkRight[i][size_t(y)] < 0) continue;
      left = std::min(left, inkLeft[i][size_t(y)] + shift[i]),
      right = std::max(right, inkRight[i][size_t(y)] + shift[i]);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right < 0) throw std::runtime_error("the logo has no ink");
  // The faces' middle on the screen's middle.
  const int dx = static_cast<int>(std::floor(FacesMiddle - (left + right) / 2.0 + 0.5));
  const int dy = (AreaHeight - (bottom - top + 1 + Depth)) / 2 - top;
  left += dx, right += dx, top += dy, bottom += dy;
  if (left < 1 || right + Depth > AreaWidth - 2 || top < 1 || bottom + Depth > AreaHeight - 2)
    throw std::runtime_error("the logo does not fit its area");
  return place(dx, dy);
}

// The phase of the flames at a pixel: it grows upward, so that the ramps,
// which move their colours towards higher places, carry the colours up; the
// rows of equal phase are bent into tongues with sharp tips. Neighbouring
// pixels differ by less than one place.
double FlamePhase(int x, int y) {
  const double rise = 0.62 * (AreaHeight - y);
  const double sway = 1.1 * std::sin(0.04 * x + 0.1 * y) + 0.7 * std::sin(0.017 * x - 0.08 * y + 1.3);
  const double u = 0.16 * x + 0.5 * std::sin(0.05 * y + 0.02 * x);
  const double tongues = 3.9 * std::abs(std::sin(u)) + 0.8 * std::abs(std::sin(1.7 * u + 0.8));
  return rise - tongues + sway;
}

struct Logo {
  Mask faces, shape;
  std::vector<uint8_t> band;     // AreaWidth x AreaHeight, 0 or 1..30
  std::vector<uint8_t> outline;  // AreaWidth x AreaHeight, 0 or 1..176
};

Logo Draw() {
  Logo logo;
  logo.faces = Faces();
  const Mask& f = logo.faces;
  // The cast depth: what the faces cover when moved 1..Depth pixels down and
  // to the right, behind the faces.
  Mask& shape = logo.shape;
  shape = f;
  for (int y = 0; y < AreaHeight; ++y) {
    for (int x = 0; x < AreaWidth; ++x) {
      for (int d = 1; d <= Depth; ++d) {
        if (f.at(x - d, y - d)) shape.set(x, y);
      }
    }
  }
  // A notch that narrows to a point leaves a slit of one pixel, which the
  // skip code cannot step over (a count leaves two pixels at least): it is
  // filled.
  for (int y = 0; y < AreaHeight; ++y) {
    for (int x = 1; x + 1 < AreaWidth; ++x) {
      if (!shape.at(x, y) && shape.at(x - 1, y) && shape.at(x + 1, y)) shape.set(x, y);
    }
  }
  // The rim: face pixels beside the faces' edge, as wide as the light makes
  // it: RimWidth where the edge faces up or left, towards the light, one
  // pixel where it faces down or right, towards the depth.
  auto onRim = [&](int x, int y) {
    for (int dy = -RimWidth; dy <= RimWidth; ++dy) {
      for (int dx = -RimWidth; dx <= RimWidth; ++dx) {
        const int d = std::abs(dx) + std::abs(dy);
        const bool lit = dx <= 0 && dy <= 0;
        if (d <= (lit ? RimWidth : 1) && !f.at(x + dx, y + dy)) return true;
      }
    }
    return false;
  };
  logo.band.assign(size_t(AreaWidth) * AreaHeight, 0);
  for (int y = 0; y < AreaHeight; ++y) {
    for (int x = 0; x < AreaWidth; ++x) {
      if (!shape.at(x, y)) continue;
      const double phase = FlamePhase(x, y);
      const int place = static_cast<int>(std::floor(phase)) % RampSize;
      const int p = place < 0 ? place + RampSize : place;
      const bool rampB = f.at(x, y) && onRim(x, y);
      logo.band[size_t(y) * AreaWidth + x] = static_cast<uint8_t>((rampB ? 16 : 1) + p);
    }
  }
  // The outline: a band OutlineWidth pixels deep inside the logo's edge (the
  // pixels no more than that many steps from the outside), numbered by how far
  // along the logo they lie, so that the glow draws the letters in a line of
  // some weight.
  int left = AreaWidth, right = -1;
  for (int y = 0; y < AreaHeight; ++y) {
    for (int x = 0; x < AreaWidth; ++x) {
      if (shape.at(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  const auto number = [&](int x) {
    return static_cast<uint8_t>(1 + (x - left) * OutlineNumbers / (right - left + 1));
  };
  logo.outline.assign(size_t(AreaWidth) * AreaHeight, 0);
  for (int y = 0; y < AreaHeight; ++y) {
    for (int x = 0; x < AreaWidth; ++x) {
      if (!shape.at(x, y)) continue;
      bool nearEdge = false;
      for (int dy = -OutlineWidth; dy <= OutlineWidth && !nearEdge; ++dy) {
        for (int dx = -OutlineWidth; dx <= OutlineWidth; ++dx) {
          if (std::abs(dx) + std::abs(dy) <= OutlineWidth && !shape.at(x + dx, y + dy)) nearEdge = true;
        }
      }
      if (nearEdge) logo.outline[size_t(y) * AreaWidth + x] = number(x);
    }
  }
  // Where a stroke leaves a single pixel between two parts of the outline,
  // that pixel joins the outline, for the same reason.
  for (int y = 0; y < AreaHeight; ++y) {
    for (int x = 1; x + 1 < AreaWidth; ++x) {
      uint8_t* row = &logo.outline[size_t(y) * AreaWidth];
      if (row[x] == 0 && row[x - 1] != 0 && row[x + 1] != 0) row[x] = number(x);
    }
  }
  return logo;
}

// Checks the band's promise: within one ramp, neighbouring pixels are at
// most one place apart (the ramps turn round, so 15 and 1 are neighbours).
void CheckSmooth(const Logo& logo) {
  auto ramp = [](uint8_t v) { return v >= 16 ? 1 : 0; };
  for (int y = 0; y < AreaHeight; ++y) {
    for (int x = 0; x < AreaWidth; ++x) {
      const uint8_t v = logo.band[size_t(y) * AreaWidth + x];
      if (v == 0) continue;
      for (const auto& [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
        if (nx >= AreaWidth || ny >= AreaHeight) continue;
        const uint8_t w = logo.band[size_t(ny) * AreaWidth + nx];
        if (w == 0 || ramp(v) != ramp(w)) continue;
        const int d = std::abs(int(v) - int(w)) % RampSize;
        if (d > 1 && d < RampSize - 1)
          throw std::runtime_error("the flames jump " + std::to_string(d) + " places at " +
                                   std::to_string(x) + "," + std::to_string(y));
      }
    }
  }
}

// Skip-codes the outline from the band's first position: a pixel is one
// byte; a gap of g pixels is the escape and g - 1, in pieces of at most 256.
std::vector<uint8_t> EncodeOutline(const Logo& logo) {
  std::vector<int> values(BandSize, 0);
  for (int i = 0; i < BandSize; ++i) {
    const int offset = BandStart + i;
    const int x = offset % 320 - AreaLeft, y = offset / 320 - AreaTop;
    if (x >= 0 && x < AreaWidth) values[size_t(i)] = logo.outline[size_t(y) * AreaWidth + x];
  }
  int last = BandSize - 1;
  while (last >= 0 && values[size_t(last)] == 0) --last;
  std::vector<uint8_t> stream;
  for (int i = 0; i <= last;) {
    if (values[size_t(i)] != 0) {
      stream.push_back(static_cast<uint8_t>(values[size_t(i)]));
      ++i;
      continue;
    }
    int gap = 0;
    while (values[size_t(i + gap)] == 0) ++gap;
    if (gap == 1) throw std::runtime_error("a one-pixel gap in the outline at " + std::to_string(i));
    i += gap;
    while (gap > 0) {
      int take = std::min(gap, 256);
      if (gap - take == 1) --take;
      stream.push_back(OutlineSkip);
      stream.push_back(static_cast<uint8_t>(take - 1));
      gap -= take;
    }
  }
  return stream;
}

std::vector<uint8_t> LinearBand(const Logo& logo) {
  std::vector<uint8_t> band(BandSize, 0);
  for (int i = 0; i < BandSize; ++i) {
    const int offset = BandStart + i;
    const int x = offset % 320 - AreaLeft, y = offset / 320 - AreaTop;
    if (x >= 0 && x < AreaWidth) band[size_t(i)] = logo.band[size_t(y) * AreaWidth + x];
  }
  return band;
}

}  // namespace

void GenerateLogo(const Output& out) {
  std::vector<uint8_t> palette;
  for (const auto& e : FireGradient) palette.insert(palette.end(), e, e + 3);
  out.WriteText("fire_palette.inc",
                "// Generated by zenoflux-content: the fire palette, 32 entries of red,\n"
                "// green and blue levels, entry 1 first.\n\n" +
                    ByteTable("FirePalette", palette));

  const Logo logo = Draw();
  out.Preview("logo_outline.pgm", AreaWidth, AreaHeight, logo.outline, OutlineNumbers);
  out.Preview("logo_band.pgm", AreaWidth, AreaHeight, logo.band, 30);
  CheckSmooth(logo);
  for (size_t i = 0; i < logo.outline.size(); ++i) {
    if (logo.outline[i] != 0 && logo.band[i] == 0) throw std::runtime_error("the band misses the outline");
  }
  const std::vector<uint8_t> stream = EncodeOutline(logo);
  std::string text =
      "// Generated by zenoflux-content: the logo, ZENOFLUX, in rows 80 to 120.\n"
      "// LogoOutline is skip-coded from offset 25620 (a byte is a pixel numbered\n"
      "// 1..176 from left to right; 0FFh and n leave n + 1 pixels) and is read\n"
      "// while fewer than LogoOutlineSize bytes are consumed. LogoBand is copied\n"
      "// byte for byte from offset 25620: 0 background, 1..15 ramp A (the\n"
      "// faces and their cast depth), 16..30 ramp B (the rims of the faces).\n\n";
  text += "inline constexpr uint16_t LogoOutlineSize = " + std::to_string(stream.size()) + ";\n";
  text += ByteTable("LogoOutline", stream) + "\n";
  text += ByteTable("LogoBand", LinearBand(logo));
  out.WriteText("logo.inc", text);
}

}  // namespace content
