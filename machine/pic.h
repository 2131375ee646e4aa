// The master 8259 interrupt controller: ports 20h (commands, end of
// interrupt) and 21h (interrupt mask). IRQ n raises vector base + n.
#pragma once

#include <cstdint>
#include <optional>

namespace zenoflux {

struct Pic {
  uint8_t vectorBase = 0x08;
  uint8_t irr = 0;       // requests waiting
  uint8_t isr = 0;       // requests being served
  uint8_t imr = 0;       // masked lines
  bool readIsr = false;  // OCW3: what a read of port 20h returns
  int initStep = 0;      // position in an ICW1..ICW4 sequence

  void Raise(int irq) { irr = static_cast<uint8_t>(irr | (1 << irq)); }
  // The request line went low before the CPU took the interrupt: the request
  // is gone.
  void Lower(int irq) { irr = static_cast<uint8_t>(irr & ~(1 << irq)); }

  // The highest-priority request that may interrupt the CPU now: it must be
  // unmasked and above every request in service.
  std::optional<int> Pending() const {
    for (int irq = 0; irq < 8; ++irq) {
      if (isr & (1 << irq)) return std::nullopt;
      if ((irr & ~imr) & (1 << irq)) return irq;
    }
    return std::nullopt;
  }

  // The CPU takes the interrupt: the request moves into service.
  uint8_t Acknowledge(int irq) {
    irr = static_cast<uint8_t>(irr & ~(1 << irq));
    isr = static_cast<uint8_t>(isr | (1 << irq));
    return static_cast<uint8_t>(vectorBase + irq);
  }

  void Out(uint16_t port, uint8_t value) {
    if (port == 0x20) {
      if (value & 0x10) {  // ICW1 starts an initialisation
        initStep = 1;
        imr = 0;
        isr = 0;
        irr = 0;
      } else if ((value & 0x18) == 0x08) {  // OCW3
        if (value & 0x02) readIsr = (value & 0x01) != 0;
      } else if ((value & 0xE0) == 0x20) {  // non-specific end of interrupt
        for (int irq = 0; irq < 8; ++irq) {
          if (isr & (1 << irq)) {
            isr = static_cast<uint8_t>(isr & ~(1 << irq));
            break;
          }
        }
      } else if ((value & 0xE0) == 0x60) {  // specific end of interrupt
        isr = static_cast<uint8_t>(isr & ~(1 << (value & 7)));
      }
      return;
    }
    if (initStep == 1) {  // ICW2: vector base
      vectorBase = value & 0xF8;
      initStep = 2;
    } else if (initStep == 2) {  // ICW3
      initStep = 3;
    } else if (initStep == 3) {  // ICW4
      initStep = 0;
    } else {
      imr = value;
    }
  }

  uint8_t In(uint16_t port) const {
    if (port == 0x21) return imr;
    return readIsr ? isr : irr;
  }
};

}  // namespace zenoflux
