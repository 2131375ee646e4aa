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
#include <cmath>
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
#include "host/study_view.h"
#include "player/crt_look.h"
#include "tests/golden_hashes.h"
#include "tests/harness.h"

// The desktop's message bus library, which the window's library starts in
// the tests that open a window here, keeps its connection until the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace zenoflux::testing {
namespace {

using namespace std::chrono_literals;

// Waits up to 20 s for the window named ZENOFLUX on `display`.
bool WindowAppears(const std::string& display) {
  return WaitFor(
      [&] {
        return std::system(("DISPLAY=" + display + " xwininfo -name ZENOFLUX >/dev/null 2>&1").c_str()) == 0;
      },
      20s);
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
  // Moves the pointer to (x, y) in the window, then does `what` there
  // (xdotool's commands: "click 1", "mousedown 1" ...).
  void Mouse(int x, int y, const std::string& what = "") const {
    std::system(("DISPLAY=" + display_ + " xdotool mousemove --window " + id_ + " " + std::to_string(x) +
                 " " + std::to_string(y) + " " + what + " 2>/dev/null")
                    .c_str());
  }
  // The window's size as the display has it.
  Size Geometry() const {
    const std::string out = Output("DISPLAY=" + display_ + " xdotool getwindowgeometry --shell " + id_);
    std::smatch w, h;
    Size size;
    if (std::regex_search(out, w, std::regex("WIDTH=(\\d+)")) &&
        std::regex_search(out, h, std::regex("HEIGHT=(\\d+)")))
      size = Size{std::stoi(w[1]), std::stoi(h[1])};
    return size;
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

// The seek bar at the bottom of a picture box at (x, y), `width` x `height`,
// which shows while the show is paused.
Box BarArea(int x, int y, int width, int height) {
  const int bar = SeekBarHeight(OverlayScale(height));
  return Box{x, y + height - bar, width, bar};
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
  const Box overlay = OverlayArea(k, 66, 0, 500), bar = BarArea(66, 0, 667, 500);
  Blank(seen, 800, overlay);
  Blank(expected, 800, overlay);
  Blank(seen, 800, bar);
  Blank(expected, 800, bar);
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
  Blank(stretched, 800, bar);
  EXPECT_GT(Difference(seen, stretched), 0.5) << "the shape is what tells them apart";
  for (int y = 0; y < 500; y += 5) {
    for (int x : {0, 30, 65, 734, 770, 799}) {
      const uint8_t* p = &seen[(size_t(y) * 800 + size_t(x)) * 3];
      ASSERT_EQ(p[0] + p[1] + p[2], 0) << "the bars are black at " << x << "," << y;
    }
  }
}

// The peak signal-to-noise ratio of `seen` against `expected`, in dB, over
// the pixels of a W-wide picture outside `left` (the overlay).
double Psnr(const std::vector<uint8_t>& seen, const std::vector<uint8_t>& expected, int W, const Box& left) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const int x = int(i / 3 % size_t(W)), y = int(i / 3 / size_t(W));
    if (x >= left.x && x < left.x + left.width && y >= left.y && y < left.y + left.height) continue;
    const double d = double(seen[i]) - double(expected[i]);
    sum += d * d;
    ++n;
  }
  const double mse = sum / double(std::max<size_t>(n, 1));
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The seek bar of a paused window W x H, whose picture fills its 4:3 box,
// blanked: the pictures compared below leave it out.
void BlankBar(std::vector<uint8_t>& rgb, int W, int H) {
  const Box box = FitFourByThree(W, H);
  Blank(rgb, W, BarArea(box.x, box.y, box.width, box.height));
}

// Frame K as the window shows it at W x H with the monitor's look drawn by
// processor, or with the sharp picture (the seek bar blanked).
std::vector<uint8_t> Expected(uint64_t k, int W, int H, bool look) {
  const RgbPicture frame = ShowPicture(k);
  std::vector<uint8_t> out(size_t(W) * size_t(H) * 3);
  if (look) {
    CrtLook monitor;
    monitor.Draw(frame.rgb.data(), frame.width, frame.height, out.data(), W, H, Look{LookName::Crt});
  } else {
    SharpScaler scaler;
    scaler.Scale(frame.rgb.data(), frame.width, frame.height, out.data(), W, H);
  }
  BlankBar(out, W, H);
  return out;
}

// A window of the show paused on a frame and looked at: the frame (from the
// screenshot the S key saved) and the window's picture once it holds still,
// its seek bar blanked.
struct Paused {
  uint64_t frame = 0;
  Png picture;
};
Paused PauseAndGrab(const std::string& display, const TempFolder& folder,
                    const std::vector<std::string>& args, const std::vector<std::string>& env,
                    const std::string& keys = "") {
  Paused p;
  std::vector<std::string> all = {BuiltProgram(), "--clock", "21:30:00.00"};
  all.insert(all.end(), args.begin(), args.end());
  Child show(all, env, folder.File("show.log"), folder.path());
  ShowWindow window(display);
  if (!window.Find()) return p;
  window.Keys("space s" + (keys.empty() ? "" : " " + keys));
  p.frame = FirstShot(folder);
  // Held still: two grabs a moment apart are the same (the look's shader
  // on a processor takes a while for each picture).
  Png last = window.Grab(folder.File("grab.png"));
  WaitFor(
      [&] {
        std::this_thread::sleep_for(300ms);
        Png now = window.Grab(folder.File("grab.png"));
        const bool still = now.read && last.read && now.rgb == last.rgb;
        last = std::move(now);
        return still;
      },
      20s);
  p.picture = std::move(last);
  if (p.picture.read) BlankBar(p.picture.rgb, p.picture.width, p.picture.height);
  return p;
}

// The overlay of paused frame K over the picture `rgb` (W x H RGB24) of box
// `box`, as the window lays it, with the screenshot's note or without it:
// the picture and the area the overlay covers.
struct WithOverlay {
  std::vector<uint8_t> rgb;
  Box area;
  std::vector<bool> opaque;  // the overlay's pixels that hide the picture, over `area`
};
WithOverlay LayOverlay(std::vector<uint8_t> rgb, int W, int H, uint64_t k, const Box& box, bool note) {
  Overlay o = OverlayOf(k, true);
  if (note) {
    char name[64];
    std::snprintf(name, sizeof name, "saved zenoflux-frame-%05llu.png", static_cast<unsigned long long>(k));
    o.note = name;
  }
  const int scale = OverlayScale(box.height);
  const OverlayPicture p = RenderOverlay(o, scale);
  WithOverlay out;
  out.area = Box{box.x + OverlayMargin(scale), box.y + OverlayMargin(scale), p.width, p.height};
  std::vector<uint32_t> words(size_t(W) * size_t(H));
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  BlendOverlay(p, words.data(), W, W, H, out.area.x, out.area.y);
  for (size_t i = 0; i < words.size(); ++i) {
    rgb[3 * i] = uint8_t(words[i] >> 16);
    rgb[3 * i + 1] = uint8_t(words[i] >> 8);
    rgb[3 * i + 2] = uint8_t(words[i]);
  }
  out.rgb = std::move(rgb);
  for (const uint32_t a : p.argb) out.opaque.push_back((a >> 24) == 255);
  return out;
}

// The opaque pixels of the overlay in `seen` that differ from the expected.
int OverlayPixelsThatDiffer(const std::vector<uint8_t>& seen, const WithOverlay& e, int W) {
  int differ = 0;
  for (int y = 0; y < e.area.height; ++y) {
    for (int x = 0; x < e.area.width; ++x) {
      if (!e.opaque[size_t(y) * size_t(e.area.width) + size_t(x)]) continue;
      const size_t i = (size_t(e.area.y + y) * size_t(W) + size_t(e.area.x + x)) * 3;
      differ += seen[i] != e.rgb[i] || seen[i + 1] != e.rgb[i + 1] || seen[i + 2] != e.rgb[i + 2];
    }
  }
  return differ;
}

bool HaveWindowTools() {
  for (const char* tool : {"Xvfb", "xwininfo", "xdotool", "import"}) {
    if (!Have(tool)) return false;
  }
  return true;
}

TEST(HostWindow, TheLookOnTheScreenIsTheProcessorPathsWithTheOverlaySharpOverIt) {
  if (!HaveWindowTools()) GTEST_SKIP() << "Xvfb, xwininfo, xdotool or import is not installed";
  // A frame of each mode at 1440x1080, through the look's shader in Mesa's
  // OpenGL on the processor, through OpenGL with the look drawn by
  // processor, and into the window's own pixels.
  struct Case {
    const char* from;
    const char* path;
    std::vector<std::string> env;
    double leastPsnr;
  };
  const std::vector<std::string> shader = {"LIBGL_ALWAYS_SOFTWARE=1", "ZENOFLUX_WINDOW_LOOK=shader"};
  const std::vector<std::string> processor = {"LIBGL_ALWAYS_SOFTWARE=1", "ZENOFLUX_WINDOW_LOOK=processor"};
  const std::vector<std::string> surface = {"SDL_RENDER_DRIVER=software"};
  const Case cases[] = {
      {"800", "the shader", shader, 40},               // 13h: the glowing logo
      {"10100", "the shader", shader, 40},             // 12h: the end scroller
      {"5809", "OpenGL by processor", processor, 99},  // 13h: the painting, exactly
      {"10100", "its own pixels", surface, 99},
  };
  constexpr int W = 1440, H = 1080;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("from frame ") + c.from + " through " + c.path);
    TempFolder folder;
    VirtualDisplay display(folder, "1920x1440x24");
    ASSERT_FALSE(display.name().empty());
    std::vector<std::string> env = c.env;
    env.push_back("DISPLAY=" + display.name());
    const Paused p =
        PauseAndGrab(display.name(), folder,
                     {"--window", "1440x1080", "--look", "crt", "--from", c.from, "--to", "11333"}, env);
    ASSERT_GT(p.frame, 0u) << Text(folder.File("show.log"));
    ASSERT_TRUE(p.picture.read);
    ASSERT_EQ(p.picture.width, W);
    ASSERT_EQ(p.picture.height, H);
    const std::vector<uint8_t> look = Expected(p.frame, W, H, true);
    // The overlay with the screenshot's note or after it: whichever is shown.
    const WithOverlay noted = LayOverlay(look, W, H, p.frame, Box{0, 0, W, H}, true);
    const WithOverlay plain = LayOverlay(look, W, H, p.frame, Box{0, 0, W, H}, false);
    const int differNoted = OverlayPixelsThatDiffer(p.picture.rgb, noted, W);
    const int differPlain = OverlayPixelsThatDiffer(p.picture.rgb, plain, W);
    const WithOverlay& shown = differNoted <= differPlain ? noted : plain;
    EXPECT_EQ(std::min(differNoted, differPlain), 0) << "the overlay's opaque pixels are its own, sharp";
    const double picture = Psnr(p.picture.rgb, look, W, shown.area);
    EXPECT_GE(picture, c.leastPsnr) << "frame " << p.frame << ", the picture";
    EXPECT_GE(Psnr(p.picture.rgb, shown.rgb, W, Box{}), std::min(c.leastPsnr, 40.0))
        << "frame " << p.frame << ", with the overlay";
    // And far from the sharp picture: the look is on the screen.
    const double sharp = Psnr(p.picture.rgb, Expected(p.frame, W, H, false), W, shown.area);
    EXPECT_LT(sharp, std::min(picture, 50.0) - 10) << "frame " << p.frame;
    std::printf("%s, frame %llu: %.1f dB from the processor path, %.1f from the sharp picture\n", c.path,
                static_cast<unsigned long long>(p.frame), picture, sharp);
  }
}

