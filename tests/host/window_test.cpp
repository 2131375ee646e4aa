// The window under a virtual X display: a screenshot taken while the opening
// captions play shows their picture, in the 4:3 shape, letterboxed in a wide
// window; closing by signal ends the run at once; the player's keys pause,
// seek and save exact frames, and never reach the emulated keyboard. Every
// wait is for something to happen, with a generous limit for a loaded host.
#include "host/window.h"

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
#include <functional>
#include <memory>
#include <regex>
#include <thread>

#include "host/overlay.h"
#include "host/scale.h"
#include "tests/golden_hashes.h"
#include "tests/harness.h"

// The desktop's message bus library, which the window's library starts in
// the tests that open a window here, keeps its connection until the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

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

// Waits up to `limit` for `done`.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

// Waits up to 20 s for the window named ZENOFLUX on `display`.
bool WindowAppears(const std::string& display) {
  return WaitFor(
      [&] {
        return std::system(("DISPLAY=" + display + " xwininfo -name ZENOFLUX >/dev/null 2>&1").c_str()) == 0;
      },
      20s);
}

// The standard output of a shell command.
std::string Output(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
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

// The show's window on a virtual display, driven by keys as a viewer would.
class ShowWindow {
 public:
  explicit ShowWindow(const std::string& display) : display_(display) {}
  // Waits for the window; false when it does not come.
  bool Find() {
    if (!WindowAppears(display_)) return false;
    id_ = Output("DISPLAY=" + display_ + " xdotool search --name ZENOFLUX 2>/dev/null | head -1");
    while (!id_.empty() && id_.back() == '\n') id_.pop_back();
    return !id_.empty();
  }
  // Types keys (xdotool's names) into the window.
  void Keys(const std::string& keys) const {
    std::system(
        ("DISPLAY=" + display_ + " xdotool key --delay 30 --window " + id_ + " " + keys + " 2>/dev/null")
            .c_str());
  }
  // What the window shows, as a PNG.
  Png Grab(const std::string& path) const {
    std::system(
        ("DISPLAY=" + display_ + " import -window " + id_ + " 'PNG24:" + path + "' 2>/dev/null").c_str());
    return ReadPng(path);
  }

 private:
  std::string display_;
  std::string id_;
};

// Waits up to 20 s for the screenshot file `name` in `folder`, written whole.
bool ShotAppears(const TempFolder& folder, const std::string& name) {
  return WaitFor([&] { return ReadPng(folder.File(name)).read; }, 20s);
}

// The first screenshot in `folder`: its frame number, or 0.
uint64_t FirstShot(const TempFolder& folder) {
  uint64_t frame = 0;
  WaitFor(
      [&] {
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
          std::smatch m;
          const std::string name = entry.path().filename().string();
          if (std::regex_match(name, m, std::regex("zenoflux-frame-(\\d{5})\\.png")) &&
              ReadPng(entry.path().string()).read) {
            frame = std::stoull(m[1]);
            return true;
          }
        }
        return false;
      },
      20s);
  return frame;
}

// The part of a window's picture `width` wide that the overlay of frame K
// can cover (with a note), in a picture box at (x, y) `height` tall.
Box OverlayArea(uint64_t frame, int x, int y, int height) {
  Overlay o = OverlayOf(frame, true);
  o.note = "saved zenoflux-frame-00000-2.png";
  const int scale = OverlayScale(height);
  const OverlayPicture p = RenderOverlay(o, scale);
  return Box{x + OverlayMargin(scale), y + OverlayMargin(scale), p.width, p.height};
}

// Blanks `area` of a W-wide RGB24 picture.
void Blank(std::vector<uint8_t>& rgb, int W, const Box& area) {
  for (int y = area.y; y < area.y + area.height; ++y)
    std::memset(&rgb[(size_t(y) * size_t(W) + size_t(area.x)) * 3], 0, size_t(area.width) * 3);
}

