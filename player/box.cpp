/*
 * Cross-multiplies in 64 bits to find the limiting side, then rounds the other to nearest: 1920 by
 * 1080 gives 1440 by 1080 at x 240.
 */
#include "player/box.h"

#include <algorithm>
#include <cstdint>

namespace zenoflux {

Box FitFourByThree(int width, int height) {
  Box b;
  if (int64_t(width) * 3 <= int64_t(height) * 4) {
    b.width = width;
    b.height = std::min(height, int((int64_t(width) * 3 + 2) / 4));
  } else {
    b.height = height;
    b.width = std::min(width, int((int64_t(height) * 4 + 1) / 3));
  }
  b.x = (width - b.width) / 2;
  b.y = (height - b.height) / 2;
  return b;
}

}  // namespace zenoflux
