// zenoflux-content: draws the show's pictures and tables into data/.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "tools/content/output.h"

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--preview")) {
    std::fprintf(stderr, "usage: zenoflux-content FOLDER [--preview FOLDER]\n");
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
