#include "tools/content/lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace content {

struct Typeface::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  double capUnits = 0;  // height of a capital H in font units
};

Typeface::Typeface(const std::string& path) : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library) != 0) throw std::runtime_error("FreeType did not start");
  if (FT_New_Face(impl_->library, path.c_str(), 0, &impl_->face) != 0) {
    FT_Done_FreeType(impl_->library);
    throw std::runtime_error("cannot open the font " + path);
  }
  FT_Set_Pixel_Sizes(impl_->face, 0, 1000);
  FT_Load_Char(impl_->face, 'H', FT_LOAD_NO_HINTING);
  impl_->capUnits = impl_->face->glyph->metrics.height / 64.0 / 1000.0;
}

Typeface::~Typeface() {
  FT_Done_Face(impl_->face);
  FT_Done_FreeType(impl_->library);
}

namespace {

// Lays out the text at a pixel size; calls place(glyph slot, pen x in pixels)
// for each character, and returns the advance of the whole line.
template <typename Place>
double Layout(FT_Face face, const std::string& text, double ppem, double tracking, FT_Int32 flags,
              Place place) {
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(ppem * 64)), 72, 72);
  double pen = 0;
  FT_UInt previous = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<unsigned char>(text[i]));
    if (previous != 0 && FT_HAS_KERNING(face)) {
      FT_Vector kern;
      FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kern);
      pen += kern.x / 64.0;
    }
    FT_Load_Glyph(face, glyph, flags);
    place(face->glyph, pen);
    pen += face->glyph->linearHoriAdvance / 65536.0;
    if (i + 1 < text.size()) pen += tracking;
    previous = glyph;
  }
  return pen;
}

}  // namespace

double Typeface::Measure(const std::string& text, double capHeight, double tracking) const {
  const double ppem = capHeight / impl_->capUnits;
  return Layout(impl_->face, text, ppem, tracking, FT_LOAD_NO_HINTING, [](FT_GlyphSlot, double) {});
}

void Typeface::Draw(Coverage& target, const std::string& text, double x, double baseline, double capHeight,
                    double tracking, int oversample) const {
  const double ppem = capHeight * oversample / impl_->capUnits;
  const int fineWidth = target.width * oversample;
  const int fineHeight = target.height * oversample;
  std::vector<float> fine(size_t(fineWidth) * fineHeight, 0.0f);
  const double originX = x * oversample;
  const double originY = baseline * oversample;
  Layout(impl_->face, text, ppem, tracking * oversample, FT_LOAD_NO_HINTING | FT_LOAD_RENDER,
         [&](FT_GlyphSlot slot, double pen) {
           const FT_Bitmap& bm = slot->bitmap;
           const int left = static_cast<int>(std::lround(originX + pen)) + slot->bitmap_left;
           const int top = static_cast<int>(std::lround(originY)) - slot->bitmap_top;
           for (unsigned row = 0; row < bm.rows; ++row) {
             for (unsigned col = 0; col < bm.width; ++col) {
               const int fx = left + static_cast<int>(col);
               const int fy = top + static_cast<int>(row);
               if (fx < 0 || fy < 0 || fx >= fineWidth || fy >= fineHeight) continue;
               float& cell = fine[size_t(fy) * fineWidth + fx];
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
      target.at(tx, ty) = std::min(1.0f, target.at(tx, ty) + sum / area);
    }
  }
}

}  // namespace content
