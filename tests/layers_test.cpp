// The layers of the source: no folder includes from a layer above it. The
// emulated PC knows nothing of the program (of data/ it takes only its own
// fonts, which the content generator draws); the run-time and the show reach
// the PC only as the program's CPU (machine/cpu.h) and never a front-end; the
// packer takes the data block's layout and nothing of the show.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

// The files a source file includes from the tree ("folder/file.h").
std::vector<std::string> IncludesOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> includes;
  const std::string directive = "#include \"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(directive, 0) != 0) continue;
    const size_t end = line.find('"', directive.size());
    if (end != std::string::npos) includes.push_back(line.substr(directive.size(), end - directive.size()));
  }
  return includes;
}

bool StartsWithAny(const std::string& include, const std::vector<std::string>& prefixes) {
  for (const std::string& p : prefixes) {
    if (include.rfind(p, 0) == 0) return true;
  }
  return false;
}

TEST(Layers, NoFolderIncludesFromALayerAboveIt) {
  const std::vector<std::string> programSide = {"machine/cpu.h", "machine/types.h", "runtime/"};
  struct Layer {
    std::string folder;
    std::vector<std::string> allowed;  // prefixes of what its files may include
  };
  const std::vector<Layer> layers = {
      {"machine", {"machine/", "data/fonts.inc"}},
      {"runtime", programSide},
      {"control",
       {"machine/cpu.h", "machine/types.h", "runtime/", "control/", "display/", "scenes/", "data/"}},
      {"display", {"machine/cpu.h", "machine/types.h", "runtime/", "display/"}},
      {"scenes", {"machine/cpu.h", "machine/types.h", "runtime/", "display/", "scenes/", "data/"}},
      {"tools/pack", {"control/data_block.h", "tools/pack/"}},
  };
  size_t files = 0;
  for (const Layer& layer : layers) {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(SourceDir() + "/" + layer.folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".h" && extension != ".cpp") continue;
      ++files;
      for (const std::string& include : IncludesOf(entry.path())) {
        EXPECT_TRUE(StartsWithAny(include, layer.allowed))
            << entry.path().lexically_relative(SourceDir()).string() << " includes " << include;
      }
    }
  }
  EXPECT_GT(files, 40u) << "the folders were read";
}

}  // namespace
}  // namespace zenoflux::testing
