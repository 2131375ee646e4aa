// The monitor's look drawn by the shader, in an OpenGL 3.3 core and an OpenGL
// ES 3.0 context on a virtual X display with Mesa's software OpenGL, against
// the processor path: within a PSNR of 40 dB for frames of both modes, with
// the mask and with the glass options.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "player/crt_look.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  const double mse = sum / double(a.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

void DrawnByTheGpuAsByTheProcessor(const std::string& api) {
  for (const char* tool : {"Xvfb"}) {
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  TempFolder folder;
  VirtualDisplay display(folder, "640x480x24");
  ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
  struct Case {
    uint64_t frame;
    int W, H;
    const char* look;
  };
  const Case cases[] = {
      {800, 1440, 1080, "crt"},                  // 13h: the glowing logo
      {5809, 1440, 1080, "crt"},                 // 13h: the painting
      {10100, 1600, 1200, "crt"},                // 12h at 2.5 pixels a scan line
      {5809, 2600, 1950, "crt"},                 // the shadow mask
      {3000, 1920, 1080, "crt+curve+vignette"},  // a wide output: bars, curved glass, vignette
  };
  CrtLook processor;
  for (const Case& c : cases) {
    const RgbPicture frame = ShowPicture(c.frame);
    ASSERT_GT(frame.width, 0);
    const std::vector<uint8_t>& picture = frame.rgb;
    const int w = frame.width, h = frame.height;
    WriteFile(folder.File("in.rgb"), picture);
    const std::string out = folder.File("out.rgb");
    const std::string command = "DISPLAY=" + display.name() + " LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 '" +
                                BuildDir() + "/tests/zenoflux_crt_gl' " + api + " '" + folder.File("in.rgb") +
                                "' " + std::to_string(w) + " " + std::to_string(h) + " '" + out + "' " +
                                std::to_string(c.W) + " " + std::to_string(c.H) + " " + c.look;
    // (Two of the software renderer's threads: the tests that run beside it
    // keep their processors.)
    const ShellResult r = Shell(folder.path(), command);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<uint8_t> gpu = ReadFile(out);
    ASSERT_EQ(gpu.size(), size_t(c.W) * size_t(c.H) * 3);

    Look look;
    ASSERT_TRUE(ParseLook(c.look, look));
    std::vector<uint8_t> cpu(gpu.size());
    processor.Draw(picture.data(), w, h, cpu.data(), c.W, c.H, look);
    EXPECT_GE(Psnr(gpu, cpu), 40.0) << api << ": frame " << c.frame << " at " << c.W << "x" << c.H << " "
                                    << c.look;
  }
}

TEST(CrtLookGpu, OpenGl33CoreDrawsAsTheProcessorPath) { DrawnByTheGpuAsByTheProcessor("core"); }

TEST(CrtLookGpu, OpenGlEs30DrawsAsTheProcessorPath) { DrawnByTheGpuAsByTheProcessor("es"); }

}  // namespace
}  // namespace zenoflux::testing
