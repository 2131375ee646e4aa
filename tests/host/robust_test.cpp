// The program around the show against what a user may do: values out of
// range, starting it from anywhere, signals while it waits, outputs that
// cannot be finished, and the messages that say so.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/options.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

using namespace std::chrono_literals;

constexpr char FileText[] = "\nThe name of this file must be changed to ZENOFLUX.EXE\n";

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool OneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

TEST(HostRobust, MemoryOutsideTheRangeIsRefusedWhateverItsSuffix) {
  struct Case {
    const char* value;
    std::optional<uint32_t> bytes;  // none: refused
  };
  const Case cases[] = {
      {"640K", 655360},
      {"655360", 655360},
      {"300k", 307200},
      {"0", 0},
      {"655361", std::nullopt},
      {"641K", std::nullopt},
      {"18014398509481984K", std::nullopt},  // 2^54 K: 2^64 bytes, 0 once wrapped
      {"18014398509482284K", std::nullopt},  // 300K once wrapped
      {"18446744073709551616", std::nullopt},
      {"K", std::nullopt},
      {"-1", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto o = ParseOptions({"--memory", c.value}, error);
    if (c.bytes) {
      ASSERT_TRUE(o) << c.value << ": " << error;
      EXPECT_EQ(o->memory, c.bytes) << c.value;
    } else {
      EXPECT_FALSE(o) << c.value << " taken as " << (o && o->memory ? *o->memory : 0);
      EXPECT_NE(error.find("up to 640K"), std::string::npos) << error;
    }
  }
  for (const char* value : {"18014398509481984K", "18014398509482284K"}) {
    const ShellResult r =
        Shell(BuildDir(), std::string("./zenoflux.exe --headless --to 1 --memory ") + value);
    EXPECT_EQ(r.code, 2) << value;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
  }
}

TEST(HostRobust, MessagesQuoteValuesOnOneLineAndScreenshotsArePngs) {
  struct Case {
    std::vector<std::string> args;
    std::string mention;
  };
  const Case cases[] = {
      {{"--frames\nout"}, "'--frames\\x0Aout'"},
      {{"--adapter", "cga\r\x1b[2J"}, "'cga\\x0D\\x1B[2J'"},
      {{"--screenshot", "5", "shot.jpg"}, "ends in .png"},
      {{"--screenshot", "5", "shot"}, "ends in .png"},
      {{"--dos-folder"}, "--dos-folder needs a folder"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, error)) << c.args[0];
    EXPECT_NE(error.find(c.mention), std::string::npos) << error;
    EXPECT_EQ(error.find_first_of("\n\r\x1b"), std::string::npos) << error;
  }
  std::string error;
  const auto shot = ParseOptions({"--screenshot", "5", "Shot.PNG", "--dos-folder", "elsewhere"}, error);
  ASSERT_TRUE(shot) << error;
  EXPECT_EQ(shot->screenshotPath, "Shot.PNG");
  EXPECT_EQ(shot->dosFolder, "elsewhere");
}

// Started from any folder, under any name, the show reads its data from its
// own file, which DOS serves as ZENOFLUX.EXE in a folder of its own; the
// outputs go where the command line says, relative to the folder it was
// started in.
TEST(HostRobust, StartedFromAnywhereUnderAnyNameItPlaysFromItsOwnFile) {
  TempFolder folder;
  const ShellResult r =
      Shell(folder.path(), "'" + BuiltProgram() + "' --headless --to 5 --trace t.txt --screenshot 5 s.png");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Lines(folder.File("t.txt")).size(), 5u);
  EXPECT_TRUE(ReadPng(folder.File("s.png")).read);

  // A copy under another name, beside a file named zenoflux.exe that is not
  // the show (the host folder is not what DOS serves), and through a link on
  // the PATH.
  std::filesystem::create_directory(folder.File("bin"));
  std::filesystem::copy_file(BuiltProgram(), folder.File("bin/show"));
  WriteFile(folder.File("bin/zenoflux.exe"), {'n', 'o', 't', ' ', 'i', 't'});
  std::filesystem::create_directory(folder.File("links"));
  std::filesystem::create_symlink(folder.File("bin/show"), folder.File("links/zf"));
  for (const char* command : {"bin/show", "zf"}) {
    const ShellResult run = Shell(folder.path(), "PATH='" + folder.File("links") + ":'\"$PATH\" " + command +
                                                     " --headless --to 2 --trace u.txt");
    EXPECT_EQ(run.code, 0) << command << ": " << run.err;
    EXPECT_EQ(run.out, "") << command;
    EXPECT_EQ(Lines(folder.File("u.txt")).size(), 2u) << command;
  }
}

