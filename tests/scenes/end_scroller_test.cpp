// The end scroller: rows written pixel by pixel through the graphics
// controller, the scroll through the display start address across the end of
// display memory, the lone last line, the fade, the state the scene leaves;
// and the packer's checks of the text pages.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "display/display.h"
#include "scenes/scenes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

constexpr int Width = 640;
constexpr int Height = 480;
constexpr size_t PageBytes = 64000;
constexpr size_t RowBytes = 320;
constexpr size_t SceneFrames = 1544;
constexpr int ScrollFrames = 1370;  // TargetRow 480..1849
constexpr size_t FirstHoldFrame = 1381;
constexpr size_t FirstFadeFrame = 1481;
constexpr uint8_t Greys[7] = {0, 1, 2, 3, 4, 5, 7};

// The colour-table entry a pixel value shows through the attribute palette
// the BIOS sets for mode 12h: 0..5 and 7 their own, 6 entry 20, 8..15 56..63.
int Entry(int value) { return value == 6 ? 20 : value < 8 ? value : 48 + value; }

// Pixel x of a row in the text pages' layout: byte x / 2, the low nibble the
// left pixel.
int PixelOf(const uint8_t* row, int x) { return (row[x / 2] >> (4 * (x % 2))) & 0x0F; }

// The four plane bytes of eight pixels, leftmost pixel in bit 7.
std::array<uint8_t, 4> Planes(const int* pixels) {
  std::array<uint8_t, 4> planes{};
  for (int i = 0; i < 8; ++i) {
    for (int p = 0; p < 4; ++p) {
      if ((pixels[i] >> p) & 1) planes[size_t(p)] = uint8_t(planes[size_t(p)] | (0x80 >> i));
    }
  }
  return planes;
}

std::array<uint8_t, 4> PlanesAt(const Vga& vga, uint16_t address) {
  return {vga.memory.planeByte(0, address), vga.memory.planeByte(1, address),
          vga.memory.planeByte(2, address), vga.memory.planeByte(3, address)};
}

// The plane bytes of screen byte b (0..79) of a row in the pages' layout.
std::array<uint8_t, 4> ScreenByte(const uint8_t* row, int b) {
  int pixels[8];
  for (int i = 0; i < 8; ++i) pixels[i] = PixelOf(row, 8 * b + i);
  return Planes(pixels);
}

void SetMode12(Runtime& rt) {
  Registers r;
  r.ax = 0x0012;
  rt.Intr(0x10, r);
}

void SetGraphics(Runtime& rt, uint8_t index, uint8_t value) {
  rt.OutPort(GraphicsIndexPort, index);
  rt.OutPort(GraphicsDataPort, value);
}

// Fills `count` addresses from `address` of all four planes with the colour.
void FillPlanes(Runtime& rt, uint16_t address, uint16_t count, uint8_t colour) {
  SetGraphics(rt, 0x01, 0x0F);
  SetGraphics(rt, 0x00, colour);
  SetGraphics(rt, 0x08, 0xFF);
  for (uint16_t i = 0; i < count; ++i) rt.pc.Write8(FarPtr{VideoMemory, uint16_t(address + i)}, 0);
}

// Within a screen byte the pixels are, left to right, the low and high
// nibbles of four successive source bytes; each is written on its own, after
// a read of that byte loads the latches, so nothing of what stood there or of
// what the latches held before remains.
TEST(WritePlanarRow, PixelsOfAScreenByteComeLowNibbleFirstFromFourSourceBytes) {
  Machine m;
  std::array<uint8_t, 4> planes{}, untouched{};
  std::array<uint8_t, 9> graphics{};
  m.RunProgram([&](Runtime& rt) {
    SetMode12(rt);
    FillPlanes(rt, 0, 80, 0x0F);
    FillPlanes(rt, 80, 1, 0x0A);
    rt.pc.Read8(FarPtr{VideoMemory, 500});  // latches: colour 0 from an empty row
    TextRow row{};
    row.fill(0x77);
    row[0] = 0x21;
    row[1] = 0x43;
    row[2] = 0x65;
    row[3] = 0x87;
    row[319] = 0x9A;
    WritePlanarRow(rt, row, 0);
    planes = PlanesAt(PcOf(rt).vga, 0);
    untouched = PlanesAt(PcOf(rt).vga, 80);
    graphics = PcOf(rt).vga.graphicsController.reg;
    WaitRetrace(rt);
  });
  // Pixels 1, 2, 3, 4, 5, 6, 7, 8 from the left: plane 0 holds the odd
  // values, plane 1 2, 3, 6, 7, plane 2 4..7, plane 3 only the 8.
  EXPECT_EQ(planes, (std::array<uint8_t, 4>{0xAA, 0x66, 0x1E, 0x01}));
  EXPECT_EQ(untouched, (std::array<uint8_t, 4>{0x00, 0xFF, 0x00, 0xFF})) << "the next row is left alone";
  ASSERT_EQ(m.frames.size(), 1u);
  const ShownFrame& f = m.frames[0];
  const int shown[8] = {1, 2, 3, 4, 5, 20, 7, 56};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(f.Index(x, 0), shown[x]) << "x " << x;
  EXPECT_EQ(f.Index(638, 0), 58) << "the low nibble of the last byte";
  EXPECT_EQ(f.Index(639, 0), 57) << "its high nibble, the row's last pixel";
  // The registers as the last pixel left them.
  EXPECT_EQ(graphics[0x01], 0x0F);
  EXPECT_EQ(graphics[0x00], 0x09) << "Set/Reset holds the high nibble of the last source byte";
  EXPECT_EQ(graphics[0x08], 0x01);
}

