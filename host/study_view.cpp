#include "host/study_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "player/scene_table.h"

namespace zenoflux {

namespace {

// In font pixels.
constexpr int PanelWidth = 212;
constexpr int Pad = 8;
constexpr int LineStep = TextRows + 3;
constexpr int HeadGap = 4;       // above a head
constexpr int Cell = 12;         // a colour entry's cell, its swatch 10 wide
constexpr int SmallCell = 10;    // in a panel short of room
constexpr int ValueColumn = 49;  // a column of the values' table, four across
constexpr int ValueRow = 11;     // a row of it
constexpr int CapsInCell = 3;    // text beside a cell: its capitals (7 rows) level with the swatch
constexpr int StripRows = 9;
constexpr int TimelineRows = 3 * StripRows + 2 * 2 + 2 * 3;

constexpr uint32_t Background = 0x0B0E14;
constexpr uint32_t TitleColour = 0xEEF1F6;
constexpr uint32_t TextColour = 0xAEB6C2;
constexpr uint32_t HeadColour = 0x6F7A8C;
constexpr uint32_t MarkColour = 0xFFFFFF;
constexpr uint32_t SelectedColour = 0x7FB4FF;
constexpr uint32_t LegendSwatch = 0x3A4252;
constexpr uint32_t StripColours[3] = {0x5B8FD9, 0xD9825B, 0x6FAE7D};
constexpr uint32_t SceneLineColour = 0x2A313D;
constexpr uint32_t StripGround = 0x131821;

void Fill(OverlayPicture& p, int x, int y, int w, int h, uint32_t rgb) {
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(p.width, x + w), y1 = std::min(p.height, y + h);
  for (int yy = y0; yy < y1; ++yy) {
    uint32_t* row = &p.argb[size_t(yy) * size_t(p.width)];
    for (int xx = x0; xx < x1; ++xx) row[xx] = 0xFF000000u | rgb;
  }
}

OverlayPicture Blank(int width, int height) {
  OverlayPicture p;
  p.width = std::max(0, width);
  p.height = std::max(0, height);
  p.argb.assign(size_t(p.width) * size_t(p.height), 0xFF000000u | Background);
  return p;
}

uint32_t Rgb(const Rgb6Entry& e) {
  const auto w = [](uint8_t v) { return uint32_t((v << 2) | (v >> 4)); };
  return (w(e.red) << 16) | (w(e.green) << 8) | w(e.blue);
}

uint32_t Dim(uint32_t rgb, int percent) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((((rgb >> shift) & 255) * uint32_t(percent)) / 100) << shift;
  return out;
}

// A colour-table cell `cell` font pixels square at (x, y): its swatch of
// `colour` inside a frame of `frame` (none when 0), and for an entry that a
// pixel value selects a blue ring just inside the frame.
void DrawCell(OverlayPicture& p, int x, int y, int cell, int s, uint32_t colour, uint32_t frame,
              bool selected) {
  if (frame != 0) Fill(p, x, y, cell * s, cell * s, frame);
  const int inset = selected ? 2 : 1;
  if (selected) Fill(p, x + s, y + s, (cell - 2) * s, (cell - 2) * s, SelectedColour);
  Fill(p, x + inset * s, y + inset * s, (cell - 2 * inset) * s, (cell - 2 * inset) * s, colour);
}

// The rows the colour table takes under the registers, with a grid of
// `cell`: its head and grid, and in 16 colours the values' table above them.
int ColourPartRows(bool sixteenColours, int cell) {
  const int grid = HeadGap + LineStep + 16 * cell;
  return sixteenColours ? HeadGap + LineStep + 4 * ValueRow + grid : grid;
}

}  // namespace

int StudyPanelWidth(int scale) { return PanelWidth * std::max(1, scale); }
int TimelineHeight(int scale) { return TimelineRows * std::max(1, scale); }
int StudyScale(int height) { return std::max(1, (height + 240) / 540); }