// --dos-folder serves a real folder; one without the show's file makes the
// show say so, and the run ends with the status of a show that could not
// start, without a trace.
TEST(HostRobust, DosFolderServesAnotherFolder) {
  TempFolder folder;
  for (const char* sub : {"empty", "renamed", "copy"}) std::filesystem::create_directory(folder.File(sub));
  std::filesystem::copy_file(BuiltProgram(), folder.File("renamed/show.exe"));
  std::filesystem::copy_file(BuiltProgram(), folder.File("copy/ZENOFLUX.EXE"));
  struct Case {
    const char* folder;
    std::string out;  // what the show says
    int code;
    size_t frames;
  };
  const Case cases[] = {{"empty", FileText, 3, 0}, {"renamed", FileText, 3, 0}, {"copy", "", 0, 3}};
  for (const Case& c : cases) {
    std::filesystem::remove(folder.File("t.txt"));
    const ShellResult r = Shell(
        folder.path(), "'" + BuiltProgram() + "' --headless --to 3 --trace t.txt --dos-folder " + c.folder);
    EXPECT_EQ(r.code, c.code) << c.folder << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.folder;
    EXPECT_EQ(Lines(folder.File("t.txt")).size(), c.frames) << c.folder;
    EXPECT_EQ(std::filesystem::exists(folder.File("t.txt")), c.frames > 0) << c.folder << ": no empty trace";
    if (c.code != 0) {
      EXPECT_EQ(r.err,
                "zenoflux.exe: the show could not start: The name of this file must be changed to "
                "ZENOFLUX.EXE\n");
    }
  }
  const ShellResult none = Shell(folder.path(), "'" + BuiltProgram() + "' --headless --dos-folder missing");
  EXPECT_EQ(none.code, 2);
  EXPECT_TRUE(OneLine(none.err)) << none.err;
  EXPECT_NE(none.err.find("missing"), std::string::npos) << none.err;
}

// The three start-up failures: the show says what it says, as the emulated
// program it exits with code 0, and the process ends with status 3 and one
// line on standard error, leaving no trace file.
TEST(HostRobust, AShowThatCannotStartEndsWithStatusThree) {
  struct Case {
    const char* args;
    const char* said;
  };
  const Case cases[] = {
      {"--memory 191999", "This need 192000 bytes of memory to load data.  Free them."},
      {"--adapter ega", "This need VGA card. Buy it."},
      {"--dos-folder empty", "The name of this file must be changed to ZENOFLUX.EXE"},
  };
  TempFolder folder;
  std::filesystem::create_directory(folder.File("empty"));
  for (const Case& c : cases) {
    const ShellResult r =
        Shell(folder.path(), "'" + BuiltProgram() + "' --headless --trace t.txt " + std::string(c.args));
    EXPECT_EQ(r.code, 3) << c.args;
    EXPECT_EQ(r.out, "\n" + std::string(c.said) + "\n") << c.args;
    EXPECT_EQ(r.err, "zenoflux.exe: the show could not start: " + std::string(c.said) + "\n") << c.args;
    EXPECT_FALSE(std::filesystem::exists(folder.File("t.txt"))) << c.args << ": an empty trace was left";
  }
  // Exactly the memory the check asks for, and the show plays.
  const ShellResult enough =
      Shell(folder.path(), "'" + BuiltProgram() + "' --headless --to 1 --memory 192000");
  EXPECT_EQ(enough.code, 0) << enough.err;
}

