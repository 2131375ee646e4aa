// The opening captions' skip-code decoder fed arbitrary streams: bytes 0 and 1
// are the start position, the rest the stream. The limit is one short of the
// stream's length, so that an escape among the codes always has its count
// byte, as the decoder reads it even at the limit.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/display.h"
#include "machine/pc.h"
#include "scenes/scenes.h"

using namespace zenoflux;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Pc pc;
  static Runtime rt(pc);
  static const bool ready = (SetMode13(rt), true);
  (void)ready;
  if (size < 3 || size > 0x10002) return 0;
  const uint16_t start = static_cast<uint16_t>(data[0] | (data[1] << 8));
  // A copy of its own, so that a read past the stream is seen.
  const std::vector<uint8_t> stream(data + 2, data + size);
  DrawSkipCoded(rt, stream.data(), static_cast<uint16_t>(stream.size() - 1), start);
  return 0;
}
