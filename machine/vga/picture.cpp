#include "machine/vga/picture.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace zenoflux {

namespace {

inline void Store64(uint8_t* at, uint64_t v) { std::memcpy(at, &v, 8); }

constexpr uint8_t Widen(uint8_t level) {
  const uint8_t v = level & 0x3F;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// Each colour of 256 as the first and as the second pixel of a pair: its
// three bytes at bytes 0-2 and at bytes 3-5 of a word.
struct PairColours {
  uint64_t first[256];
  uint64_t second[256];
};

// Two pixels of 256 colours are six bytes.
inline void PairOfColours(unsigned first, unsigned second, const PairColours& lut, uint8_t* out) {
  Store64(out, lut.first[first] | lut.second[second]);
}

// Eight pixels of 256 colours, 24 bytes in four stores six bytes apart: the
// two bytes past each pair are written again by the next one, and the last
// store writes two bytes past the 24.
inline void EightColours(const uint8_t* pixels, const PairColours& lut, uint8_t* out) {
  uint32_t low, high;
  std::memcpy(&low, pixels, 4);
  std::memcpy(&high, pixels + 4, 4);
  PairOfColours(low & 0xFF, (low >> 8) & 0xFF, lut, out);
  low >>= 16;
  PairOfColours(low & 0xFF, low >> 8, lut, out + 6);
  PairOfColours(high & 0xFF, (high >> 8) & 0xFF, lut, out + 12);
  high >>= 16;
  PairOfColours(high & 0xFF, high >> 8, lut, out + 18);
}

// Eight pixels of 16 colours, 24 bytes in three stores, from the six bytes
// of each pair of pixel values.
inline void EightPixels(uint32_t word, const uint64_t* pairs, uint8_t* out) {
  const uint64_t pixels = PlanarPixels(word);
  const uint64_t nibbles = pixels | (pixels >> 4);  // pixel 2k + 1 in the high half of byte 2k
  const uint64_t p0 = pairs[nibbles & 0xFF], p1 = pairs[(nibbles >> 16) & 0xFF];
  const uint64_t p2 = pairs[(nibbles >> 32) & 0xFF], p3 = pairs[(nibbles >> 48) & 0xFF];
  Store64(out, p0 | (p1 << 48));
  Store64(out + 8, (p1 >> 16) | (p2 << 32));
  Store64(out + 16, (p2 >> 32) | (p3 << 16));
}

// A copy for another thread to read: on x86 its stores go past this
// processor's caches, which spares reading in the lines the destination
// last held (they are in the cache of the thread that read the copy before).
void CopyForAnotherThread(uint32_t* to, const uint32_t* from, size_t words) {
#if defined(__x86_64__) && defined(__GNUC__)
  size_t i = 0;
  for (; i < words && (reinterpret_cast<uintptr_t>(to + i) & 15) != 0; ++i) to[i] = from[i];
  for (; i + 4 <= words; i += 4) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  }
  for (; i < words; ++i) to[i] = from[i];
  _mm_sfence();
#else
  std::memcpy(to, from, words * 4);
#endif
}

}  // namespace

void WorkOutColours(const VgaAttribute& attribute, const VgaDac& dac, PictureColours& colours) {
  // A 256-colour value goes through the attribute palette a nibble at a
  // time, so the sixteen nibbles are looked up once; the palette's indices
  // of its two nibbles, four bits of each, make the colour-table index.
  const bool eightBit = attribute.eightBitColour();
  uint8_t nibbles[16];
  for (int n = 0; n < 16; ++n) nibbles[n] = attribute.ColourIndex(static_cast<uint8_t>(n));
  for (int v = 0; v < (eightBit ? 256 : 16); ++v) {
    const uint8_t index =
        eightBit ? static_cast<uint8_t>(((nibbles[v >> 4] & 0x0F) << 4) | (nibbles[v & 0x0F] & 0x0F))
                 : nibbles[v];
    const Rgb6Entry& e = dac.entry[index & dac.pixelMask];
    colours[size_t(v)] =
        uint32_t(Widen(e.red)) | (uint32_t(Widen(e.green)) << 8) | (uint32_t(Widen(e.blue)) << 16);
  }
}

