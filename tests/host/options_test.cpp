// The command line of the outputs: watching, recording, frames and ranges.
#include "host/options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "player/controls.h"

namespace zenoflux {
namespace {

std::optional<Options> Parse(std::vector<std::string> args, std::string& error) {
  return ParseOptions(args, error);
}

TEST(HostOptions, OutputOptionsAreRead) {
  std::string error;
  const auto o = Parse({"--record", "show.MKV", "--size", "640x480", "--from", "100", "--to", "250",
                        "--frames", "out", "--screenshot", "120", "shot.png", "--trace", "t.txt"},
                       error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(*o->recordPath, "show.MKV");
  EXPECT_EQ(o->recordSize.width, 640);
  EXPECT_EQ(o->recordSize.height, 480);
  EXPECT_EQ(o->fromFrame, 100u);
  EXPECT_EQ(*o->toFrame, 250u);
  EXPECT_EQ(*o->framesDir, "out");
  EXPECT_EQ(*o->screenshotFrame, 120u);
  EXPECT_EQ(o->screenshotPath, "shot.png");
  EXPECT_TRUE(o->Unpaced()) << "recording runs headless";

  const auto plain = Parse({}, error);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->Unpaced()) << "no options: the window, in real time";
  EXPECT_EQ(plain->fromFrame, 1u);
  EXPECT_FALSE(plain->toFrame);
  EXPECT_EQ(plain->recordSize.width, 1280);
  EXPECT_EQ(plain->recordSize.height, 960);

  const auto watch = Parse({"--terminal", "--from", "9790"}, error);
  ASSERT_TRUE(watch) << error;
  EXPECT_TRUE(watch->terminal);
  EXPECT_FALSE(watch->Unpaced());

  // --scene N starts where scene N begins, for every output.
  for (const auto& [n, first] : std::vector<std::pair<std::string, uint64_t>>{
           {"1", 1}, {"2", 363}, {"5", 2436}, {"11", 8078}, {"12", 9790}}) {
    const auto scene = Parse({"--scene", n, "--trace", "t.txt"}, error);
    ASSERT_TRUE(scene) << error;
    EXPECT_EQ(scene->fromFrame, first) << "--scene " << n;
  }

  const auto window = Parse({"--window", "800x500", "--to", "5"}, error);
  ASSERT_TRUE(window) << error;
  EXPECT_EQ(window->windowSize->width, 800);
  EXPECT_EQ(window->windowSize->height, 500);
}

TEST(HostOptions, BadOutputCommandLinesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string mention;  // a word the message must contain
  };
  const Case cases[] = {
      {{"--record"}, "--record needs"},
      {{"--record", "show.avi"}, ".mp4 or .mkv"},
      {{"--record", "mp4"}, ".mp4 or .mkv"},
      {{"--size", "640x480", "--headless"}, "give one of --record, --screenshot or --frames"},
      {{"--record", "a.mp4", "--size", "641x480"}, "641x480 has an odd width"},
      {{"--record", "a.mkv", "--size=640x481"}, "640x481 has an odd height"},
      {{"--record", "a.mp4", "--size", "32x24"}, "32x24 is too small: at least 64x48"},
      {{"--record", "a.mp4", "--size", "20000x15000"},
       "'20000x15000' is too large: neither side may be over 16384 pixels"},
      {{"--record", "a.mp4", "--size", "8192x4354"},
       "8192x4354 is more than an H.264 video holds: at most 139264 "
       "blocks of 16x16 pixels"},
      {{"--record", "a.gif", "--size", "8192x4354"},
       "8192x4354 is more than a clip is made at: at most 139264 "
       "blocks of 16x16 pixels"},
      {{"--record", "a.mp4", "--size", "wide"}, "WxH"},
      {{"--record", "a.avi"}, "has none of these"},
      {{"--quality", "web"}, "needs --record FILE.mp4 or FILE.mkv"},
      {{"--record", "a.gif", "--quality", "high"}, "needs --record FILE.mp4 or FILE.mkv"},
      {{"--record", "a.mp4", "--quality", "best"}, "web, high or lossless"},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--from=11334"}, "--from 11334 lies beyond the end of the show, which has 11333 frames (2:45.43)"},
      {{"--to", "11334"}, "--to 11334 lies beyond the end of the show, which has 11333 frames (2:45.43)"},
      {{"--to", "2:45.5"}, "--to 2:45.5 lies beyond the end of the show"},
      {{"--screenshot", "99999", "a.png"}, "--screenshot 99999 lies beyond the end"},
      {{"--from", "1:15.5", "--to", "75s"}, "--to 75s (frame 5257) comes before --from 1:15.5 (frame 5292)"},
      {{"--from", "1:75"}, "a time in the show such as 1:15.5 or 75s, not '1:75'"},
      {{"--clock", "21:30"}, "HH:MM:SS or HH:MM:SS.hh"},
      {{"--clock", "24:00:00"}, "HH:MM:SS or HH:MM:SS.hh"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--from", "0"}, "from 1 on"},
      {{"--to", "x"}, "from 1 on"},
      {{"--from", "10", "--to", "9"}, "comes before"},
      {{"--screenshot", "5"}, "--screenshot needs"},
      {{"--screenshot", "5", "a.png", "--from", "6"}, "outside"},
      {{"--screenshot", "5", "a.png", "--to", "4"}, "outside"},
      {{"--terminal", "--record", "a.mp4"}, "cannot be combined"},
      {{"--terminal", "--headless"}, "cannot be combined"},
      {{"--window", "800x600", "--frames", "d"}, "do not open"},
      {{"--window", "10x10"}, "at least"},
      {{"--scene", "0"}, "from 1 to 12"},
      {{"--scene", "13"}, "from 1 to 12"},
      {{"--scene", "two"}, "from 1 to 12"},
      {{"--scene", "5", "--from", "3"}, "give one"},
      {{"--scene", "5", "--scene", "6"}, "twice"},
      {{"--scene", "5", "--to", "2435"}, "first frame of --scene 5 (2436)"},
      {{"--look"}, "--look needs"},
      {{"--look", "soft"}, "sharp, crt or auto"},
      {{"--look", "crt+glow"}, "+curve or +vignette"},
      {{"--terminal", "--look", "crt"}, "sharp picture only"},
  };
  for (const Case& c : cases) {
    std::string error;
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_FALSE(Parse(c.args, error)) << line;
    EXPECT_NE(error.find(c.mention), std::string::npos) << line << "-> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
  }
}

// As GNU programs take them: --option=value as well as --option value, and
// the short -h and -V.
TEST(HostOptions, ValuesComeAttachedOrApart) {
  std::string error;
  const auto o = Parse({"--record=a b.mkv", "--size=640x480", "--from", "100", "--to=250", "--clock=21:30:05",
                        "--keys=5:Esc", "--screenshot=120", "shot.png", "--quality=lossless"},
                       error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(*o->recordPath, "a b.mkv");
  EXPECT_EQ(o->recordKind, RecordKind::Video);
  EXPECT_EQ(o->recordSize.width, 640);
  EXPECT_EQ(o->fromFrame, 100u);
  EXPECT_EQ(*o->toFrame, 250u);
  EXPECT_EQ(*o->clockHundredths, ((21u * 60 + 30) * 60 + 5) * 100);
  EXPECT_EQ(o->keys.size(), 1u);
  EXPECT_EQ(*o->screenshotFrame, 120u);
  EXPECT_EQ(o->quality, Quality::Lossless);
  // An '=' in a value given apart is part of it.
  const auto apart = Parse({"--trace", "a=b.txt"}, error);
  ASSERT_TRUE(apart) << error;
  EXPECT_EQ(*apart->tracePath, "a=b.txt");
  for (const char* h : {"-h", "--help"}) EXPECT_TRUE(Parse({h}, error)->help) << h;
  for (const char* v : {"-V", "--version"}) EXPECT_TRUE(Parse({v}, error)->version) << v;
  EXPECT_FALSE(Parse({"--help"}, error)->version);
  EXPECT_STREQ(VersionText(), "1.0.0");
}

// Frames by number or by a time in the show: the frame on the screen at that
// moment. Frames of mode 13h last 359200 dot-clock ticks of 25175000 a
// second, those of mode 12h (from frame 9790 on) 420000.
TEST(HostOptions, TimesInTheShowStandForTheFrameOnTheScreen) {
  struct Case {
    const char* text;
    std::optional<uint64_t> frame;
  };
  const Case cases[] = {
      {"2436", 2436},
      {"0s", 1},
      {"0:00", 1},
      {"75s", 5257},          // 75 × 25175000 = 1888125000 ticks; / 359200 = 5256.5: frame 5257
      {"1:15.5", 5292},       // 1900712500 / 359200 = 5291.5: frame 5292
      {"0:01:15.5", 5292},    // the same with hours
      {"75.500s", 5292},      //
      {"0.014268s", 1},       // 359196 ticks: frame 1 still
      {"0.014269s", 2},       // 359222 ticks: frame 2 has begun
      {"2:19.67", 9789},      // 3516192250 ticks, before 9789 × 359200 = 3516208800
      {"2:19.671", 9790},     // 3516217425 ticks: the first frame of mode 12h
      {"2:20.5", 9839},       // 3537087500 − 3516208800 = 20878700; / 420000 = 49.7: frame 9790 + 49
      {"2:45.41", 11332},     // 4164181750 ticks, before the last frame's start at 4164268800
      {"2:45.42", 11333},     // 4164433500 ticks: the last frame
      {"2:45.43", 11334},     // 4164700250 ticks, after the end at 4164688800: the frame after the last
      {"1:5", std::nullopt},  // seconds of two digits after a colon
      {"1:60", std::nullopt},
      {"75", 75},  // a frame number
      {"s", std::nullopt},
      {"1.5", std::nullopt},  // a fraction needs a colon or an s
      {"-3s", std::nullopt},
      {"1:00:00:00", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFrameOrTime(c.text), c.frame) << c.text;
}

TEST(HostOptions, EachOutputTakesItsLook) {
  // Without --look the window (and the page) take auto, and files keep the
  // sharp picture; --look sets both; --size sizes PNG frames drawn with it.
  struct Case {
    std::vector<std::string> args;
    Look watched, file;
    int width, height;
  };
  const Look sharp{LookName::Sharp}, crt{LookName::Crt}, automatic{LookName::Auto};
  const Case cases[] = {
      {{}, automatic, sharp, 1280, 960},
      {{"--record", "a.mp4"}, automatic, sharp, 1280, 960},
      {{"--look", "crt", "--frames", "d", "--size", "1440x1080"}, crt, crt, 1440, 1080},
      {{"--look", "auto", "--screenshot", "5", "a.png", "--size", "3840x2880"},
       automatic,
       automatic,
       3840,
       2880},
      {{"--look", "sharp", "--record", "a.mp4", "--size", "1920x1440"}, sharp, sharp, 1920, 1440},
      {{"--look", "crt+curve+vignette", "--window", "800x600"},
       Look{LookName::Crt, true, true},
       Look{LookName::Crt, true, true},
       1280,
       960},
      {{"--terminal", "--look", "sharp"}, sharp, sharp, 1280, 960},
  };
  for (const Case& c : cases) {
    std::string error, line;
    for (const std::string& a : c.args) line += a + " ";
    const auto o = Parse(c.args, error);
    ASSERT_TRUE(o) << line << "-> " << error;
    EXPECT_EQ(o->WatchedLook(), c.watched) << line;
    EXPECT_EQ(o->FileLook(), c.file) << line;
    EXPECT_EQ(o->recordSize.width, c.width) << line;
    EXPECT_EQ(o->recordSize.height, c.height) << line;
  }
}

// An option that takes a value is refused when it comes again: the second
// value would silently replace the first, whose file would never be made.
// --keys alone may be repeated, its lists adding up in order.
TEST(HostOptions, AnOptionGivenTwiceIsRefused) {
  const std::vector<std::vector<std::string>> twice = {
      {"--trace", "a.txt", "--trace", "b.txt"},
      {"--record", "a.mp4", "--headless", "--record", "b.mkv"},
      {"--screenshot", "5", "a.png", "--screenshot", "6", "b.png"},
      {"--to", "10", "--to", "20"},
      {"--from", "10", "--from", "10"},
      {"--frames", "a", "--frames", "b"},
      {"--size", "640x480", "--record", "a.mp4", "--size", "320x240"},
      {"--window", "640x480", "--window", "800x600"},
      {"--memory", "300K", "--memory", "400K"},
      {"--adapter", "vga", "--adapter", "ega"},
      {"--dos-folder", "a", "--dos-folder", "b"},
      {"--clock", "21:30:00.00", "--clock", "21:30:00.00"},
      {"--look", "crt", "--record", "a.mp4", "--look", "sharp"},
  };
  for (const auto& args : twice) {  // the first option is the one given twice
    std::string error;
    EXPECT_FALSE(Parse(args, error)) << args[0];
    EXPECT_EQ(error, args[0] + " is given twice");
  }
  std::string error;
  const auto keys = Parse({"--keys", "30:Esc", "--headless", "--keys", "20:A,40:Enter"}, error);
  ASSERT_TRUE(keys) << error;
  std::vector<std::pair<uint64_t, std::string>> pressed;
  for (const KeyPress& k : keys->keys) pressed.emplace_back(k.frame, k.name);
  EXPECT_EQ(pressed, (std::vector<std::pair<uint64_t, std::string>>{{30, "Esc"}, {20, "A"}, {40, "Enter"}}));
}

// A video's size is checked against the largest picture H.264 holds, 139264
// blocks of 16x16 pixels, when the command line is read.
TEST(HostOptions, VideoSizesBeyondWhatH264HoldsAreRefused) {
  struct Case {
    const char* size;
    bool taken;
  };
  const Case cases[] = {
      {"8192x4352", true},                          // 512 x 272 blocks: the most there may be
      {"16384x2176", true},                         // 1024 x 136
      {"16384x48", true},                           // the widest
      {"8192x4354", false},                         // 512 x 273
      {"8178x4368", false},                         // 512 x 273, the last blocks in part
      {"16384x16384", false}, {"16386x48", false},  // wider than any size on the command line
  };
  for (const Case& c : cases) {
    std::string error;
    const auto o = Parse({"--record", "a.mp4", "--size", c.size}, error);
    EXPECT_EQ(bool(o), c.taken) << c.size << ": " << error;
    if (!c.taken) {
      EXPECT_NE(error.find(c.size), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
}

TEST(HostOptions, HelpNamesEveryOptionSceneAndKey) {
  const std::string help = UsageText("zenoflux");
  EXPECT_EQ(help.rfind("Usage: zenoflux [OPTION]...\n", 0), 0u) << help;
  for (const char* option : {"--terminal",
                             "--window",
                             "--from",
                             "--to",
                             "--record",
                             "--size",
                             "--frames",
                             "--screenshot",
                             "--headless",
                             "--trace",
                             "--memory",
                             "--adapter",
                             "--clock",
                             "--keys",
                             "-h, --help",
                             "-V, --version",
                             "--scene",
                             "--quality",
                             "--dos-folder",
                             "--option=VALUE",
                             "zenoflux-frame-KKKKK.png",
                             "1:15.5",
                             "75s",
                             "--look",
                             "--stats",
                             "sharp only"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // The scenes with their first frames and the times they begin at.
  for (const char* scene : {"   1  Opening captions             frame     1  0:00.00\n",
                            "   5  Star sky and grid floor      frame  2436  0:34.74\n",
                            "   9  Lens, red fade and caption   frame  5309  1:15.74\n",
                            "  12  End scroller                 frame  9790  2:19.67\n"}) {
    EXPECT_NE(help.find(scene), std::string::npos) << scene;
  }
  // Every key of the key map that the window or the terminal takes.
  for (const Binding& b : Bindings) {
    if ((b.views & (InWindow | InTerminal)) == 0) continue;
    for (const Key key : b.keys) {
      if (key == Key::None) continue;
      EXPECT_NE(help.find(KeyLabel(key)), std::string::npos) << KeyLabel(key);
    }
  }
  for (const char* status : {"\n  3    the show could not start", "\n  2    a bad command line"})
    EXPECT_NE(help.find(status), std::string::npos) << status;
  // Every line fits a terminal of 80 columns.
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    size_t columns = 0;
    for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_LE(columns, 80u) << line;
  }
}

}  // namespace
}  // namespace zenoflux
