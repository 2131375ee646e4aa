/*
 * Turns a packed RGB24 picture into one of another size, set in the box that FitFourByThree gives,
 * with black around it. The work has two stages: every source row is first stretched or shrunk
 * across into a buffer, then each output row is made from the buffered rows it covers, by integer
 * weights that add up to 256. SharpScaler does this afresh on every call, into RGB24, 32-bit words
 * or Y'CbCr 4:2:0, and keeps the weights while the sizes stay the same. SharpCanvas keeps the last
 * picture and its scaled rows between calls, so that it rewrites just the parts of its target that
 * changed. Both work in member buffers, so one object must not be used by two threads at once.
 */
#include "host/scale.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zenoflux {

// Weighs each source pixel by the share of the output pixel it covers, in 256ths. From 3 pixels to
// 4, output pixel 1 spans [3, 6): source 0 ends at 4 and overlaps by 1, source 1 by 2, so the
// weights are (256 + 1) / 3 = 85 and (512 + 1) / 3 = 171.
SharpScaler::Axis SharpScaler::Weights(int sourceLength, int outputLength) {
  // Source pixel i spans [i * N, (i + 1) * N) and output pixel o spans
  // [o * s, (o + 1) * s) on a common scale, N and s being the two lengths.
  const int64_t s = sourceLength, n = outputLength;
  Axis a;
  a.first.reserve(size_t(n) + 1);
  for (int64_t o = 0; o < n; ++o) {
    // The taps of output pixel o are those from first[o] up to, not including, first[o + 1].
    a.first.push_back(int(a.taps.size()));
    const int64_t begin = o * s, end = (o + 1) * s;
    int given = 0;
    // begin / n is the source pixel that holds the start of the span, so no earlier one can
    // overlap.
    for (int64_t i = begin / n; i * n < end && i < s; ++i) {
      const int64_t overlap = std::min(end, (i + 1) * n) - std::max(begin, i * n);
      const int weight = int((overlap * 256 + s / 2) / s);
      // An overlap too thin to reach half of 1/256 gets no tap; its share goes to the largest tap
      // below.
      if (overlap <= 0 || weight == 0) continue;
      a.taps.push_back(Tap{int(i), weight});
      given += weight;
    }
    // Rounding must not change the sum: the largest tap takes the difference.
    auto largest = std::max_element(a.taps.begin() + a.first.back(), a.taps.end(),
                                    [](const Tap& l, const Tap& r) { return l.weight < r.weight; });
    // From 3 pixels to 1, each weight is 85 and the sum 255, so the first of the equal taps
    // becomes 86. The blends below rely on the exact 256: white would otherwise darken, or a sum
    // pass 255 and wrap in a byte.
    largest->weight += 256 - given;
  }
  // One entry more than there are output pixels, so that first[x + 1] also ends the taps of the
  // last one.
  a.first.push_back(int(a.taps.size()));
  return a;
}

// The tables depend on nothing but the four sizes, so a call with the same sizes returns at once.
// Every public scaling method calls this first, since the others read box_, across_ and down_.
void SharpScaler::Prepare(int w, int h, int W, int H) {
  if (w == w_ && h == h_ && W == W_ && H == H_) return;
  w_ = w;
  h_ = h;
  W_ = W;
  H_ = H;
  box_ = FitFourByThree(W, H);
  across_ = Weights(w, box_.width);
  down_ = Weights(h, box_.height);
  // The zeros are the black side bars: ScaleRowsAcross writes inside the box alone, so they must
  // be set here, whenever the sizes change.
  rows_.assign(size_t(h) * size_t(W) * 3, 0);
}

void SharpScaler::ScaleRowsAcross(const uint8_t* src) {
  // Runs of output pixels that copy one source pixel are filled by copying,
  // the rest blended; the bars stay black.
  const int* first = across_.first.data();
  const Tap* taps = across_.taps.data();
  for (int y = 0; y < h_; ++y) {
    const uint8_t* in = src + size_t(y) * size_t(w_) * 3;
    // The rows are as wide as the whole output, so the first pixel written lies box_.x pixels in.
    uint8_t* out = rows_.data() + (size_t(y) * size_t(W_) + size_t(box_.x)) * 3;
    for (int x = 0; x < box_.width; ++x, out += 3) {
      const int t0 = first[x], t1 = first[x + 1];
      if (t1 - t0 == 1) {
        const uint8_t* p = in + taps[t0].source * 3;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        continue;
      }
      // Starting at 128 rounds the division by 256 to the nearest. The largest sum is 255 * 256 +
      // 128 = 65408, which still gives 255.
      int r = 128, g = 128, b = 128;
      for (int t = t0; t < t1; ++t) {
        const uint8_t* q = in + taps[t].source * 3;
        r += q[0] * taps[t].weight;
        g += q[1] * taps[t].weight;
        b += q[2] * taps[t].weight;
      }
      out[0] = uint8_t(r >> 8);
      out[1] = uint8_t(g >> 8);
      out[2] = uint8_t(b >> 8);
    }
  }
}

