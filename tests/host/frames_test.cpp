// PNG frames, screenshots and ranges of the built program, and what it says
// when it has nowhere to show the show.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/png.h"
#include "tests/golden_hashes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

// Runs the built program through a shell and judges it by its exit code, its messages and the PNG
// and trace files it leaves in a temporary folder. Pictures are checked by comparing one output
// with another, with frames computed in the test process, or with the golden hashes. ASSERT guards
// values that later steps build on, such as an exit code before files are read; EXPECT lets the
// remaining checks go on.
TEST(HostFrames, FramesScreenshotAndTraceShowTheSameRange) {
  TempFolder folder;
  const std::string frames = folder.File("frames"), shot = folder.File("shot.png"),
                    trace = folder.File("t.txt");
  const ShellResult r =
      Shell(BuildDir(), "./zenoflux.exe --clock 21:30:00.00 --from 200 --to 215 --frames '" + frames +
                            "' --screenshot 207 '" + shot + "' --trace '" + trace + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");

  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(frames)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 16u) << "frames 200 to 215 and no others";

  // k is the frame number expected next and also names the PNG to open, so a skipped or repeated
  // trace line stops the test at once. An empty trace leaves k at 200, which the check after the
  // loop catches.
  uint64_t k = 200;
  for (const TraceRecord& line : ReadTraceFile(trace)) {
    ASSERT_EQ(line.number, k) << line.mode << " " << line.hash;
    const Png p = ReadPng(FramePngPath(frames, k));
    ASSERT_EQ(p.width, 320) << k;
    ASSERT_EQ(p.height, 200) << k;
    EXPECT_EQ(p.colourType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(p.xPerUnit, 6u) << "pixels 5 wide and 6 tall";
    EXPECT_EQ(p.yPerUnit, 5u);
    EXPECT_EQ(line.hash, HashText(p.rgb)) << "frame " << k << ": the PNG holds the traced picture";
    ++k;
  }
  EXPECT_EQ(k, 216u) << "the trace covers the range";

  const Png s = ReadPng(shot);
  EXPECT_EQ(s.rgb, ReadPng(FramePngPath(frames, 207)).rgb);
  const auto shown = ShowFrames(207, 207);
  EXPECT_EQ(shown.size(), 1u);
  // The size check above does not stop the test, so this guard keeps an empty result from being
  // indexed.
  if (!shown.empty()) {
    EXPECT_EQ(s.rgb, shown[0]) << "the screenshot is frame 207 as the machine shows it";
  }
  EXPECT_EQ(s.xPerUnit, 6u);
}

// With --size, screenshots and PNG frames are in the monitor's 4:3 shape with
// square pixels: at 1600x1200 each pixel of mode 13h is a block of 5 x 6, at
// 1280x960 each pixel of mode 12h a block of 2 x 2.
TEST(HostFrames, AtASizePicturesTakeTheMonitorsShape) {
  TempFolder folder;
  const auto& golden = GoldenHashes();
  struct Case {
    uint64_t frame;
    const char* size;
    int width, height, across, down;
  };
  for (const Case& c :
       {Case{2600, "1600x1200", 1600, 1200, 5, 6}, Case{10000, "1280x960", 1280, 960, 2, 2}}) {
    // The shell starts in the temporary folder, so the relative name big.png lands there; the
    // program is therefore named by BuiltProgram() and not by ./zenoflux.exe.
    const ShellResult r = Shell(folder.path(), "'" + BuiltProgram() + "' --clock 21:30:00.00 --screenshot " +
                                                   std::to_string(c.frame) + " big.png --size " + c.size);
    ASSERT_EQ(r.code, 0) << r.err;
    const Png big = ReadPng(folder.File("big.png"));
    ASSERT_EQ(big.width, c.width);
    ASSERT_EQ(big.height, c.height);
    EXPECT_EQ(big.xPerUnit, big.yPerUnit) << "square pixels";
    // Every block is one pixel of the frame's own picture, whose hash is the golden one.
    const int w = c.width / c.across, h = c.height / c.down;
    std::vector<uint8_t> own(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint8_t* p = &big.rgb[(size_t(y) * size_t(c.width) + size_t(x)) * 3];
        // Integer division finds the block: at 1600x1200, x = 7 and y = 13 give column 1 and row
        // 2, so the bytes start at (2 * 320 + 1) * 3 = 1923.
        uint8_t* o = &own[(size_t(y / c.down) * size_t(w) + size_t(x / c.across)) * 3];
        // Rows are walked from the top and left to right, so a block's top left pixel is stored
        // before the block's other pixels are compared with it.
        if (x % c.across == 0 && y % c.down == 0) {
          std::copy(p, p + 3, o);
        } else {
          ASSERT_TRUE(std::equal(p, p + 3, o)) << c.frame << " at " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(HashText(own), golden[c.frame]) << c.frame;
  }
}

TEST(HostFrames, RangesEndTheRunWhereAsked) {
  TempFolder folder;
  const std::string trace = folder.File("t.txt"), shot = folder.File("s.png");
  ShellResult r = Shell(BuildDir(), "./zenoflux.exe --headless --to 5 --trace '" + trace + "'");
  EXPECT_EQ(r.code, 0) << r.err;
  std::ifstream in(trace);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 5);
  // Searching back from size - 2 steps over the final newline and finds the one before the last
  // line. With a single line rfind gives npos, and adding 1 wraps to 0, the start of the text.
  EXPECT_EQ(all.substr(all.rfind('\n', all.size() - 2) + 1, 6), "5 13h ") << "the last line is frame 5's";

  r = Shell(BuildDir(), "./zenoflux.exe --screenshot 3 '" + shot + "'");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadPng(shot).width, 320);

  // Folders cannot be created under /proc, even by root, so this fails whoever runs the test.
  r = Shell(BuildDir(), "./zenoflux.exe --frames /proc/no/such/folder --to 3");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("/proc/no/such/folder"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(HostFrames, WithNoDisplayAndNoTerminalItSaysHowToRecordInstead) {
  // env -u removes both variables for this one command, so a desktop session running the tests
  // does not lend the program its display.
  const ShellResult r = Shell(BuildDir(), "env -u DISPLAY -u WAYLAND_DISPLAY ./zenoflux.exe --to 3");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("no display was found"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--record"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not a terminal"), std::string::npos) << r.err;
  for (const char* jargon : {"x11", "KMSDRM", "not available"}) {
    EXPECT_EQ(r.err.find(jargon), std::string::npos) << "plain words, not " << jargon << ": " << r.err;
  }

  const ShellResult t = Shell(BuildDir(), "./zenoflux.exe --terminal --to 3");
  EXPECT_EQ(t.code, 2);
  EXPECT_NE(t.err.find("not a terminal"), std::string::npos) << t.err;
}

}  // namespace
}  // namespace zenoflux::testing