void Picture::CopyWordsInto(std::vector<uint32_t>& buffer) const {
  const uint32_t* from = memory.get();
  const size_t words = memoryWords();
  if (buffer.size() < words) buffer.resize(words);
  // In byte addressing the rows read the offsets from the start on, one
  // stretch of each bank: only those are copied.
  const uint32_t span = height > 0 ? uint32_t(height - 1) * rowStride + uint32_t(fetches) : 0;
  if (addressing == VgaCrtc::Addressing::Byte && span + 4 < 0x10000) {
    const uint32_t first = start >> 2, count = ((span + 3) >> 2) + 1;
    for (uint32_t bank = 0; bank < 4; ++bank) {
      const uint32_t straight = std::min(count, 0x4000 - first);
      const uint32_t* bankFrom = from + bank * 0x4000;
      uint32_t* to = buffer.data() + bank * 0x4000;
      CopyForAnotherThread(to + first, bankFrom + first, straight);
      CopyForAnotherThread(to, bankFrom, count - straight);
    }
  } else {
    CopyForAnotherThread(buffer.data(), from, words);
  }
}

void PictureCopies::Keep(Picture& picture, uint64_t memoryVersion) {
  // A picture that holds a copy already keeps it.
  if (!picture || picture.memory.use_count() > 0) return;
  if (!last_ || memoryVersion != lastVersion_ || !picture.ReadsAsIn(lastKept_)) {
    // Only this thread holds or lets go of the copies, so one that only the
    // list holds is free.
    auto free =
        std::find_if(copies_.begin(), copies_.end(), [](const auto& c) { return c.use_count() == 1; });
    if (free == copies_.end())
      free = copies_.insert(copies_.end(), std::make_shared<std::vector<uint32_t>>());
    picture.CopyWordsInto(**free);
    last_ = *free;
    lastKept_ = picture;
    lastKept_.memory.reset();
    lastKept_.colours.reset();
    lastVersion_ = memoryVersion;
  }
  picture.memory = std::shared_ptr<const uint32_t>(last_, last_->data());
}

void Picture::RowWords(int y, uint32_t* words) const {
  const uint32_t row = start + uint32_t(y) * rowStride;
  const uint32_t* words32 = memory.get();
  switch (addressing) {
    case VgaCrtc::Addressing::DoubleWord: {
      // Offsets (counter << 2) lie in the first bank, side by side.
      const uint32_t first = row & 0x3FFF;
      const int straight = std::min<int>(fetches, int(0x4000 - first));
      std::memcpy(words, words32 + first, size_t(straight) * 4);
      if (straight < fetches) std::memcpy(words + straight, words32, size_t(fetches - straight) * 4);
      return;
    }
    case VgaCrtc::Addressing::Byte: {
      // Four offsets in a row from a multiple of 4 on lie side by side in
      // the four banks.
      int i = 0;
      if ((row & 0xFFFF) + uint32_t(fetches) <= 0x10000) {
        for (; i < fetches && ((row + uint32_t(i)) & 3) != 0; ++i) {
          const uint16_t offset = static_cast<uint16_t>(row + uint32_t(i));
          words[i] = words32[(uint32_t(offset & 3) << 14) | (offset >> 2)];
        }
        const uint32_t* bank = words32 + (((row + uint32_t(i)) & 0xFFFF) >> 2);
        for (; i + 4 <= fetches; i += 4, ++bank) {
          words[i] = bank[0];
          words[i + 1] = bank[0x4000];
          words[i + 2] = bank[0x8000];
          words[i + 3] = bank[0xC000];
        }
      }
      for (; i < fetches; ++i) {
        const uint16_t offset = static_cast<uint16_t>(row + uint32_t(i));
        words[i] = words32[(uint32_t(offset & 3) << 14) | (offset >> 2)];
      }
      return;
    }
    case VgaCrtc::Addressing::Word:
      for (int i = 0; i < fetches; ++i) {
        const uint32_t counter = row + uint32_t(i);
        const uint16_t offset = static_cast<uint16_t>((counter << 1) | ((counter >> wordWrapBit) & 1));
        words[i] = words32[(uint32_t(offset & 3) << 14) | (offset >> 2)];
      }
      return;
  }
}