// A source row in which every value 0..15 occurs and pairs of pixels step
// unevenly: value (x / 2 + x / 7) mod 16 at pixel x.
TextRow SplitRow() {
  TextRow row{};
  for (int x = 0; x < Width; ++x) {
    const int v = (x / 2 + x / 7) % 16;
    row[size_t(x / 2)] = uint8_t(row[size_t(x / 2)] | (v << (4 * (x % 2))));
  }
  return row;
}

// TargetRow 819 begins at address 65520: its first 16 bytes go to the end of
// display memory, the other 64 to its start, and with the start address at
// 65520 it is one unbroken screen row.
TEST(WritePlanarRow, RowAcrossTheEndOfDisplayMemorySplits16And64AndShowsWhole) {
  const TextRow row = SplitRow();
  Machine m;
  std::vector<std::array<uint8_t, 4>> atEnd, atStart;
  std::array<uint8_t, 4> beyond{}, before{};
  m.RunProgram([&](Runtime& rt) {
    SetMode12(rt);
    FillPlanes(rt, 64, 1, 0x0C);
    FillPlanes(rt, 65519, 1, 0x03);
    WritePlanarRow(rt, row, 819);
    for (uint16_t a = 65520; a != 0; ++a) atEnd.push_back(PlanesAt(PcOf(rt).vga, a));
    for (uint16_t a = 0; a < 64; ++a) atStart.push_back(PlanesAt(PcOf(rt).vga, a));
    beyond = PlanesAt(PcOf(rt).vga, 64);
    before = PlanesAt(PcOf(rt).vga, 65519);
    SetStartAddress(rt, 65520);
    WaitRetrace(rt);
  });
  ASSERT_EQ(atEnd.size(), 16u);
  for (int b = 0; b < 16; ++b) EXPECT_EQ(atEnd[size_t(b)], ScreenByte(row.data(), b)) << "screen byte " << b;
  for (int b = 16; b < 80; ++b) {
    EXPECT_EQ(atStart[size_t(b - 16)], ScreenByte(row.data(), b)) << "screen byte " << b;
  }
  EXPECT_EQ(beyond, (std::array<uint8_t, 4>{0x00, 0x00, 0xFF, 0xFF})) << "address 64 is the next row's";
  EXPECT_EQ(before, (std::array<uint8_t, 4>{0xFF, 0xFF, 0x00, 0x00})) << "address 65519 is the row above";
  ASSERT_EQ(m.frames.size(), 1u);
  const ShownFrame& f = m.frames[0];
  ASSERT_EQ(f.startAddress, 65520);
  for (int x = 0; x < Width; ++x) {
    ASSERT_EQ(f.Index(x, 0), Entry((x / 2 + x / 7) % 16)) << "x " << x;
  }
}

// Fixture pages: every row of every page different, in the greys 0..5 and 7.
// Pixels 0..7 of row r of page p spell 200p + r in base 7 (a digit on two
// pixels), the others run through the greys from an offset of the row.
std::vector<uint8_t> FixturePage(int p) {
  std::vector<uint8_t> page(PageBytes, 0);
  for (int r = 0; r < 200; ++r) {
    const int n = 200 * p + r;
    const int digits[4] = {n % 7, n / 7 % 7, n / 49 % 7, n / 343};
    for (int x = 0; x < Width; ++x) {
      const int v = x < 8 ? Greys[digits[x / 2]] : Greys[(x + n) % 7];
      page[size_t(r) * RowBytes + size_t(x / 2)] |= uint8_t(v << (4 * (x % 2)));
    }
  }
  return page;
}

