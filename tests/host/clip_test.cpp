// Clips to share: where each frame of the show goes in a GIF (50 moments a
// second) or a WebP or APNG (every frame, to the millisecond), and the files
// themselves read back chunk by chunk: their frame counts, their durations and
// the one palette of a GIF.
#include "host/clip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

// Dot-clock ticks of one frame: 449 lines of 800 in mode 13h, 525 in mode 12h.
constexpr uint64_t Frame13h = 359200;
constexpr uint64_t Frame12h = 420000;

TEST(Clip, FramesOfTheShowFindTheirPlaceInTheClip) {
  struct Case {
    RecordKind kind;
    uint64_t ticks, period;
    ClipSpan span;
  };
  // A GIF's moments are 503500 ticks apart (25175000 / 50); a millisecond is 25175 ticks.
  const Case cases[] = {
      {RecordKind::Gif, 0, Frame13h, {0, 1}},                       // the moment 0 lies in frame 1
      {RecordKind::Gif, Frame13h, Frame13h, {1, 1}},                // 359200..718400 holds 503500
      {RecordKind::Gif, 2 * Frame13h, Frame13h, {2, 1}},            // 718400..1077600 holds 1007000
      {RecordKind::Gif, 3 * Frame13h, Frame13h, {3, 0}},            // 1077600..1436800 holds none
      {RecordKind::Gif, 503500, Frame12h, {1, 1}},                  // a frame that begins on a moment
      {RecordKind::Gif, 503499, 2 * 503500 + 2, {1, 3}},            // a long one holds three
      {RecordKind::Webp, 0, Frame13h, {0, 14}},                     // 14.268 ms
      {RecordKind::Webp, Frame13h, Frame13h, {14, 15}},             // 14.268..28.537 ms
      {RecordKind::Apng, 5 * Frame13h, Frame13h, {71, 15}},         // 71.34..85.61 ms
      {RecordKind::Apng, 9789 * Frame13h, Frame12h, {139671, 16}},  // 139670.6..139687.3 ms
  };
  for (const Case& c : cases) {
    const ClipSpan s = SpanOf(TimingOf(c.kind), c.ticks, c.period);
    EXPECT_EQ(s.start, c.span.start) << int(c.kind) << " at " << c.ticks;
    EXPECT_EQ(s.duration, c.span.duration) << int(c.kind) << " at " << c.ticks;
  }
}

uint16_t Le16(const std::vector<uint8_t>& d, size_t i) { return uint16_t(d[i] | d[i + 1] << 8); }
uint32_t Be32(const std::vector<uint8_t>& d, size_t i) {
  return uint32_t(d[i]) << 24 | uint32_t(d[i + 1]) << 16 | uint32_t(d[i + 2]) << 8 | d[i + 3];
}

// A GIF's frames: the delay of each (hundredths), and how many frames after
// the first have a colour table of their own.
struct GifFrames {
  bool read = false;
  int width = 0, height = 0;
  bool globalTable = false;
  std::vector<int> delays;
  int images = 0;
  int localTables = 0;
};
GifFrames ReadGif(const std::vector<uint8_t>& d) {
  GifFrames g;
  if (d.size() < 13 || std::string(d.begin(), d.begin() + 6) != "GIF89a") return g;
  g.width = Le16(d, 6);
  g.height = Le16(d, 8);
  size_t i = 13;
  g.globalTable = (d[10] & 0x80) != 0;
  if (g.globalTable) i += 3u << ((d[10] & 7) + 1);
  const auto skipBlocks = [&](size_t j) {
    while (j < d.size() && d[j] != 0) j += d[j] + 1u;
    return j + 1;
  };
  while (i < d.size()) {
    if (d[i] == 0x21) {  // an extension: the graphic control one holds the delay
      if (d[i + 1] == 0xF9) g.delays.push_back(Le16(d, i + 4));
      i = skipBlocks(i + 2);
    } else if (d[i] == 0x2C) {  // an image
      const uint8_t flags = d[i + 9];
      i += 10;
      if ((flags & 0x80) != 0) {
        if (g.images > 0) ++g.localTables;
        i += 3u << ((flags & 7) + 1);
      }
      ++g.images;
      i = skipBlocks(i + 1);  // the LZW code size, then the data
    } else if (d[i] == 0x3B) {
      g.read = true;
      break;
    } else {
      break;
    }
  }
  return g;
}

