// Lettering for the show's pictures: text shaped with HarfBuzz (the font's
// kerning applied) and drawn with FreeType at a large size on a fine canvas,
// then reduced to the picture's pixels by area averaging.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace content {

// The show's one family of typefaces.
inline constexpr const char* TitleFace = "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Black.otf";
inline constexpr const char* HeavyFace = "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Bold.otf";
inline constexpr const char* TextFace = "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Medium.otf";
inline constexpr const char* LightFace = "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Regular.otf";

// Coverage of a picture, 0 (empty) to 1 (covered), row-major.
struct Coverage {
  int width = 0;
  int height = 0;
  std::vector<float> value;
  Coverage() = default;
  Coverage(int w, int h) : width(w), height(h), value(size_t(w) * h, 0.0f) {}
  float& at(int x, int y) { return value[size_t(y) * width + x]; }
  float at(int x, int y) const { return value[size_t(y) * width + x]; }
};

class Typeface {
 public:
  // Opens a font file; throws std::runtime_error when it cannot.
  explicit Typeface(const std::string& path);
  ~Typeface();
  Typeface(const Typeface&) = delete;
  Typeface& operator=(const Typeface&) = delete;

  // Width in pixels of `text` set so that capitals are `capHeight` pixels
  // tall, kerned, with `tracking` extra pixels between letters.
  double Measure(const std::string& text, double capHeight, double tracking = 0.0) const;

  // Where each glyph of `text` starts, in pixels from its left end, as
  // Measure and Draw set it (one entry per glyph; for text set with tracking,
  // one per character).
  std::vector<double> Pens(const std::string& text, double capHeight, double tracking = 0.0) const;

  // Draws `text` onto `target` with its left end at x and its baseline at y
  // (pixels of the target, fractions allowed), capitals `capHeight` tall.
  // The text is set `oversample` times larger and each target pixel takes the
  // mean coverage of its oversample x oversample cells; coverage adds up.
  void Draw(Coverage& target, const std::string& text, double x, double baseline, double capHeight,
            double tracking = 0.0, int oversample = 8) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace content
