// zenoflux-icon: the program's icon, cut from a frame of the show. It reads
// a frame as the program writes it (--screenshot: RGB at the frame's own
// size), finds its first letter (the first run of columns from the left
// that hold anything but black), takes a square around it with a margin of
// a tenth, black but for that letter, and enlarges it crisply to `size` x
// `size` (every pixel a block, only the rows and columns where two blocks
// meet blended), then writes it as a PNG.
//
//   zenoflux-icon FRAME.png SIZE ICON.png
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/scale.h"

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

bool Read(const char* path, Picture& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGB;
  p.width = int(image.width);
  p.height = int(image.height);
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) != 0;
}

bool Write(const char* path, const Picture& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(p.width);
  image.height = png_uint_32(p.height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path, 0, p.rgb.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zenoflux-icon FRAME.png SIZE ICON.png\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  Picture frame;
  if (!Read(argv[1], frame)) {
    std::fprintf(stderr, "zenoflux-icon: cannot read %s\n", argv[1]);
    return 1;
  }
  const auto lit = [&](int px, int py) {
    const uint8_t* p = &frame.rgb[(size_t(py) * size_t(frame.width) + size_t(px)) * 3];
    return p[0] + p[1] + p[2] > 0;
  };
  const auto litColumn = [&](int px) {
    for (int py = 0; py < frame.height; ++py) {
      if (lit(px, py)) return true;
    }
    return false;
  };
  // The first letter: its columns, then its rows.
  int left = 0;
  while (left < frame.width && !litColumn(left)) ++left;
  int right = left;
  while (right < frame.width && litColumn(right)) ++right;
  int top = frame.height, bottom = 0;
  for (int py = 0; py < frame.height; ++py) {
    for (int px = left; px < right; ++px) {
      if (lit(px, py)) top = std::min(top, py), bottom = std::max(bottom, py + 1);
    }
  }
  if (left >= frame.width || size <= 0) {
    std::fprintf(stderr, "zenoflux-icon: the frame shows nothing to cut an icon from\n");
    return 1;
  }
  const int letter = std::max(right - left, bottom - top);
  const int side = letter + 2 * std::max(2, letter / 10);
  const int x = std::clamp((left + right - side) / 2, 0, std::max(0, frame.width - side));
  const int y = std::clamp((top + bottom - side) / 2, 0, std::max(0, frame.height - side));
  if (x + side > frame.width || y + side > frame.height) {
    std::fprintf(stderr, "zenoflux-icon: the letter is too large for a square of the frame\n");
    return 1;
  }
  // Only the letter: what else the square holds (a piece of the next one) is black.
  for (int py = y; py < y + side; ++py) {
    for (int px = x; px < x + side; ++px) {
      if (px >= left && px < right) continue;
      uint8_t* p = &frame.rgb[(size_t(py) * size_t(frame.width) + size_t(px)) * 3];
      p[0] = p[1] = p[2] = 0;
    }
  }
  using zenoflux::SharpScaler;
  const SharpScaler::Axis axis = SharpScaler::Weights(side, size);
  Picture icon;
  icon.width = icon.height = size;
  icon.rgb.resize(size_t(size) * size_t(size) * 3);
  for (int oy = 0; oy < size; ++oy) {
    for (int ox = 0; ox < size; ++ox) {
      int sum[3] = {0, 0, 0};
      for (int ty = axis.first[size_t(oy)]; ty < axis.first[size_t(oy) + 1]; ++ty) {
        for (int tx = axis.first[size_t(ox)]; tx < axis.first[size_t(ox) + 1]; ++tx) {
          const SharpScaler::Tap& a = axis.taps[size_t(tx)];
          const SharpScaler::Tap& d = axis.taps[size_t(ty)];
          const uint8_t* p =
              &frame.rgb[(size_t(y + d.source) * size_t(frame.width) + size_t(x + a.source)) * 3];
          for (int c = 0; c < 3; ++c) sum[c] += p[c] * a.weight * d.weight;
        }
      }
      for (int c = 0; c < 3; ++c)
        icon.rgb[(size_t(oy) * size_t(size) + size_t(ox)) * 3 + size_t(c)] = uint8_t((sum[c] + 32768) >> 16);
    }
  }
  if (!Write(argv[3], icon)) {
    std::fprintf(stderr, "zenoflux-icon: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
