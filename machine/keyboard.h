// The keyboard and its controller: port 60h (data) and 64h (status). Scan
// codes wait in the keyboard's own queue; the controller takes one into its
// output buffer whenever the buffer is free, whether or not anyone serves the
// interrupt, and raises IRQ 1 for it. The keyboard sends a byte only while
// the buffer is free: after the program reads 60h the next byte follows a
// byte's transmission time later. Until then 60h still reads the old byte.
#pragma once

#include <cstdint>
#include <deque>

#include "machine/types.h"

namespace zenoflux {

struct Keyboard {
  // Keyboard commands the controller passes on from port 60h.
  static constexpr uint8_t SetIndicators = 0xED;
  static constexpr uint8_t Acknowledge = 0xFA;
  // LED bits of the set-indicators byte.
  static constexpr uint8_t ScrollLockLed = 0x01;
  static constexpr uint8_t NumLockLed = 0x02;
  static constexpr uint8_t CapsLockLed = 0x04;
  // Eleven bits on the keyboard's serial line: about a millisecond a byte.
  static constexpr uint64_t ByteTicks = 25175;

  std::deque<uint8_t> queue;  // bytes the keyboard has yet to send
  uint8_t outputBuffer = 0;
  bool outputFull = false;
  uint64_t sendAt = 0;  // when the keyboard may hand over its next byte
  uint8_t leds = 0;
  bool awaitingLedByte = false;
  uint64_t commandsReceived = 0;

  void Send(uint8_t byte) { queue.push_back(byte); }

  // When the next byte enters the output buffer; Never if none is on its way.
  uint64_t NextByteAt() const { return (outputFull || queue.empty()) ? Never : sendAt; }

  // Moves the next byte into the output buffer when it is free and the byte
  // has arrived; true when a byte entered (the caller raises IRQ 1).
  bool Feed(uint64_t now) {
    if (outputFull || queue.empty() || now < sendAt) return false;
    outputBuffer = queue.front();
    queue.pop_front();
    outputFull = true;
    return true;
  }

  // Reading 60h empties the buffer (the caller lowers IRQ 1); the keyboard
  // starts on its next byte.
  uint8_t ReadData(uint64_t now) {
    if (outputFull) sendAt = now + ByteTicks;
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

  uint8_t ReadStatus() const { return outputFull ? 0x1D : 0x1C; }
};

}  // namespace zenoflux
