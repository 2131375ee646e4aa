// The keyboard and its controller: port 60h (data), 61h (system control
// port B) and 64h (status). Scan codes from the keyboard wait in the
// keyboard's own queue and enter the controller's output buffer one at a time;
// each one that enters raises IRQ 1.
#pragma once

#include <cstdint>
#include <deque>

namespace zenoflux {

struct Keyboard {
  // Keyboard commands the controller passes on from port 60h.
  static constexpr uint8_t SetIndicators = 0xED;
  static constexpr uint8_t Acknowledge = 0xFA;
  // LED bits of the set-indicators byte.
  static constexpr uint8_t ScrollLockLed = 0x01;
  static constexpr uint8_t NumLockLed = 0x02;
  static constexpr uint8_t CapsLockLed = 0x04;

  std::deque<uint8_t> queue;  // bytes the keyboard has yet to send
  uint8_t outputBuffer = 0;
  bool outputFull = false;
  uint8_t portB = 0x00;  // 61h as last written (bit 7: acknowledge pulse)
  uint8_t leds = 0;
  bool awaitingLedByte = false;
  uint64_t commandsReceived = 0;

  void Send(uint8_t byte) { queue.push_back(byte); }

  // Moves the next byte into the output buffer when it is free; true when a
  // byte entered (the caller raises IRQ 1).
  bool Feed() {
    if (outputFull || queue.empty()) return false;
    outputBuffer = queue.front();
    queue.pop_front();
    outputFull = true;
    return true;
  }

  uint8_t ReadData() {
    outputFull = false;
    return outputBuffer;
  }

  // A byte written to port 60h goes to the keyboard, which answers each with
  // an acknowledge.
  void WriteData(uint8_t value) {
    ++commandsReceived;
    if (awaitingLedByte) {
      leds = value & 0x07;
      awaitingLedByte = false;
    } else if (value == SetIndicators) {
      awaitingLedByte = true;
    }
    Send(Acknowledge);
  }

  // Bit 7 of port B, pulsed high, clears the keyboard latch.
  void WritePortB(uint8_t value) {
    if ((value & 0x80) && !(portB & 0x80)) outputFull = false;
    portB = value;
  }

  uint8_t ReadStatus() const { return outputFull ? 0x1D : 0x1C; }
};

}  // namespace zenoflux
