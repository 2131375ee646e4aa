// What a register write changes beyond the register: a write that changes
// what the picture is made of gives the frame a new picture version, so that
// nothing shows a stale picture; a write of a register the picture is not made
// of, or one that stores the value the register holds, keeps the version, so
// that the frame's picture is reused.
#include <gtest/gtest.h>

#include <functional>

#include "display/display.h"
#include "tests/harness.h"
#include "tests/machine/programs.h"

namespace zenoflux::testing {
namespace {

void SetAttribute(Runtime& rt, uint8_t index, uint8_t value) {
  rt.InPort(InputStatus1);  // the flip-flop to index
  rt.OutPort(0x3C0, static_cast<uint8_t>(index | 0x20));
  rt.OutPort(0x3C0, value);
}

// Entry `index` of the colour table, read back and written again with the
// red level `red` (or as it was, for -1).
void RewriteColour(Runtime& rt, uint8_t index, int red) {
  rt.OutPort(0x3C7, index);
  const uint8_t r = rt.InPort(0x3C9), g = rt.InPort(0x3C9), b = rt.InPort(0x3C9);
  SetColor(rt, index, red < 0 ? r : static_cast<uint8_t>(red), g, b);
}

TEST(VgaRegisters, PictureVersionChangesExactlyWithWhatThePictureIsMadeOf) {
  struct Case {
    const char* what;
    std::function<void(Runtime&)> write;
    bool newPicture;
  };
  const Case cases[] = {
      {"a pixel", [](Runtime& rt) { PutPixel(rt, 10, 10, 1); }, true},
      {"a colour entry", [](Runtime& rt) { RewriteColour(rt, 1, 63); }, true},
      {"the pixel mask", [](Runtime& rt) { rt.OutPort(0x3C6, 0x0F); }, true},
      {"a palette register", [](Runtime& rt) { SetAttribute(rt, 0x01, 0x3F); }, true},
      {"the row offset", [](Runtime& rt) { SetRegister(rt, CrtcIndex, 0x13, 0x20); }, true},
      {"scan lines per row", [](Runtime& rt) { SetRegister(rt, CrtcIndex, 0x09, 0x40); }, true},
      {"a colour entry as it was", [](Runtime& rt) { RewriteColour(rt, 1, -1); }, false},
      {"the map mask", [](Runtime& rt) { SetRegister(rt, SequencerIndex, 0x02, 0x03); }, false},
      {"the colour compare", [](Runtime& rt) { SetRegister(rt, GraphicsIndex, 0x02, 0x05); }, false},
      {"the bit mask", [](Runtime& rt) { SetRegister(rt, GraphicsIndex, 0x08, 0x0F); }, false},
      {"the overscan colour", [](Runtime& rt) { SetAttribute(rt, 0x11, 0x05); }, false},
      {"the start address", [](Runtime& rt) { SetRegister(rt, CrtcIndex, 0x0C, 0x10); }, false},
  };
  for (const Case& c : cases) {
    Machine m;
    m.keepPixels = [](uint64_t) { return false; };
    m.RunProgram([&](Runtime& rt) {
      WaitRetrace(rt);
      WaitRetrace(rt);  // frame 1 ends
      c.write(rt);
      WaitRetrace(rt);  // frame 2 ends
    });
    ASSERT_GE(m.frames.size(), 2u) << c.what;
    EXPECT_EQ(m.frames[1].pictureVersion != m.frames[0].pictureVersion, c.newPicture) << c.what;
  }
}

}  // namespace
}  // namespace zenoflux::testing
