// The command line of the outputs: watching, recording, frames and ranges.
#include "host/options.h"

#include <gtest/gtest.h>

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
      {{"--size", "640x480"}, "needs --record"},
      {{"--record", "a.mp4", "--size", "641x480"}, "even"},
      {{"--record", "a.mp4", "--size", "32x24"}, "at least"},
      {{"--record", "a.mp4", "--size", "wide"}, "WxH"},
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
      {{"--frames", "d", "--size", "1440x1080"}, "with such a --look"},
      {{"--look", "sharp", "--screenshot", "5", "a.png", "--size", "1440x1080"}, "--look crt or auto"},
      {{"--look", "crt", "--size", "1440x1080"}, "needs --record"},
      {{"--look", "crt", "--frames", "d", "--size", "1441x1080"}, "even"},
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

TEST(HostOptions, HelpNamesEveryOption) {
  const std::string help = UsageText();
  for (const char* option :
       {"--terminal", "--window",     "--from",     "--to",    "--record", "--size",
        "--frames",   "--screenshot", "--headless", "--trace", "--memory", "--adapter",
        "--clock",    "--keys",       "--help",     "--scene", "F11",      "Alt+Enter",
        "Space",      "Page Down",    "Home",       "period",  "comma",    "zenoflux-frame-KKKKK.png",
        "--look",     "sharp only"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace zenoflux
