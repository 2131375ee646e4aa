// Videos of the show: frame counts and exact frame times checked with
// ffprobe, in both containers and both display modes, and the picture checked
// after decoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "display/display.h"
#include "host/recorder.h"
#include "host/scale.h"
#include "player/scene_table.h"
#include "tests/golden_hashes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

// ffprobe's key=value lines as a map.
std::map<std::string, std::string> Probe(const std::string& file) {
  const ShellResult r =
      Shell("/",
            "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
            "stream=codec_name,pix_fmt,width,height,nb_read_frames,color_space,color_transfer,"
            "color_primaries,has_b_frames,r_frame_rate:format=duration -of default=nw=1 '" +
                file + "'");
  std::map<std::string, std::string> values;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// The (pts, duration) of every packet, in the stream's time base (-1: no
// duration).
std::vector<std::pair<int64_t, int64_t>> Packets(const std::string& file) {
  const ShellResult r =
      Shell("/", "ffprobe -v error -select_streams v:0 -show_entries packet=pts,duration -of csv=p=0 '" +
                     file + "'");
  std::vector<std::pair<int64_t, int64_t>> packets;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const std::string duration = line.substr(comma + 1);  // none given in a fragment
    packets.emplace_back(std::stoll(line.substr(0, comma)), duration == "N/A" ? -1 : std::stoll(duration));
  }
  return packets;
}

constexpr double LineSeconds = 4.0 / 125875.0;

TEST(HostRecord, ShortRangeOfTheShowInBothContainers) {
  if (!Have("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  TempFolder folder;
  struct Case {
    std::string file;
    std::string size;
    int width, height;
    double tolerance;  // .mkv stores milliseconds
  };
  const Case cases[] = {{"range.mp4", "", 1280, 960, 1e-6}, {"range.mkv", "--size 640x480", 640, 480, 1e-3}};
  for (const Case& c : cases) {
    const std::string path = folder.File(c.file);
    const ShellResult r = Shell(BuildDir(), "./zenoflux.exe --clock 21:30:00.00 --record '" + path + "' " +
                                                c.size + " --from 300 --to 359");
    ASSERT_EQ(r.code, 0) << r.err;
    // No progress line when standard error is not a terminal; a summary at the end.
    EXPECT_TRUE(std::regex_match(r.err, std::regex("zenoflux\\.exe: recorded .*" + c.file +
                                                   ": 60 frames, 0:00\\.86, [0-9.]+ (KB|MB), in [0-9.]+ s "
                                                   "\\([0-9.]+x real time\\)\n")))
        << r.err;
    auto p = Probe(path);
    EXPECT_EQ(p["codec_name"], "h264") << c.file;
    EXPECT_EQ(p["pix_fmt"], "yuv420p") << c.file;
    EXPECT_EQ(p["color_space"], "bt709") << c.file;
    EXPECT_EQ(p["color_primaries"], "bt709") << c.file;
    EXPECT_EQ(p["color_transfer"], "bt709") << c.file;
    EXPECT_EQ(p["has_b_frames"], "0") << c.file;
    EXPECT_EQ(p["width"], std::to_string(c.width)) << c.file;
    EXPECT_EQ(p["height"], std::to_string(c.height)) << c.file;
    EXPECT_EQ(p["nb_read_frames"], "60") << c.file;
    ASSERT_FALSE(p["duration"].empty()) << c.file;
    EXPECT_NEAR(std::stod(p["duration"]), 60 * 449 * LineSeconds, c.tolerance) << c.file;
    // The rate of mode 13h, 125875 / 1796 = 70.086 Hz, for tools that read it.
    const std::string rate = p["r_frame_rate"];
    const size_t slash = rate.find('/');
    ASSERT_NE(slash, std::string::npos) << rate;
    EXPECT_NEAR(std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1)), 70.0863, 0.001)
        << c.file;
  }
  // In the .mp4 every frame starts at the sum of the periods before it and
  // lasts its own, exactly, in 1/125875 s.
  const auto packets = Packets(folder.File("range.mp4"));
  ASSERT_EQ(packets.size(), 60u);
  for (size_t k = 0; k < packets.size(); ++k) {
    EXPECT_EQ(packets[k].first, int64_t(k) * 449 * 4) << "frame " << k;
    EXPECT_EQ(packets[k].second, 449 * 4) << "frame " << k;
  }
}

