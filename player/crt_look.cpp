#include "player/crt_look.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zenoflux {

namespace {

// Eight floats at a time: the compiler makes them the host's vector
// instructions (two SSE registers, or one AVX register). The helpers that
// pass them are always inlined, unoptimised builds too: a call between code
// made for AVX2 and code made without it would pass them differently.
#pragma GCC diagnostic ignored "-Wpsabi"
using Floats8 = float __attribute__((vector_size(32)));
using Ints8 = int32_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Floats8 Load8(const float* p) {
  Floats8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline Floats8 Splat8(float f) { return Floats8{f, f, f, f, f, f, f, f}; }

// The normal distribution's integral, and the integral of that:
// Integral(t) = t Phi(t) + phi(t), whose differences give the light of a
// softened edge over an interval.
double Phi(double t) { return 0.5 * std::erfc(-t / std::sqrt(2.0)); }
double PhiIntegral(double t) {
  return t * Phi(t) + std::exp(-0.5 * t * t) / std::sqrt(2.0 * std::numbers::pi);
}

// A signal level (0 to 255) as the tube's light, 0 to 1.
struct DecodeTable {
  std::array<float, 256> light{};
  DecodeTable() {
    for (int v = 0; v < 256; ++v) light[size_t(v)] = float(std::pow(v / 255.0, CrtModel::Gamma));
  }
};
const DecodeTable& Decode() {
  static const DecodeTable table;
  return table;
}

// Light back to a level. The table is indexed by a float's bits: the lowest
// `Octaves` octaves below 1, each in 2^(23 - Shift) steps, so that every
// level, the darkest too, is met within a fraction of a level.
constexpr int Octaves = 20;
constexpr int Shift = 14;
constexpr float Darkest = 1.0f / float(1 << Octaves);
// A float's bits and back (the compilers' own form of std::bit_cast, which
// the web build's library lacks).
template <typename To, typename From>
constexpr To BitsAs(From from) {
  static_assert(sizeof(To) == sizeof(From));
  return __builtin_bit_cast(To, from);
}
constexpr int32_t DarkestBits = BitsAs<int32_t>(Darkest);
constexpr size_t EncodeEntries = size_t(((127 - (127 - Octaves)) << 23) >> Shift) + 1;
struct EncodeTable {
  std::array<uint8_t, EncodeEntries> level{};
  EncodeTable() {
    for (size_t i = 0; i < EncodeEntries; ++i) {
      // The middle of the floats that share this entry.
      const int32_t low = DarkestBits + int32_t(i << Shift);
      const double a = BitsAs<float>(low), b = BitsAs<float>(low + (1 << Shift) - 1);
      const double light = i + 1 == EncodeEntries ? 1.0 : std::sqrt(a * b);
      const double v = std::pow(std::min(light, 1.0), 1.0 / CrtModel::Gamma) * 255.0;
      level[i] = uint8_t(std::clamp(std::lround(v), 0l, 255l));
    }
  }
};
const EncodeTable& Encode() {
  static const EncodeTable table;
  return table;
}

// Fractions of the interval [a, b) that lie in even and odd rows of height q
// (row 0 even), as even minus odd.
double EvenLessOdd(double a, double b, double q) {
  double sum = 0;
  for (int64_t row = int64_t(std::floor(a / q)); double(row) * q < b; ++row) {
    const double begin = std::max(a, double(row) * q), end = std::min(b, double(row + 1) * q);
    if (end > begin) sum += (row % 2 == 0 ? 1 : -1) * (end - begin);
  }
  return sum / (b - a);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool ParseLook(std::string_view text, Look& look) {
  const std::string t = Lower(text);
  Look parsed;
  size_t start = 0;
  for (int part = 0;; ++part) {
    const size_t plus = t.find('+', start);
    const std::string word = t.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (part == 0) {
      if (word == "sharp") {
        parsed.name = LookName::Sharp;
      } else if (word == "crt") {
        parsed.name = LookName::Crt;
      } else if (word == "auto") {
        parsed.name = LookName::Auto;
      } else {
        return false;
      }
    } else if (word == "curve" && !parsed.curvature) {
      parsed.curvature = true;
    } else if (word == "vignette" && !parsed.vignette) {
      parsed.vignette = true;
    } else {
      return false;
    }
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  look = parsed;
  return true;
}

std::string LookText(const Look& look) {
  std::string text = look.name == LookName::Sharp ? "sharp" : look.name == LookName::Crt ? "crt" : "auto";
  if (look.curvature) text += "+curve";
  if (look.vignette) text += "+vignette";
  return text;
}

Look NextLook(const Look& look) {
  Look next = look;
  next.name = look.name == LookName::Sharp ? LookName::Crt
              : look.name == LookName::Crt ? LookName::Auto
                                           : LookName::Sharp;
  return next;
}

int ScanLinesOf(int rows) { return rows <= 300 ? 2 * rows : rows; }

LookPlan PlanLook(const Look& look, int rows, int outputWidth, int outputHeight) {
  LookPlan plan;
  plan.box = FitFourByThree(outputWidth, outputHeight);
  plan.scanLines = ScanLinesOf(rows);
  plan.pixelsPerLine = plan.scanLines > 0 ? double(plan.box.height) / plan.scanLines : 0;
  plan.monitor = look.name == LookName::Crt ||
                 (look.name == LookName::Auto && plan.pixelsPerLine >= CrtModel::AutoPixelsPerLine);
  const double triad = CrtModel::TriadPitchMm / CrtModel::PictureWidthMm * plan.box.width;
  plan.mask = plan.monitor && triad >= CrtModel::MaskPixelsPerTriad;
  return plan;
}

void CrtLook::Prepare(int w, int h, int W, int H, const Look& look) {
  const Look options{LookName::Crt, look.curvature, look.vignette};
  if (w == w_ && h == h_ && W == W_ && H == H_ && options == look_) return;
  w_ = w;
  h_ = h;
  W_ = W;
  H_ = H;
  look_ = options;
  plan_ = PlanLook(options, h, W, H);
  const Box& box = plan_.box;
  const int bw = box.width, bh = box.height;
  stride_ = (size_t(bw) * 3 + 7) / 8 * 8;

  // Across: output column x covers source pixels [a, b); source pixel k
  // gives the light of its extent [k, k + 1) softened by the spot, over that
  // interval: (G(k) - G(k + 1)) / (b - a), with G(e) the integral over
  // [a, b) of Phi((u - e) / sigma).
  const double sigma = CrtModel::SpotAcross * w / 640.0;
  across_.assign(size_t(bw), {});
  acrossWeights_.clear();
  for (int x = 0; x < bw; ++x) {
    const double a = double(x) * w / bw, b = double(x + 1) * w / bw;
    const int first = int(std::floor(a)) - 1;
    const int last = int(std::ceil(b)) - 1 + 1;
    const auto G = [&](double e) {
      return sigma * (PhiIntegral((b - e) / sigma) - PhiIntegral((a - e) / sigma));
    };
    Across& c = across_[size_t(x)];
    c.first = first;
    c.count = last - first + 1;
    c.weights = int(acrossWeights_.size());
    double total = 0;
    std::vector<double> weights;
    for (int k = first; k <= last; ++k) {
      const double weight = (G(k) - G(k + 1)) / (b - a);
      weights.push_back(weight);
      total += weight;
    }
    for (double weight : weights) acrossWeights_.push_back(float(weight / total));
  }

  // Down: output row y covers scan-line pitches [u0, u1); line s is centred
  // at s + 0.5, and a profile of deviation sigma gives it
  // (Phi((u1 - c) / sigma) - Phi((u0 - c) / sigma)) / (u1 - u0).
  const int lines = plan_.scanLines;
  const int perRow = lines / std::max(h, 1);
  downFirst_.assign(size_t(bh) + 1, 0);
  down_.clear();
  for (int y = 0; y < bh; ++y) {
    downFirst_[size_t(y)] = int(down_.size());
    const double u0 = double(y) * lines / bh, u1 = double(y + 1) * lines / bh;
    const int s0 = std::max(0, int(std::ceil(u0 - 2.5))), s1 = std::min(lines - 1, int(std::floor(u1 + 1.5)));
    for (int s = s0; s <= s1; ++s) {
      const double c = s + 0.5;
      const auto profile = [&](double sd) { return (Phi((u1 - c) / sd) - Phi((u0 - c) / sd)) / (u1 - u0); };
      const double narrow = profile(CrtModel::SpotNarrow), wide = profile(CrtModel::SpotWide);
      const int row = s / perRow;
      if (!down_.empty() && int(down_.size()) > downFirst_[size_t(y)] && down_.back().row == row) {
        down_.back().narrow += float(narrow);
        down_.back().wideLess += float(wide - narrow);
      } else {
        down_.push_back(Down{row, float(narrow), float(wide - narrow)});
      }
    }
  }
  downFirst_[size_t(bh)] = int(down_.size());

  // The mask: channel c of column x varies as cos(2 pi (x / P - c / 3)),
  // averaged over the pixel, and every other row of dots shifts it by half a
  // triad. The vignette: separable, across and down.
  rowMask_.clear();
  rowShade_.clear();
  columnMask_.clear();
  columnShade_.clear();
  if (plan_.mask) {
    const double P = CrtModel::TriadPitchMm / CrtModel::PictureWidthMm * bw;
    const double q = CrtModel::DotRowPitchMm / CrtModel::PictureHeightMm * bh;
    columnMask_.assign(stride_, 0.0f);
    for (int x = 0; x < bw; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        const auto S = [&](double t) { return std::sin(2 * std::numbers::pi * (t / P - ch / 3.0)); };
        columnMask_[size_t(x) * 3 + size_t(ch)] = float((S(x + 1) - S(x)) * P / (2 * std::numbers::pi));
      }
    }
    rowMask_.resize(size_t(bh));
    for (int y = 0; y < bh; ++y) rowMask_[size_t(y)] = float(CrtModel::MaskDepth * EvenLessOdd(y, y + 1, q));
  }
  if (options.vignette) {
    const auto shade = [](double u) { return 1.0 - CrtModel::Vignette * u * u * u * u; };
    columnShade_.assign(stride_, 0.0f);
    for (int x = 0; x < bw; ++x) {
      const float f = float(shade((x + 0.5) / bw * 2 - 1));
      for (int ch = 0; ch < 3; ++ch) columnShade_[size_t(x) * 3 + size_t(ch)] = f;
    }
    rowShade_.resize(size_t(bh));
    for (int y = 0; y < bh; ++y) rowShade_[size_t(y)] = float(shade((y + 0.5) / bh * 2 - 1));
  }

  lightA_.assign(size_t(h) * stride_, 0.0f);
  lightB_.assign(size_t(h) * stride_, 0.0f);
  sourceRow_.assign(size_t(w + 4) * 3, 0.0f);
  index_.assign(stride_, 0);
  light_.assign(stride_, 0.0f);

  bend_.clear();
  flat_.clear();
  if (options.curvature) {
    // Output pixel centre c (from -1 to 1 across and down the box) shows the
    // flat picture at c (1 + K r^2), r measured with the half-diagonal as 1.
    flat_.assign(size_t(bw) * size_t(bh) * 3, 0);
    bend_.resize(size_t(bw) * size_t(bh) * 2);
    for (int y = 0; y < bh; ++y) {
      for (int x = 0; x < bw; ++x) {
        const double cx = (x + 0.5) / bw * 2 - 1, cy = (y + 0.5) / bh * 2 - 1;
        const double r2 = cx * cx * 0.64 + cy * cy * 0.36;
        const double f = 1 + CrtModel::Curvature * r2;
        const double fx = (cx * f + 1) / 2 * bw - 0.5, fy = (cy * f + 1) / 2 * bh - 0.5;
        bend_[(size_t(y) * size_t(bw) + size_t(x)) * 2] = int32_t(std::lround(fx * 65536));
        bend_[(size_t(y) * size_t(bw) + size_t(x)) * 2 + 1] = int32_t(std::lround(fy * 65536));
      }
    }
  }
}

void CrtLook::BeamAcross(const uint8_t* src) {
  // Each source row's light across the box, and that light times the wide
  // profile's share, the square root of its brightest component.
  const float* light = Decode().light.data();
  const int bw = plan_.box.width;
  for (int r = 0; r < h_; ++r) {
    const uint8_t* in = src + size_t(r) * size_t(w_) * 3;
    float* A = lightA_.data() + size_t(r) * stride_;
    float* B = lightB_.data() + size_t(r) * stride_;
    // A row like the one before it (a plain background, say) has its light.
    if (r > 0 && std::memcmp(in, in - size_t(w_) * 3, size_t(w_) * 3) == 0) {
      std::memcpy(A, A - stride_, stride_ * sizeof(float));
      std::memcpy(B, B - stride_, stride_ * sizeof(float));
      continue;
    }
    // Two black pixels at each end: the signal is black beyond the picture.
    float* row = sourceRow_.data() + 6;
    for (int i = 0; i < w_ * 3; ++i) row[i] = light[in[i]];
    for (int x = 0; x < bw; ++x) {
      const Across& c = across_[size_t(x)];
      const float* wt = acrossWeights_.data() + c.weights;
      const float* p = row + c.first * 3;
      float red = 0, green = 0, blue = 0;
      for (int k = 0; k < c.count; ++k, p += 3) {
        red += wt[k] * p[0];
        green += wt[k] * p[1];
        blue += wt[k] * p[2];
      }
      const float share = std::sqrt(std::max({red, green, blue, 0.0f}));
      A[x * 3] = red;
      A[x * 3 + 1] = green;
      A[x * 3 + 2] = blue;
      B[x * 3] = red * share;
      B[x * 3 + 1] = green * share;
      B[x * 3 + 2] = blue * share;
    }
  }
}

namespace {

// N source rows' light into one output row's, added to what `partial` holds
// (none: nothing), then shaded by the mask and the vignette and made into
// indices of the encoding table.
template <int N>
[[gnu::always_inline]] inline void RowLoop(const CrtLook::RowTap* taps, const float* partial,
                                           const float* mask, float maskRow, const float* shade,
                                           float shadeRow, size_t n, float* light, uint32_t* index) {
  Floats8 narrow[N + 1], wideLess[N + 1];  // (one more than needed: N may be 0)
  for (int t = 0; t < N; ++t) {
    narrow[t] = Splat8(taps[t].narrow);
    wideLess[t] = Splat8(taps[t].wideLess);
  }
  const Floats8 low = Splat8(Darkest), high = Splat8(1.0f);
  const Floats8 h = Splat8(maskRow), v = Splat8(shadeRow);
  for (size_t i = 0; i < n; i += 8) {
    Floats8 s = partial != nullptr ? Load8(partial + i) : Splat8(0.0f);
    for (int t = 0; t < N; ++t) s = s + Load8(taps[t].A + i) * narrow[t] + Load8(taps[t].B + i) * wideLess[t];
    if (index == nullptr) {
      std::memcpy(light + i, &s, sizeof s);
      continue;
    }
    // The mask's light times (1 + depth h(y) C(x)), the vignette's Vx(x) Vy(y).
    if (mask != nullptr) s = s + s * h * Load8(mask + i);
    if (shade != nullptr) s = s * v * Load8(shade + i);
    // Clamped to [Darkest, 1], the light's bits index the table.
    s = s < low ? low : s;
    s = s > high ? high : s;
    Ints8 bits;
    std::memcpy(&bits, &s, sizeof bits);
    const Ints8 entry = (bits - DarkestBits) >> Shift;
    std::memcpy(index + i, &entry, sizeof entry);
  }
}

}  // namespace

// One output row's light, from the source rows whose scan lines reach it,
// as indices of the encoding table (`light` holding the sums of more than
// four). Compiled for AVX2 too, chosen when the processor has it: the same
// operations in the same order, so the same results.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void CrtLook::RowIndices(const RowTap* taps, int count, const float* mask, float maskRow, const float* shade,
                         float shadeRow, size_t n, float* light, uint32_t* index) {
  const float* partial = nullptr;
  for (; count > 4; count -= 4, taps += 4) {
    RowLoop<4>(taps, partial, nullptr, 0, nullptr, 0, n, light, nullptr);
    partial = light;
  }
  switch (count) {
    case 0: RowLoop<0>(taps, partial, mask, maskRow, shade, shadeRow, n, light, index); break;
    case 1: RowLoop<1>(taps, partial, mask, maskRow, shade, shadeRow, n, light, index); break;
    case 2: RowLoop<2>(taps, partial, mask, maskRow, shade, shadeRow, n, light, index); break;
    case 3: RowLoop<3>(taps, partial, mask, maskRow, shade, shadeRow, n, light, index); break;
    default: RowLoop<4>(taps, partial, mask, maskRow, shade, shadeRow, n, light, index); break;
  }
}

void CrtLook::DrawFlat(uint8_t* out, int outStride, int outX, int outY) {
  const Box& box = plan_.box;
  const uint8_t* level = Encode().level.data();
  const size_t n = stride_;
  std::vector<RowTap>& taps = rowTaps_;
  for (int y = 0; y < box.height; ++y) {
    taps.clear();
    for (int t = downFirst_[size_t(y)]; t < downFirst_[size_t(y) + 1]; ++t) {
      const Down& d = down_[size_t(t)];
      taps.push_back(RowTap{lightA_.data() + size_t(d.row) * n, lightB_.data() + size_t(d.row) * n, d.narrow,
                            d.wideLess});
    }
    RowIndices(taps.data(), int(taps.size()), rowMask_.empty() ? nullptr : columnMask_.data(),
               rowMask_.empty() ? 0.0f : rowMask_[size_t(y)],
               rowShade_.empty() ? nullptr : columnShade_.data(),
               rowShade_.empty() ? 1.0f : rowShade_[size_t(y)], n, light_.data(), index_.data());
    uint8_t* o = out + size_t(outY + y) * size_t(outStride) + size_t(outX) * 3;
    const uint32_t* index = index_.data();
    const size_t values = size_t(box.width) * 3;
    for (size_t i = 0; i < values; ++i) o[i] = level[index[i]];
  }
}

void CrtLook::Bend(uint8_t* dst, int W) {
  // Each output pixel of the box: the flat picture at its bent point,
  // between the four pixels around it; beyond the flat picture, black.
  const Box& box = plan_.box;
  const int bw = box.width, bh = box.height;
  const auto at = [&](int x, int y, int ch) -> int {
    if (x < 0 || y < 0 || x >= bw || y >= bh) return 0;
    return flat_[(size_t(y) * size_t(bw) + size_t(x)) * 3 + size_t(ch)];
  };
  for (int y = 0; y < bh; ++y) {
    uint8_t* o = dst + (size_t(box.y + y) * size_t(W) + size_t(box.x)) * 3;
    const int32_t* p = bend_.data() + size_t(y) * size_t(bw) * 2;
    for (int x = 0; x < bw; ++x, p += 2, o += 3) {
      const int32_t fx = p[0], fy = p[1];
      const int x0 = fx >> 16, y0 = fy >> 16;
      const int ax = (fx >> 8) & 255, ay = (fy >> 8) & 255;
      for (int ch = 0; ch < 3; ++ch) {
        const int top = at(x0, y0, ch) * (256 - ax) + at(x0 + 1, y0, ch) * ax;
        const int bottom = at(x0, y0 + 1, ch) * (256 - ax) + at(x0 + 1, y0 + 1, ch) * ax;
        o[ch] = uint8_t((top * (256 - ay) + bottom * ay + 32768) >> 16);
      }
    }
  }
}

void CrtLook::Draw(const uint8_t* src, int w, int h, uint8_t* dst, int W, int H, const Look& look) {
  Prepare(w, h, W, H, look);
  const Box& box = plan_.box;
  // The bars are black.
  const size_t rowBytes = size_t(W) * 3;
  for (int y = 0; y < H; ++y) {
    uint8_t* o = dst + size_t(y) * rowBytes;
    if (y < box.y || y >= box.y + box.height) {
      std::memset(o, 0, rowBytes);
    } else {
      std::memset(o, 0, size_t(box.x) * 3);
      std::memset(o + size_t(box.x + box.width) * 3, 0, size_t(W - box.x - box.width) * 3);
    }
  }
  if (box.width == 0 || box.height == 0) return;
  BeamAcross(src);
  if (flat_.empty()) {
    DrawFlat(dst, W * 3, box.x, box.y);
  } else {
    DrawFlat(flat_.data(), box.width * 3, 0, 0);
    Bend(dst, W);
  }
}

}  // namespace zenoflux
