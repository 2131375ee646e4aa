// The colour table's one address register, and the way from display memory
// through the attribute palette, the pixel mask and the colour table to the
// RGB picture of a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "display/display.h"
#include "tests/harness.h"
#include "tests/machine/programs.h"

namespace zenoflux::testing {
namespace {

constexpr int Read = -1;

// The colour table has one address register: setting the read address
// fetches that colour and steps the address on, so 3C8h shows the entry after
// the one being read; writes step it after each third level.
TEST(VgaDac, OneAddressRegisterThatFetchesAhead) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint16_t, int>> accesses;  // port and value written, or Read
    uint8_t address, state;
    std::vector<uint8_t> levels;  // what the reads of 3C9h returned
  };
  const Case cases[] = {
      {"read address set", {{0x3C7, 5}}, 6, 3, {}},
      {"one colour read", {{0x3C7, 5}, {0x3C9, Read}, {0x3C9, Read}, {0x3C9, Read}}, 7, 3, {42, 0, 42}},
      {"two levels read", {{0x3C7, 5}, {0x3C9, Read}, {0x3C9, Read}}, 6, 3, {42, 0}},
      {"the fetch wraps",
       {{0x3C7, 255}, {0x3C9, Read}, {0x3C9, Read}, {0x3C9, Read}, {0x3C9, Read}},
       1,
       3,
       {0, 0, 0, 0}},
      {"write address set", {{0x3C8, 9}}, 9, 0, {}},
      {"one colour written", {{0x3C8, 9}, {0x3C9, 1}, {0x3C9, 2}, {0x3C9, 3}}, 10, 0, {}},
      {"read after write",
       {{0x3C8, 9}, {0x3C9, 1}, {0x3C9, 2}, {0x3C9, 3}, {0x3C7, 9}, {0x3C9, Read}},
       10,
       3,
       {1}},
  };
  for (const Case& c : cases) {
    Machine m;
    m.RunProgram([&](Runtime& rt) {
      std::vector<uint8_t> levels;
      for (const auto& [port, value] : c.accesses) {
        if (value == Read) {
          levels.push_back(rt.InPort(port));
        } else {
          rt.OutPort(port, static_cast<uint8_t>(value));
        }
      }
      EXPECT_EQ(rt.InPort(0x3C8), c.address) << c.what;
      EXPECT_EQ(rt.InPort(0x3C7) & 0x03, c.state) << c.what;
      EXPECT_EQ(levels, c.levels) << c.what;
    });
  }
}