// A run that waits before its first frame, on a data file that is a pipe
// without a writer or on a trace file that is a pipe without a reader, still
// ends promptly by SIGINT or SIGTERM, as an interrupted program does.
TEST(HostRobust, SignalsEndARunWhateverItWaitsFor) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int signal;
  };
  TempFolder folder;
  std::filesystem::create_directory(folder.File("dos"));
  ASSERT_EQ(mkfifo(folder.File("dos/zenoflux.exe").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(folder.File("trace.txt").c_str(), 0644), 0);
  const Case cases[] = {
      {"data file a pipe, SIGINT", {"--headless", "--dos-folder", "dos"}, SIGINT},
      {"data file a pipe, SIGTERM", {"--headless", "--dos-folder", "dos", "--record", "v.mp4"}, SIGTERM},
      {"trace a pipe, SIGTERM", {"--headless", "--trace", "trace.txt"}, SIGTERM},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {BuiltProgram()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Child show(args, {}, folder.File("log"), folder.path());
    ASSERT_TRUE(show.started());
    std::this_thread::sleep_for(300ms);  // let it reach the wait
    kill(show.pid(), c.signal);
    const int status = show.Wait(10s);
    ASSERT_NE(status, -1) << c.what << ": still running 10 s after the signal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.what;
    const std::vector<uint8_t> log = ReadFile(folder.File("log"));
    EXPECT_EQ(std::string(log.begin(), log.end()), "") << c.what << ": nothing said after the signal";
    EXPECT_FALSE(std::filesystem::exists(folder.File("v.mp4"))) << c.what << ": a video without frames";
  }
}

// A file size limit stands for a full disk: a write beyond it fails.
std::string Limited(int kilobytes, const std::string& command) {
  return "(ulimit -f " + std::to_string(kilobytes) + "; trap '' XFSZ; exec " + command + ")";
}

TEST(HostRobust, AnOutputThatCannotBeFinishedIsRemoved) {
  TempFolder folder;
  const std::string program = "'" + BuiltProgram() + "' --clock 21:30:00.00 ";
  {
    const ShellResult r =
        Shell(folder.path(), Limited(16, program + "--record v.mp4 --size 640x480 --from 2436 --to 2700"));
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("cannot record v.mp4"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder.File("v.mp4"))) << "a video that does not play";
  }
  {
    const ShellResult r = Shell(folder.path(), Limited(4, program + "--frames f --from 360 --to 1000"));
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    int pictures = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder.File("f"))) {
      EXPECT_TRUE(ReadPng(e.path().string()).read) << e.path() << " is broken";
      ++pictures;
    }
    EXPECT_GT(pictures, 0);
    EXPECT_LT(pictures, 641) << "the limit was not reached";
  }
  {
    // A full device is found at the first write that fails, long before the
    // screenshot's frame; the message says why.
    const ShellResult r =
        Shell(folder.path(), program + "--headless --trace /dev/full --screenshot 2000 s.png");
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("cannot write the trace file /dev/full: No space left on device"), std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder.File("s.png"))) << "the run went on after the trace failed";
  }
  {
    // A run that ends before its first frame records nothing, and says so.
    std::filesystem::create_directory(folder.File("empty"));
    const ShellResult r = Shell(folder.path(), program + "--record w.mp4 --dos-folder empty");
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, FileText);
    EXPECT_EQ(
        r.err,
        "zenoflux.exe: the show could not start, so no video was written: The name of this file must be "
        "changed to ZENOFLUX.EXE\n");
    EXPECT_FALSE(std::filesystem::exists(folder.File("w.mp4")));
  }
}

TEST(HostRobust, MessagesSayWhyAndFramesShowProgress) {
  TempFolder folder;
  const ShellResult trace = Shell(folder.path(), "'" + BuiltProgram() + "' --headless --trace missing/t.txt");
  EXPECT_EQ(trace.code, 2);
  EXPECT_EQ(trace.err,
            "zenoflux.exe: cannot write the trace file missing/t.txt: No such file or directory\n");

  if (!Have("script")) GTEST_SKIP() << "script is not installed";
  // Standard error a terminal: --frames says how far it has come, as --record does.
  const ShellResult r = Shell(
      folder.path(), "script -qec \"'" + BuiltProgram() + "' --frames f --to 40 >/dev/null\" /dev/null");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("frames written"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zenoflux::testing