// The rows the scroll brings up, in order: (page, row) or blank.
struct TapeRow {
  int page = -1;  // -1: a blank row
  int row = 0;
};

std::vector<TapeRow> Tape() {
  std::vector<TapeRow> tape;
  const auto lines = [&](int page, int first, int count) {
    for (int l = 0; l < count; ++l) {
      for (int r = 0; r < 20; ++r) tape.push_back({page, 20 * (first + l) + r});
      tape.insert(tape.end(), 10, TapeRow{});
    }
  };
  lines(0, 0, 10);
  lines(1, 0, 10);
  lines(2, 0, 9);
  tape.insert(tape.end(), 240, TapeRow{});
  for (int r = 180; r < 200; ++r) tape.push_back({2, r});
  tape.insert(tape.end(), 240, TapeRow{});
  return tape;
}

// The start address scene frame f shows: the value sent in a scroll frame
// shows from the next frame on, so it trails the scroll by one frame; frames
// 1..12 show 0, frame 13 shows 80.
uint16_t ShownStart(size_t f) {
  const size_t step = f <= 12 ? 0 : f >= FirstHoldFrame ? ScrollFrames - 1 : f - 12;
  return uint16_t((80 * step) % 65536);
}

// The frames whose pixels the tests look at: early in the first page, a
// screen that spans the end of display memory, the change from the second
// page to the third, the lone line coming up, the hold and the fade.
constexpr size_t MidFirstPage = 200;
constexpr size_t AcrossTheEnd = 450;
constexpr size_t ThirdPageBegins = 640;
constexpr size_t LoneLineRising = 1300;
const std::set<uint64_t> Looked = {MidFirstPage,   AcrossTheEnd, ThirdPageBegins, LoneLineRising,
                                   FirstHoldFrame, 1500,         SceneFrames};

// One run of the scene on the fixture pages, and what it leaves.
struct SceneRun {
  Machine machine;
  std::array<std::vector<uint8_t>, 3> pages = {FixturePage(0), FixturePage(1), FixturePage(2)};
  std::array<std::vector<uint8_t>, 3> pagesAfter;
  uint8_t modeAfter = 0;
  uint16_t startAfter = 0;
  std::array<uint8_t, 9> graphicsAfter{};
  uint8_t mapMaskAfter = 0;
  std::vector<std::array<uint8_t, 4>> memoryAfter;  // the planes at every address
  int exitCode = -1;
};

class EndScroller : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new SceneRun;
    SceneRun& run = *run_;
    run.machine.keepPixels = [](uint64_t f) { return Looked.count(f) != 0; };
    run.exitCode = run.machine.RunProgram([&](Runtime& rt) {
      std::array<FarPtr, 3> buffers = {rt.GetMem(64000), rt.GetMem(64000), rt.GetMem(64000)};
      for (size_t p = 0; p < 3; ++p) {
        for (size_t i = 0; i < PageBytes; ++i) rt.pc.Write8(buffers[p] + uint16_t(i), run.pages[p][i]);
      }
      EndScrollerScene(rt, buffers[0], buffers[1], buffers[2]);
      Registers r;
      r.ax = 0x0F00;
      rt.Intr(0x10, r);
      run.modeAfter = r.al();
      run.startAfter = PcOf(rt).vga.crtc.startAddress();
      run.graphicsAfter = PcOf(rt).vga.graphicsController.reg;
      run.mapMaskAfter = PcOf(rt).vga.sequencer.mapMask();
      for (uint32_t a = 0; a < 65536; ++a) run.memoryAfter.push_back(PlanesAt(PcOf(rt).vga, uint16_t(a)));
      for (size_t p = 0; p < 3; ++p) {
        for (size_t i = 0; i < PageBytes; ++i)
          run.pagesAfter[p].push_back(rt.pc.Read8(buffers[p] + uint16_t(i)));
      }
    });
  }
  static void TearDownTestSuite() { delete run_; }
  static const ShownFrame& Frame(size_t f) { return run_->machine.frames.at(f - 1); }
  static SceneRun* run_;
};
SceneRun* EndScroller::run_ = nullptr;