// One pixel drawn on a cleared screen, one colour-table entry set: the frame's
// RGB picture shows that pixel in the widened levels of the entry that the
// pixel value reaches, and every other pixel black. In mode 12h the BIOS's
// attribute palette sends value 6 to entry 20 and 9 to entry 57.
TEST(VgaDac, FramePicturesGoThroughPaletteMaskAndColourTable) {
  struct Case {
    const char* what;
    uint8_t mode;
    int x, y;
    uint8_t value;
    uint8_t entry;
    Rgb6Entry colour;
    uint8_t pixelMask;
    std::array<uint8_t, 3> rgb;
  };
  const Case cases[] = {
      {"mode 13h, the value's own entry", 0x13, 10, 10, 200, 200, {63, 32, 1}, 0xFF, {255, 130, 4}},
      {"mode 13h, a default colour", 0x13, 319, 199, 1, 200, {63, 63, 63}, 0xFF, {0, 0, 170}},
      {"mode 13h, the pixel mask", 0x13, 0, 0, 0xC8, 0xC8, {63, 63, 63}, 0x0F, {85, 85, 85}},
      {"mode 12h, value 6 shows entry 20", 0x12, 0, 0, 6, 20, {10, 20, 30}, 0xFF, {40, 81, 121}},
      {"mode 12h, not entry 6", 0x12, 8, 1, 6, 6, {63, 63, 63}, 0xFF, {170, 85, 0}},
      {"mode 12h, value 9 shows entry 57", 0x12, 639, 479, 9, 57, {63, 0, 63}, 0xFF, {255, 0, 255}},
  };
  for (const Case& c : cases) {
    Machine m;
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    m.pc.SetFrameSink([&](const Frame& f) {
      width = f.width;
      height = f.height;
      rgb.resize(size_t(f.width) * f.height * 3);
      f.ToRgb(rgb.data());
    });
    m.RunProgram(
        [&](Runtime& rt) {
          SetVideoMode(rt, c.mode);
          if (c.mode == 0x13) {
            rt.pc.Write8(FarPtr{Screen, static_cast<uint16_t>(c.y * 320 + c.x)}, c.value);
          } else {
            const FarPtr at{Screen, static_cast<uint16_t>(c.y * 80 + c.x / 8)};
            for (int p = 0; p < 4; ++p) {
              if (!((c.value >> p) & 1)) continue;
              SetRegister(rt, SequencerIndex, 0x02, static_cast<uint8_t>(1 << p));
              rt.pc.Write8(at, static_cast<uint8_t>(0x80 >> (c.x & 7)));
            }
            SetRegister(rt, SequencerIndex, 0x02, 0x0F);
          }
          SetColor(rt, c.entry, c.colour.red, c.colour.green, c.colour.blue);
          rt.OutPort(0x3C6, c.pixelMask);
          WaitRetrace(rt);
        },
        false);
    ASSERT_EQ(width, c.mode == 0x13 ? 320 : 640) << c.what;
    ASSERT_EQ(height, c.mode == 0x13 ? 200 : 480) << c.what;
    size_t lit = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        const std::array<uint8_t, 3> pixel{p[0], p[1], p[2]};
        if (x == c.x && y == c.y) {
          EXPECT_EQ(pixel, c.rgb) << c.what;
        } else if (pixel != std::array<uint8_t, 3>{0, 0, 0}) {
          ++lit;
        }
      }
    }
    EXPECT_EQ(lit, 0u) << c.what << ": pixels other than the drawn one are lit";
  }
}

