/*
 * Sets text in an outline font: HarfBuzz chooses and places the glyphs, FreeType loads and
 * rasterises them. Measure, Pens and Draw each turn a capital height into a pixels-per-em size and
 * hand the text to Layout, which walks the shaped glyphs and calls back for each one that loads.
 * They differ only in that callback and in what they keep. The methods are const, yet all share
 * one FT_Face, whose size and glyph slot Layout overwrites on every call.
 */
#include "tools/content/lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace content {

struct Typeface::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t* shaper = nullptr;  // scaled to font units, so positions are exact
  double unitsPerEm = 0;
  double capUnits = 0;  // height of a capital H, in ems
};

Typeface::Typeface(const std::string& path) : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library) != 0) throw std::runtime_error("FreeType did not start");
  // The destructor does not run when a constructor throws, so the library is released by hand
  // here.
  if (FT_New_Face(impl_->library, path.c_str(), 0, &impl_->face) != 0) {
    FT_Done_FreeType(impl_->library);
    throw std::runtime_error("cannot open the font " + path);
  }
  FT_Set_Pixel_Sizes(impl_->face, 0, 1000);
  FT_Load_Char(impl_->face, 'H', FT_LOAD_NO_HINTING);
  // Metrics are in 1/64 pixel at 1000 pixels per em: a height of 44800 is 700 pixels, or 0.7 em.
  // Loading unhinted keeps the height from being snapped to the pixel grid.
  impl_->capUnits = impl_->face->glyph->metrics.height / 64.0 / 1000.0;
  // The shaper reads the font's own tables (GSUB, GPOS) through a face of its
  // own, at one unit per font unit.
  hb_face_t* face = hb_ft_face_create_referenced(impl_->face);
  impl_->shaper = hb_font_create(face);
  // The font holds its own reference to the face, so only the local one is dropped.
  hb_face_destroy(face);
  impl_->unitsPerEm = impl_->face->units_per_EM;
  const int upem = static_cast<int>(impl_->face->units_per_EM);
  hb_font_set_scale(impl_->shaper, upem, upem);
  hb_ot_font_set_funcs(impl_->shaper);
}

Typeface::~Typeface() {
  // The shaper goes first because it still refers to the FreeType face; the library goes last
  // because it owns the face's memory.
  hb_font_destroy(impl_->shaper);
  FT_Done_Face(impl_->face);
  FT_Done_FreeType(impl_->library);
}

namespace {

// Shapes the text (kerning and the other positioning of the font's GPOS
// table applied) and lays it out at a pixel size; calls place(glyph slot, pen
// x, pen y in pixels, y growing downward) for each glyph, and returns the
// advance of the whole line. `tracking` pixels go between glyphs; text set
// with tracking keeps its letters apart, without ligatures.
template <typename Place>
double Layout(FT_Face face, hb_font_t* shaper, double unitsPerEm, const std::string& text, double ppem,
              double tracking, FT_Int32 flags, Place place) {
  // At 72 dpi a point is a pixel, so the size is ppem in 1/64 units.
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(ppem * 64)), 72, 72);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.c_str(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
  hb_buffer_set_language(buffer, hb_language_from_string("en", -1));
  const hb_feature_t noLigatures[] = {{HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
                                      {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u}};
  hb_shape(shaper, buffer, tracking != 0.0 ? noLigatures : nullptr, tracking != 0.0 ? 2 : 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  // Shaped positions are in font units at any size; this factor turns them into pixels.
  const double scale = ppem / unitsPerEm;
  double pen = 0;
  for (unsigned i = 0; i < count; ++i) {
    // After shaping, codepoint holds a glyph index, not a character. A glyph that fails to load is
    // not placed, but its advance still counts.
    if (FT_Load_Glyph(face, info[i].codepoint, flags) == 0) {
      place(face->glyph, pen + pos[i].x_offset * scale, -pos[i].y_offset * scale);
    }
    pen += pos[i].x_advance * scale;
    // Tracking goes only between glyphs: 8 glyphs at 4 pixels gain 28, not 32.
    if (i + 1 < count) pen += tracking;
  }
  hb_buffer_destroy(buffer);
  return pen;
}

}  // namespace

double Typeface::Measure(const std::string& text, double capHeight, double tracking) const {
  const double ppem = capHeight / impl_->capUnits;
  return Layout(impl_->face, impl_->shaper, impl_->unitsPerEm, text, ppem, tracking, FT_LOAD_NO_HINTING,
                [](FT_GlyphSlot, double, double) {});
}

std::vector<double> Typeface::Pens(const std::string& text, double capHeight, double tracking) const {
  const double ppem = capHeight / impl_->capUnits;
  std::vector<double> pens;
  Layout(impl_->face, impl_->shaper, impl_->unitsPerEm, text, ppem, tracking, FT_LOAD_NO_HINTING,
         [&](FT_GlyphSlot, double pen, double) { pens.push_back(pen); });
  return pens;
}

void Typeface::Draw(Coverage& target, const std::string& text, double x, double baseline, double capHeight,
                    double tracking, int oversample) const {
  // Size, tracking and origin are all scaled by oversample: 27-pixel capitals at 8 are set 216
  // fine cells tall.
  const double ppem = capHeight * oversample / impl_->capUnits;
  const int fineWidth = target.width * oversample;
  const int fineHeight = target.height * oversample;
  std::vector<float> fine(size_t(fineWidth) * fineHeight, 0.0f);
  const double originX = x * oversample;
  const double originY = baseline * oversample;
  Layout(impl_->face, impl_->shaper, impl_->unitsPerEm, text, ppem, tracking * oversample,
         FT_LOAD_NO_HINTING | FT_LOAD_RENDER, [&](FT_GlyphSlot slot, double pen, double rise) {
           const FT_Bitmap& bm = slot->bitmap;
           // Glyphs snap to whole fine cells, so at oversample 8 they land within 1/16 of a target
           // pixel.
           const int left = static_cast<int>(std::lround(originX + pen)) + slot->bitmap_left;
           const int top = static_cast<int>(std::lround(originY + rise)) - slot->bitmap_top;
           for (unsigned row = 0; row < bm.rows; ++row) {
             for (unsigned col = 0; col < bm.width; ++col) {
               const int fx = left + static_cast<int>(col);
               const int fy = top + static_cast<int>(row);
               if (fx < 0 || fy < 0 || fx >= fineWidth || fy >= fineHeight) continue;
               float& cell = fine[size_t(fy) * fineWidth + fx];
               // Taking the maximum keeps overlapping glyphs from counting a cell twice.
               cell = std::max(cell, bm.buffer[row * bm.pitch + col] / 255.0f);
             }
           }
         });
  const float area = static_cast<float>(oversample * oversample);
  for (int ty = 0; ty < target.height; ++ty) {
    for (int tx = 0; tx < target.width; ++tx) {
      float sum = 0;
      for (int dy = 0; dy < oversample; ++dy) {
        const float* row = &fine[size_t(ty * oversample + dy) * fineWidth + size_t(tx) * oversample];
        for (int dx = 0; dx < oversample; ++dx) sum += row[dx];
      }
      // The mean is added to what the target already holds and capped at 1, so several calls can
      // build up one picture.
      target.at(tx, ty) = std::min(1.0f, target.at(tx, ty) + sum / area);
    }
  }
}

}  // namespace content
