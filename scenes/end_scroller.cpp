// The end scroller: three 640 x 200 text pages come up the screen one pixel
// row a frame in the 16-colour mode 12h, every text line of 20 rows followed
// by 10 blank rows; the third page's last line comes up alone, stands in the
// middle of the screen and fades to black with everything else. Screen memory
// is never copied: each frame the display start address moves down one row,
// and one new row is written just below the visible window, the adapter's
// 64 KiB of each plane serving as a ring.
#include <cmath>

#include "display/display.h"
#include "scenes/scenes.h"

namespace zenoflux {

namespace {

constexpr uint16_t PageRowBytes = 320;   // 640 pixels at 4 bits
constexpr uint16_t ScreenRowBytes = 80;  // 640 pixels at 1 bit in each plane
constexpr uint16_t ScreenRows = 480;
constexpr int LineRows = 20;
constexpr int GapRows = 10;
constexpr int LinesPerPage = 10;
constexpr int GreyCount = 8;  // colour-table entries 0..7

// Graphics controller registers.
constexpr uint8_t SetResetRegister = 0x00;
constexpr uint8_t EnableSetResetRegister = 0x01;
constexpr uint8_t BitMaskRegister = 0x08;
constexpr uint8_t AllPlanes = 0x0F;

// Sets colour-table entries 0..7 to greys i * step, taken to the nearest level.
void SetGreys(Runtime& rt, double step) {
  for (int i = 0; i < GreyCount; ++i) {
    const uint8_t w = static_cast<uint8_t>(std::lround(step * i));
    SetColor(rt, static_cast<uint8_t>(i), w, w, w);
  }
}

// Where the scroll stands: the start address sent in the next scroll frame,
// the screen row that frame writes, and the next row of the page shown.
struct Scroll {
  uint16_t StartAddress = 0;
  uint16_t TargetRow = ScreenRows;
  uint16_t row = 0;
  TextRow RowBuffer{};
};

// The wait, the new start address and the new row just below the window.
void ScrollFrame(Runtime& rt, Scroll& s) {
  WaitRetrace(rt);
  SetStartAddress(rt, s.StartAddress);
  WritePlanarRow(rt, s.RowBuffer, s.TargetRow);
  s.StartAddress = static_cast<uint16_t>(s.StartAddress + ScreenRowBytes);
  s.TargetRow = static_cast<uint16_t>(s.TargetRow + 1);
}

// `count` scroll frames that bring up the page's next rows.
void PageRows(Runtime& rt, Scroll& s, const FarPtr& page, int count) {
  for (int f = 1; f <= count; ++f) {
    const FarPtr from = page + static_cast<uint16_t>(PageRowBytes * s.row);
    for (uint16_t k = 0; k < PageRowBytes; ++k) s.RowBuffer[k] = rt.pc.Read8(from + k);
    s.row = static_cast<uint16_t>(s.row + 1);
    ScrollFrame(rt, s);
  }
}

// `count` scroll frames that bring up blank rows; the page row stays.
void BlankRows(Runtime& rt, Scroll& s, int count) {
  for (int f = 1; f <= count; ++f) {
    s.RowBuffer.fill(0);
    ScrollFrame(rt, s);
  }
}

// `lines` text lines of the page, each followed by its gap.
void PageLines(Runtime& rt, Scroll& s, const FarPtr& page, int lines) {
  for (int line = 1; line <= lines; ++line) {
    PageRows(rt, s, page, LineRows);
    BlankRows(rt, s, GapRows);
  }
}

}  // namespace

void WritePlanarRow(Runtime& rt, const TextRow& RowBuffer, uint16_t y) {
  SetGraphicsRegister(rt, EnableSetResetRegister, AllPlanes);
  uint16_t address = static_cast<uint16_t>(ScreenRowBytes * y);
  for (uint16_t b = 0; b < ScreenRowBytes; ++b) {
    uint8_t mask = 0x80;
    const FarPtr at{VideoMemory, address};
    for (uint16_t m = 0; m < 4; ++m) {
      const uint8_t s = RowBuffer[4 * b + m];
      // The left pixel of the pair: the low nibble.
      SetGraphicsRegister(rt, SetResetRegister, s);
      SetGraphicsRegister(rt, BitMaskRegister, mask);
      rt.pc.Write8(at, rt.pc.Read8(at));
      mask = static_cast<uint8_t>(mask >> 1);
      // The right pixel: the high nibble.
      SetGraphicsRegister(rt, SetResetRegister, static_cast<uint8_t>(s >> 4));
      SetGraphicsRegister(rt, BitMaskRegister, mask);
      rt.pc.Write8(at, rt.pc.Read8(at));
      mask = static_cast<uint8_t>(mask >> 1);
    }
    address = static_cast<uint16_t>(address + 1);
  }
}

void EndScrollerScene(Runtime& rt, FarPtr& first, FarPtr& second, FarPtr& third) {
  Registers regs;
  regs.ax = 0x0012;
  rt.Intr(0x10, regs);
  SetGreys(rt, 9.0);

  Scroll s;
  for (int f = 1; f <= 10; ++f) WaitRetrace(rt);

  PageLines(rt, s, first, LinesPerPage);
  s.row = 0;
  PageLines(rt, s, second, LinesPerPage);
  s.row = 0;
  // The third page's lines but the last, then the last alone, half a screen
  // after the others and half a screen before the end.
  PageLines(rt, s, third, LinesPerPage - 1);
  BlankRows(rt, s, ScreenRows / 2);
  PageRows(rt, s, third, LineRows);
  BlankRows(rt, s, ScreenRows / 2);

  // The line stands on screen rows 221..240 while the start address stays.
  for (int f = 1; f <= 100; ++f) WaitRetrace(rt);

  for (int v = 63; v >= 0; --v) {
    WaitRetrace(rt);
    SetGreys(rt, v / 7.0);
  }
}

}  // namespace zenoflux
