// The program around the show against what a user may do: values out of
// range, starting it from anywhere, signals while it waits, outputs that
// cannot be finished, and the messages that say so.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "control/show.h"
#include "host/frame_pipeline.h"
#include "host/options.h"
#include "tests/golden_hashes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

using namespace std::chrono_literals;

constexpr char FileText[] = "\nThe name of this file must be changed to ZENOFLUX.EXE\n";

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
  EXPECT_EQ(FileLines(folder.File("t.txt")).size(), 5u);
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
    EXPECT_EQ(FileLines(folder.File("u.txt")).size(), 2u) << command;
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
    EXPECT_EQ(FileLines(folder.File("t.txt")).size(), c.frames) << c.folder;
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

// A file size limit stands for a full disk: a write beyond it fails. The
// limit's signal, SIGXFSZ, reaches the program as the shell leaves it.
std::string Limited(int kilobytes, const std::string& command) {
  return "(ulimit -f " + std::to_string(kilobytes) + "; exec " + command + ")";
}

TEST(HostRobust, AnOutputThatCannotBeFinishedIsRemoved) {
  TempFolder folder;
  const std::string program = "'" + BuiltProgram() + "' --clock 21:30:00.00 ";
  {
    // Each output in turn goes past the limit: the run ends there with
    // exit code 2 and the message of that output, which is removed.
    struct Case {
      const char* file;
      int kilobytes;
      std::string args;
      std::string says;  // how the message begins
    };
    const Case cases[] = {
        {"v.mp4", 16, "--record v.mp4 --size 640x480 --from 2436 --to 2700", "cannot record v.mp4: "},
        {"t.txt", 100, "--headless --trace t.txt", "cannot write the trace file t.txt: "},
        {"s.png", 2, "--headless --screenshot 100 s.png", "cannot write s.png: "},
    };
    for (const Case& c : cases) {
      const ShellResult r = Shell(folder.path(), Limited(c.kilobytes, program + c.args));
      EXPECT_EQ(r.code, 2) << c.file << ": " << r.err;
      EXPECT_TRUE(OneLine(r.err)) << c.file << ": " << r.err;
      EXPECT_EQ(r.err.rfind("zenoflux.exe: " + c.says, 0), 0u) << r.err;
      EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
      EXPECT_FALSE(std::filesystem::exists(folder.File(c.file))) << c.file << " is left unfinished";
    }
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

// A write into a pipe whose reader has gone fails as any other write does:
// the run ends with exit code 2 and the output's message. The trace here
// goes into a pipe that takes one line; the video beside it is finished up
// to the last frame before the failure, and the screenshot of a later frame
// is never made.
TEST(HostRobust, AWriteIntoAClosedPipeFailsAsAnyOtherWrite) {
  if (!Have("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  TempFolder folder;
  const std::string program = "'" + BuiltProgram() + "' --clock 21:30:00.00 ";
  const ShellResult r =
      Shell(folder.path(), "({ " + program +
                               "--record v.mp4 --size 64x48 --trace /dev/stdout "
                               "--screenshot 11000 s.png; echo $? >code; } | head -n 1 >first)");
  EXPECT_EQ(ReadFile(folder.File("code")), std::vector<uint8_t>({'2', '\n'})) << r.err;
  EXPECT_EQ(r.err, "zenoflux.exe: cannot write the trace file /dev/stdout: Broken pipe\n");
  EXPECT_EQ(FileLines(folder.File("first")), std::vector<std::string>({"1 13h " + GoldenHashes()[1]}));
  EXPECT_FALSE(std::filesystem::exists(folder.File("s.png"))) << "the run went on after the trace failed";
  const ShellResult probe = Shell(folder.path(),
                                  "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                  "stream=nb_read_frames -of csv=p=0 v.mp4");
  EXPECT_EQ(probe.err, "") << "the video is complete";
  const int frames = std::atoi(probe.out.c_str());
  ASSERT_GT(frames, 0) << probe.out;
  // It lasts as long as its frames, and its chapters are the scenes it
  // holds: the run ended within the opening captions (frames 1 to 362), each
  // frame 449 lines of 4/125875 s.
  ASSERT_LT(frames, 363);
  char expected[128];
  std::snprintf(expected, sizeof expected, "0.000000,%.6f,1. Opening captions\n%.6f\n",
                frames * 1796 / 125875.0, frames * 1796 / 125875.0);
  const ShellResult chapters =
      Shell(folder.path(),
            "ffprobe -v error -show_chapters -show_entries chapter=start_time,end_time:"
            "chapter_tags=title:format=duration -of csv=p=0 v.mp4");
  EXPECT_EQ(chapters.out, expected);

  // A video written into a pipe whose reader takes its first kilobyte (an
  // .mp4 goes into a pipe in fragments, whose muxer does not say that a
  // write failed: the file's own error does).
  for (const std::string name : {"p.mkv", "p.mp4"}) {
    ASSERT_EQ(mkfifo(folder.File(name).c_str(), 0644), 0);
    const ShellResult video =
        Shell(folder.path(), "(timeout 60 head -c 1000 " + name + " >/dev/null & exec " + program +
                                 "--record " + name + " --size 64x48)");
    EXPECT_EQ(video.code, 2) << name << ": " << video.err;
    EXPECT_TRUE(OneLine(video.err)) << video.err;
    EXPECT_EQ(video.err.rfind("zenoflux.exe: cannot record " + name + ": ", 0), 0u) << video.err;
    EXPECT_NE(video.err.find("Broken pipe"), std::string::npos) << video.err;
  }
}

// Standard input, output or error closed when the program starts are not
// taken by the files it opens: the show's console text (here the report of
// the data block it does not find) and the messages never land inside a
// trace or a video.
TEST(HostRobust, ClosedStandardStreamsAreNotTakenByTheOutputs) {
  if (!Have("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  TempFolder folder;
  std::vector<uint8_t> program = ReadFile(BuiltProgram());
  ASSERT_GT(program.size(), size_t(DataBlockSize));
  program.resize(program.size() - size_t(DataBlockSize));
  std::filesystem::create_directory(folder.File("short"));
  WriteFile(folder.File("short/zenoflux.exe"), program);
  const std::string report = "Runtime error 100 at reading 40600 bytes from zenoflux.exe at position " +
                             std::to_string(program.size()) + ".\n";
  const std::vector<std::string> golden = FileLines(SourceDir() + "/tests/golden/show-trace.txt");

  struct Case {
    const char* closed;  // the shell's redirections that close them
    std::string outputs;
    bool outOpen;
  };
  const Case cases[] = {
      {">&-", "--headless --trace t.txt", false},
      {">&-", "--record v.mkv --size 64x48", false},
      {"2>&-", "--trace t.txt --record v.mkv --size 64x48", true},
      {"<&- >&- 2>&-", "--trace t.txt --record v.mkv --size 64x48", false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(folder.File("t.txt"));
    std::filesystem::remove(folder.File("v.mkv"));
    const std::string what = std::string(c.closed) + " " + c.outputs;
    const ShellResult r =
        Shell(folder.path(), std::string("(exec ") + c.closed + "; exec '" + BuiltProgram() +
                                 "' --clock 21:30:00.00 --dos-folder short " + c.outputs + ")");
    EXPECT_EQ(r.code, 100) << what << ": " << r.err;
    EXPECT_EQ(r.out, c.outOpen ? report : "") << what;
    if (c.outputs.find("t.txt") != std::string::npos) {
      // The first three scenes play; the show ends at the load before the
      // fourth, which begins at frame 1396, during frame 1395, whose picture
      // is then the one the third scene left.
      const std::vector<std::string> trace = FileLines(folder.File("t.txt"));
      ASSERT_EQ(trace.size(), 1395u) << what;
      for (size_t i = 0; i + 1 < trace.size(); ++i) {
        ASSERT_EQ(trace[i], golden[i]) << what << ": line " << i + 1;
      }
      EXPECT_EQ(trace.back().rfind("1395 13h ", 0), 0u) << what << ": " << trace.back();
    }
    if (c.outputs.find("v.mkv") != std::string::npos) {
      const std::vector<uint8_t> video = ReadFile(folder.File("v.mkv"));
      const std::string text = "Runtime error";
      EXPECT_EQ(std::search(video.begin(), video.end(), text.begin(), text.end()), video.end()) << what;
      const ShellResult probe = Shell(folder.path(), "ffprobe -v error -count_frames v.mkv");
      EXPECT_EQ(probe.err, "") << what << ": the video plays";
    }
  }
}

// Paths in messages are written as option values are: control characters
// as \xHH, so that a message stays one line.
TEST(HostRobust, MessagesShowThePathsTheyQuoteOnOneLine) {
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"--headless --dos-folder \"$(printf 'a\\nb')\"", "--dos-folder takes a folder; a\\x0Ab is none"},
      {"--headless --trace \"$(printf 'no\\rdir/t.txt')\"",
       "cannot write the trace file no\\x0Ddir/t.txt: No such file or directory"},
      {"--record \"$(printf 'no\\033dir/v.mp4')\"",
       "cannot record no\\x1Bdir/v.mp4: the file cannot be opened (No such file or directory)"},
      {"--headless --screenshot 3 \"$(printf 'no\\ndir/s.png')\"",
       "cannot write no\\x0Adir/s.png: No such file or directory"},
      {"--headless --to 2 --frames \"$(printf '/dev/null/\\nf')\"",
       "cannot make the folder /dev/null/\\x0Af: Not a directory"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    const ShellResult r = Shell(folder.path(), "'" + BuiltProgram() + "' " + c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_EQ(r.err, "zenoflux.exe: " + c.message + "\n") << c.args;
  }
}

// A repeated output option is refused before anything is made.
TEST(HostRobust, AnOutputGivenTwiceIsRefusedBeforeAnyFileIsMade) {
  TempFolder folder;
  const ShellResult r = Shell(
      folder.path(), "'" + BuiltProgram() + "' --headless --trace a.txt --screenshot 3 s.png --trace b.txt");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "zenoflux.exe: --trace is given twice\n");
  for (const char* file : {"a.txt", "b.txt", "s.png"}) {
    EXPECT_FALSE(std::filesystem::exists(folder.File(file))) << file;
  }
}

// The video's libraries keep their log lines to themselves unless
// ZENOFLUX_LIBRARY_LOG asks for them: a failure is said in the program's
// one line. A WebP picture is at most 16383 pixels wide, which its encoder
// says in a line of its own. And the largest video size the command line
// takes, the widest, records.
TEST(HostRobust, LibraryLogLinesStayOffStandardErrorUnlessAskedFor) {
  TempFolder folder;
  const std::string record =
      "'" + BuiltProgram() + "' --clock 21:30:00.00 --to 2 --record p.webp --size 16384x48";
  const ShellResult quiet = Shell(folder.path(), record);
  EXPECT_EQ(quiet.code, 2);
  EXPECT_TRUE(OneLine(quiet.err)) << quiet.err;
  EXPECT_EQ(quiet.err.rfind("zenoflux.exe: cannot record p.webp: ", 0), 0u) << quiet.err;
  EXPECT_FALSE(std::filesystem::exists(folder.File("p.webp"))) << "no clip left half made";
  const ShellResult asked = Shell(folder.path(), "ZENOFLUX_LIBRARY_LOG=1 " + record);
  EXPECT_EQ(asked.code, 2);
  EXPECT_FALSE(OneLine(asked.err)) << "the library's own line comes too: " << asked.err;
  EXPECT_NE(asked.err.find(quiet.err), std::string::npos) << asked.err;

  const ShellResult widest = Shell(
      folder.path(), "'" + BuiltProgram() + "' --clock 21:30:00.00 --to 2 --record w.mkv --size 16384x48");
  EXPECT_EQ(widest.code, 0) << widest.err;
  EXPECT_TRUE(OneLine(widest.err)) << widest.err;
  EXPECT_EQ(widest.err.rfind("zenoflux.exe: recorded w.mkv: 2 frames, ", 0), 0u) << "the summary alone";
  EXPECT_TRUE(std::filesystem::exists(folder.File("w.mkv")));
}

// The worker threads of a run are one fewer than the processors the program
// may run on, from one to six, however many more the machine has.
TEST(HostRobust, WorkersAreCountedFromTheProcessorsTheProgramMayRunOn) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> processors;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &all)) processors.push_back(c);
  }
  struct Case {
    size_t allowed;
    int workers;
  };
  const Case cases[] = {{1, 1}, {2, 1}, {3, 2}, {7, 6}, {8, 6}};
  for (const Case& c : cases) {
    if (c.allowed > processors.size()) continue;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (size_t i = 0; i < c.allowed; ++i) CPU_SET(processors[i], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(FramePipeline::DefaultWorkers(), c.workers) << c.allowed << " processors";
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  if (processors.size() < 3) GTEST_SKIP() << "only " << processors.size() << " processors to choose from";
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
