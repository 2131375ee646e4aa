#include "display/display.h"

namespace zenoflux {

void PutPixel(Runtime& rt, int16_t x, int16_t y, uint8_t colour) {
  const uint16_t uy = static_cast<uint16_t>(y);
  const uint16_t offset = static_cast<uint16_t>(((uy * 4 + uy) * 64) + static_cast<uint16_t>(x));
  rt.pc.Write8(FarPtr{VideoMemory, offset}, colour);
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

void SetMode13(Runtime& rt) {
  Registers regs;
  regs.ax = 0x0013;
  rt.Intr(0x10, regs);
}

void ClearBuffer(Runtime& rt, uint16_t segment) {
  for (uint16_t i = 0; i < 32000; ++i) {
    rt.pc.Write16(FarPtr{segment, static_cast<uint16_t>(i * 2)}, 0);
  }
}

void CopyBuffer(Runtime& rt, uint16_t source, uint16_t destination) {
  for (uint16_t i = 0; i < 32000; ++i) {
    const uint16_t offset = static_cast<uint16_t>(i * 2);
    rt.pc.Write16(FarPtr{destination, offset}, rt.pc.Read16(FarPtr{source, offset}));
  }
}

}  // namespace zenoflux
