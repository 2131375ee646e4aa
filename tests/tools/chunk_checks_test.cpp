// The packer's checks of the chunk properties the scenes rely on: every chunk
// of the show's own data is packed, and a chunk broken in one place is
// refused with a message that says where.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Serves SetStripPixel and the cases that blank whole strip rows; 1400 * 29 gives the 40600 bytes
// that the first size message names.
constexpr int StripWidth = 29;  // chunk 1: 1400 rows of 29 bytes
// A step takes two bytes, so a path fills 200 bytes and path p begins at byte 200 * p.
constexpr int StepCount = 100;  // chunk 5: 50 paths of 100 steps

std::string ShippedFile(int chunk) { return ChunkFile(SourceDir() + "/data", chunk); }
Bytes Shipped(int chunk) { return ReadFile(ShippedFile(chunk)); }

// The packer on the show's chunks with chunk `chunk` replaced by `bytes`,
// appended to a stand-in program (its DataOffset record is all the packer
// needs).
PackRun PackWithChunk(const TempFolder& folder, int chunk, const Bytes& bytes) {
  std::filesystem::create_directories(folder.File("data"));
  // The changed bytes go under the shipped file's own name, cut free of its folders, so the packer
  // meets them where it would look for the original.
  WriteFile(folder.File("data/") + std::filesystem::path(ShippedFile(chunk)).filename().string(), bytes);
  std::string marker = "program ZENOFLUX-DATAAT=";
  // The four zero bytes are appended by count, because a zero written inside the literal would end
  // the string there.
  marker.append(4, '\0');
  WriteFile(folder.File("program"), Bytes(marker.begin(), marker.end()));
  return RunPacker(folder.File("program"), folder.File("data"), folder.File("out.exe"));
}

// Reads a step as a 16-bit screen offset, low byte first. Path 7 step 0 lies in bytes 1400 and
// 1401, and bytes 0 and 250 there would give 250 * 256 = 64000. The index is not checked, so path
// and step must lie inside the table.
int PathStep(const Bytes& table, int path, int step) {
  return table[size_t(2 * (StepCount * path + step))] |
         (table[size_t(2 * (StepCount * path + step)) + 1] << 8);
}

// The inverse of PathStep, with the same byte order. The offset must fit 16 bits, since higher
// bits are dropped; 64000 still fits, which lets a case store an offset just past the last pixel,
// 63999.
void SetPathStep(Bytes& table, int path, int step, int offset) {
  table[size_t(2 * (StepCount * path + step))] = uint8_t(offset & 0xFF);
  table[size_t(2 * (StepCount * path + step)) + 1] = uint8_t(offset >> 8);
}

// The first figure pixel of a dot picture, and the first background pixel
// after it.
size_t FirstFigurePixel(const Bytes& b) {
  // Colour 19 is the background, so the search stops at the first byte that differs. A picture
  // without a figure gives b.size(), which callers must not use as an index.
  return size_t(std::find_if(b.begin(), b.end(), [](uint8_t c) { return c != 19; }) - b.begin());
}
size_t FirstGroundAfterFigure(const Bytes& b) {
  // The search begins at the figure, not at the start of the picture, so the background before the
  // figure is passed over. Without a later 19 the result is b.size().
  return size_t(std::find(b.begin() + long(FirstFigurePixel(b)), b.end(), 19) - b.begin());
}

using Change = std::function<void(Bytes&)>;

// For the cases that pack a chunk as it is shipped; their message is empty.
Change Unchanged() {
  return [](Bytes&) {};
}
Change SetByte(size_t at, uint8_t v) {
  // The values are captured by copy because the function is stored in the case table and runs long
  // after SetByte has returned. The index is not checked against the chunk's size.
  return [=](Bytes& c) { c[at] = v; };
}
// Row 157 byte 9 becomes offset 157 * 29 + 9 = 4562. The cast to size_t comes before the
// multiplication, so the sum is done in that type.
Change SetStripPixel(int row, int column, uint8_t v) { return SetByte(size_t(row) * StripWidth + column, v); }
// For pictures 320 pixels wide: x 5, y 2 becomes offset 645, the number the expected message
// repeats.
Change SetPicturePixel(int x, int y, uint8_t v) { return SetByte(size_t(320 * y + x), v); }
Change DropLastByte() {
  // Needs a chunk that is not empty; the test asserts that before it applies a change.
  return [](Bytes& c) { c.pop_back(); };
}

