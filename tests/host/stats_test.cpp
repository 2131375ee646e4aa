// --stats: a header line, then one CSV line of figures per frame of the
// range, with every output.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    for (std::string cell; std::getline(s, cell, ',');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

TEST(HostStats, OneLinePerFrameOfTheRangeWithEveryOutput) {
  TempFolder folder;
  const std::string stats = folder.File("s.csv"), trace = folder.File("t.txt"), frames = folder.File("f");
  // The slide-in of the painting, frames 5309 to 5388, and two frames of the
  // lens's entry; PNG frames and a trace at the same time.
  const ShellResult r = Shell(BuildDir(), "./zenoflux.exe --clock 21:30:00.00 --scene 9 --to 5390 --stats '" +
                                              stats + "' --trace '" + trace + "' --frames '" + frames + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto rows = ReadCsv(stats);
  ASSERT_EQ(rows.size(), 1u + 82);
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"frame", "scene", "stage", "mode", "start_address", "bytes_written",
                                      "colours_changed", "port_writes", "status_reads"}));
  for (size_t i = 0; i < 82; ++i) {
    const auto& row = rows[i + 1];
    ASSERT_EQ(row.size(), 9u);
    EXPECT_EQ(row[0], std::to_string(5309 + i));
    EXPECT_EQ(row[1], "9");
    EXPECT_EQ(row[3], "13h");
    if (i < 80) {
      // The start address steps from 65457 (-79) to 0, one column of 4 x 200
      // bytes a frame, no colour changed, the next start address sent (four
      // port writes) but in the last.
      EXPECT_EQ(row[2], "slide-in");
      EXPECT_EQ(row[4], std::to_string((65457 + i) % 65536));
      EXPECT_EQ(row[5], "800");
      EXPECT_EQ(row[6], "0");
      EXPECT_EQ(row[7], i < 79 ? "4" : "0");
    } else {
      EXPECT_EQ(row[2], "entry");
      EXPECT_EQ(row[4], "0");
    }
  }
}

TEST(HostStats, AHeadlessRunWithoutPicturesAndAWrongFolder) {
  TempFolder folder;
  const std::string stats = folder.File("s.csv");
  ShellResult r =
      Shell(BuildDir(),
            "./zenoflux.exe --headless --clock 21:30:00.00 --from 8078 --to 8080 --stats '" + stats + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto rows = ReadCsv(stats);
  ASSERT_EQ(rows.size(), 4u);
  // The palette waves: 27 colours sent a frame, four port writes each.
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][2], "green in");
    EXPECT_EQ(rows[i][5], "0");
    EXPECT_EQ(rows[i][7], "108");
  }
  r = Shell(BuildDir(), "./zenoflux.exe --headless --to 2 --stats " + folder.File("none/s.csv"));
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("cannot write the figures file"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zenoflux::testing