TEST_F(EndScroller, Runs1544FramesAt60HertzStepping80AFrameAcrossTheWrap) {
  ASSERT_EQ(run_->machine.frames.size(), SceneFrames);
  for (const ShownFrame& f : run_->machine.frames) {
    ASSERT_EQ(f.mode, 0x12) << "frame " << f.number;
    ASSERT_EQ(f.width, Width);
    ASSERT_EQ(f.height, Height);
    ASSERT_EQ(f.period, 525u * 800u) << "525 lines of 800 dots: 59.94 frames a second";
  }
  for (size_t f = 2; f <= SceneFrames; ++f) {
    ASSERT_EQ(Frame(f).beganAt - Frame(f - 1).beganAt, 525u * 800u) << "one frame a wait, none skipped";
  }
  EXPECT_EQ(run_->exitCode, 0);
  EXPECT_EQ(run_->pagesAfter, run_->pages) << "the scene only reads the pages";

  // The start address steps one row a frame and wraps at 65536.
  for (size_t f = 1; f <= SceneFrames; ++f) ASSERT_EQ(Frame(f).startAddress, ShownStart(f)) << "frame " << f;
  // Written out: the start address passes the end of memory between frames
  // 831 and 832.
  EXPECT_EQ(Frame(831).startAddress, 65520);
  EXPECT_EQ(Frame(832).startAddress, 64);
  EXPECT_EQ(Frame(SceneFrames).startAddress, 43984) << "80 * 1369 modulo 65536";
}

// Every looked-at screen shows, row by row, what the tape has brought up:
// screen row y of a frame whose start address is row s shows the tape's row
// s + y - 480, or black above the first row written. From the hold on, the
// screen shows rows 180..199 of the third page on screen rows 221..240 and
// nothing else.
TEST_F(EndScroller, ShowsPageRowsAndGapsWithoutASeamThenTheLastLineAlone) {
  const std::vector<TapeRow> tape = Tape();
  ASSERT_EQ(tape.size(), size_t(ScrollFrames));
  for (uint64_t f : Looked) {
    const ShownFrame& frame = Frame(f);
    const size_t firstRow = f <= 12 ? 0 : f >= FirstHoldFrame ? ScrollFrames - 1 : f - 12;
    for (int y = 0; y < Height; ++y) {
      const long t = long(firstRow) + y - 480;
      const TapeRow shown = t >= 0 ? tape[size_t(t)] : TapeRow{};
      const uint8_t* source =
          shown.page >= 0 ? &run_->pages[size_t(shown.page)][size_t(shown.row) * RowBytes] : nullptr;
      for (int x = 0; x < Width; ++x) {
        const int expected = source != nullptr ? Entry(PixelOf(source, x)) : 0;
        ASSERT_EQ(frame.Index(x, y), expected)
            << "frame " << f << " screen row " << y << " x " << x << " (tape row " << t << ")";
      }
    }
  }

  const std::vector<uint8_t>& third = run_->pages[2];
  for (size_t f : {FirstHoldFrame, size_t(1500), SceneFrames}) {
    const ShownFrame& frame = Frame(f);
    for (int y = 0; y < Height; ++y) {
      for (int x = 0; x < Width; ++x) {
        const int expected =
            y >= 221 && y <= 240 ? Entry(PixelOf(&third[size_t(y - 221 + 180) * RowBytes], x)) : 0;
        ASSERT_EQ(frame.Index(x, y), expected) << "frame " << f << " x " << x << " y " << y;
      }
    }
  }
}