// Every pixel value on the screen at once, every colour-table entry its own
// colour: each pixel of the RGB picture is the widened colour of the entry its
// value reaches. In mode 12h value v reaches entry v for 0-5 and 7, 20 for 6,
// and 56 + v - 8 for 8-15.
TEST(VgaDac, EveryPixelOfTheFrameIsItsValuesEntry) {
  struct Case {
    uint8_t mode;
    int width, height;
    uint8_t (*value)(int x, int y);
    uint8_t (*entry)(uint8_t value);
  };
  const Case cases[] = {
      {0x13, 320, 200, [](int x, int y) { return static_cast<uint8_t>(x + 3 * y); },
       [](uint8_t v) { return v; }},
      {0x12, 640, 480, [](int x, int y) { return static_cast<uint8_t>((x + y / 2) & 15); },
       [](uint8_t v) {
         static constexpr uint8_t Entries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
         return Entries[v];
       }},
  };
  auto colour = [](int entry) {
    return Rgb6Entry{static_cast<uint8_t>(entry & 63), static_cast<uint8_t>(entry >> 2),
                     static_cast<uint8_t>(63 - (entry & 63))};
  };
  auto widen = [](uint8_t level) { return static_cast<uint8_t>((level << 2) | (level >> 4)); };
  for (const Case& c : cases) {
    Machine m;
    std::vector<uint8_t> rgb;
    m.pc.SetFrameSink([&](const Frame& f) {
      ASSERT_EQ(f.width, c.width);
      ASSERT_EQ(f.height, c.height);
      rgb.resize(size_t(f.width) * f.height * 3);
      f.ToRgb(rgb.data());
    });
    m.RunProgram(
        [&](Runtime& rt) {
          SetVideoMode(rt, c.mode);
          for (int y = 0; y < c.height; ++y) {
            if (c.mode == 0x13) {
              for (int x = 0; x < c.width; ++x) {
                rt.pc.Write8(FarPtr{Screen, static_cast<uint16_t>(y * 320 + x)}, c.value(x, y));
              }
              continue;
            }
            for (int b = 0; b < c.width / 8; ++b) {
              for (int p = 0; p < 4; ++p) {
                uint8_t bits = 0;
                for (int i = 0; i < 8; ++i)
                  bits |= static_cast<uint8_t>(((c.value(8 * b + i, y) >> p) & 1) << (7 - i));
                SetRegister(rt, SequencerIndex, 0x02, static_cast<uint8_t>(1 << p));
                rt.pc.Write8(FarPtr{Screen, static_cast<uint16_t>(y * 80 + b)}, bits);
              }
            }
          }
          SetRegister(rt, SequencerIndex, 0x02, 0x0F);
          for (int e = 0; e < 256; ++e) {
            const Rgb6Entry k = colour(e);
            SetColor(rt, static_cast<uint8_t>(e), k.red, k.green, k.blue);
          }
          WaitRetrace(rt);
        },
        false);
    ASSERT_EQ(rgb.size(), size_t(c.width) * c.height * 3) << int(c.mode);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const Rgb6Entry k = colour(c.entry(c.value(x, y)));
        const uint8_t* p = &rgb[(size_t(y) * c.width + x) * 3];
        if (p[0] != widen(k.red) || p[1] != widen(k.green) || p[2] != widen(k.blue)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "mode " << int(c.mode);
  }
}

// Mode 13h pictures from start addresses that put the end of display memory
// at different rows: in the middle (the row that crosses it wraps to offset
// 0), in the first row, in the last, and nowhere. Each pixel of the RGB
// picture is the colour of the byte at (4 * start + 320 * y + x) mod 65536,
// and nothing is written past the picture's last byte.
TEST(VgaDac, RgbPicturesWrapAtTheEndOfDisplayMemory) {
  const uint16_t starts[] = {0, 1, 8200, 16383, 16303, 16304};
  auto value = [](uint32_t offset) { return static_cast<uint8_t>(offset % 253); };
  auto colour = [](int entry) {
    return Rgb6Entry{static_cast<uint8_t>(entry & 63), static_cast<uint8_t>(63 - (entry >> 2)),
                     static_cast<uint8_t>((entry * 5) & 63)};
  };
  auto widen = [](uint8_t level) { return static_cast<uint8_t>((level << 2) | (level >> 4)); };
  constexpr size_t PictureBytes = 320 * 200 * 3;
  constexpr uint8_t Untouched = 0xA5;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> pictures;
  Machine m;
  m.pc.SetFrameSink([&](const Frame& f) {
    ASSERT_EQ(size_t(f.width) * f.height * 3, PictureBytes);
    std::vector<uint8_t> rgb(PictureBytes + 16, Untouched);
    f.ToRgb(rgb.data());
    pictures.emplace_back(f.startAddress, std::move(rgb));
  });
  m.RunProgram(
      [&](Runtime& rt) {
        SetVideoMode(rt, 0x13);
        for (uint32_t i = 0; i < 65536; ++i) rt.pc.Write8(FarPtr{Screen, static_cast<uint16_t>(i)}, value(i));
        for (int e = 0; e < 256; ++e) {
          const Rgb6Entry k = colour(e);
          SetColor(rt, static_cast<uint8_t>(e), k.red, k.green, k.blue);
        }
        for (const uint16_t start : starts) {
          SetRegister(rt, CrtcIndex, 0x0D, static_cast<uint8_t>(start));
          SetRegister(rt, CrtcIndex, 0x0C, static_cast<uint8_t>(start >> 8));
          WaitRetrace(rt);
          WaitRetrace(rt);
        }
      },
      false);
  for (const uint16_t start : starts) {
    const auto shown =
        std::find_if(pictures.begin(), pictures.end(), [&](const auto& p) { return p.first == start; });
    ASSERT_NE(shown, pictures.end()) << "start " << start;
    const std::vector<uint8_t>& rgb = shown->second;
    int wrong = 0;
    for (uint32_t y = 0; y < 200; ++y) {
      for (uint32_t x = 0; x < 320; ++x) {
        const Rgb6Entry k = colour(value((4u * start + 320u * y + x) % 65536u));
        const uint8_t* p = &rgb[(y * 320 + x) * 3];
        if (p[0] != widen(k.red) || p[1] != widen(k.green) || p[2] != widen(k.blue)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "start " << start;
    EXPECT_EQ(std::count(rgb.begin() + PictureBytes, rgb.end(), Untouched), 16) << "start " << start;
  }
}

}  // namespace
}  // namespace zenoflux::testing