TEST(HostWindow, TheShaderDrawsTheLookInThePictureAreaBesideTheStudyView) {
  if (!HaveWindowTools()) GTEST_SKIP() << "Xvfb, xwininfo, xdotool or import is not installed";
  // With the study view the picture has the area left of the panel and
  // above the timeline: the shader draws the look there, as the processor
  // path draws it at the area's size (a wide area, the picture's box from
  // its top to its bottom).
  constexpr int W = 1920, H = 1080;
  TempFolder folder;
  VirtualDisplay display(folder, "1920x1440x24");
  ASSERT_FALSE(display.name().empty());
  const Paused p = PauseAndGrab(
      display.name(), folder, {"--window", "1920x1080", "--look", "crt", "--from", "5809", "--to", "11333"},
      {"DISPLAY=" + display.name(), "LIBGL_ALWAYS_SOFTWARE=1", "ZENOFLUX_WINDOW_LOOK=shader"}, "i");
  ASSERT_GT(p.frame, 0u) << Text(folder.File("show.log"));
  ASSERT_EQ(p.picture.width, W);
  ASSERT_EQ(p.picture.height, H);
  const int s = StudyScale(H);
  const int aw = W - std::min(StudyPanelWidth(s), W / 2), ah = H - std::min(TimelineHeight(s), H / 4);
  const std::vector<uint8_t> look = Expected(p.frame, aw, ah, true);
  std::vector<uint8_t> seen(size_t(aw) * size_t(ah) * 3);
  for (int y = 0; y < ah; ++y)
    std::memcpy(&seen[size_t(y) * size_t(aw) * 3], &p.picture.rgb[size_t(y) * W * 3], size_t(aw) * 3);
  const Box box = FitFourByThree(aw, ah);
  // The paused window's seek bar lies at the foot of the picture's box.
  Blank(seen, aw, BarArea(box.x, box.y, box.width, box.height));
  const Box overlay = OverlayArea(p.frame, box.x, box.y, box.height);
  EXPECT_GE(Psnr(seen, look, aw, overlay), 40) << "frame " << p.frame;
}