// Writes W x H pixels of RGB24 to `dst` with no padding between the rows. The buffered rows
// already hold the side bars, so whole rows are copied or blended, and black blended with black
// stays 0.
void SharpScaler::Scale(const uint8_t* src, int w, int h, uint8_t* dst, int W, int H) {
  Prepare(w, h, W, H);
  ScaleRowsAcross(src);
  // Down: the bars, then every output row from the rows it covers.
  const size_t rowBytes = size_t(W) * 3;
  for (int y = 0; y < H; ++y) {
    uint8_t* out = dst + size_t(y) * rowBytes;
    const int by = y - box_.y;
    if (by < 0 || by >= box_.height) {
      std::memset(out, 0, rowBytes);
      continue;
    }
    const int t0 = down_.first[size_t(by)], t1 = down_.first[size_t(by) + 1];
    const Tap* taps = down_.taps.data() + t0;
    const uint8_t* a = rows_.data() + size_t(taps[0].source) * rowBytes;
    if (t1 - t0 == 1) {
      std::memcpy(out, a, rowBytes);
    } else if (t1 - t0 == 2) {
      // The usual blend when enlarging: one row straddling two source rows.
      const uint8_t* b = rows_.data() + size_t(taps[1].source) * rowBytes;
      const int wa = taps[0].weight, wb = taps[1].weight;
      for (size_t i = 0; i < rowBytes; ++i) out[i] = uint8_t((a[i] * wa + b[i] * wb + 128) >> 8);
    } else {
      // Three or more rows meet here when the picture is made smaller; each byte is summed over
      // all the taps.
      for (size_t i = 0; i < rowBytes; ++i) {
        int v = 128;
        for (int t = 0; t < t1 - t0; ++t) v += rows_[size_t(taps[t].source) * rowBytes + i] * taps[t].weight;
        out[i] = uint8_t(v >> 8);
      }
    }
  }
}

namespace {

// Packs red, green and blue as 0x00RRGGBB. The top byte stays 0, which the blends below count on.
inline uint32_t Word(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }

// (a * wa + b * wb) / 256 for each of the three colours of two words, the
// weights adding up to 256: red and blue in one product, green in another.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) {
  // Nothing spills between the colours: blue reaches at most 255 * 256 + 128 = 65408, below the
  // 65536 where red begins, and red's own sum still fits the top 16 bits. The masks after the
  // shift drop the fractions.
  const uint32_t redBlue = ((a & 0xFF00FFu) * wa + (b & 0xFF00FFu) * wb + 0x800080u) >> 8;
  const uint32_t green = ((a & 0x00FF00u) * wa + (b & 0x00FF00u) * wb + 0x008000u) >> 8;
  return (redBlue & 0xFF00FFu) | (green & 0x00FF00u);
}

// Blend over a row of n words, as Blend gives each: the colours as 16-bit
// lanes, four words at a time where the processor has SSE2 (every sum fits:
// 255 * 256 + 128 < 65536).
void BlendRow(const uint32_t* a, const uint32_t* b, uint32_t wa, uint32_t wb, uint32_t* out, size_t n) {
  size_t x = 0;
#if defined(__SSE2__)
  // The sums can pass 32767, but the low 16 bits of the products and sums are the same signed or
  // unsigned, and the logical shift reads them as unsigned. After it each lane is at most 255, so
  // packing them to bytes does not clip.
  const __m128i weightA = _mm_set1_epi16(short(wa)), weightB = _mm_set1_epi16(short(wb));
  const __m128i half = _mm_set1_epi16(128), zero = _mm_setzero_si128();
  for (; x + 4 <= n; x += 4) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i low =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), weightA),
                                                   _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), weightB)),
                                     half),
                       8);
    const __m128i high =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), weightA),
                                                   _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), weightB)),
                                     half),
                       8);
    // The words' top bytes are 0 in both, and so in the blend.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
  }
#endif
  // The last words of a row whose length is not a multiple of four, or the whole row without SSE2.
  for (; x < n; ++x) out[x] = Blend(a[x], b[x], wa, wb);
}

}  // namespace

