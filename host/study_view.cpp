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
constexpr int Swatch = 12;  // a colour entry's cell, its swatch 10 wide
constexpr int StripRows = 9;
constexpr int TimelineRows = 3 * StripRows + 2 * 2 + 2 * 3;

constexpr uint32_t Background = 0x0B0E14;
constexpr uint32_t TitleColour = 0xEEF1F6;
constexpr uint32_t TextColour = 0xAEB6C2;
constexpr uint32_t HeadColour = 0x6F7A8C;
constexpr uint32_t MarkColour = 0xFFFFFF;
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

}  // namespace

int StudyPanelWidth(int scale) { return PanelWidth * std::max(1, scale); }
int TimelineHeight(int scale) { return TimelineRows * std::max(1, scale); }
int StudyScale(int height) { return std::max(1, (height + 240) / 540); }

OverlayPicture RenderStudyPanel(const StudyPanel& panel, int height, int scale) {
  const int s = std::max(1, scale);
  OverlayPicture p = Blank(StudyPanelWidth(s), height);
  int y = Pad * s;
  const auto line = [&](const std::string& text, uint32_t colour) {
    DrawText(p, Pad * s, y, text, colour, s);
    y += LineStep * s;
  };
  const auto head = [&](const std::string& text) {
    y += 4 * s;
    line(text, HeadColour);
  };
  for (size_t i = 0; i < panel.place.size(); ++i) line(panel.place[i], i == 0 ? TitleColour : TextColour);
  head("adapter");
  for (const std::string& text : panel.adapter) line(text, TextColour);
  head("written this frame");
  for (const std::string& text : panel.counts) line(text, TextColour);
  head("registers written");
  // As many as leave room for the colour table.
  const int tableRows = panel.sixteenColours ? 18 : 16;
  const int room = (height - y - (tableRows * Swatch + 2 * LineStep + 12) * s) / (LineStep * s);
  const int shown = std::clamp(int(panel.registers.size()), 0, std::max(1, room));
  for (int i = 0; i < shown; ++i) {
    const bool last = i + 1 == shown && shown < int(panel.registers.size());
    line(last ? "and " + std::to_string(panel.registers.size() - size_t(i)) + " more"
              : panel.registers[size_t(i)],
         TextColour);
  }
  if (panel.registers.empty()) line("none", TextColour);
  head(panel.sixteenColours ? "colour table: the 16 pixel values' entries"
                            : "colour table, changed entries framed");
  const int left = Pad * s;
  if (panel.sixteenColours) {
    // The sixteen pixel values, each in the colour of the entry it shows.
    for (int v = 0; v < 16; ++v) {
      const uint8_t e = panel.entryOfValue[size_t(v)];
      const int x = left + v * Swatch * s;
      if (panel.changed[e]) Fill(p, x, y, Swatch * s, Swatch * s, MarkColour);
      Fill(p, x + s, y + s, (Swatch - 2) * s, (Swatch - 2) * s, Rgb(panel.colours[e]));
    }
    y += (Swatch + 4) * s;
  }
  std::array<bool, 256> selected{};
  for (const uint8_t e : panel.entryOfValue) selected[e] = true;
  for (int e = 0; e < 256; ++e) {
    const int x = left + (e % 16) * Swatch * s, top = y + (e / 16) * Swatch * s;
    if (panel.changed[size_t(e)]) {
      Fill(p, x, top, Swatch * s, Swatch * s, MarkColour);
    } else if (panel.written[size_t(e)]) {
      Fill(p, x, top, Swatch * s, Swatch * s, HeadColour);
    }
    uint32_t colour = Rgb(panel.colours[size_t(e)]);
    // In 16 colours only the entries the pixel values reach show.
    if (panel.sixteenColours && !selected[size_t(e)]) colour = Dim(colour, 30);
    Fill(p, x + s, top + s, (Swatch - 2) * s, (Swatch - 2) * s, colour);
  }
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
