// The built program: a whole headless run with its trace, the command line,
// and the content generator reproducing data/ byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "control/show.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

TEST(Program, WholeHeadlessRunWritesOneTraceLinePerFrame) {
  TempFolder folder;
  const std::string trace = folder.File("trace.txt");
  const ShellResult r =
      Shell(BuildDir(), "./zenoflux.exe --headless --clock 21:30:00.00 --trace '" + trace + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::ifstream in(trace);
  const std::regex shape("([0-9]+) (13h|12h) ([0-9a-f]{16})");
  std::string line;
  uint64_t expected = 1;
  std::string lastMode = "13h";
  while (std::getline(in, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    ASSERT_EQ(std::stoull(m[1]), expected) << "frames are numbered from 1 without gaps";
    if (m[2] == "13h") {
      EXPECT_EQ(lastMode, "13h") << "the show ends in mode 12h";
    }
    lastMode = m[2];
    ++expected;
  }
  EXPECT_GE(expected - 1, 362u);

  // The same clock gives the same show, frame for frame.
  const std::string again = folder.File("again.txt");
  ASSERT_EQ(Shell(BuildDir(), "./zenoflux.exe --headless --clock 21:30:00.00 --trace '" + again + "'").code,
            0);
  EXPECT_EQ(ReadFile(trace), ReadFile(again));
  // Its pictures made on worker threads, reused where frames repeat: the
  // golden trace, byte for byte.
  EXPECT_TRUE(ReadFile(trace) == ReadFile(SourceDir() + "/tests/golden/show-trace.txt"))
      << "the command line's trace differs from tests/golden/show-trace.txt";
}

TEST(Program, BadCommandLinesExitWithCode2AndOneLine) {
  const char* lines[] = {"--bogus",
                         "--memory",
                         "--memory 12Q",
                         "--memory 700K",
                         "--adapter cga",
                         "--clock 25:00:00.00",
                         "--keys 10:Hyper",
                         "--keys 0:Esc",
                         "--trace /nonexistent/dir/t",
                         "--screenshot 5 shot.jpg",
                         "--dos-folder /nonexistent/dir"};
  for (const char* args : lines) {
    const ShellResult r = Shell(BuildDir(), std::string("./zenoflux.exe --headless ") + args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_FALSE(r.err.empty()) << args;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << args << ": one line, " << r.err;
  }
  const ShellResult help = Shell(BuildDir(), "./zenoflux.exe --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--trace"), std::string::npos);
}

// The packer wrote the real offset of the data block into the program's
// DataOffset record: the block is the last 533640 bytes of the file.
TEST(Program, DataOffsetIsTheRealOffsetOfTheBlock) {
  const std::vector<uint8_t> file = ReadFile(BuiltProgram());
  ASSERT_GT(file.size(), size_t(DataBlockSize));
  const DataOffsetField record = FindDataOffsetField(file);
  ASSERT_LT(record.at, file.size());
  EXPECT_TRUE(record.once) << "one record only";
  EXPECT_EQ(size_t(record.value), file.size() - size_t(DataBlockSize));
}

TEST(Content, GeneratorReproducesDataByteForByte) {
  TempFolder folder;
  const ShellResult r = Shell(BuildDir(), "./zenoflux-content '" + folder.path() + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::filesystem::path data = SourceDir() + "/data";
  std::set<std::string> committed, generated;
  for (const auto& e : std::filesystem::directory_iterator(data)) {
    if (e.path().filename().string()[0] != '.') committed.insert(e.path().filename().string());
  }
  for (const auto& e : std::filesystem::directory_iterator(folder.path())) {
    generated.insert(e.path().filename().string());
  }
  EXPECT_EQ(committed, generated);
  for (const std::string& name : generated) {
    EXPECT_TRUE(ReadFile(folder.File(name)) == ReadFile((data / name).string()))
        << name << " differs from data/";
  }
}

// The generator takes an option for what it is: --help prints the usage
// and writes nothing, another word starting with "-" is refused.
TEST(Content, GeneratorTakesNoOptionForAFolder) {
  TempFolder folder;
  const ShellResult help = Shell(folder.path(), "'" + BuildDir() + "/zenoflux-content' --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, "usage: zenoflux-content FOLDER [--preview FOLDER]\n");
  const ShellResult other = Shell(folder.path(), "'" + BuildDir() + "/zenoflux-content' --out");
  EXPECT_EQ(other.code, 2);
  EXPECT_EQ(other.err, "usage: zenoflux-content FOLDER [--preview FOLDER]\n");
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "no folder made";
}

}  // namespace
}  // namespace zenoflux::testing
