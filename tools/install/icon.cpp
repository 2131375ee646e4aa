// zenoflux-icon: the program's icon, cut from a frame of the show. It reads
// a frame as the program writes it (--screenshot: RGB at the frame's own
// size), takes the square of `side` pixels at (x, y) and enlarges it crisply
// to `size` x `size` (every pixel a block, only the rows and columns where
// two blocks meet blended), then writes it as a PNG.
//
//   zenoflux-icon FRAME.png X Y SIDE SIZE ICON.png
#include <png.h>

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
  if (argc != 7) {
    std::fprintf(stderr, "usage: zenoflux-icon FRAME.png X Y SIDE SIZE ICON.png\n");
    return 2;
  }
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), side = std::atoi(argv[4]),
            size = std::atoi(argv[5]);
  Picture frame;
  if (!Read(argv[1], frame)) {
    std::fprintf(stderr, "zenoflux-icon: cannot read %s\n", argv[1]);
    return 1;
  }
  if (side <= 0 || size <= 0 || x < 0 || y < 0 || x + side > frame.width || y + side > frame.height) {
    std::fprintf(stderr, "zenoflux-icon: the square lies outside the frame\n");
    return 2;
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
  if (!Write(argv[6], icon)) {
    std::fprintf(stderr, "zenoflux-icon: cannot write %s\n", argv[6]);
    return 1;
  }
  return 0;
}
