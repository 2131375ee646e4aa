// The window's study panel of an end-scroller frame (mode 12h): each pixel
// value drawn in the colour of the entry it selects and labelled with that
// entry, and those sixteen entries, no others, ringed in the colour table.
// The oracle is the attribute palette and the colours that the BIOS sets for
// mode 12h (the scene sets entries 0..7 to greys and changes nothing else).
#include "host/study_view.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "control/show.h"
#include "tests/golden_hashes.h"
#include "tests/harness.h"

namespace zenoflux::testing {
namespace {

// Runs the show and keeps the panel of frame `number`, recorded.
StudyPanel PanelOfShowFrame(uint64_t number) {
  const ShowFolder folder;
  const MachineConfig config = GoldenRunConfig(folder.path());
  Pc pc(config);
  pc.SetConsole([](std::string_view) {});
  std::optional<StudyPanel> panel;
  struct Done {};
  pc.SetFrameSink(
      [&](const Frame& f) {
        if (f.number == number) {
          panel = PanelOf(f);
          throw Done{};
        }
        pc.SetFrameContents(FrameContents{.picture = true, .record = f.number + 1 == number});
      },
      FrameContents{.picture = true, .record = number == 1});
  try {
    pc.Run(ZenofluxMain);
  } catch (const Done&) {
  }
  if (!panel) ADD_FAILURE() << "the show ended before frame " << number;
  return panel.value_or(StudyPanel{});
}

uint32_t At(const OverlayPicture& p, int x, int y) { return p.argb[size_t(y) * size_t(p.width) + size_t(x)]; }

// Whether `text`, drawn at `scale`, stands somewhere in the box of `p` from
// (x0, y0) to (x1, y1): its pixels in one colour where the text has ink, the
// panel's ground around them.
bool ShowsText(const OverlayPicture& p, int x0, int y0, int x1, int y1, const std::string& text, int scale) {
  const uint32_t ground = p.argb[0];
  OverlayPicture t;
  t.width = TextWidth(text) * scale;
  t.height = TextRows * scale;
  t.argb.assign(size_t(t.width) * size_t(t.height), ground);
  DrawText(t, 0, 0, text, 0x123456, scale);
  for (int y = y0; y + t.height <= y1; ++y) {
    for (int x = x0; x + t.width <= x1; ++x) {
      bool same = true;
      std::optional<uint32_t> colour;
      for (int ty = 0; same && ty < t.height; ++ty) {
        for (int tx = 0; same && tx < t.width; ++tx) {
          const uint32_t got = At(p, x + tx, y + ty);
          if (At(t, tx, ty) == ground) {
            same = got == ground;
          } else {
            if (!colour) colour = got;
            same = got == *colour && got != ground;
          }
        }
      }
      if (same) return true;
    }
  }
  return false;
}

TEST(HostStudyView, TheEndScrollersPanelShowsTheEntryEachPixelValueSelects) {
  const StudyPanel panel = PanelOfShowFrame(10084);
  ASSERT_TRUE(panel.sixteenColours);
  // Value v selects entry Entry[v]: the BIOS's attribute palette for mode 12h.
  const std::array<const char*, 16> Label = {"0 00h",  "1 01h",  "2 02h",  "3 03h", "4 04h",  "5 05h",
                                             "6 14h",  "7 07h",  "8 38h",  "9 39h", "10 3Ah", "11 3Bh",
                                             "12 3Ch", "13 3Dh", "14 3Eh", "15 3Fh"};
  EXPECT_EQ(panel.values, std::vector<std::string>(Label.begin(), Label.end()));
  // What each value shows: entries 0..5 and 7 in the scene's greys (9 i),
  // entry 14h the BIOS's brown (2Ah, 15h, 0), 38h..3Fh its light colours;
  // levels as the screen shows them ((v << 2) | (v >> 4)).
  const std::array<uint32_t, 16> Shows = {0x000000, 0x242424, 0x494949, 0x6D6D6D, 0x929292, 0xB6B6B6,
                                          0xAA5500, 0xFFFFFF, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                          0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  const std::set<int> Selected = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x07, 0x14,
                                  0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  constexpr uint32_t Ring = 0xFF7FB4FF;

  // At the window's two font scales, in a panel tall enough for everything
  // and in one short of room (whose colour table takes smaller cells).
  for (const auto& [scale, height] : std::vector<std::pair<int, int>>{{1, 700}, {2, 1120}, {2, 886}}) {
    SCOPED_TRACE("scale " + std::to_string(scale) + ", " + std::to_string(height) + " tall");
    StudyPanelPlaces at;
    const OverlayPicture p = RenderStudyPanel(panel, height, scale, &at);
    ASSERT_GE(at.valuesTop, 0);
    for (int v = 0; v < 16; ++v) {
      const int x = at.left + (v % 4) * at.valueColumn, y = at.valuesTop + (v / 4) * at.valueRow;
      // The swatch at the left of the value's place, then its two labels.
      EXPECT_EQ(At(p, x + at.valueRow / 2, y + at.valueRow / 2), 0xFF000000u | Shows[size_t(v)]) << v;
      const std::string label = Label[size_t(v)];
      const std::string value = label.substr(0, label.find(' ')), entry = label.substr(label.find(' ') + 1);
      EXPECT_TRUE(ShowsText(p, x, y, x + at.valueColumn, y + at.valueRow + scale, value, scale)) << v;
      EXPECT_TRUE(ShowsText(p, x, y, x + at.valueColumn, y + at.valueRow + scale, entry, scale)) << v;
    }
    // The ring just inside a cell's frame.
    for (int e = 0; e < 256; ++e) {
      const int x = at.left + (e % 16) * at.cell + scale, y = at.gridTop + (e / 16) * at.cell + scale;
      EXPECT_EQ(At(p, x, y) == Ring, Selected.count(e) == 1) << "entry " << e;
    }
    EXPECT_LE(at.gridTop + 16 * at.cell, height);
  }
}

}  // namespace
}  // namespace zenoflux::testing
