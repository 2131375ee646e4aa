// Writing the generated content into data/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace content {

// The folder the generator writes; every file it writes is byte-for-byte the
// same on every run.
struct Output {
  std::string folder;
  std::string previewFolder;  // empty: no previews
  void WriteBinary(const std::string& name, const std::vector<uint8_t>& bytes) const;
  void WriteText(const std::string& name, const std::string& text) const;
  // A picture for people to look at (PGM, levels scaled from 0..maxLevel),
  // written only when a preview folder is given.
  void Preview(const std::string& name, int width, int height, const std::vector<uint8_t>& levels,
               int maxLevel) const;
};

// C++ source text of a constant byte table, sixteen values a line.
std::string ByteTable(const std::string& name, const std::vector<uint8_t>& bytes);

// Every generator, in the order the show uses its content.
void GenerateOpeningCaptions(const Output& out);
void GenerateLogo(const Output& out);
void GenerateCaptionModel(const Output& out);
void GenerateScrollStrip(const Output& out);
void GenerateFloorPicture(const Output& out);
void GenerateTitleBanner(const Output& out);
// The star sky (returned too: the sparkle paths start on its stars) and the
// sparkle paths.
std::vector<uint8_t> GenerateStarSky(const Output& out);
void GenerateSparklePaths(const Output& out, const std::vector<uint8_t>& starPicture);
// The end scroller's three text pages.
void GenerateTextPages(const Output& out);
void GenerateDotPicture(const Output& out);
void GenerateBevelCaption(const Output& out);
// The lens scene: its lens table, the caption picture (chunk 7), the painting
// (chunk 8) and the painting's palette (chunk 9).
void GenerateLensTable(const Output& out);
void GenerateLensCaption(const Output& out);
void GeneratePainting(const Output& out);
// The BIOS's fonts of 8 x 8, 8 x 14 and 8 x 16 cells.
void GenerateFonts(const Output& out);

}  // namespace content