TEST(HostWindow, ScreenshotShowsTheCaptionsInTheMonitorsShape) {
  for (const char* tool : {"Xvfb", "xwininfo", "xdotool", "import"}) {
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  TempFolder folder;
  VirtualDisplay display(folder);
  ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
  const std::vector<std::string> env = {"DISPLAY=" + display.name(), "SDL_RENDER_DRIVER=software"};
  // A window wider than 4:3 shows the captions from frame 120 to 300 (2.6 s),
  // paused as soon as it can be to be looked at: the frame it holds is known
  // from the player's screenshot of it, and the picture stays still for the grab.
  Child show(
      {BuiltProgram(), "--clock", "21:30:00.00", "--window", "800x500", "--from", "120", "--to", "300"}, env,
      folder.File("show.log"), folder.path());
  ASSERT_TRUE(show.started());
  ShowWindow window(display.name());
  ASSERT_TRUE(window.Find()) << "no window named ZENOFLUX: " << Text(folder.File("show.log"));
  window.Keys("space s");
  const uint64_t k = FirstShot(folder);
  ASSERT_GE(k, 120u) << Text(folder.File("show.log"));
  ASSERT_LE(k, 300u);
  Png picture = window.Grab(folder.File("grab.png"));
  window.Keys("space");
  const int status = show.Wait(20s);
  ASSERT_TRUE(WIFEXITED(status)) << "the run ends after --to";
  EXPECT_EQ(WEXITSTATUS(status), 0);

  ASSERT_TRUE(picture.read);
  ASSERT_EQ(picture.width, 800);
  ASSERT_EQ(picture.height, 500);
  // The frame it shows, enlarged crisply into the 4:3 box 667x500 between
  // black bars (the overlay in its corner left out); the same frame
  // stretched to the whole window is far from it.
  std::vector<uint8_t>& seen = picture.rgb;
  const auto frames = ShowFrames(k, k);
  ASSERT_EQ(frames.size(), 1u);
  SharpScaler scaler;
  std::vector<uint8_t> expected(seen.size());
  scaler.Scale(frames[0].data(), 320, 200, expected.data(), 800, 500);
  const Box overlay = OverlayArea(k, 66, 0, 500);
  Blank(seen, 800, overlay);
  Blank(expected, 800, overlay);
  EXPECT_LT(Difference(seen, expected), 0.02) << "frame " << k;
  std::vector<uint8_t> stretched(seen.size());
  {
    SharpScaler stretch;
    std::vector<uint8_t> tall(size_t(800) * 600 * 3);
    stretch.Scale(frames[0].data(), 320, 200, tall.data(), 800, 600);
    for (int y = 0; y < 500; ++y) {
      std::memcpy(&stretched[size_t(y) * 800 * 3], &tall[size_t(y * 600 / 500) * 800 * 3], 800 * 3);
    }
  }
  Blank(stretched, 800, overlay);
  EXPECT_GT(Difference(seen, stretched), 0.5) << "the shape is what tells them apart";
  for (int y = 0; y < 500; y += 5) {
    for (int x : {0, 30, 65, 734, 770, 799}) {
      const uint8_t* p = &seen[(size_t(y) * 800 + size_t(x)) * 3];
      ASSERT_EQ(p[0] + p[1] + p[2], 0) << "the bars are black at " << x << "," << y;
    }
  }
}

TEST(HostWindow, KeysPauseSeekAndSaveTheFramesOfAnUninterruptedRun) {
  for (const char* tool : {"Xvfb", "xwininfo", "xdotool", "import"}) {
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  TempFolder folder;
  VirtualDisplay display(folder);
  ASSERT_FALSE(display.name().empty());
  Child show({BuiltProgram(), "--clock", "21:30:00.00", "--window", "640x480", "--to", "3000", "--trace",
              folder.File("t.txt")},
             {"DISPLAY=" + display.name(), "SDL_RENDER_DRIVER=software"}, folder.File("show.log"),
             folder.path());
  ShowWindow window(display.name());
  ASSERT_TRUE(window.Find()) << Text(folder.File("show.log"));
  const auto& golden = GoldenHashes();
  const auto shotHash = [&](const std::string& name) { return HashText(ReadPng(folder.File(name)).rgb); };

  // Paused: the picture and the emulated time hold. A second screenshot a
  // while later is of the same frame, and the window shows the same.
  window.Keys("space s");
  const uint64_t k = FirstShot(folder);
  ASSERT_GT(k, 0u) << Text(folder.File("show.log"));
  char name[64];
  std::snprintf(name, sizeof name, "zenoflux-frame-%05llu", static_cast<unsigned long long>(k));
  ASSERT_TRUE(ShotAppears(folder, std::string(name) + ".png"));
  const Png before = window.Grab(folder.File("before.png"));
  std::this_thread::sleep_for(600ms);  // 42 frames' time, in which nothing may move
  window.Keys("s");
  ASSERT_TRUE(ShotAppears(folder, std::string(name) + "-2.png")) << "the second screenshot is of frame " << k;
  EXPECT_EQ(shotHash(std::string(name) + ".png"), golden[k]);
  EXPECT_EQ(shotHash(std::string(name) + "-2.png"), golden[k]);
  const Png after = window.Grab(folder.File("after.png"));
  ASSERT_TRUE(before.read && after.read);
  std::vector<uint8_t> a = before.rgb, b = after.rgb;
  const Box overlay = OverlayArea(k, 0, 0, 480);
  Blank(a, 640, overlay);  // where the note of the second screenshot came
  Blank(b, 640, overlay);
  EXPECT_EQ(a, b) << "the picture holds";

  // To scene 5 and back to scene 2, one frame on and back, five seconds on:
  // each screenshot is the frame of the uninterrupted run (the overlay is in
  // none of them), and the window shows it with the overlay over it.
  window.Keys("Next Next Next Next s");
  ASSERT_TRUE(ShotAppears(folder, "zenoflux-frame-02436.png")) << Text(folder.File("show.log"));
  EXPECT_EQ(shotHash("zenoflux-frame-02436.png"), golden[2436]);
  Png shown = window.Grab(folder.File("2436.png"));
  ASSERT_TRUE(shown.read);
  {
    const auto frame = ShowFrames(2436, 2436);
    SharpScaler scaler;
    std::vector<uint8_t> expected(shown.rgb.size());
    scaler.Scale(frame[0].data(), 320, 200, expected.data(), 640, 480);
    const Box area = OverlayArea(2436, 0, 0, 480);
    int differ = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
      for (int x = area.x; x < area.x + area.width; ++x)
        differ += std::abs(int(shown.rgb[(size_t(y) * 640 + size_t(x)) * 3]) -
                           int(expected[(size_t(y) * 640 + size_t(x)) * 3])) > 60;
    EXPECT_GT(differ, 300) << "the overlay's text is on the screen";
    Blank(shown.rgb, 640, area);
    Blank(expected, 640, area);
    EXPECT_LT(Difference(shown.rgb, expected), 0.02) << "and frame 2436 around it";
  }
  // Back three scenes, a frame forward and back, 5 s on, and to the last
  // frame of the range: each screenshot is the golden frame.
  struct Step {
    const char* keys;
    const char* shot;
    int frame;
  };
  const Step steps[] = {{"Prior Prior Prior s", "zenoflux-frame-00363.png", 363},
                        {"period s", "zenoflux-frame-00364.png", 364},
                        {"comma s", "zenoflux-frame-00363-2.png", 363},
                        {"Right s", "zenoflux-frame-00713.png", 713},
                        {"End s", "zenoflux-frame-03000.png", 3000}};
  for (const Step& step : steps) {
    window.Keys(step.keys);
    ASSERT_TRUE(ShotAppears(folder, step.shot)) << step.keys;
    EXPECT_EQ(shotHash(step.shot), golden[size_t(step.frame)]) << step.keys;
  }

  // Playing on from the range's last frame, the run ends; its trace is the
  // uninterrupted run's.
  window.Keys("space");
  const int status = show.Wait(30s);
  ASSERT_TRUE(WIFEXITED(status)) << Text(folder.File("show.log"));
  EXPECT_EQ(WEXITSTATUS(status), 0) << Text(folder.File("show.log"));
  uint64_t n = 1;
  for (const TraceRecord& r : ReadTraceFile(folder.File("t.txt"))) {
    ASSERT_EQ(r.number, n);
    ASSERT_EQ(r.hash, golden[n]) << n;
    ++n;
  }
  EXPECT_EQ(n, 3001u);
}

TEST(HostWindow, PlayerKeysNeverReachTheEmulatedKeyboard) {
  for (const char* tool : {"Xvfb", "xdotool", "xwininfo"}) {
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  TempFolder folder;
  VirtualDisplay display(folder);
  ASSERT_FALSE(display.name().empty());
  setenv("DISPLAY", display.name().c_str(), 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  std::string error;
  auto view = Window::Open(Size{320, 240}, error);
  ASSERT_TRUE(view) << error;
  ShowWindow window(display.name());
  ASSERT_TRUE(window.Find());
  window.Keys("space a Right period comma b Next s Home");
  // Interrupts off: the keyboard controller keeps what it got for us to see.
  Pc pc;
  pc.Cli();
  std::vector<Request> requests;
  WaitFor(
      [&] {
        view->Poll(pc, requests);
        std::erase(requests, Request{Command::Redraw});  // the window came up
        return requests.size() >= 7;
      },
      20s);
  EXPECT_EQ(requests, (std::vector<Request>{{Command::TogglePause},
                                            {Command::SeekSeconds, 5},
                                            {Command::StepForward},
                                            {Command::StepBack},
                                            {Command::NextScene},
                                            {Command::Screenshot},
                                            {Command::Restart}}));
  // The emulated keyboard got A and B (make codes 1Eh and 30h), nothing else.
  std::vector<uint8_t> bytes;
  if (pc.keyboard.outputFull) bytes.push_back(pc.keyboard.outputBuffer);
  bytes.insert(bytes.end(), pc.keyboard.queue.begin(), pc.keyboard.queue.end());
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x1E, 0x30}));
  view.reset();
  unsetenv("DISPLAY");
  unsetenv("SDL_RENDER_DRIVER");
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
