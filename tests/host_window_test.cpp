// The window under a virtual X display: a screenshot taken while the opening
// captions play shows their picture, in the 4:3 shape, letterboxed in a wide
// window; closing by signal ends the run at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "host/scale.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

using namespace std::chrono_literals;

// A virtual X display, for as long as the object lives. The server picks a
// free display number itself and tells it through a pipe, so that runs side
// by side never share one.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const TempFolder& folder) {
    int fds[2];
    if (pipe(fds) != 0) return;
    server_ = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0",
                                                               "1024x768x24", "-nolisten", "tcp"},
                                      std::vector<std::string>{}, folder.File("xvfb.log"), "/", fds[1]);
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  const std::string& name() const { return display_; }

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
};

// Waits up to 10 s for the window named ZENOFLUX on `display`.
bool WindowAppears(const std::string& display) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    if (std::system(("DISPLAY=" + display + " xwininfo -name ZENOFLUX >/dev/null 2>&1").c_str()) == 0)
      return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

std::string Text(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// How far `seen` is from `expected`, relative to how much there is to see:
// the sum of the differences over the sum of the expected levels.
double Difference(const std::vector<uint8_t>& seen, const std::vector<uint8_t>& expected) {
  double differ = 0, levels = 1;
  for (size_t i = 0; i < seen.size(); ++i) {
    differ += std::abs(int(seen[i]) - int(expected[i]));
    levels += expected[i];
  }
  return differ / levels;
}

TEST(HostWindow, ScreenshotShowsTheCaptionsInTheMonitorsShape) {
  for (const char* tool : {"Xvfb", "xwininfo", "import"}) {
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  TempFolder folder;
  VirtualDisplay display(folder);
  ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
  const std::vector<std::string> env = {"DISPLAY=" + display.name(), "SDL_RENDER_DRIVER=software"};
  // A window wider than 4:3 shows the captions from frame 120 to 300 (2.6 s).
  const std::string program = BuiltProgram();
  Child show({program, "--clock", "21:30:00.00", "--window", "800x500", "--from", "120", "--to", "300"}, env,
             folder.File("show.log"), BuildDir());
  ASSERT_TRUE(show.started());
  const std::string xenv = "DISPLAY=" + display.name() + " ";
  ASSERT_TRUE(WindowAppears(display.name())) << "no window named ZENOFLUX: " << Text(folder.File("show.log"));
  std::this_thread::sleep_for(700ms);
  const std::string shot = folder.File("shot.png");
  const std::string grab = xenv + "import -window \"$(" + xenv +
                           "xwininfo -name ZENOFLUX | awk '/Window id:/ {print $4}')\" 'PNG24:" + shot + "'";
  ASSERT_EQ(std::system(grab.c_str()), 0);
  const int status = show.Wait(10s);
  ASSERT_TRUE(WIFEXITED(status)) << "the run ends after --to";
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const Png picture = ReadPng(shot);
  ASSERT_TRUE(picture.read);
  ASSERT_EQ(picture.width, 800);
  ASSERT_EQ(picture.height, 500);
  const std::vector<uint8_t>& seen = picture.rgb;
  // The frame it shows is one of the range, enlarged crisply into the 4:3
  // box 667x500 between black bars; the same frame stretched to the whole
  // window is far from it.
  const auto frames = ShowFrames(120, 300);
  ASSERT_EQ(frames.size(), 181u);
  SharpScaler scaler;
  std::vector<uint8_t> expected(seen.size());
  double best = 1e9;
  size_t bestIndex = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    scaler.Scale(frames[i].data(), 320, 200, expected.data(), 800, 500);
    const double d = Difference(seen, expected);
    if (d < best) best = d, bestIndex = i;
  }
  EXPECT_LT(best, 0.02) << "best match frame " << 120 + bestIndex;
  EXPECT_GT(bestIndex, 20u) << "the screenshot was taken a second into the run";
  // Stretched: a box of the whole window's shape.
  std::vector<uint8_t> stretched(seen.size());
  {
    SharpScaler stretch;
    std::vector<uint8_t> tall(size_t(800) * 600 * 3);
    stretch.Scale(frames[bestIndex].data(), 320, 200, tall.data(), 800, 600);
    for (int y = 0; y < 500; ++y) {
      std::memcpy(&stretched[size_t(y) * 800 * 3], &tall[size_t(y * 600 / 500) * 800 * 3], 800 * 3);
    }
  }
  EXPECT_GT(Difference(seen, stretched), 0.5) << "the shape is what tells them apart";
  for (int y = 0; y < 500; y += 5) {
    for (int x : {0, 30, 65, 734, 770, 799}) {
      const uint8_t* p = &seen[(size_t(y) * 800 + size_t(x)) * 3];
      ASSERT_EQ(p[0] + p[1] + p[2], 0) << "the bars are black at " << x << "," << y;
    }
  }
}

TEST(HostWindow, SignalEndsTheRunAtOnce) {
  for (const char* tool : {"Xvfb", "xwininfo"}) {
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  TempFolder folder;
  VirtualDisplay display(folder);
  ASSERT_FALSE(display.name().empty());
  std::filesystem::current_path(BuildDir());
  Child show({BuiltProgram()}, {"DISPLAY=" + display.name(), "SDL_RENDER_DRIVER=software"},
             folder.File("log"), BuildDir());
  ASSERT_TRUE(WindowAppears(display.name())) << Text(folder.File("log"));
  kill(show.pid(), SIGTERM);
  const int status = show.Wait(1s);
  ASSERT_NE(status, -1) << "still running a second after SIGTERM";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
      << "ends by the signal, after closing the window";
}

}  // namespace
}  // namespace zenoflux::testing