// The greys hold until the fade and then fall to black; the adapter stays
// as the last row left it. 1370 rows are written, TargetRow 480 to 1849: row
// 1849 lies at addresses 16848..16927, over the second page's rows 169 and
// 170 (TargetRows 1029 and 1030), which it blanks; row 1850 would lie at
// 16928..17007, where the ends of the second page's rows 170 and 171 still
// stand.
TEST_F(EndScroller, FadesTheGreysAndEndsAsItsLastOf1370RowsLeftTheAdapter) {
  for (size_t f = 1; f < FirstFadeFrame; ++f) {
    for (int i = 0; i < 8; ++i) {
      const uint8_t w = uint8_t(9 * i);
      ASSERT_EQ(Frame(f).palette[size_t(i)], (Rgb6Entry{w, w, w})) << "frame " << f << " entry " << i;
    }
  }
  // Entry 7 steps down by one a frame; entry 1 as i * v / 7 rounds.
  const uint8_t entry1[12] = {9, 9, 9, 9, 8, 8, 8, 8, 8, 8, 8, 7};
  for (int k = 0; k < 64; ++k) {
    const ShownFrame& f = Frame(FirstFadeFrame + size_t(k));
    const int v = 63 - k;
    ASSERT_EQ(f.palette[7], (Rgb6Entry{uint8_t(v), uint8_t(v), uint8_t(v)})) << "fade frame " << k + 1;
    if (k < 12) {
      EXPECT_EQ(f.palette[1].red, entry1[k]) << "fade frame " << k + 1;
    }
    for (int i = 0; i < 8; ++i) {
      const uint8_t w = uint8_t((2 * i * v + 7) / 14);  // nearest integer to i * v / 7, never a half
      ASSERT_EQ(f.palette[size_t(i)], (Rgb6Entry{w, w, w})) << "fade frame " << k + 1 << " entry " << i;
    }
  }
  // Entry 20, which value 6 would show, stays at the brown the BIOS gave it.
  for (const ShownFrame& f : run_->machine.frames) ASSERT_EQ(f.palette[20], (Rgb6Entry{42, 21, 0}));

  EXPECT_EQ(run_->modeAfter, 0x12);
  EXPECT_EQ(run_->startAfter, 43984);
  const auto& g = run_->graphicsAfter;
  EXPECT_EQ(g[0x01], 0x0F) << "Enable Set/Reset";
  EXPECT_EQ(g[0x00], 0x00) << "Set/Reset: the high nibble of the last, blank, source byte";
  EXPECT_EQ(g[0x08], 0x01) << "Bit Mask";
  EXPECT_EQ(g[0x05], 0x00) << "write mode 0";
  EXPECT_EQ(g[0x03], 0x00) << "replace, no rotation";
  EXPECT_EQ(run_->mapMaskAfter, 0x0F);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Frame(SceneFrames).palette[size_t(i)], (Rgb6Entry{0, 0, 0}));

  const auto& memory = run_->memoryAfter;
  const std::array<uint8_t, 4> blank{};
  for (uint32_t a = 16848; a < 16928; ++a) ASSERT_EQ(memory[a], blank) << "address " << a;
  const uint8_t* row170 = &run_->pages[1][170 * RowBytes];
  const uint8_t* row171 = &run_->pages[1][171 * RowBytes];
  for (int b = 64; b < 80; ++b) EXPECT_EQ(memory[size_t(16864 + b)], ScreenByte(row170, b)) << "byte " << b;
  for (int b = 0; b < 64; ++b) EXPECT_EQ(memory[size_t(16944 + b)], ScreenByte(row171, b)) << "byte " << b;
}

// The shipped pages: ten lines of 20 rows, each clear of its band's first and
// last rows and of the page's sides, in the greys 0..5 and 7 with the
// anti-aliasing using all the steps; the third page's last line is set in
// the middle.
TEST(EndScrollerPages, TheShowsPagesAreTenLinesOfAntiAliasedGreys) {
  for (int p = 0; p < 3; ++p) {
    const std::string name = std::string("chunk1") + char('1' + p) + "-text-page-" + char('1' + p) + ".bin";
    const std::vector<uint8_t> page = ReadFile(SourceDir() + "/data/" + name);
    ASSERT_EQ(page.size(), PageBytes) << name;
    std::array<int, 16> count{};
    int inkedLines = 0;
    for (int line = 0; line < 10; ++line) {
      int left = Width, right = -1;
      for (int r = 0; r < 20; ++r) {
        const uint8_t* row = &page[size_t(20 * line + r) * RowBytes];
        for (int x = 0; x < Width; ++x) {
          const int v = PixelOf(row, x);
          ++count[size_t(v)];
          if (v == 0) continue;
          EXPECT_TRUE(r > 0 && r < 19) << name << " line " << line << " touches its band at row " << r;
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
      if (right < 0) continue;
      ++inkedLines;
      EXPECT_GE(left, 16) << name << " line " << line;
      EXPECT_LE(right, Width - 17) << name << " line " << line;
      if (p == 2 && line == 9) {
        EXPECT_NEAR((left + right + 1) / 2.0, 320.0, 1.0) << "the closing line is centred";
      }
    }
    EXPECT_GE(inkedLines, 7) << name;
    EXPECT_EQ(count[6], 0) << name;
    for (int v = 8; v < 16; ++v) EXPECT_EQ(count[size_t(v)], 0) << name << " value " << v;
    for (int v : {1, 2, 3, 4, 5, 7}) EXPECT_GT(count[size_t(v)], 100) << name << " value " << v;
  }
}

}  // namespace
}  // namespace zenoflux::testing