// `pitch` counts 32-bit words, not bytes, and words between W and `pitch` are left as they were.
// Unlike rows_, the buffer words_ holds just the width of the box, so the side bars are written
// per output row.
void SharpScaler::ScaleToXrgb(const uint8_t* src, int w, int h, uint32_t* dst, int pitch, int W, int H) {
  Prepare(w, h, W, H);
  const size_t bw = size_t(box_.width);
  words_.resize(size_t(h) * bw);
  // Across, straight from the source: a whole-number factor repeats each
  // pixel, any other blends by the taps.
  const int factor = box_.width / w;
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = src + size_t(y) * size_t(w) * 3;
    uint32_t* out = words_.data() + size_t(y) * bw;
    // With 320 pixels in a box of 1280 the factor is 4 and 4 * 320 matches, so every pixel is
    // repeated four times. In a box of 1200 the factor is 3, 960 does not match and the taps are
    // used. When shrinking the factor is 0, which never matches a box that has a width.
    if (factor * w == box_.width) {
      for (int x = 0; x < w; ++x, in += 3) {
        const uint32_t v = Word(in);
        for (int i = 0; i < factor; ++i) *out++ = v;
      }
      continue;
    }
    for (size_t x = 0; x < bw; ++x) {
      const int t0 = across_.first[x], t1 = across_.first[x + 1];
      if (t1 - t0 == 1) {
        out[x] = Word(in + across_.taps[size_t(t0)].source * 3);
        continue;
      }
      int r = 128, g = 128, b = 128;
      for (int t = t0; t < t1; ++t) {
        const Tap& tap = across_.taps[size_t(t)];
        r += in[tap.source * 3] * tap.weight;
        g += in[tap.source * 3 + 1] * tap.weight;
        b += in[tap.source * 3 + 2] * tap.weight;
      }
      out[x] = (uint32_t(r >> 8) << 16) | (uint32_t(g >> 8) << 8) | uint32_t(b >> 8);
    }
  }
  // Down, with the bars.
  for (int y = 0; y < H; ++y) {
    uint32_t* line = dst + size_t(y) * size_t(pitch);
    const int by = y - box_.y;
    if (by < 0 || by >= box_.height) {
      std::memset(line, 0, size_t(W) * 4);
      continue;
    }
    // The side bars are cleared on each call, as nothing is assumed about what `dst` held before.
    std::memset(line, 0, size_t(box_.x) * 4);
    std::memset(line + box_.x + box_.width, 0, size_t(W - box_.x - box_.width) * 4);
    uint32_t* out = line + box_.x;
    const int t0 = down_.first[size_t(by)], t1 = down_.first[size_t(by) + 1];
    const Tap* taps = down_.taps.data() + t0;
    const uint32_t* a = words_.data() + size_t(taps[0].source) * bw;
    if (t1 - t0 == 1) {
      std::memcpy(out, a, bw * 4);
    } else if (t1 - t0 == 2) {
      const uint32_t* b = words_.data() + size_t(taps[1].source) * bw;
      BlendRow(a, b, uint32_t(taps[0].weight), uint32_t(taps[1].weight), out, bw);
    } else {
      for (size_t x = 0; x < bw; ++x) {
        uint32_t r = 128, g = 128, b = 128;
        for (int t = 0; t < t1 - t0; ++t) {
          const uint32_t v = words_[size_t(taps[t].source) * bw + x], wt = uint32_t(taps[t].weight);
          r += ((v >> 16) & 255) * wt;
          g += ((v >> 8) & 255) * wt;
          b += (v & 255) * wt;
        }
        out[x] = ((r >> 8) << 16) | ((g >> 8) << 8) | (b >> 8);
      }
    }
  }
}