// One row of the table: which shipped chunk to take, how to break it and what the packer should
// say. The text in `what` appears in failure output and also becomes the test's name, so within a
// chunk it must stay unique once everything but letters and digits is removed.
struct Case {
  int chunk;
  const char* what;
  Change change;
  // A fragment of the message is enough, as in ") is 18", where the position before it is left out
  // because it depends on the picture.
  std::string message;  // empty: the block is built
};

// The table is built on the first call and then shared, so the test registration, the naming and
// the tests see the same rows under the same indices whichever of them asks first.
const std::vector<Case>& Cases() {
  // The lambda is called on the spot, which gives the longer changes below names of their own
  // before the list uses them.
  static const std::vector<Case> cases = [] {
    // A floor row that uses the next table row from x = 200 on.
    const Change torn = [](Bytes& c) {
      for (int x = 200; x < 320; ++x)
        c[size_t(320) * 70 + x] = static_cast<uint8_t>((c[size_t(320) * 70 + x] + 16) % 221 + 1);
    };
    // Floor rows 75..99 moved three rows down and rows 75..77 taken from row
    // 90: the table row jumps between rows 74 and 75.
    const Change skipped = [](Bytes& c) {
      // From the bottom up, so that row r - 3 is read before it is overwritten. Going down instead
      // would repeat rows 72..74 over the whole stretch.
      for (int r = 99; r >= 75; --r) {
        for (int x = 0; x < 320; ++x) c[size_t(320) * r + x] = c[size_t(320) * (r - 3) + x];
      }
      // Row 90 has already been shifted by now and holds what was row 87.
      for (int r = 75; r < 78; ++r) {
        for (int x = 0; x < 320; ++x) c[size_t(320) * r + x] = c[size_t(320) * 90 + x];
      }
    };
    // Floor columns that jump by two or three cells at x = 100 of the bottom row.
    const Change stepped = [](Bytes& c) {
      for (int x = 100; x < 320; ++x) {
        // Counting from 0 lets v / 17 give the table row and v % 17 the table column.
        const int v = c[size_t(320) * 99 + x] - 1;
        // Moves two columns on within the same table row, wrapping at its end: cell 17 has v = 16,
        // column 16, and becomes column 18 % 17 = 1, which is cell 2. Pixels left of x = 100 keep
        // their cells, so the break shows exactly there.
        c[size_t(320) * 99 + x] = static_cast<uint8_t>(1 + v / 17 * 17 + (v % 17 + 2) % 17);
      }
    };
    // Bevel face 3 all round (12, 12), with a half-bright pixel of it in the middle.
    const Change enclosed = [](Bytes& c) {
      // The block is 3 by 3, so all eight neighbours of the middle pixel belong to face 3 and none
      // is background.
      for (int y = 11; y <= 13; ++y) {
        for (int x = 11; x <= 13; ++x) c[size_t(320 * y + x)] = 3;
      }
      // Written after the loops, which would otherwise put 3 back here. The offset is 3852, as in
      // the expected message.
      c[320 * 12 + 12] = 24;
    };
    return std::vector<Case>{
        // Chunk 1, the scroll strip.
        {1, "the generated strip", Unchanged(), ""},
        {1, "one byte short", DropLastByte(), "chunk 1 is 40600 bytes"},
        {1, "a pixel above the stored groups", SetStripPixel(100, 5, 1),
         "rows 0..160 hold the stored groups"},
        {1, "row 157 in group 0", SetStripPixel(157, 9, 0), "row 157 byte 9 is 0, not 16"},
        {1, "row 158's first byte in its row's group", SetStripPixel(158, 0, 32),
         "row 158 byte 0 is 32, not 16"},
        {1, "row 160 in group 3", SetStripPixel(160, 28, 48), "row 160 byte 28 is 48, not 64"},
        {1, "a letter pixel in group 0", SetStripPixel(700, 3, 15), "rows 161..1399 hold 64 + level"},
        {1, "a byte beyond the colour table", SetStripPixel(500, 10, 80), "row 500 byte 10 is 80"},
        {1, "a lit left border", SetStripPixel(300, 0, 70), "columns 0 and 28 are black"},
        {1, "a lit right border", SetStripPixel(900, 28, 65), "row 900 byte 28 is 65, not 64"},
        {1, "a letter below row 1039", SetStripPixel(1100, 14, 75), "rows 1040..1399 are blank"},
        {1, "a strip that starts 20 rows late",
         [](Bytes& c) { std::fill(c.begin() + 161 * StripWidth, c.begin() + 181 * StripWidth, uint8_t(64)); },
         "the strip's window is never dark for more than 4 frames: it is dark for "},
        {1, "a gap of 170 blank rows between words",
         [](Bytes& c) { std::fill(c.begin() + 500 * StripWidth, c.begin() + 670 * StripWidth, uint8_t(64)); },
         "the strip's window is never dark for more than 4 frames: it is dark for "},
        // Chunk 2, the floor picture.
        {2, "the generated floor", Unchanged(), ""},
        {2, "a floor one byte short", DropLastByte(), "chunk 2 is 32000 bytes"},
        {2, "a black floor pixel", SetByte(320 * 40 + 7, 0),
         "every byte is a glow cell 1..221: row 40 x 7 is 0"},
        {2, "a floor pixel in the glow band", SetByte(320 * 99 + 319, 222), "row 99 x 319 is 222"},
        {2, "a row torn between two table rows", torn, "every picture row uses one table row: row 70 x 200"},
        {2, "table rows skipped near the front", skipped,
         "in the lower half the table row falls by one per band"},
        {2, "cells that jump by two", stepped,
         "along a row the table column rises by one per cell: row 99 x 100"},
        // Chunk 3, the title banner.
        {3, "the generated banner", Unchanged(), ""},
        {3, "a banner one byte long", [](Bytes& c) { c.push_back(0); }, "chunk 3 is 1683 bytes"},
        {3, "a banner pixel of the glow band", SetByte(99 * 8 + 40, 226),
         "banner colours are 0 and 227..239: row 8 column 40 is 226"},
        {3, "a pixel in column 97", SetByte(99 * 5 + 97, 230),
         "columns 97 and 98 are 0: row 5 column 97 is 230"},
        {3, "a pixel in column 98", SetByte(99 * 16 + 98, 227), "row 16 column 98 is 227"},
        {3, "a banner without an outline",
         [](Bytes& c) {
           // Takes out colour 227 and leaves the other colours alone, so the lettering's fill is
           // still there when the outline is missed.
           for (uint8_t& v : c) v = v == 227 ? 0 : v;
         },
         "the banner has no outline"},
        {3, "lettering moved down two rows",
         [](Bytes& c) {
           // Runs upward from the last row because each row is copied from the one two above it,
           // which must still be unchanged. The two rows left without a source become 0, so the 5
           // rows above the lettering in the message are 3 of its own and 2 added.
           for (int r = 16; r >= 0; --r) {
             for (int x = 0; x < 99; ++x) c[size_t(99 * r + x)] = r >= 2 ? c[size_t(99 * (r - 2) + x)] : 0;
           }
         },
         "the lettering is centred in the banner's rows: it has 5 rows above it and 0 below"},
        {3, "lettering moved right four columns",
         [](Bytes& c) {
           for (int r = 0; r < 17; ++r) {
             // Right to left, so column x - 4 is read before it is replaced. Columns 97 and 98 are
             // left out, which keeps them as shipped and leaves the rule about them unbroken. The
             // 7 columns in the message are 3 and the 4 added.
             for (int x = 96; x >= 0; --x) c[size_t(99 * r + x)] = x >= 4 ? c[size_t(99 * r + x - 4)] : 0;
           }
         },
         "the lettering is centred in columns 0..96: it has 7 columns left of it and 0 right of it"},
        {3, "a top fill row from the dark end",
         [](Bytes& c) { std::replace(c.begin(), c.end(), uint8_t(228), uint8_t(238)); },
         "the lettering's top fill row is the brightest red, 228: row 4 is filled from 238"},
        {3, "a fill that brightens downward",
         [](Bytes& c) {
           // A lower number is a brighter red here, so 229 in row 12 below 231 in row 11 breaks
           // the order. Pixels of row 12 with other colours are kept.
           for (int x = 0; x < 97; ++x)
             c[size_t(99 * 12 + x)] = c[size_t(99 * 12 + x)] == 232 ? 229 : c[size_t(99 * 12 + x)];
         },
         "the lettering's fill grows no brighter downward: row 12 is filled from 229, the row above from "
         "231"},
        // Chunk 4, the star picture, and chunk 5, the sparkle paths that start on its stars.
        {4, "the generated star picture", Unchanged(), ""},
        {4, "a colour outside the sky's", SetByte(321, 239),
         "every pixel is 0, 222..226 or 240..254: offset 321 (x 1, y 1) is 239"},
        {4, "a gap in the glow band", SetByte(320 * 96 + 5, 0),
         "rows 94..98 are the glow band 226, 225, 224, 223, 222 across the whole width, but for faint stars "
         "(240..245): offset 30725 (x 5, y 96) is 0, not 224"},
        {4, "a bright star in the glow band", SetByte(320 * 98 + 300, 246),
         "offset 31660 (x 300, y 98) is 246, not 222"},
        {4, "a faint star in the glow band", SetByte(320 * 95 + 17, 245), ""},
        {4, "a glow colour above the band", SetByte(320 * 93 + 10, 226),
         "the glow colours 222..226 lie in rows 94..98 only: offset 29770 (x 10, y 93) is 226"},
        {4, "too few sparkle stars",
         [](Bytes& p) { std::replace(p.begin(), p.end(), uint8_t(254), uint8_t(253)); },
         "the sparkle paths need exactly 50 stars of colour 254; the star picture has 0"},
        {4, "a star of colour 254 more than the paths", SetByte(320 * 150 + 3, 254),
         "the sparkle paths need exactly 50 stars of colour 254; the star picture has 51"},
        {4, "a path that starts off its star", [](Bytes& p) { p[size_t(PathStep(Shipped(5), 7, 0))] = 253; },
         "every sparkle path starts on a star of colour 254 of the star picture (chunk 4): path 7 starts at"},
        {5, "the generated sparkle paths", Unchanged(), ""},
        {5, "an offset off the screen", [](Bytes& t) { SetPathStep(t, 3, 50, 64000); },
         "every offset lies on the screen (0..63999): path 3 step 50 is offset 64000"},
        {5, "a jump of three pixels", [](Bytes& t) { SetPathStep(t, 9, 60, PathStep(t, 9, 59) + 3); },
         "a step moves at most 2 pixels across and 1 row up or down: path 9 step 60 moves"},
        {5, "a jump of two rows", [](Bytes& t) { SetPathStep(t, 9, 0, PathStep(t, 9, 1) - 640); },
         "a step moves at most 2 pixels across and 1 row up or down: path 9 step 1 moves"},
        {5, "starts out of screen order",
         [](Bytes& t) {
           // Swaps paths 4 and 5 whole, step by step. Each path's own moves and end stay intact,
           // and what changes is the order in which the two starts appear.
           for (int s = 0; s < StepCount; ++s) {
             const int a = PathStep(t, 4, s);
             SetPathStep(t, 4, s, PathStep(t, 5, s));
             SetPathStep(t, 5, s, a);
           }
         },
         "the paths start on distinct places in screen order: path 5 starts at"},
        {5, "two paths ending on one pixel", [](Bytes& t) { SetPathStep(t, 12, 99, PathStep(t, 11, 99)); },
         "the paths end on 50 distinct pixels: path 12 ends where another does"},
        {5, "an end outside the figure",
         [](Bytes& t) {
           // Offset 320 * 86 + 160 = 27680 is in a permitted column but one row above the
           // permitted rows 87..112. The last five steps all rest there.
           for (int s = 95; s < StepCount; ++s) SetPathStep(t, 0, s, 320 * 86 + 160);
         },
         "the paths end inside columns 157..163 and rows 87..112: path 0 ends at offset 27680 (x 160, y 86)"},
        // Chunk 6, the dot picture.
        {6, "the generated dot picture", Unchanged(), ""},
        {6, "one byte short", DropLastByte(), "holds 588 bytes; chunk 6 is 589 bytes"},
        {6, "a colour 0", [](Bytes& b) { b[FirstFigurePixel(b)] = 0; },
         "every pixel is a colour 1..19: pixel "},
        {6, "a colour 20 in the last pixel", SetByte(588, 20),
         "every pixel is a colour 1..19: pixel 588 (column 30, row 18) is 20"},
        {6, "a figure pixel in the corner",
         [](Bytes& b) {
           // Must come before the corner is set: with b[0] already 4, FirstFigurePixel would
           // return 0 and this line would undo the change. Turning one figure pixel into
           // background also makes up for the new one in the corner, so the figure's pixel count
           // stays the same.
           b[FirstFigurePixel(b)] = 19;
           b[0] = 4;
         },
         "the top-left pixel is background (19): it is 4"},
        {6, "311 figure pixels", [](Bytes& b) { b[FirstFigurePixel(b)] = 19; },
         "the explosion needs exactly 312 figure pixels (colours other than 19); the dot picture has 311"},
        {6, "313 figure pixels", [](Bytes& b) { b[FirstGroundAfterFigure(b)] = 18; },
         "the explosion needs exactly 312 figure pixels (colours other than 19); the dot picture has 313"},
        {6, "a figure shade at level 18", [](Bytes& b) { b[FirstFigurePixel(b)] = 14; },
         "every figure shade is at level 21 or more (colours 1..13): pixel "},
        {6, "the darkest shade", [](Bytes& b) { b[FirstFigurePixel(b)] = 18; }, ") is 18"},
        // Chunks 7, 8 and 9: the lens scene's caption, painting and palette.
        {7, "the generated lens caption", Unchanged(), ""},
        {7, "caption colour 0", SetByte(321, 0),
         "every pixel is a background colour 1..61 or a text colour 65..125: offset 321 (x 1, y 1) is 0"},
        {7, "caption colour 62", SetByte(5, 62), "offset 5 (x 5, y 0) is 62"},
        {7, "caption colour 64", SetByte(640, 64), "offset 640 (x 0, y 2) is 64"},
        {7, "caption colour 126", SetByte(63999, 126), "offset 63999 (x 319, y 199) is 126"},
        {7, "caption without text",
         [](Bytes& c) {
           // Text colours are background colours plus 64, so 90 becomes 26 while 1..61 stay as
           // they are. The result holds valid colours but no text.
           for (uint8_t& p : c) p = uint8_t(p % 64);
         },
         "the caption picture has no text layer (colours 65..125)"},
        {7, "a short caption", DropLastByte(), "holds 63999 bytes; chunk 7 is 64000 bytes"},
        {7, "the second line three pixels right",
         [](Bytes& c) {
           for (int y = 100; y < 200; ++y) {
             // Right to left, so the pixel three to the left still has its old text flag when it
             // is read. Columns 0..2 have no source and stay as they are.
             for (int x = 319; x >= 3; --x) {
               const uint8_t from = c[size_t(320 * y + x - 3)];
               // Moves just the text layer: the pixel keeps its own background, value % 64, and
               // takes the 64 from the source. A pixel of 6 with a source of 70 becomes 70, and a
               // pixel of 70 with a source of 10 becomes 6.
               c[size_t(320 * y + x)] = uint8_t(c[size_t(320 * y + x)] % 64 + (from >= 64 ? 64 : 0));
             }
           }
         },
         "every line of the caption is centred: line 2 (rows "},
        {8, "the generated painting", Unchanged(), ""},
        {8, "painting colour 229", SetByte(1000, 229),
         "every pixel of the painting is a colour 0..228: offset 1000 (x 40, y 3) is 229"},
        {8, "painting colour 255", SetByte(0, 255), "offset 0 (x 0, y 0) is 255"},
        {9, "the generated palette", Unchanged(), ""},
        {9, "a level of 64", SetByte(3 * 100 + 2, 64), "every level is 0..63: entry 100 blue is 64"},
        {9, "colour 0 not black", SetByte(1, 5), "entry 0 is black: it is (0, 5, 0)"},
        {9, "a short palette", [](Bytes& l) { l.resize(767); }, "holds 767 bytes; chunk 9 is 768 bytes"},
        // Chunk 10, the bevelled caption.
        {10, "the generated caption", Unchanged(), ""},
        {10, "a caption one byte short", DropLastByte(), "chunk 10 is 64000 bytes"},
        {10, "a pixel of entry 1", SetPicturePixel(5, 2, 1),
         "every pixel is 0 or 2..27 (entry 1 and entries 28..255 are not driven): offset 645 (x 5, y 2) is "
         "1"},
        {10, "a pixel of entry 28", SetPicturePixel(319, 199, 28), "offset 63999 (x 319, y 199) is 28"},
        {10, "a seam away from its faces", SetPicturePixel(3, 3, 18),
         "a seam pixel (10..23) lies beside one of the two faces it joins: offset 963 (x 3, y 3) is seam 18 "
         "of "
         "faces 2 and 4"},
        {10, "a half-bright pixel away from its face", SetPicturePixel(4, 190, 26),
         "a half-bright pixel (24..27) lies beside its slanted face and beside the background: offset 60804 "
         "(x "
         "4, y 190) is 26, half of face 7, with no pixel of that face beside it"},
        {10, "a half-bright pixel inside its face", enclosed,
         "offset 3852 (x 12, y 12) is 24, half of face 3, with no background beside it"},
        // Chunks 11, 12 and 13, the end scroller's pages.
        {11, "the generated first page", Unchanged(), ""},
        {12, "the generated second page", Unchanged(), ""},
        {13, "the generated third page", Unchanged(), ""},
        {11, "a value 6 as a left pixel",
         [](Bytes& p) { p[320 * 7 + 100] = uint8_t((p[320 * 7 + 100] & 0xF0) | 0x06); }, "row 7 x 200 is 6"},
        {12, "a value 6 as a right pixel",
         [](Bytes& p) { p[320 * 199 + 319] = uint8_t((p[320 * 199 + 319] & 0x0F) | 0x60); },
         "no pixel uses the value 6 (it shows colour-table entry 20, not a grey): row 199 x 639 is 6"},
        {13, "a colour beyond the greys", SetByte(0, 0x9F),
         "every pixel is a grey level 0..7: row 0 x 0 is 15 (and 1 more)"},
        {13, "a blank closing line", [](Bytes& p) { std::fill(p.begin() + 320 * 180, p.end(), uint8_t(0)); },
         "the last line of the third page (rows 180..199), which stands alone at the end, is blank"},
        {12, "a page one byte short", DropLastByte(), "holds 63999 bytes; chunk 12 is 64000 bytes"},
    };
  }();
  return cases;
}

