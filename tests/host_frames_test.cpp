// PNG frames, screenshots and ranges of the built program, and what it says
// when it has nowhere to show the show.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <xxhash.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/show.h"
#include "host/png.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

// Checks the built program from outside: each test runs it through a shell, then looks at its exit
// code, its two output streams and the files it wrote. The PNG files are decoded with libpng,
// independently of the program. One frame is also computed inside the test process, on a machine
// started at the same clock time, so that a screenshot can be compared with pixels that never went
// through a file. The remaining tests cover where a range ends and the errors given for a bad
// folder or an absent display.
struct Result {
  int code;
  std::string out, err;
};

// Runs a command through the shell in `folder`.
Result Shell(const std::string& folder, const std::string& command) {
  TempFolder capture;
  // The single quotes let paths hold spaces, but a path must not itself contain a single quote.
  // Neither input nor output is a terminal here, which the --terminal case relies on.
  const std::string line = "cd '" + folder + "' && " + command + " >'" + capture.File("out") + "' 2>'" +
                           capture.File("err") + "' </dev/null";
  const int status = std::system(line.c_str());
  const auto text = [](const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
  };
  // A status that is not a normal exit, including a failed system() call, becomes -1, which no
  // exit code can equal.
  return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, text(capture.File("out")),
                text(capture.File("err"))};
}

std::string BuildDir() { return std::filesystem::path(BuiltProgram()).parent_path().string(); }

struct Png {
  int width = 0, height = 0, colourType = -1;
  png_uint_32 xPerUnit = 0, yPerUnit = 0;
  std::vector<uint8_t> rgb;
};

// Reads an 8-bit RGB PNG from an open file (the caller closes it).
bool ReadPngFrom(std::FILE* file, Png& p) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so a damaged file returns false. The pixel vector
  // belongs to the caller, so the jump skips no destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  p.width = int(png_get_image_width(png, info));
  p.height = int(png_get_image_height(png, info));
  p.colourType = png_get_color_type(png, info);
  int unit = 0;
  // Without a pHYs chunk both densities stay 0.
  png_get_pHYs(png, info, &p.xPerUnit, &p.yPerUnit, &unit);
  // Three bytes a pixel, rows packed without padding: 320x200 gives 192000 bytes. No conversion is
  // requested, so this size fits only 8-bit RGB rows.
  p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
  for (int y = 0; y < p.height; ++y)
    png_read_row(png, p.rgb.data() + size_t(y) * size_t(p.width) * 3, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

Png ReadPng(const std::string& path) {
  Png p;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return p;
  // Drops a half-read picture, so a bad file looks like a missing one: width 0 and no pixels.
  if (!ReadPngFrom(file, p)) p = Png{};
  std::fclose(file);
  return p;
}

// Frame `k` of the show as RGB24, computed here on a machine of the test's own.
std::vector<uint8_t> ShowFrame(uint64_t k) {
  struct Done {};
  MachineConfig config;
  config.directory = BuildDir();
  // 21:30 is 1290 minutes, 77400 seconds or 7740000 hundredths, the same start as the --clock
  // option given to the program.
  config.clockHundredths = ((21 * 60 + 30) * 60) * 100;
  Pc pc(config);
  pc.SetConsole([](std::string_view) {});
  std::vector<uint8_t> rgb;
  pc.SetFrameSink([&](const Frame& f) {
    // Earlier frames pass by unused; if the run ends before frame k, the result stays empty.
    if (f.number != k) return;
    rgb.resize(size_t(f.width) * size_t(f.height) * 3);
    f.ToRgb(rgb.data());
    // Throwing from the sink leaves Run as soon as the wanted frame has been copied.
    throw Done{};
  });
  try {
    pc.Run(ZenofluxMain);
  } catch (const Done&) {
  }
  return rgb;
}

TEST(HostFrames, FramesScreenshotAndTraceShowTheSameRange) {
  TempFolder folder;
  const std::string frames = folder.File("frames"), shot = folder.File("shot.png"),
                    trace = folder.File("t.txt");
  const Result r =
      Shell(BuildDir(), "./zenoflux.exe --clock 21:30:00.00 --from 200 --to 215 --frames '" + frames +
                            "' --screenshot 207 '" + shot + "' --trace '" + trace + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");

  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(frames)) {
    (void)entry;
    ++files;
  }
  // Both ends count: 215 - 200 + 1 = 16.
  EXPECT_EQ(files, 16u) << "frames 200 to 215 and no others";

  std::ifstream in(trace);
  std::string line;
  uint64_t k = 200;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    uint64_t number = 0;
    std::string mode, hash;
    words >> number >> mode >> hash;
    ASSERT_EQ(number, k) << line;
    const Png p = ReadPng(FramePngPath(frames, k));
    ASSERT_EQ(p.width, 320) << k;
    ASSERT_EQ(p.height, 200) << k;
    EXPECT_EQ(p.colourType, PNG_COLOR_TYPE_RGB);
    // Densities are the inverse of pixel size, so 6 across and 5 down make 320x200 appear as
    // 1600:1200, which is 4:3.
    EXPECT_EQ(p.xPerUnit, 6u) << "pixels 5 wide and 6 tall";
    EXPECT_EQ(p.yPerUnit, 5u);
    // Sixteen hex digits and the closing zero.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(XXH3_64bits(p.rgb.data(), p.rgb.size())));
    EXPECT_EQ(hash, text) << "frame " << k << ": the PNG holds the traced picture";
    ++k;
  }
  // k ends one past the last traced frame; an empty trace would leave it at 200.
  EXPECT_EQ(k, 216u) << "the trace covers the range";

  const Png s = ReadPng(shot);
  EXPECT_EQ(s.rgb, ReadPng(FramePngPath(frames, 207)).rgb);
  EXPECT_EQ(s.rgb, ShowFrame(207)) << "the screenshot is frame 207 as the machine shows it";
  EXPECT_EQ(s.xPerUnit, 6u);
}

TEST(HostFrames, RangesEndTheRunWhereAsked) {
  TempFolder folder;
  const std::string trace = folder.File("t.txt"), shot = folder.File("s.png");
  Result r = Shell(BuildDir(), "./zenoflux.exe --headless --to 5 --trace '" + trace + "'");
  EXPECT_EQ(r.code, 0) << r.err;
  std::ifstream in(trace);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 5);
  // Searching from size - 2 steps over the final newline and finds the one before the last line.
  EXPECT_EQ(all.substr(all.rfind('\n', all.size() - 2) + 1, 6), "5 13h ") << "the last line is frame 5's";

  r = Shell(BuildDir(), "./zenoflux.exe --screenshot 3 '" + shot + "'");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadPng(shot).width, 320);

  // Folders cannot be created under /proc, even by root, so this fails for every user.
  r = Shell(BuildDir(), "./zenoflux.exe --frames /proc/no/such/folder --to 3");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("/proc/no/such/folder"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(HostFrames, WithNoDisplayAndNoTerminalItSaysHowToRecordInstead) {
  // Unsetting both variables affects only this command, not the test process.
  const Result r = Shell(BuildDir(), "env -u DISPLAY -u WAYLAND_DISPLAY ./zenoflux.exe --to 3");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("cannot open a window"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--record"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--headless --trace"), std::string::npos) << r.err;

  const Result t = Shell(BuildDir(), "./zenoflux.exe --terminal --to 3");
  EXPECT_EQ(t.code, 2);
  EXPECT_NE(t.err.find("not a terminal"), std::string::npos) << t.err;
}

}  // namespace
}  // namespace zenoflux::testing
