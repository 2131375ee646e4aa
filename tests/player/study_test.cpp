// The study panel's model in 16 colours: each pixel value labelled with the
// colour-table entry it selects, and the entries selected marked for the
// colour table; none of it in 256 colours.
#include "player/study.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zenoflux {
namespace {

Frame RecordedFrame(uint64_t number, uint8_t mode, const std::array<uint8_t, 16>& entryOfValue) {
  auto record = std::make_shared<FrameRecord>();
  record->entryOfValue = entryOfValue;
  Frame frame;
  frame.number = number;
  frame.mode = mode;
  frame.record = record;
  return frame;
}

TEST(StudyPanel, In16ColoursEachValueIsLabelledWithTheEntryItSelects) {
  struct Case {
    const char* what;
    std::array<uint8_t, 16> entryOfValue;
    std::vector<std::string> labels;
    std::set<int> selected;
  };
  const Case cases[] = {
      {"the attribute palette as the BIOS sets mode 12h up",
       {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F},
       {"0 00h", "1 01h", "2 02h", "3 03h", "4 04h", "5 05h", "6 14h", "7 07h", "8 38h", "9 39h", "10 3Ah",
        "11 3Bh", "12 3Ch", "13 3Dh", "14 3Eh", "15 3Fh"},
       {0, 1, 2, 3, 4, 5, 7, 20, 56, 57, 58, 59, 60, 61, 62, 63}},
      // Colour select reaching the top of the table, two values on one entry.
      {"values on entries C0h..CEh, 0 and 1 on the same",
       {0xC0, 0xC0, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xFF},
       {"0 C0h", "1 C0h", "2 C2h", "3 C3h", "4 C4h", "5 C5h", "6 C6h", "7 C7h", "8 C8h", "9 C9h", "10 CAh",
        "11 CBh", "12 CCh", "13 CDh", "14 CEh", "15 FFh"},
       {192, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 255}},
  };
  for (const Case& c : cases) {
    const StudyPanel panel = PanelOf(RecordedFrame(10084, 0x12, c.entryOfValue));
    EXPECT_TRUE(panel.sixteenColours) << c.what;
    EXPECT_EQ(panel.values, c.labels) << c.what;
    std::set<int> selected;
    for (int e = 0; e < 256; ++e) {
      if (panel.selected[size_t(e)]) selected.insert(e);
    }
    EXPECT_EQ(selected, c.selected) << c.what;
  }
}

TEST(StudyPanel, In256ColoursNoValueIsLabelledAndNoEntrySelected) {
  // A slide-in frame of the painting, whatever the attribute palette holds.
  const StudyPanel panel = PanelOf(RecordedFrame(5320, 0x13, {0, 1, 2, 3, 4, 5, 0x14, 7}));
  EXPECT_FALSE(panel.sixteenColours);
  EXPECT_TRUE(panel.values.empty());
  for (int e = 0; e < 256; ++e) EXPECT_FALSE(panel.selected[size_t(e)]) << e;
}

}  // namespace
}  // namespace zenoflux