// The parameter is an index into Cases() rather than a Case, so CaseName can look up the same row
// to name the test.
class ChunkChecks : public ::testing::TestWithParam<size_t> {};

TEST_P(ChunkChecks, PackOrRefuseWithTheirReason) {
  const Case& c = Cases()[GetParam()];
  // A fresh copy for each case, so one case's damage cannot reach another.
  Bytes bytes = Shipped(c.chunk);
  // Has to stop the test before the change runs, since the changes index into the bytes or drop
  // the last one without looking at the size.
  ASSERT_FALSE(bytes.empty()) << "chunk " << c.chunk << " has no file in data/";
  c.change(bytes);
  const TempFolder folder;
  const PackRun r = PackWithChunk(folder, c.chunk, bytes);
  EXPECT_TRUE(PackedAsExpected(r, c.message)) << "chunk " << c.chunk << ", " << c.what;
  if (c.message.empty()) {
    // A successful pack must also be silent, so a warning on standard error fails the case.
    EXPECT_EQ(r.err, "") << c.what;
  } else {
    // Beyond the reason itself, a refusal needs exit code 1 and the general line that nothing was
    // built.
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_NE(r.err.find("the data block was not built"), std::string::npos) << c.what << ": " << r.err;
  }
}

// GoogleTest wants unique names of letters, digits and underscores, so the description is joined
// with a capital at the start of each word: "row 157 in group 0" of chunk 1 becomes
// Chunk1_Row157InGroup0.
std::string CaseName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name = "Chunk" + std::to_string(Cases()[info.param].chunk) + "_";
  bool upper = true;
  for (const char ch : std::string(Cases()[info.param].what)) {
    // The cast matters because isalnum is undefined for a negative char.
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      name += upper ? char(std::toupper(static_cast<unsigned char>(ch))) : ch;
      upper = false;
    } else {
      // Any other character is dropped and starts a new word, the apostrophe included: "row 158's"
      // gives Row158S.
      upper = true;
    }
  }
  return name;
}

// Range leaves out its upper end, so the indices are 0 to size - 1, and a row added to Cases()
// becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(EveryChunk, ChunkChecks, ::testing::Range(size_t(0), Cases().size()), CaseName);

}  // namespace
}  // namespace zenoflux::testing