TEST(HostRecord, BothModesKeepTheirRatesAndPicturesInOneVideo) {
  if (!Have("ffprobe") || !Have("ffmpeg")) GTEST_SKIP() << "ffprobe or ffmpeg is not installed";
  TempFolder folder;
  const std::string path = folder.File("modes.mp4");
  // A program that shows red and green halves in mode 13h, then a white
  // left half in mode 12h.
  Machine m;
  std::vector<uint64_t> lines;
  std::map<uint8_t, std::vector<uint8_t>> pictures;  // the RGB of the first frame of each mode
  {
    Recorder recorder(path, Size{640, 480});
    std::vector<uint8_t> rgb;
    m.pc.SetFrameSink([&](const Frame& f) {
      rgb.resize(size_t(f.width) * size_t(f.height) * 3);
      f.ToRgb(rgb.data());
      recorder.Add(f, rgb.data());
      lines.push_back(f.period / 800);
      if (!pictures.count(f.mode) && lines.size() > 2) pictures[f.mode] = rgb;
    });
    m.RunProgram([](Runtime& rt) {
      SetColor(rt, 1, 63, 0, 0);
      SetColor(rt, 2, 0, 63, 0);
      for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) PutPixel(rt, int16_t(x), int16_t(y), x < 160 ? 1 : 2);
      }
      for (int i = 0; i < 12; ++i) WaitRetrace(rt);
      Registers r;
      r.ax = 0x12;
      rt.Intr(0x10, r);
      for (uint16_t row = 0; row < 480; ++row) {
        for (uint16_t b = 0; b < 40; ++b) rt.pc.Write8(FarPtr{VideoMemory, uint16_t(row * 80 + b)}, 0xFF);
      }
      for (int i = 0; i < 12; ++i) WaitRetrace(rt);
    });
    recorder.Finish();
  }
  ASSERT_EQ(pictures.size(), 2u);
  const auto packets = Packets(path);
  ASSERT_EQ(packets.size(), lines.size());
  int64_t at = 0;
  for (size_t k = 0; k < packets.size(); ++k) {
    EXPECT_TRUE(lines[k] == 449 || lines[k] == 525) << lines[k];
    EXPECT_EQ(packets[k].first, at * 4) << "frame " << k;
    EXPECT_EQ(packets[k].second, int64_t(lines[k]) * 4) << "frame " << k;
    at += int64_t(lines[k]);
  }
  auto p = Probe(path);
  EXPECT_NEAR(std::stod(p["duration"]), double(at) * LineSeconds, 1e-6);

  // Decoded again, each mode's picture is the crisp 4:3 enlargement of its
  // frame, up to the loss of the encoding.
  for (const auto& [mode, rgb] : pictures) {
    const int w = mode == 0x13 ? 320 : 640, h = mode == 0x13 ? 200 : 480;
    size_t index = 0;
    while (index < lines.size() && (lines[index] == 449) != (mode == 0x13)) ++index;
    const std::string png = folder.File("decoded.png");
    const ShellResult r = Shell("/", "ffmpeg -v error -i '" + path + "' -vf 'select=eq(n\\," +
                                         std::to_string(index + 3) + ")' -frames:v 1 -y '" + png + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    const Png picture = ReadPng(png);
    ASSERT_TRUE(picture.read);
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    const std::vector<uint8_t>& decoded = picture.rgb;
    SharpScaler scaler;
    std::vector<uint8_t> expected(decoded.size());
    scaler.Scale(rgb.data(), w, h, expected.data(), 640, 480);
    double total = 0;
    for (size_t i = 0; i < decoded.size(); ++i) total += std::abs(int(decoded[i]) - int(expected[i]));
    EXPECT_LT(total / double(decoded.size()), 3.0) << "mode " << int(mode);
  }
}

// The chapters of a recording: each scene of its range, named as the scene
// table names it, from its first frame shown to its last, in scan lines of
// 4/125875 s from the start of the recording (449 a frame in mode 13h, 525
// in mode 12h).
// An .mp4 written into a pipe, which it cannot go back in, comes out in
// fragments that a player reads from the start: every frame, at its time,
// with the scenes as chapters.
TEST(HostRecord, AnMp4IntoAPipeIsWhole) {
  if (!Have("ffprobe") || !Have("mkfifo")) GTEST_SKIP() << "ffprobe or mkfifo is not installed";
  TempFolder folder;
  const ShellResult r =
      Shell(folder.path(), "mkfifo pipe.mp4 && { cat pipe.mp4 >read.mp4 & } && '" + BuiltProgram() +
                               "' --clock 21:30:00 --size 320x240 --from 300 --to 400 "
                               "--record pipe.mp4 && wait");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string read = folder.File("read.mp4");
  EXPECT_EQ(Probe(read)["nb_read_frames"], "101");
  const auto packets = Packets(read);
  ASSERT_EQ(packets.size(), 101u);
  EXPECT_EQ(packets[100].first, 100 * 449 * 4);
  const ShellResult chapters = Shell(folder.path(),
                                     "ffprobe -v error -show_chapters -of csv=p=0 -show_entries "
                                     "chapter=start_time,end_time:chapter_tags=title read.mp4");
  // Frames 300 to 362, then 363 to 400, of 449 * 4 / 125875 s each.
  EXPECT_EQ(chapters.out, "0.000000,0.898892,1. Opening captions\n0.898892,1.441080,2. Logo reveal\n")
      << chapters.err;
}

