// The monitor's look in the files the program writes: PNG frames and
// screenshots at --size, auto deciding from that size, and videos.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/crt_look.h"
#include "tests/golden_hashes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

// The frame drawn by the model (whose own tests hold its pictures) at W x H.
std::vector<uint8_t> DrawnWithTheLook(const RgbPicture& s, int W, int H) {
  std::vector<uint8_t> out(size_t(W) * size_t(H) * 3);
  CrtLook look;
  look.Draw(s.rgb.data(), s.width, s.height, out.data(), W, H);
  return out;
}

// Whether `png` is `source` (w x h) enlarged crisply into a W x H 4:3
// picture: the output pixel in the middle of each source pixel's block is
// that pixel, untouched.
::testing::AssertionResult SharpEnlargement(const Png& png, const std::vector<uint8_t>& source, int w,
                                            int h) {
  const double across = double(png.width) / w, down = double(png.height) / h;
  for (int j = 0; j < h; j += 7) {
    for (int i = 0; i < w; i += 5) {
      const int x = int(across * i + across / 2), y = int(down * j + down / 2);
      for (int c = 0; c < 3; ++c) {
        const int got = png.rgb[(size_t(y) * size_t(png.width) + size_t(x)) * 3 + size_t(c)];
        const int want = source[(size_t(j) * size_t(w) + size_t(i)) * 3 + size_t(c)];
        if (got != want)
          return ::testing::AssertionFailure() << "pixel " << i << "," << j << " at " << x << "," << y << ": "
                                               << got << " against " << want;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(HostLook, PngFramesAreDrawnAtTheSizeWithTheLook) {
  TempFolder folder;
  const std::string shot = folder.File("shot.png"), frames = folder.File("frames");
  ShellResult r =
      Shell(BuildDir(), "./zenoflux.exe --clock 21:30:00.00 --look crt --size 1440x1080 --screenshot 5809 '" +
                            shot + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const Png s = ReadPng(shot);
  ASSERT_EQ(s.width, 1440);
  ASSERT_EQ(s.height, 1080);
  EXPECT_EQ(s.xPerUnit, s.yPerUnit) << "square pixels: the picture is drawn in the monitor's shape";
  EXPECT_TRUE(s.rgb == DrawnWithTheLook(ShowPicture(5809), 1440, 1080)) << "frame 5809 with the look";

  r = Shell(BuildDir(),
            "./zenoflux.exe --clock 21:30:00.00 --look crt --size 1440x1080 --from 10100 --to 10101 "
            "--frames '" +
                frames + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const Png f = ReadPng(frames + "/frame-10100.png");
  ASSERT_EQ(f.width, 1440);
  EXPECT_TRUE(f.rgb == DrawnWithTheLook(ShowPicture(10100), 1440, 1080)) << "the 12h scroller with the look";
  EXPECT_TRUE(ReadPng(frames + "/frame-10101.png").read);

  // With no --look the files keep the frame's own size and pixel aspect.
  r = Shell(BuildDir(), "./zenoflux.exe --clock 21:30:00.00 --screenshot 5809 '" + shot + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const Png plain = ReadPng(shot);
  EXPECT_EQ(plain.width, 320);
  EXPECT_EQ(HashText(plain.rgb), GoldenHashes()[5809]);
}

TEST(HostLook, AutoDecidesFromThePngSize) {
  // 2.5 device pixels per scan line and more draw the monitor: 13h at
  // 1440x1080 (2.7); 13h at 1280x960 (2.4) and 12h at 1440x1080 (2.25) stay
  // sharp, enlarged to the size.
  struct Case {
    uint64_t frame;
    const char* size;
    int W, H;
    bool monitor;  // false: the sharp enlargement
  };
  const Case cases[] = {
      {5809, "1440x1080", 1440, 1080, true},
      {5809, "1280x960", 1280, 960, false},
      {10100, "1440x1080", 1440, 1080, false},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    const std::string shot = folder.File("auto.png");
    const ShellResult r =
        Shell(BuildDir(), "./zenoflux.exe --clock 21:30:00.00 --look auto --size " + std::string(c.size) +
                              " --screenshot " + std::to_string(c.frame) + " '" + shot + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    const Png png = ReadPng(shot);
    ASSERT_EQ(png.width, c.W) << c.frame << " at " << c.size;
    ASSERT_EQ(png.height, c.H);
    const RgbPicture source = ShowPicture(c.frame);
    ASSERT_FALSE(source.rgb.empty());
    if (c.monitor) {
      EXPECT_TRUE(png.rgb == DrawnWithTheLook(source, c.W, c.H)) << c.frame << " at " << c.size;
    } else {
      EXPECT_TRUE(SharpEnlargement(png, source.rgb, source.width, source.height))
          << c.frame << " at " << c.size;
    }
  }
}

TEST(HostLook, VideosAreDrawnWithTheLook) {
  if (!Have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  TempFolder folder;
  const std::string video = folder.File("look.mp4"), decoded = folder.File("decoded.png");
  ShellResult r = Shell(BuildDir(),
                        "./zenoflux.exe --clock 21:30:00.00 --look crt --size 1440x1080 --from 5809 "
                        "--to 5812 --record '" +
                            video + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  r = Shell("/", "ffmpeg -v error -i '" + video + "' -frames:v 1 -y '" + decoded + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const Png frame = ReadPng(decoded);
  ASSERT_EQ(frame.width, 1440);
  ASSERT_EQ(frame.height, 1080);
  // The decoded picture is the look's, up to the encoding's loss, and far
  // from the sharp enlargement.
  const RgbPicture source = ShowPicture(5809);
  ASSERT_FALSE(source.rgb.empty());
  const std::vector<uint8_t> look = DrawnWithTheLook(source, 1440, 1080);
  double fromLook = 0, fromSharp = 0;
  for (int y = 0; y < 1080; ++y) {
    for (int x = 0; x < 1440; ++x) {
      const uint8_t* sharp = source.rgb.data() + (size_t(y * 200 / 1080) * 320 + size_t(x * 320 / 1440)) * 3;
      for (int c = 0; c < 3; ++c) {
        const size_t i = (size_t(y) * 1440 + size_t(x)) * 3 + size_t(c);
        fromLook += std::abs(int(frame.rgb[i]) - int(look[i]));
        fromSharp += std::abs(int(frame.rgb[i]) - int(sharp[c]));
      }
    }
  }
  const double values = 1440.0 * 1080.0 * 3.0;
  EXPECT_LT(fromLook / values, 4.0) << fromSharp / values;
  EXPECT_GT(fromSharp / values, 2 * fromLook / values);
}

}  // namespace
}  // namespace zenoflux::testing