OverlayPicture RenderStudyPanel(const StudyPanel& panel, int height, int scale, StudyPanelPlaces* places) {
  const int s = std::max(1, scale);
  OverlayPicture p = Blank(StudyPanelWidth(s), height);
  int y = Pad * s;
  const auto line = [&](const std::string& text, uint32_t colour) {
    DrawText(p, Pad * s, y, text, colour, s);
    y += LineStep * s;
  };
  const auto head = [&](const std::string& text) {
    y += HeadGap * s;
    line(text, HeadColour);
  };
  for (size_t i = 0; i < panel.place.size(); ++i) line(panel.place[i], i == 0 ? TitleColour : TextColour);
  head("adapter");
  for (const std::string& text : panel.adapter) line(text, TextColour);
  head("written this frame");
  for (const std::string& text : panel.counts) line(text, TextColour);
  head("registers written");
  // The registers, as many as leave room for the colour table under them;
  // where its cells leave too few, smaller cells.
  const int wanted = std::max(1, int(panel.registers.size()));
  const auto room = [&](int cell) {
    return (height - y - (ColourPartRows(panel.sixteenColours, cell) + Pad) * s) / (LineStep * s);
  };
  const int cell = room(Cell) >= wanted ? Cell : SmallCell;
  const int shown = std::clamp(int(panel.registers.size()), 0, std::max(1, room(cell)));
  for (int i = 0; i < shown; ++i) {
    const bool last = i + 1 == shown && shown < int(panel.registers.size());
    line(last ? "and " + std::to_string(panel.registers.size() - size_t(i)) + " more"
              : panel.registers[size_t(i)],
         TextColour);
  }
  if (panel.registers.empty()) line("none", TextColour);

  StudyPanelPlaces at;
  at.left = Pad * s;
  at.cell = cell * s;
  at.valueColumn = ValueColumn * s;
  at.valueRow = ValueRow * s;
  const int left = at.left;
  if (panel.sixteenColours) {
    // The sixteen pixel values, four to a row: each in the colour of the
    // entry it selects, framed when that entry changed, with the value and
    // the entry's number.
    head("pixel values and their entries");
    at.valuesTop = y;
    const int field = TextWidth("00") * s;
    for (int v = 0; v < 16 && size_t(v) < panel.values.size(); ++v) {
      const uint8_t e = panel.entryOfValue[size_t(v)];
      const int x = left + (v % 4) * ValueColumn * s, top = y + (v / 4) * ValueRow * s;
      DrawCell(p, x, top, Cell, s, Rgb(panel.colours[e]), panel.changed[e] ? MarkColour : 0, false);
      const std::string& label = panel.values[size_t(v)];
      const size_t space = label.find(' ');
      const std::string value = label.substr(0, space), entry = label.substr(space + 1);
      const int textTop = top + CapsInCell * s, textLeft = x + (Cell + 3) * s;
      DrawText(p, textLeft + field - TextWidth(value) * s, textTop, value, HeadColour, s);
      DrawText(p, textLeft + field + 4 * s, textTop, entry, TitleColour, s);
    }
    y += 4 * ValueRow * s;
    // The colour table's head is its legend: a changed entry framed in
    // white, a selected one ringed in blue.
    y += HeadGap * s;
    int x = left + DrawText(p, left, y, "colour table", HeadColour, s) + 7 * s;
    const int iconTop = y - CapsInCell * s;
    DrawCell(p, x, iconTop, Cell, s, LegendSwatch, MarkColour, false);
    x += (Cell + 3) * s;
    x += DrawText(p, x, y, "changed", HeadColour, s) + 7 * s;
    DrawCell(p, x, iconTop, Cell, s, LegendSwatch, 0, true);
    x += (Cell + 3) * s;
    DrawText(p, x, y, "selected", HeadColour, s);
    y += LineStep * s;
  } else {
    head("colour table, changed entries framed");
  }
  at.gridTop = y;
  for (int e = 0; e < 256; ++e) {
    const int x = left + (e % 16) * cell * s, top = y + (e / 16) * cell * s;
    const uint32_t frame =
        panel.changed[size_t(e)] ? MarkColour : (panel.written[size_t(e)] ? HeadColour : 0);
    uint32_t colour = Rgb(panel.colours[size_t(e)]);
    // In 16 colours only the entries the pixel values select show.
    const bool selected = panel.sixteenColours && panel.selected[size_t(e)];
    if (panel.sixteenColours && !selected) colour = Dim(colour, 30);
    DrawCell(p, x, top, cell, s, colour, frame, selected);
  }
  if (places != nullptr) *places = at;
  return p;
}

uint64_t TimelineFrameAt(int x, int width) {
  if (width <= 1) return 1;
  const double at = std::clamp(double(x) / double(width - 1), 0.0, 1.0);
  return 1 + uint64_t(std::llround(at * double(LastShowFrame - 1)));
}

OverlayPicture RenderTimeline(const ShowCounts* counts, uint64_t frame, int width, int scale) {
  const int s = std::max(1, scale);
  OverlayPicture p = Blank(width, TimelineHeight(s));
  const int strip = StripRows * s, gap = 2 * s, top = 3 * s;
  const auto column = [&](uint64_t f) {
    return int(double(f - 1) / double(LastShowFrame - 1) * (width - 1) + 0.5);
  };
  for (int k = 0; k < 3; ++k) Fill(p, 0, top + k * (strip + gap), width, strip, StripGround);
  if (counts == nullptr || counts->frames() == 0) {
    DrawText(p, Pad * s, top + (3 * strip + 2 * gap - TextRows * s) / 2,
             "working out the timeline of the show...", TextColour, s);
  } else {
    const std::vector<uint32_t>* series[3] = {&counts->memoryWrites, &counts->coloursChanged,
                                              &counts->portWrites};
    for (int k = 0; k < 3; ++k) {
      // Heights on a log scale of the largest count of each column's frames.
      uint32_t most = 1;
      for (const uint32_t v : *series[k]) most = std::max(most, v);
      const double scaleLog = std::log1p(double(most));
      const size_t n = series[k]->size();
      for (int x = 0; x < width; ++x) {
        const size_t f0 = size_t(double(x) / width * double(n)),
                     f1 = std::max(f0 + 1, size_t(double(x + 1) / width * double(n)));
        uint32_t v = 0;
        for (size_t f = f0; f < f1 && f < n; ++f) v = std::max(v, (*series[k])[f]);
        if (v == 0) continue;
        const int h = std::max(s, int(std::log1p(double(v)) / scaleLog * strip + 0.5));
        Fill(p, x, top + k * (strip + gap) + strip - h, 1, h, StripColours[k]);
      }
    }
  }
  for (size_t i = 1; i < SceneTable.size(); ++i)
    Fill(p, column(SceneTable[i].firstFrame), 0, std::max(1, s / 2), p.height, SceneLineColour);
  Fill(p, column(std::clamp<uint64_t>(frame, 1, LastShowFrame)) - s / 2, 0, s, p.height, MarkColour);
  return p;
}

}  // namespace zenoflux