TEST(HostWindow, AutoDrawsTheLookWhereTheWindowHasRoomForItsScanLinesAndKeyLStepsOn) {
  if (!HaveWindowTools()) GTEST_SKIP() << "Xvfb, xwininfo, xdotool or import is not installed";
  // Auto draws the monitor from 2.5 device pixels a scan line: 13h (400
  // lines) from a box 1000 tall, 12h (480) from 1200. L steps on from the
  // look given: sharp to crt, crt to auto, auto to sharp.
  struct Case {
    const char* size;
    const char* look;
    const char* keys;
    const char* from;
    bool monitor;
  };
  const Case cases[] = {
      {"1440x1080", "auto", "", "800", true},     // 13h, 2.7 pixels a line
      {"1440x1080", "auto", "", "10100", false},  // 12h, 2.25
      {"1920x1440", "auto", "", "10100", true},   // 12h, 3
      {"1280x960", "auto", "", "800", false},     // 13h, 2.4
      {"1280x960", "sharp", "l", "800", true},    // sharp, then crt
      {"1440x1080", "crt", "l l", "800", false},  // crt, auto, then sharp
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + " " + c.look + " keys '" + c.keys + "' from " + c.from);
    TempFolder folder;
    VirtualDisplay display(folder, "1920x1440x24");
    ASSERT_FALSE(display.name().empty());
    const Paused p = PauseAndGrab(
        display.name(), folder, {"--window", c.size, "--look", c.look, "--from", c.from, "--to", "11333"},
        {"DISPLAY=" + display.name(), "LIBGL_ALWAYS_SOFTWARE=1", "ZENOFLUX_WINDOW_LOOK=processor"}, c.keys);
    ASSERT_GT(p.frame, 0u) << Text(folder.File("show.log"));
    ASSERT_TRUE(p.picture.read);
    const int W = p.picture.width, H = p.picture.height;
    const Box overlay = OverlayArea(p.frame, 0, 0, H);
    // The note of the last key can be wider than the screenshot's: the top
    // left quarter is left out.
    const Box corner{0, 0, std::max(overlay.width, W / 2), std::max(overlay.height, H / 4)};
    const double look = Psnr(p.picture.rgb, Expected(p.frame, W, H, true), W, corner);
    const double sharp = Psnr(p.picture.rgb, Expected(p.frame, W, H, false), W, corner);
    if (c.monitor) {
      EXPECT_GE(look, 60) << "the look, frame " << p.frame;
      EXPECT_LT(sharp, 35);
    } else {
      EXPECT_GE(sharp, 45) << "the sharp picture, frame " << p.frame;
      EXPECT_LT(look, 35);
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
    Blank(shown.rgb, 640, BarArea(0, 0, 640, 480));
    Blank(expected, 640, BarArea(0, 0, 640, 480));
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
  EXPECT_TRUE(TracesGoldenFrames(folder.File("t.txt"), 1, 3000));
}

// Pixels of the panels' text colour (238, 241, 246) in rows y0 to y1 of a grab.
int TextPixels(const Png& grab, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < grab.width; ++x) {
      const uint8_t* p = &grab.rgb[(size_t(y) * size_t(grab.width) + size_t(x)) * 3];
      n += p[0] == 238 && p[1] == 241 && p[2] == 246;
    }
  }
  return n;
}