namespace {

// BT.709 luma weights and the limited-range scales, in 1/65536.
constexpr double Kr = 0.2126, Kb = 0.0722, Kg = 1.0 - Kr - Kb;
constexpr int Fixed(double v) { return int(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
constexpr double YScale = 219.0 / 255.0, CScale = 224.0 / 255.0;
// These come to 11966, 40254 and 4064, together 56284, so Luma gives 16 for black and 235 for
// white.
constexpr int YR = Fixed(YScale * Kr), YG = Fixed(YScale * Kg), YB = Fixed(YScale * Kb);
// The negative factors of each colour difference all but cancel the positive one, so a grey pixel
// comes out at 128 in both Cb and Cr.
constexpr int BR = Fixed(-CScale * Kr / (2 * (1 - Kb))), BG = Fixed(-CScale * Kg / (2 * (1 - Kb))),
              BB = Fixed(CScale * 0.5);
constexpr int RR = Fixed(CScale * 0.5), RG = Fixed(-CScale * Kg / (2 * (1 - Kr))),
              RB = Fixed(-CScale * Kb / (2 * (1 - Kr)));

// The result stays within 16 to 235, so the cast to a byte loses nothing.
inline uint8_t Luma(const uint8_t* p) {
  return uint8_t(((16 << 16) + YR * p[0] + YG * p[1] + YB * p[2] + 32768) >> 16);
}

// Cb and Cr less 128, in 1/65536, of the sum of the colours r, g, b of some pixels.
inline int32_t BlueDifference(int r, int g, int b) { return BR * r + BG * g + BB * b; }
inline int32_t RedDifference(int r, int g, int b) { return RR * r + RG * g + RB * b; }

// 128 + sum / (count * 65536), rounded.
inline uint8_t Chroma(int64_t sum, int shift) {
  // `shift` is 16 plus the base-2 logarithm of the total weight in `sum`: 17 for two pixels, 18
  // for four, 26 for two pixels with weights out of 512. The 128 is added before the shift, which
  // keeps the value shifted positive even for a negative sum.
  return uint8_t(((int64_t(128) << shift) + sum + (int64_t(1) << (shift - 1))) >> shift);
}

}  // namespace

// Converts a picture already at its final size. Each chroma sample is the mean of a 2 x 2 block;
// with an odd width or height the last column or row gets luma but no chroma sample of its own.
void RgbToYuv420(const uint8_t* rgb, int W, int H, const YuvPlanes& out) {
  const size_t stride = size_t(W) * 3;
  for (int y = 0; y < H; ++y) {
    const uint8_t* p = rgb + size_t(y) * stride;
    uint8_t* luma = out.y + size_t(y) * size_t(out.yStride);
    for (int x = 0; x < W; ++x, p += 3) luma[x] = Luma(p);
  }
  for (int y = 0; y < H / 2; ++y) {
    const uint8_t* top = rgb + size_t(2 * y) * stride;
    const uint8_t* bottom = top + stride;
    uint8_t* cb = out.cb + size_t(y) * size_t(out.cbStride);
    uint8_t* cr = out.cr + size_t(y) * size_t(out.crStride);
    for (int x = 0; x < W / 2; ++x, top += 6, bottom += 6) {
      const int r = top[0] + top[3] + bottom[0] + bottom[3];
      const int g = top[1] + top[4] + bottom[1] + bottom[4];
      const int b = top[2] + top[5] + bottom[2] + bottom[5];
      cb[x] = Chroma(BlueDifference(r, g, b), 18);
      cr[x] = Chroma(RedDifference(r, g, b), 18);
    }
  }
}

// Converts colours before scaling down the picture's height, so the conversion runs once per
// source row rather than per output row. Y' is a linear function of the colours plus a constant,
// and the weights add up to 256, so blending rows of Y' matches converting the blended colours,
// but for rounding.
void SharpScaler::ScaleToYuv420(const uint8_t* src, int w, int h, int W, int H, const YuvPlanes& out) {
  Prepare(w, h, W, H);
  const std::array<int, 4> sizes{w, h, W, H};
  // Compared apart from Prepare's own check: Scale or ScaleToXrgb may have prepared the same sizes
  // without filling the buffers used here.
  const bool resized = sizes != yuvSizes_;
  yuvSizes_ = sizes;
  // Colours of every source row, once, scaled across: Y' per pixel, chroma
  // per pair of pixels. The bars are black: Y' 16, chroma 128.
  const size_t half = size_t(W) / 2;
  if (resized) {
    luma_.assign(size_t(h) * size_t(W), 16);
    // Each row holds `half` sums for Cb followed by `half` for Cr, and chroma_ is laid out
    // likewise with the rounded bytes. The sums keep their full precision for rows that must still
    // be blended.
    chromaSum_.assign(size_t(h) * half * 2, 0);
    chroma_.assign(size_t(h) * half * 2, 128);
  }
  const int factor = box_.width / w;
  // A factor of 4 from an even box_.x gives two whole pairs per source pixel. A factor of 3 would
  // leave a pair with two different colours, and so would an odd box_.x.
  if (factor * w == box_.width && factor % 2 == 0 && box_.x % 2 == 0) {
    // Each source pixel becomes an even number of whole output pixels, so
    // no pair straddles two source pixels: convert the source pixels alone.
    const size_t pairs = size_t(factor / 2);
    for (int y = 0; y < h; ++y) {
      const uint8_t* p = src + size_t(y) * size_t(w) * 3;
      uint8_t* luma = luma_.data() + size_t(y) * size_t(W) + size_t(box_.x);
      int32_t* sum = chromaSum_.data() + size_t(y) * half * 2 + size_t(box_.x) / 2;
      uint8_t* rounded = chroma_.data() + size_t(y) * half * 2 + size_t(box_.x) / 2;
      for (int x = 0; x < w; ++x, p += 3) {
        std::memset(luma, Luma(p), size_t(factor));
        luma += factor;
        // Doubled because every stored sum stands for a pair of pixels, as in the other branch;
        // here both have the same colour.
        const int32_t blue = BlueDifference(2 * p[0], 2 * p[1], 2 * p[2]);
        const int32_t red = RedDifference(2 * p[0], 2 * p[1], 2 * p[2]);
        const uint8_t b8 = Chroma(blue, 17), r8 = Chroma(red, 17);
        for (size_t i = 0; i < pairs; ++i) {
          sum[i] = blue;
          sum[half + i] = red;
          rounded[i] = b8;
          rounded[half + i] = r8;
        }
        sum += pairs;
        rounded += pairs;
      }
    }
  } else {
    // The side bars are zero in rows_, so converting the full width gives them Y' 16, chroma sums
    // of 0 and chroma 128 with no special case.
    ScaleRowsAcross(src);
    for (int y = 0; y < h; ++y) {
      const uint8_t* p = rows_.data() + size_t(y) * size_t(W) * 3;
      uint8_t* luma = luma_.data() + size_t(y) * size_t(W);
      for (int x = 0; x < W; ++x) luma[x] = Luma(p + x * 3);
      int32_t* sum = chromaSum_.data() + size_t(y) * half * 2;
      uint8_t* rounded = chroma_.data() + size_t(y) * half * 2;
      for (size_t x = 0; x < half; ++x, p += 6) {
        const int r = p[0] + p[3], g = p[1] + p[4], b = p[2] + p[5];
        sum[x] = BlueDifference(r, g, b);
        sum[half + x] = RedDifference(r, g, b);
        rounded[x] = Chroma(sum[x], 17);
        rounded[half + x] = Chroma(sum[half + x], 17);
      }
    }
  }
  // The taps of output row y; none for the bars (black: Y' 16, chroma 128).
  auto tapsOf = [&](int y, const Tap*& taps) {
    // Leaves `taps` unset for a bar row; callers look at the count of 0 first.
    const int by = y - box_.y;
    if (by < 0 || by >= box_.height) return 0;
    const int t0 = down_.first[size_t(by)];
    taps = down_.taps.data() + t0;
    return down_.first[size_t(by) + 1] - t0;
  };
  for (int y = 0; y < H; ++y) {
    uint8_t* luma = out.y + size_t(y) * size_t(out.yStride);
    const Tap* taps = nullptr;
    const int n = tapsOf(y, taps);
    if (n == 0) {
      std::memset(luma, 16, size_t(W));
    } else if (n == 1) {
      std::memcpy(luma, luma_.data() + size_t(taps[0].source) * size_t(W), size_t(W));
    } else if (n == 2) {
      const uint8_t* a = luma_.data() + size_t(taps[0].source) * size_t(W);
      const uint8_t* b = luma_.data() + size_t(taps[1].source) * size_t(W);
      const int wa = taps[0].weight, wb = taps[1].weight;
      for (size_t x = 0; x < size_t(W); ++x) luma[x] = uint8_t((a[x] * wa + b[x] * wb + 128) >> 8);
    } else {
      for (size_t x = 0; x < size_t(W); ++x) {
        int v = 128;
        for (int t = 0; t < n; ++t) v += luma_[size_t(taps[t].source) * size_t(W) + x] * taps[t].weight;
        luma[x] = uint8_t(v >> 8);
      }
    }
  }
  for (int y = 0; y < H / 2; ++y) {
    uint8_t* cb = out.cb + size_t(y) * size_t(out.cbStride);
    uint8_t* cr = out.cr + size_t(y) * size_t(out.crStride);
    const Tap *top = nullptr, *bottom = nullptr;
    const int nt = tapsOf(2 * y, top), nb = tapsOf(2 * y + 1, bottom);
    // Both output rows repeat one source row, so its rounded chroma is already the answer and can
    // be copied.
    if (nt == 1 && nb == 1 && top[0].source == bottom[0].source) {
      const uint8_t* rounded = chroma_.data() + size_t(top[0].source) * half * 2;
      std::memcpy(cb, rounded, half);
      std::memcpy(cr, rounded + half, half);
      continue;
    }
    // Both rows' taps together, weights out of 512 (bar rows add nothing
    // but their share of the mean), merged by source row.
    Tap both[16];
    int n = 0;
    auto add = [&](const Tap& tap) {
      // If the upper row is all source row 5 and the lower one takes 100 of row 5 and 156 of row
      // 6, the merged taps are 356 and 156, together 512. Merging lets the two-row case below
      // handle this.
      for (int i = 0; i < n; ++i) {
        if (both[i].source == tap.source) {
          both[i].weight += tap.weight;
          return;
        }
      }
      if (n < 16) both[n++] = tap;
    };
    for (int t = 0; t < nt; ++t) add(top[t]);
    for (int t = 0; t < nb; ++t) add(bottom[t]);
    // The sums hold two pixels and the weights 512 in all: 2 * 512 * 65536.
    if (n == 2) {
      const int32_t* a = chromaSum_.data() + size_t(both[0].source) * half * 2;
      const int32_t* b = chromaSum_.data() + size_t(both[1].source) * half * 2;
      // 64 bits are needed: a pair's sum reaches about 14.7 million, and times 512 that passes 7
      // thousand million.
      const int64_t wa = both[0].weight, wb = both[1].weight;
      for (size_t x = 0; x < half; ++x) {
        cb[x] = Chroma(a[x] * wa + b[x] * wb, 26);
        cr[x] = Chroma(a[half + x] * wa + b[half + x] * wb, 26);
      }
      continue;
    }
    for (size_t x = 0; x < half; ++x) {
      // Two bar rows leave n at 0 and both sums at 0, which Chroma turns into 128. Where one bar
      // row meets a picture row, the weights add up to 256 of the 512, which moves the colour
      // halfway to neutral.
      int64_t blue = 0, red = 0;
      for (int t = 0; t < n; ++t) {
        const int32_t* sum = chromaSum_.data() + size_t(both[t].source) * half * 2;
        blue += int64_t(sum[x]) * both[t].weight;
        red += int64_t(sum[half + x]) * both[t].weight;
      }
      cb[x] = Chroma(blue, 26);
      cr[x] = Chroma(red, 26);
    }
  }
}

// --- the canvas -----------------------------------------------------------------

namespace {

// Bands of rows fewer than this apart reach the screen as one rectangle.
constexpr int MergeGap = 8;

}  // namespace

// Sets everything up for new sizes and forgets the last picture. Draw calls it when a size differs
// and then draws the whole picture.
void SharpCanvas::Prepare(int w, int h, int W, int H) {
  w_ = w;
  h_ = h;
  W_ = W;
  H_ = H;
  box_ = FitFourByThree(W, H);
  across_ = SharpScaler::Weights(w, box_.width);
  down_ = SharpScaler::Weights(h, box_.height);
  const size_t bw = size_t(box_.width);
  // For the quick path, each output pixel gets its first source pixel and that pixel's weight; 256
  // means a plain copy.
  first_.assign(bw, 0);
  weight_.assign(bw, 256);
  blended_.clear();
  twoTaps_ = true;
  for (size_t x = 0; x < bw; ++x) {
    const int t0 = across_.first[x], n = across_.first[x + 1] - t0;
    const SharpScaler::Tap* taps = across_.taps.data() + t0;
    if (n == 1) {
      first_[x] = taps[0].source;
    } else if (n == 2 && taps[1].source == taps[0].source + 1) {
      first_[x] = taps[0].source;
      weight_[x] = taps[0].weight;
      blended_.push_back(int(x));
    } else {
      // One pixel with three taps or more, as when shrinking, sends every row through the general
      // path of ScaleRowAcross.
      twoTaps_ = false;
    }
  }
  source_.assign(size_t(w) + 1, 0);
  words_.assign(2 * size_t(h) * bw, 0);
  slotOf_.resize(size_t(h));
  // A slot is a place for one scaled row in words_, and slotOf_ says which slot a source row uses.
  // Rows with the same pixels may share one.
  for (int y = 0; y < h; ++y) slotOf_[size_t(y)] = y;
  rowHash_.assign(size_t(h), 0);
  // An empty previous_ makes Draw take the path for a whole picture.
  previous_.clear();
  rowChanged_.assign(size_t(h), 0);
  invalid_.clear();
}

// Scales one source row to the width of the box, without bars, into a slot of words_.
void SharpCanvas::ScaleRowAcross(const uint8_t* in, uint32_t* out) {
  const size_t bw = size_t(box_.width);
  if (twoTaps_) {
    // Enlarging: every output pixel is one source pixel or a blend of two
    // neighbours (the one after the last is black and weighs nothing).
    // Most are one source pixel: each takes its first, and the few that
    // blend two are worked out after.
    for (int x = 0; x < w_; ++x) source_[size_t(x)] = Word(in + x * 3);
    const int* first = first_.data();
    const uint32_t* source = source_.data();
    for (size_t x = 0; x < bw; ++x) out[x] = source[first[x]];
    for (const int x : blended_) {
      // A pixel in blended_ has exactly two taps, so the second weight is what is left of 256.
      const uint32_t wa = uint32_t(weight_[size_t(x)]);
      out[x] = Blend(source[first[x]], source[first[x] + 1], wa, 256 - wa);
    }
    return;
  }
  for (size_t x = 0; x < bw; ++x) {
    const int t0 = across_.first[x], t1 = across_.first[x + 1];
    int r = 128, g = 128, b = 128;
    if (t1 - t0 == 1) {
      out[x] = Word(in + across_.taps[size_t(t0)].source * 3);
      continue;
    }
    for (int t = t0; t < t1; ++t) {
      const SharpScaler::Tap& tap = across_.taps[size_t(t)];
      r += in[tap.source * 3] * tap.weight;
      g += in[tap.source * 3 + 1] * tap.weight;
      b += in[tap.source * 3 + 2] * tap.weight;
    }
    out[x] = (uint32_t(r >> 8) << 16) | (uint32_t(g >> 8) << 8) | uint32_t(b >> 8);
  }
}

// Writes the columns x0 up to, not including, x1 of one output row, bars included. It reads rows
// already scaled, so Draw brings the slots up to date before calling it.
void SharpCanvas::WriteRow(int y, int x0, int x1, uint32_t* dst, int pitch) const {
  uint32_t* line = dst + size_t(y) * size_t(pitch);
  const int by = y - box_.y;
  const int boxEnd = box_.x + box_.width;
  if (by < 0 || by >= box_.height) {
    std::fill(line + x0, line + x1, 0u);
    return;
  }
  if (x0 < box_.x) std::fill(line + x0, line + std::min(x1, box_.x), 0u);
  if (x1 > boxEnd) std::fill(line + std::max(x0, boxEnd), line + x1, 0u);
  const int cx0 = std::max(x0, box_.x), cx1 = std::min(x1, boxEnd);
  // The span lay wholly in the side bars, which are done.
  if (cx0 >= cx1) return;
  // The scaled rows start at the left edge of the box, so `skip` turns an output column into a
  // place in them.
  const size_t n = size_t(cx1 - cx0), skip = size_t(cx0 - box_.x);
  uint32_t* out = line + cx0;
  const int t0 = down_.first[size_t(by)], t1 = down_.first[size_t(by) + 1];
  const SharpScaler::Tap* taps = down_.taps.data() + t0;
  const uint32_t* a = Words(taps[0].source) + skip;
  if (t1 - t0 == 1) {
    std::memcpy(out, a, n * 4);
  } else if (t1 - t0 == 2) {
    const uint32_t* b = Words(taps[1].source) + skip;
    BlendRow(a, b, uint32_t(taps[0].weight), uint32_t(taps[1].weight), out, n);
  } else {
    for (size_t x = 0; x < n; ++x) {
      uint32_t r = 128, g = 128, b = 128;
      for (int t = 0; t < t1 - t0; ++t) {
        const uint32_t v = Words(taps[t].source)[skip + x], wt = uint32_t(taps[t].weight);
        r += ((v >> 16) & 255) * wt;
        g += ((v >> 8) & 255) * wt;
        b += (v & 255) * wt;
      }
      out[x] = ((r >> 8) << 16) | ((g >> 8) << 8) | (b >> 8);
    }
  }
}

// Unless `whole` is set, `dst` must still hold what the last call wrote, since unchanged parts are
// not written again. The result lists the areas written; it is a reference to a member that the
// next call clears. An unchanged picture with no invalid areas gives an empty list.
const std::vector<Box>& SharpCanvas::Draw(const uint8_t* src, int w, int h, uint32_t* dst, int pitch, int W,
                                          int H, bool whole) {
  written_.clear();
  if (w != w_ || h != h_ || W != W_ || H != H_) {
    Prepare(w, h, W, H);
    whole = true;
  }
  const size_t rowBytes = size_t(w) * 3, bw = size_t(box_.width);
  // Start again: every row is scaled into the slot of its own number, and its hash is kept for the
  // next call to look up.
  if (whole || previous_.empty()) {
    previous_.assign(src, src + rowBytes * size_t(h));
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = src + size_t(y) * rowBytes;
      slotOf_[size_t(y)] = y;
      rowHash_[size_t(y)] = XXH3_64bits(row, rowBytes);
      ScaleRowAcross(row, words_.data() + size_t(y) * bw);
    }
    for (int y = 0; y < H; ++y) WriteRow(y, 0, W, dst, pitch);
    invalid_.clear();
    written_.push_back(Box{0, 0, W, H});
    return written_;
  }
  // The source rows that changed, and the columns between the first and the
  // last pixel that did.
  int minX = w, maxX = -1;
  bool any = false;
  for (int y = 0; y < h; ++y) {
    const uint8_t* now = src + size_t(y) * rowBytes;
    const uint8_t* before = previous_.data() + size_t(y) * rowBytes;
    if (std::memcmp(now, before, rowBytes) == 0) {
      rowChanged_[size_t(y)] = 0;
      continue;
    }
    rowChanged_[size_t(y)] = 1;
    any = true;
    // The comparison above found a difference, so both searches stop inside the row. They count
    // bytes; dividing by 3 gives the pixel, so byte 7 belongs to pixel 2.
    size_t first = 0, last = rowBytes - 1;
    while (now[first] == before[first]) ++first;
    while (now[last] == before[last]) --last;
    minX = std::min(minX, int(first / 3));
    maxX = std::max(maxX, int(last / 3));
  }
  if (any) {
    // A changed row whose pixels some row had before, or an earlier row has
    // now, takes that row's slot; the others are scaled into slots no row
    // keeps.
    std::unordered_map<uint64_t, int> before, now;
    before.reserve(size_t(h) * 2);
    // This must be filled before the loop below replaces the hashes. Of rows with equal hashes the
    // first is kept. When a picture moves up by one row, row y finds the old row y + 1 here, and
    // just the bottom row may need scaling.
    for (int y = 0; y < h; ++y) before.emplace(rowHash_[size_t(y)], y);
    // Unchanged rows keep their slots through this copy; slotOf_ itself must stay as it was until
    // every lookup of an old row is done.
    newSlot_ = slotOf_;
    std::vector<int> toScale;
    for (int y = 0; y < h; ++y) {
      if (rowChanged_[size_t(y)] == 0) continue;
      const uint8_t* row = src + size_t(y) * rowBytes;
      const uint64_t hash = XXH3_64bits(row, rowBytes);
      rowHash_[size_t(y)] = hash;
      newSlot_[size_t(y)] = -1;
      // Different rows can share a hash, so the pixels are compared too. That is why previous_ is
      // not updated until the end of this block.
      if (const auto it = before.find(hash);
          it != before.end() &&
          std::memcmp(previous_.data() + size_t(it->second) * rowBytes, row, rowBytes) == 0) {
        newSlot_[size_t(y)] = slotOf_[size_t(it->second)];
        continue;
      }
      if (const auto it = now.find(hash);
          it != now.end() && std::memcmp(src + size_t(it->second) * rowBytes, row, rowBytes) == 0) {
        // -1 marks a row to be scaled, so references start at -2: row 5 is stored as -7, and -2 -
        // (-7) gives 5 again.
        newSlot_[size_t(y)] = -2 - it->second;  // the slot of that row, once it has one
        continue;
      }
      // Just the rows that will be scaled are entered, so a reference leads straight to a row with
      // a slot of its own, never to another reference.
      now.emplace(hash, y);
      toScale.push_back(y);
    }
    // Slots still in use are marked before anything is scaled, or a new row could overwrite one
    // that another row is about to reuse. Each row needs at most one slot, so a free one is always
    // found.
    slotTaken_.assign(2 * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
      if (newSlot_[size_t(y)] >= 0) slotTaken_[size_t(newSlot_[size_t(y)])] = 1;
    }
    size_t free = 0;
    for (const int y : toScale) {
      while (slotTaken_[free] != 0) ++free;
      slotTaken_[free] = 1;
      newSlot_[size_t(y)] = int(free);
      ScaleRowAcross(src + size_t(y) * rowBytes, words_.data() + free * bw);
    }
    for (int y = 0; y < h; ++y) {
      // Follows the references once the rows they name have their slots.
      if (newSlot_[size_t(y)] <= -2) newSlot_[size_t(y)] = newSlot_[size_t(-2 - newSlot_[size_t(y)])];
    }
    slotOf_.swap(newSlot_);
    for (int y = 0; y < h; ++y) {
      // From here on the new picture is the one to compare the next call with.
      if (rowChanged_[size_t(y)] != 0)
        std::memcpy(previous_.data() + size_t(y) * rowBytes, src + size_t(y) * rowBytes, rowBytes);
    }
  }
  if (maxX >= 0) {
    // The output columns that cover them, and the output rows that read a
    // changed row, written as bands.
    const int x0 = box_.x + int(int64_t(minX) * box_.width / w);
    const int x1 = box_.x + int((int64_t(maxX + 1) * box_.width + w - 1) / w);
    int bandStart = -1, bandEnd = -1;
    const auto flush = [&] {
      if (bandStart >= 0) written_.push_back(Box{x0, box_.y + bandStart, x1 - x0, bandEnd - bandStart});
      bandStart = -1;
    };
    for (int by = 0; by < box_.height; ++by) {
      bool changed = false;
      // An output row needs writing as soon as one of the source rows it blends has changed.
      for (int t = down_.first[size_t(by)]; t < down_.first[size_t(by) + 1] && !changed; ++t)
        changed = rowChanged_[size_t(down_.taps[size_t(t)].source)] != 0;
      if (!changed) continue;
      WriteRow(box_.y + by, x0, x1, dst, pitch);
      // bandEnd is one past the last row written. If it is 10, a changed row 17 joins the band,
      // though rows 10 to 16 were not rewritten and still hold the right pixels; row 18 starts a
      // new one.
      if (bandStart >= 0 && by - bandEnd >= MergeGap) flush();
      if (bandStart < 0) bandStart = by;
      bandEnd = by + 1;
    }
    flush();
  }
  // These areas are written again even where the picture did not change, after the slots are up to
  // date. They are cut to the output, those outside it are skipped, and they may overlap the bands
  // above.
  for (const Box& area : invalid_) {
    const int ax0 = std::max(0, area.x), ay0 = std::max(0, area.y);
    const int ax1 = std::min(W, area.x + area.width), ay1 = std::min(H, area.y + area.height);
    if (ax0 >= ax1 || ay0 >= ay1) continue;
    for (int y = ay0; y < ay1; ++y) WriteRow(y, ax0, ax1, dst, pitch);
    written_.push_back(Box{ax0, ay0, ax1 - ax0, ay1 - ay0});
  }
  // Emptied so that each area is written again once, not on every later call.
  invalid_.clear();
  return written_;
}

}  // namespace zenoflux
