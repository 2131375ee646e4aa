// The dot picture in the show: the trace of a headless run holds the dot
// grid in frames 4239..4799 and the zoom and explosion in frames
// 4800..5308, each frame checked by the hash of a picture worked out from
// the scenes' rules and the picture of the data block.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/scenes/dot_frames.h"

namespace zenoflux::testing {
namespace {

using namespace dots;

constexpr uint64_t GridFirst = 4239;  // frame 1 of the dot grid
constexpr uint64_t GridLast = 4799;
constexpr uint64_t ExplosionFirst = 4800;  // frame 1 of the zoom and explosion
constexpr uint64_t ExplosionLast = 5308;

std::string Hash(const std::vector<uint8_t>& rgb) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(XXH3_64bits(rgb.data(), rgb.size())));
  return text;
}

// The colours of the zoom and the explosion: the grey ramp, and colour 19
// the background red at `red`.
std::array<Level, 256> ExplosionLevels(uint8_t red) {
  std::array<Level, 256> levels = GridLevels(GridFrames);
  levels[Background] = Level{red, 0, 0};
  return levels;
}

TEST(DotShow, TheTraceHoldsTheDotGridAndTheExplosionInTheirFrames) {
  TempFolder folder;
  const std::string trace = folder.File("trace.txt");
  const ShellResult r =
      Shell(BuildDir(), "./zenoflux.exe --headless --clock 21:30:00.00 --to 5308 --trace '" + trace + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  std::map<uint64_t, std::string> hash;
  std::ifstream in(trace);
  const std::regex shape("([0-9]+) (13h|12h) ([0-9a-f]{16})");
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    const uint64_t n = std::stoull(m[1]);
    if (n >= GridFirst - 1 && n <= ExplosionLast) {
      EXPECT_EQ(m[2], "13h") << "frame " << n;
      hash[n] = m[3];
    }
  }
  ASSERT_EQ(hash.size(), size_t(ExplosionLast - GridFirst + 2)) << "the show runs through frame 5308";

  const std::vector<uint8_t> picture = ReadFile(SourceDir() + "/data/chunk06-dot-picture.bin");
  ASSERT_EQ(picture.size(), size_t(Dots));
  // The dot grid: its first frames, the last in which a dot moves and the
  // still grid of its last two frames.
  for (int f : {1, 2, 3, 63, 81, 82, 300, 481, 482, 559, 560, 561}) {
    EXPECT_EQ(hash[GridFirst + uint64_t(f) - 1], Hash(Rgb(GridScreen(picture, f), GridLevels(f))))
        << "dot grid frame " << f;
  }
  EXPECT_NE(hash[GridFirst - 1], hash[GridFirst]) << "the frame before is another scene's";
  // The explosion scene starts on that still grid, which stands for 50
  // frames, then zooms in nine frames; the solid picture stands for 50.
  const std::string stillGrid = Hash(Rgb(GridScreen(picture, GridFrames), ExplosionLevels(63)));
  EXPECT_EQ(hash[GridLast], stillGrid);
  for (uint64_t n = ExplosionFirst; n < ExplosionFirst + 50; ++n)
    EXPECT_EQ(hash[n], stillGrid) << "frame " << n;
  for (int k = 1; k <= 9; ++k) {
    EXPECT_EQ(hash[ExplosionFirst + 49 + uint64_t(k)],
              Hash(Rgb(PictureAtScale(picture, 10 - k), ExplosionLevels(uint8_t(63 - 7 * k)))))
        << "zoom frame " << k;
  }
  const std::string solid = Hash(Rgb(PictureAtScale(picture, 1), ExplosionLevels(0)));
  for (uint64_t n = ExplosionFirst + 59; n < ExplosionFirst + 109; ++n)
    EXPECT_EQ(hash[n], solid) << "frame " << n;
  // The burst begins; by the 342nd of its 400 frames the screen is black.
  EXPECT_NE(hash[ExplosionFirst + 109], solid);
  const std::string black = Hash(std::vector<uint8_t>(size_t(ScreenBytes) * 3, 0));
  EXPECT_NE(hash[ExplosionFirst + 109 + 99], black) << "particles fly in explosion frame 100";
  for (uint64_t n = ExplosionFirst + 109 + 341; n <= ExplosionLast; ++n)
    EXPECT_EQ(hash[n], black) << "frame " << n;
}

}  // namespace
}  // namespace zenoflux::testing
