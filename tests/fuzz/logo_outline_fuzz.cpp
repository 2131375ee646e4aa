// The logo reveal's outline decoder fed arbitrary streams. The limit is one
// short of the stream's length, so that an escape among the codes always has
// its count byte, as the decoder reads it even at the limit.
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
  if (size < 1 || size > 0x10000) return 0;
  // A copy of its own, so that a read past the stream is seen.
  const std::vector<uint8_t> stream(data, data + size);
  DrawLogoOutline(rt, stream.data(), static_cast<uint16_t>(stream.size() - 1));
  return 0;
}