// The durations of a WebP animation's frames (milliseconds).
std::vector<int> WebpDurations(const std::vector<uint8_t>& d) {
  std::vector<int> durations;
  if (d.size() < 12 || std::string(d.begin() + 8, d.begin() + 12) != "WEBP") return durations;
  for (size_t i = 12; i + 8 <= d.size();) {
    const std::string type(d.begin() + ptrdiff_t(i), d.begin() + ptrdiff_t(i) + 4);
    const uint32_t size = d[i + 4] | d[i + 5] << 8 | d[i + 6] << 16 | uint32_t(d[i + 7]) << 24;
    if (type == "ANMF") durations.push_back(d[i + 20] | d[i + 21] << 8 | d[i + 22] << 16);
    i += 8 + size + (size & 1);
  }
  return durations;
}

// The durations of an APNG's frames (milliseconds, from each frame control
// chunk's fraction), and its colour type.
struct ApngFrames {
  int colourType = -1;
  std::vector<double> durations;
};
ApngFrames ReadApng(const std::vector<uint8_t>& d) {
  ApngFrames a;
  for (size_t i = 8; i + 12 <= d.size();) {
    const uint32_t size = Be32(d, i);
    const std::string type(d.begin() + ptrdiff_t(i) + 4, d.begin() + ptrdiff_t(i) + 8);
    if (type == "IHDR") a.colourType = d[i + 8 + 9];
    if (type == "fcTL") {
      const int num = d[i + 28] << 8 | d[i + 29], den = d[i + 30] << 8 | d[i + 31];
      a.durations.push_back(1000.0 * num / (den == 0 ? 100 : den));
    }
    i += 12 + size;
  }
  return a;
}

// Frames 363 to 432 of the show, 70 frames of 14.268 ms: 998.8 ms.
TEST(Clip, ClipsHoldTheirFramesAtTheirDurations) {
  TempFolder folder;
  const std::string record = "'" + BuiltProgram() + "' --clock 21:30:00.00 --from 363 --to 432 --record ";
  {
    const ShellResult r = Shell(folder.path(), record + "c.gif");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("recorded c.gif: 50 frames, 0:01.00,"), std::string::npos) << r.err;
    const GifFrames g = ReadGif(ReadFile(folder.File("c.gif")));
    ASSERT_TRUE(g.read);
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 480);
    // The moments 0, 20, ... 980 ms lie in the range (the 50th at 1000 ms
    // does not): 50 frames of 2/100 s, on one colour table (which the
    // first frame carries a copy of).
    EXPECT_EQ(g.delays, std::vector<int>(50, 2));
    EXPECT_EQ(g.images, 50);
    EXPECT_TRUE(g.globalTable);
    EXPECT_EQ(g.localTables, 0);
  }
  // Frame k of the range begins at round(14.26812 k) ms.
  // 0, 14, 29, 43, 57, 71, 86, 100, 114 ...
  const std::vector<int> firstDurations = {14, 15, 14, 14, 14, 15, 14, 14};
  {
    const ShellResult r = Shell(folder.path(), record + "c.webp");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<int> d = WebpDurations(ReadFile(folder.File("c.webp")));
    ASSERT_EQ(d.size(), 70u);
    EXPECT_EQ(std::vector<int>(d.begin(), d.begin() + 8), firstDurations);
    EXPECT_EQ(std::accumulate(d.begin(), d.end(), 0), 999) << "round(998.77)";
    EXPECT_EQ(d.back(), 14) << "from 985 (984.5005) to 999 ms";
  }
  {
    const ShellResult r = Shell(folder.path(), record + "c.png");
    ASSERT_EQ(r.code, 0) << r.err;
    const ApngFrames a = ReadApng(ReadFile(folder.File("c.png")));
    EXPECT_EQ(a.colourType, 3) << "indexed colour: one palette";
    ASSERT_EQ(a.durations.size(), 70u);
    for (size_t k = 0; k < firstDurations.size(); ++k)
      EXPECT_DOUBLE_EQ(a.durations[k], firstDurations[k]) << k;
    EXPECT_NEAR(std::accumulate(a.durations.begin(), a.durations.end(), 0.0), 999, 1e-9);
    EXPECT_DOUBLE_EQ(a.durations.back(), 14);
  }
}

// In mode 12h a clip's frames keep their own rate: 16.683 ms each, the
// scroller moving every frame.
TEST(Clip, FramesOfMode12hKeepTheirRate) {
  TempFolder folder;
  const ShellResult r = Shell(folder.path(), "'" + BuiltProgram() +
                                                 "' --clock 21:30:00 --from 10000 --to 10007 --size 320x240 "
                                                 "--record c.webp");
  ASSERT_EQ(r.code, 0) << r.err;
  // Starts 0, 16.68, 33.37, 50.05, 66.73, 83.42, 100.10, 116.78; the end at 133.47.
  EXPECT_EQ(WebpDurations(ReadFile(folder.File("c.webp"))),
            (std::vector<int>{17, 16, 17, 17, 16, 17, 17, 16}));
}

}  // namespace
}  // namespace zenoflux::testing
