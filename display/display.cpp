#include "display/display.h"

namespace zenoflux {

void PutPixel(Runtime& rt, int16_t x, int16_t y, uint8_t colour) {
  const uint16_t uy = static_cast<uint16_t>(y);
  const uint16_t offset = static_cast<uint16_t>(((uy * 4 + uy) * 64) + static_cast<uint16_t>(x));
  PutByte(rt, offset, colour);
}

void WaitRetrace(Runtime& rt) {
  // Let a retrace that is under way run out.
  while ((rt.InPort(InputStatusPort) & RetraceBit) != 0) {
  }
  // Then catch the start of the next one with interrupts held back.
  rt.Cli();
  while ((rt.InPort(InputStatusPort) & RetraceBit) == 0) {
  }
  rt.Sti();
}

void SetColor(Runtime& rt, uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  rt.OutPort(DacWriteIndexPort, index);
  rt.OutPort(DacDataPort, red);
  rt.OutPort(DacDataPort, green);
  rt.OutPort(DacDataPort, blue);
}

void SetStartAddress(Runtime& rt, uint16_t start) {
  SetCrtcRegister(rt, StartAddressLow, static_cast<uint8_t>(start & 0xFF));
  SetCrtcRegister(rt, StartAddressHigh, static_cast<uint8_t>(start >> 8));
}

void SetMode13(Runtime& rt) {
  Registers regs;
  regs.ax = 0x0013;
  rt.Intr(0x10, regs);
}

// 32000 stores of a zero word, ascending from offset 0: one REP STOSW.
void ClearBuffer(Runtime& rt, uint16_t segment) { rt.pc.StoreWords(FarPtr{segment, 0}, 0, 32000); }

// 32000 moves of a word, ascending from offset 0 of each: one REP MOVSW.
void CopyBuffer(Runtime& rt, uint16_t source, uint16_t destination) {
  rt.pc.MoveWords(FarPtr{source, 0}, FarPtr{destination, 0}, 32000);
}

}  // namespace zenoflux