TEST(HostRecord, ScenesOfTheRangeAreItsChapters) {
  struct Case {
    uint64_t from, to;
    std::vector<Chapter> chapters;
  };
  const Case cases[] = {
      {2400,
       4000,
       {{"4. Wobbling strip", 0, 36 * 449},
        {"5. Star sky and grid floor", 36 * 449, 1575 * 449},
        {"6. Sparkles", 1575 * 449, 1601 * 449}}},
      {9780, 9800, {{"11. Palette waves", 0, 10 * 449}, {"12. End scroller", 10 * 449, 10 * 449 + 11 * 525}}},
      {5309, 5309, {{"9. Lens, red fade and caption", 0, 449}}},
  };
  for (const Case& c : cases) {
    const std::vector<Chapter> got = ChaptersOf(c.from, c.to);
    ASSERT_EQ(got.size(), c.chapters.size()) << c.from;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.chapters[i].name);
      EXPECT_EQ(got[i].startLines, c.chapters[i].startLines) << got[i].name;
      EXPECT_EQ(got[i].endLines, c.chapters[i].endLines) << got[i].name;
    }
  }
  const std::vector<Chapter> all = ChaptersOf(1, LastShowFrame);
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(all[11].name, "12. End scroller");
  EXPECT_EQ(all[11].startLines, 9789 * 449);
  EXPECT_EQ(all[11].endLines, 9789 * 449 + 1544 * 525);

  // In the files, as a video player reads them: .mp4 in 1/125875 s, .mkv in
  // nanoseconds.
  if (!Have("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  TempFolder folder;
  for (const char* name : {"c.mp4", "c.mkv"}) {
    const ShellResult r = Shell(folder.path(), "'" + BuiltProgram() +
                                                   "' --clock 21:30:00 --size 320x240 --from 9780 --to 9800 "
                                                   "--record " +
                                                   name);
    ASSERT_EQ(r.code, 0) << r.err;
    const ShellResult probe = Shell(folder.path(), std::string("ffprobe -v error -show_chapters -of "
                                                               "csv=p=0 -show_entries chapter=start_time,"
                                                               "end_time:chapter_tags=title ") +
                                                       name);
    EXPECT_EQ(probe.out, "0.000000,0.142681,11. Palette waves\n0.142681,0.326197,12. End scroller\n") << name;
  }
}

// Lossless videos keep every picture exactly: frames of mode 12h recorded
// at their own size decode to the pictures of the golden trace.
TEST(HostRecord, LosslessVideosKeepEveryPicture) {
  if (!Have("ffmpeg") || !Have("ffprobe")) GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
  TempFolder folder;
  const auto& golden = GoldenHashes();
  struct Case {
    const char* name;
    const char* codec;
  };
  for (const Case& c : {Case{"l.mkv", "ffv1"}, Case{"l.mp4", "h264"}}) {
    const ShellResult r = Shell(folder.path(), "'" + BuiltProgram() +
                                                   "' --clock 21:30:00.00 --quality lossless --size 640x480 "
                                                   "--from 9795 --to 9800 --record " +
                                                   c.name);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Probe(folder.File(c.name))["codec_name"], c.codec);
    const ShellResult decode =
        Shell(folder.path(), std::string("ffmpeg -v error -i ") + c.name +
                                 " -vsync passthrough -f rawvideo -pix_fmt rgb24 -y frames.rgb");
    ASSERT_EQ(decode.code, 0) << decode.err;
    const std::vector<uint8_t> bytes = ReadFile(folder.File("frames.rgb"));
    constexpr size_t Picture = 640 * 480 * 3;
    ASSERT_EQ(bytes.size(), 6 * Picture) << c.name;
    for (size_t k = 0; k < 6; ++k) {
      const std::vector<uint8_t> picture(bytes.begin() + ptrdiff_t(k * Picture),
                                         bytes.begin() + ptrdiff_t((k + 1) * Picture));
      EXPECT_EQ(HashText(picture), golden[9795 + k]) << c.name << " frame " << 9795 + k;
    }
  }
}

// The web quality makes smaller videos than the default; both are H.264 in
// the limited range.
TEST(HostRecord, TheWebQualityIsSmaller) {
  if (!Have("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  TempFolder folder;
  for (const char* quality : {"web", "high"}) {
    const ShellResult r = Shell(folder.path(), "'" + BuiltProgram() +
                                                   "' --clock 21:30:00 --size 640x480 --from 6000 --to 6099 "
                                                   "--quality " +
                                                   quality + " --record " + quality + ".mp4");
    ASSERT_EQ(r.code, 0) << r.err;
    auto p = Probe(folder.File(std::string(quality) + ".mp4"));
    EXPECT_EQ(p["pix_fmt"], "yuv420p") << quality;
    EXPECT_EQ(p["nb_read_frames"], "100") << quality;
  }
  EXPECT_LT(std::filesystem::file_size(folder.File("web.mp4")),
            std::filesystem::file_size(folder.File("high.mp4")) * 3 / 4);
}

}  // namespace
}  // namespace zenoflux::testing
