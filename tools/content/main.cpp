// zenoflux-content: draws the show's pictures and tables into data/.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "tools/content/output.h"

int main(int argc, char** argv) {
  const char* usage = "usage: zenoflux-content FOLDER [--preview FOLDER]\n";
  // A folder is named, not an option: "--help" asks for the usage, and
  // no other word starting with "-" is taken as a folder to write into.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(usage, stdout);
    return 0;
  }
  if ((argc != 2 && !(argc == 4 && std::string(argv[2]) == "--preview")) || argv[1][0] == '-' ||
      (argc == 4 && argv[3][0] == '-')) {
    std::fputs(usage, stderr);
    return 2;
  }
  try {
    std::filesystem::create_directories(argv[1]);
    content::Output out{argv[1], argc == 4 ? argv[3] : ""};
    if (!out.previewFolder.empty()) std::filesystem::create_directories(out.previewFolder);
    content::GenerateOpeningCaptions(out);
    content::GenerateLogo(out);
    content::GenerateCaptionModel(out);
    content::GenerateScrollStrip(out);
    content::GenerateFloorPicture(out);
    content::GenerateTitleBanner(out);
    content::GenerateSparklePaths(out, content::GenerateStarSky(out));
    content::GenerateTextPages(out);
    content::GenerateDotPicture(out);
    content::GenerateBevelCaption(out);
    content::GenerateLensTable(out);
    content::GenerateLensCaption(out);
    content::GeneratePainting(out);
    content::GenerateFonts(out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zenoflux-content: %s\n", e.what());
    return 1;
  }
  return 0;
}
