// The packer's handling of chunk files: named one by one, missing, or in a
// folder that is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/show.h"
#include "tests/harness.h"
#include "tools/pack/checks.h"

namespace zenoflux::testing {
namespace {

std::string Program() { return BuildDir() + "/zenoflux-program"; }

// The arguments join the shell command as they stand, so callers put their own quotes round paths.
// The command runs in "/", which is why the paths given are full ones.
PackRun PackWith(const TempFolder& folder, const std::string& arguments) {
  const ShellResult r = Shell("/", "'" + BuildDir() + "/zenoflux-pack' --program '" + Program() + "' " +
                                       arguments + " --out '" + folder.File("out.exe") + "'");
  // The last field says whether out.exe has any content, so a file left by an earlier run in the
  // same folder would count as built.
  return PackRun{r.code, r.err, !ReadFile(folder.File("out.exe")).empty()};
}

TEST(Packer, AChunkNamedOnTheCommandLineTakesThePlaceOfTheFolders) {
  TempFolder folder;
  const std::string data = SourceDir() + "/data";
  std::vector<uint8_t> strip = ReadFile(ChunkFile(data, 1));
  // Fixes the starting size, so that dropping one byte gives the 40599 in the message below.
  ASSERT_EQ(strip.size(), 40600u);
  strip.pop_back();
  WriteFile(folder.File("short-strip.bin"), strip);
  EXPECT_TRUE(PackedAsExpected(PackWith(folder, "--data '" + data + "'"), ""));
  // The first run built out.exe; it has to go, or the refused runs below would seem to have built
  // something.
  std::filesystem::remove(folder.File("out.exe"));
  EXPECT_TRUE(PackedAsExpected(
      PackWith(folder, "--data '" + data + "' --chunk 1 '" + folder.File("short-strip.bin") + "'"),
      "short-strip.bin holds 40599 bytes; chunk 1 is 40600 bytes"));
  // none.bin is never written. Chunk 3 in the data folder does not step in for the missing named
  // file.
  EXPECT_TRUE(
      PackedAsExpected(PackWith(folder, "--data '" + data + "' --chunk 3 '" + folder.File("none.bin") + "'"),
                       "chunk 3: " + folder.File("none.bin") + " is not a file"));
  EXPECT_TRUE(PackedAsExpected(PackWith(folder, "--data '" + data + "' --chunk 14 x.bin"),
                               "--chunk takes a chunk number from 1 to 13"));
  EXPECT_TRUE(PackedAsExpected(PackWith(folder, "--data '" + folder.File("nowhere") + "'"),
                               "the data folder " + folder.File("nowhere") + " is not a folder"));
}

// A chunk without a file is refused: the block is never built with a hole.
TEST(Packer, AChunkWithoutAFile) {
  TempFolder folder;
  for (int n = 1; n <= 13; ++n) {
    const std::string file = ChunkFile(SourceDir() + "/data", n);
    // Leaves out chunk 2 and copies the others under their own file names, so the refusal can name
    // just that one.
    if (n != 2 && !file.empty()) {
      std::filesystem::copy_file(file, folder.File(std::filesystem::path(file).filename().string()));
    }
  }
  const PackRun r = RunPackerAlone(Program(), folder.path(), folder.File("out.exe"));
  EXPECT_TRUE(PackedAsExpected(r, "chunk 2 has no file"));
}

}  // namespace
}  // namespace zenoflux::testing