uint32_t Picture::CellOf(int y, int i) const {
  const uint32_t counter = start + uint32_t(y) * rowStride + uint32_t(i);
  uint16_t offset = 0;
  switch (addressing) {
    case VgaCrtc::Addressing::DoubleWord: offset = static_cast<uint16_t>(counter << 2); break;
    case VgaCrtc::Addressing::Byte: offset = static_cast<uint16_t>(counter); break;
    case VgaCrtc::Addressing::Word:
      offset = static_cast<uint16_t>((counter << 1) | ((counter >> wordWrapBit) & 1));
      break;
  }
  return (uint32_t(offset & 3) << 14) | (offset >> 2);
}

void Picture::ToWritten(const FrameRecord& record, uint8_t* out) const {
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < fetches; ++i) {
      const uint8_t planes = record.WrittenPlanes(CellOf(y, i));
      if (eightBit) {
        // Four pixels, plane 0 leftmost.
        for (int p = 0; p < 4; ++p) *out++ = (planes >> p) & 1;
      } else {
        std::memset(out, planes != 0 ? 1 : 0, 8);
        out += 8;
      }
    }
  }
}

void Picture::ToIndexed(uint8_t* out) const {
  uint32_t words[MaxPictureFetches];
  for (int y = 0; y < height; ++y) {
    RowWords(y, words);
    for (int i = 0; i < fetches; ++i) {
      if (eightBit) {
        std::memcpy(out, &words[i], 4);
        out += 4;
      } else {
        Store64(out, PlanarPixels(words[i]));
        out += 8;
      }
    }
  }
}

namespace {

// A run of 256-colour pixels and a row of 16-colour words as RGB24, 3 bytes
// a pixel. The run writes two bytes past its end (where the next row
// begins), unless it is `exact`.
void RowOf256(const uint8_t* __restrict pixels, int n, const PairColours& lut, bool exact,
              uint8_t* __restrict out) {
  const int keep = exact ? 1 : 0;  // pixels kept back from the stores that reach past
  int i = 0;
  for (; i + 8 + keep <= n; i += 8) EightColours(pixels + i, lut, out + 3 * i);
  for (; i + 2 + keep <= n; i += 2) PairOfColours(pixels[i], pixels[i + 1], lut, out + 3 * i);
  for (; i < n; ++i) std::memcpy(out + 3 * i, &lut.first[pixels[i]], 3);
}

void RowOf16(const uint32_t* words, int n, const uint32_t* colours, uint8_t* out) {
  // Two pixels at a time: the six bytes of each pair of pixel values.
  uint64_t pairs[256];
  for (int v = 0; v < 256; ++v) pairs[v] = uint64_t(colours[v & 0x0F]) | (uint64_t(colours[v >> 4]) << 24);
  for (int i = 0; i < n; ++i, out += 24) EightPixels(words[i], pairs, out);
}

#if defined(__x86_64__) && defined(__GNUC__)

__attribute__((target("avx2"))) inline __m256i Interleave(__m256i r, __m256i g, __m256i b, __m256i mr,
                                                          __m256i mg, __m256i mb) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(r, mr), _mm256_shuffle_epi8(g, mg)),
                         _mm256_shuffle_epi8(b, mb));
}

__attribute__((target("avx2"))) inline __m256i Twice(__m128i v) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(v), v, 1);
}