// What every video player does: a click pauses, ? shows the keys and H hides
// them, a drag on the seek bar seeks, a double click goes to full screen (on
// a display without a window manager too), Esc comes out of it, and Esc
// again, or Q, quits.
TEST(HostWindow, TheMouseTheKeysPanelFullScreenAndQuitting) {
  for (const char* tool : {"Xvfb", "xwininfo", "xdotool", "import"}) {
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  TempFolder folder;
  VirtualDisplay display(folder);
  ASSERT_FALSE(display.name().empty());
  const std::vector<std::string> env = {"DISPLAY=" + display.name(), "SDL_RENDER_DRIVER=software"};
  Child show({BuiltProgram(), "--clock", "21:30:00.00", "--window", "640x480"}, env, folder.File("show.log"),
             folder.path());
  ShowWindow window(display.name());
  ASSERT_TRUE(window.Find()) << Text(folder.File("show.log"));
  const auto& golden = GoldenHashes();

  // A click on the picture pauses: two screenshots a while apart are of one frame.
  window.Mouse(320, 200, "click 1");
  std::this_thread::sleep_for(300ms);
  window.Keys("s");
  const uint64_t k = FirstShot(folder);
  ASSERT_GT(k, 0u) << Text(folder.File("show.log"));
  ASSERT_LT(k, 363u) << "the opening captions";

  // The panel of the keys over the middle of the picture, in its text colour,
  // which the captions never show.
  const int before = TextPixels(window.Grab(folder.File("a.png")), 80, 440);
  window.Keys("question");
  int with = 0;
  EXPECT_TRUE(
      WaitFor([&] { return (with = TextPixels(window.Grab(folder.File("b.png")), 80, 440)) > 1000; }, 10s))
      << "the keys' panel: " << with << " pixels of its text";
  window.Keys("h");
  int after = -1;
  EXPECT_TRUE(
      WaitFor([&] { return (after = TextPixels(window.Grab(folder.File("c.png")), 80, 440)) == 0; }, 10s))
      << "hidden again: " << after;
  EXPECT_EQ(before, 0);

  // Dragged along the seek bar, shown at the foot of the picture while
  // paused, to x = 480: the bar runs from x = 8 to x = 631 over frames 1 to
  // 11333, and (480 - 8) / 623 × 11332 + 1 = 8586.4 is nearest frame 8586.
  window.Mouse(100, 472, "mousedown 1");
  window.Mouse(300, 472);
  window.Mouse(480, 472, "mouseup 1");
  std::this_thread::sleep_for(600ms);
  window.Keys("s");
  ASSERT_TRUE(ShotAppears(folder, "zenoflux-frame-08586.png")) << Text(folder.File("show.log"));
  EXPECT_EQ(HashText(ReadPng(folder.File("zenoflux-frame-08586.png")).rgb), golden[8586]);

  // A double click: full screen over the whole virtual screen, without a
  // window manager; Esc comes back to the window; Esc again quits.
  window.Mouse(320, 200, "click --repeat 2 --delay 60 1");
  EXPECT_TRUE(WaitFor([&] { return window.Geometry().width == 1024 && window.Geometry().height == 768; }, 5s))
      << "full screen: " << window.Geometry().width << "x" << window.Geometry().height;
  // The picture there is the frame on the screen, enlarged to the whole
  // 4:3 screen (the panels and the seek bar left out).
  window.Keys("s");
  uint64_t shown = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
          std::smatch m;
          const std::string name = entry.path().filename().string();
          if (std::regex_match(name, m, std::regex("zenoflux-frame-(\\d{5})\\.png")) &&
              std::stoull(m[1]) > 8586 && ReadPng(entry.path().string()).read) {
            shown = std::stoull(m[1]);
            return true;
          }
        }
        return false;
      },
      20s));
  Png full = window.Grab(folder.File("full.png"));
  ASSERT_TRUE(full.read);
  ASSERT_EQ(full.width, 1024);
  {
    const auto frame = ShowFrames(shown, shown);
    SharpScaler scaler;
    std::vector<uint8_t> expected(full.rgb.size());
    scaler.Scale(frame[0].data(), 320, 200, expected.data(), 1024, 768);
    for (const Box& b : {OverlayArea(shown, 0, 0, 768), BarArea(0, 0, 1024, 768)}) {
      Blank(full.rgb, 1024, b);
      Blank(expected, 1024, b);
    }
    EXPECT_LT(Difference(full.rgb, expected), 0.02) << "frame " << shown << " in full screen";
  }
  window.Keys("Escape");
  EXPECT_TRUE(WaitFor([&] { return window.Geometry().width == 640 && window.Geometry().height == 480; }, 5s))
      << "back in the window: " << window.Geometry().width << "x" << window.Geometry().height;
  EXPECT_EQ(show.Wait(300ms), -1) << "the first Esc left full screen and nothing else";
  window.Keys("Escape");
  int status = show.Wait(10s);
  ASSERT_TRUE(WIFEXITED(status)) << "the second Esc quits";
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // Q quits at once.
  Child again({BuiltProgram(), "--window", "320x240"}, env, folder.File("again.log"), folder.path());
  ShowWindow second(display.name());
  ASSERT_TRUE(second.Find()) << Text(folder.File("again.log"));
  second.Keys("q");
  status = again.Wait(10s);
  ASSERT_TRUE(WIFEXITED(status)) << "Q quits";
  EXPECT_EQ(WEXITSTATUS(status), 0);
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
        std::erase(requests, Request{Command::Redraw});        // the window came up
        std::erase(requests, Request{Command::ShowControls});  // under the pointer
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