// Thirty-two pixels of 16 colours at a time, sixteen in each half: the
// values made from the plane bits, looked up in tables of red, green and
// blue, then interleaved.
__attribute__((target("avx2"))) void RowOf16Avx2(const uint32_t* words, int n, const uint32_t* colours,
                                                 uint8_t* out) {
  alignas(16) uint8_t channel[3][16];
  for (int v = 0; v < 16; ++v) {
    for (int c = 0; c < 3; ++c) channel[c][v] = uint8_t(colours[v] >> (8 * c));
  }
  const __m256i red = Twice(_mm_load_si128(reinterpret_cast<const __m128i*>(channel[0])));
  const __m256i green = Twice(_mm_load_si128(reinterpret_cast<const __m128i*>(channel[1])));
  const __m256i blue = Twice(_mm_load_si128(reinterpret_cast<const __m128i*>(channel[2])));
  // Pixel k of a half takes bit 7 - k % 8 of its word's plane bytes, the
  // word being k / 8.
  const __m256i bit = Twice(_mm_setr_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1));
  __m256i plane[4];
  for (int p = 0; p < 4; ++p) {
    plane[p] = Twice(_mm_setr_epi8(char(p), char(p), char(p), char(p), char(p), char(p), char(p), char(p),
                                   char(4 + p), char(4 + p), char(4 + p), char(4 + p), char(4 + p),
                                   char(4 + p), char(4 + p), char(4 + p)));
  }
  // Output byte k of each 16 takes pixel k / 3 (counted from the block's
  // first) of channel k % 3.
  const __m256i r0 = Twice(_mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5));
  const __m256i g0 = Twice(_mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1));
  const __m256i b0 = Twice(_mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1));
  const __m256i r1 = Twice(_mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1));
  const __m256i g1 = Twice(_mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10));
  const __m256i b1 = Twice(_mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1));
  const __m256i r2 = Twice(_mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1));
  const __m256i g2 = Twice(_mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1));
  const __m256i b2 = Twice(_mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15));
  int i = 0;
  for (; i + 4 <= n; i += 4, out += 96) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
    const __m256i planes = _mm256_inserti128_si256(_mm256_castsi128_si256(four), _mm_srli_si128(four, 8), 1);
    __m256i values = _mm256_setzero_si256();
    for (int p = 0; p < 4; ++p) {
      const __m256i bits = _mm256_and_si256(_mm256_shuffle_epi8(planes, plane[p]), bit);
      values = _mm256_or_si256(
          values, _mm256_and_si256(_mm256_cmpeq_epi8(bits, bit), _mm256_set1_epi8(char(1 << p))));
    }
    const __m256i r = _mm256_shuffle_epi8(red, values);
    const __m256i g = _mm256_shuffle_epi8(green, values);
    const __m256i b = _mm256_shuffle_epi8(blue, values);
    const __m256i o0 = Interleave(r, g, b, r0, g0, b0);
    const __m256i o1 = Interleave(r, g, b, r1, g1, b1);
    const __m256i o2 = Interleave(r, g, b, r2, g2, b2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(o0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(o1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm256_castsi256_si128(o2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), _mm256_extracti128_si256(o0, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64), _mm256_extracti128_si256(o1, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 80), _mm256_extracti128_si256(o2, 1));
  }
  if (i < n) RowOf16(words + i, n - i, colours, out);
}

const bool HaveAvx2 = __builtin_cpu_supports("avx2");
const auto ConvertRowOf256 = RowOf256;
const auto ConvertRowOf16 = HaveAvx2 ? RowOf16Avx2 : RowOf16;

#else

const auto ConvertRowOf256 = RowOf256;
const auto ConvertRowOf16 = RowOf16;

#endif

}  // namespace

void Picture::ToRgb(uint8_t* out) const {
  const PictureColours& lut = *colours;
  uint32_t words[MaxPictureFetches];
  PairColours pairs;
  if (eightBit) {
    for (size_t v = 0; v < 256; ++v) {
      pairs.first[v] = lut[v];
      pairs.second[v] = uint64_t(lut[v]) << 24;
    }
  }
  const size_t rowBytes = size_t(fetches) * (eightBit ? 12 : 24);
  for (int y = 0; y < height;) {
    const uint32_t row = (start + uint32_t(y) * rowStride) & 0x3FFF;
    int rows = 1;
    const uint32_t* fetched = words;
    // A row of the first bank that does not wrap is read where it lies, and
    // the rows after it that follow it in memory with it.
    if (addressing == VgaCrtc::Addressing::DoubleWord && row + uint32_t(fetches) <= 0x4000) {
      fetched = memory.get() + row;
      if (eightBit && fetches > 0 && rowStride == uint32_t(fetches)) {
        rows = std::min(height - y, int((0x4000 - row) / uint32_t(fetches)));
      }
    } else {
      RowWords(y, words);
    }
    if (eightBit) {
      ConvertRowOf256(reinterpret_cast<const uint8_t*>(fetched), fetches * 4 * rows, pairs,
                      y + rows == height, out);
    } else {
      ConvertRowOf16(fetched, fetches, lut.data(), out);
    }
    y += rows;
    out += rowBytes * size_t(rows);
  }
}

}  // namespace zenoflux
