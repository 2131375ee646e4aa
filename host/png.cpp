/*
 * Turns RGB24 pictures into PNG files through libpng, either at their own size with a computed
 * pixel aspect or drawn first to a 4:3 size with square pixels. WriteFramePng chooses between the
 * two by the look, and both end in WritePngWithAspect, which holds the file and libpng's state. A
 * libpng failure jumps back there from PngError, with the reason already in the caller's string,
 * and the partial file is removed.
 */
#include "host/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "host/scale.h"
#include "host/signals.h"
#include "player/crt_look.h"

namespace zenoflux {

PixelAspect AspectOf(int width, int height) {
  // A pixel is (screen width / width) across and (screen height / height)
  // down, the screen being 4 by 3.
  uint64_t across = 4ull * uint64_t(height);
  // For 720x400 this gives 1600 across and 2160 down, which the common divisor 80 reduces to
  // 20:27. The divisor is zero only when both sizes are zero, and the default 1:1 then stands.
  uint64_t down = 3ull * uint64_t(width);
  const uint64_t common = std::gcd(across, down);
  if (common == 0) return {};
  across /= common;
  down /= common;
  return PixelAspect{uint32_t(across), uint32_t(down)};
}

namespace {

// libpng requires that this never returns: the jump lands at the setjmp in WritePngWithAspect.
void PngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  // A write refused by the system says why.
  if (errno != 0) *error += std::string(" (") + std::strerror(errno) + ")";
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

}  // namespace

namespace {

bool WritePngWithAspect(const std::string& path, int width, int height, const uint8_t* rgb,
                        PixelAspect aspect, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, PngError, PngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // A file that could not be written whole is removed, never left broken.
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    RemoveOutput(path);
    error = "out of memory";
    return false;
  }
  // Must precede the calls that write, since their errors land here. The file and both pointers
  // keep their values across the jump because nothing changes them after this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    RemoveOutput(path);
    return false;
  }
  png_init_io(png, file);
  // Cleared so that PngError adds a system reason only if one arose during this write.
  errno = 0;
  // Fast filtering and compression: frames are written by the thousand.
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // pHYs counts pixels per unit: the narrower the pixel, the more per unit.
  png_set_pHYs(png, info, aspect.down, aspect.across, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rgb + size_t(y) * size_t(width) * 3);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the last buffered bytes, so a full disk may show only here.
  if (std::fclose(file) != 0) {
    error = std::strerror(errno);
    RemoveOutput(path);
    return false;
  }
  return true;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb, std::string& error) {
  return WritePngWithAspect(path, width, height, rgb, AspectOf(width, height), error);
}

bool WriteSquarePixelPng(const std::string& path, int width, int height, const uint8_t* rgb,
                         std::string& error) {
  return WritePngWithAspect(path, width, height, rgb, PixelAspect{1, 1}, error);
}

FramePngStyle FramePngStyleOf(const Options& options) {
  return FramePngStyle{options.FileLook(), options.recordSize};
}

bool WriteFramePng(const std::string& path, const uint8_t* rgb, int width, int height,
                   const FramePngStyle& style, std::string& error) {
  if (style.look.name == LookName::Sharp) return WritePng(path, width, height, rgb, error);
  const int W = style.size.width, H = style.size.height;
  // One buffer per thread, reused between frames, so threads can draw at the same time.
  thread_local std::vector<uint8_t> picture;
  picture.resize(size_t(W) * size_t(H) * 3);
  if (PlanLook(style.look, height, W, H).monitor) {
    thread_local CrtLook monitor;
    monitor.Draw(rgb, width, height, picture.data(), W, H, style.look);
  } else {
    thread_local SharpScaler scaler;
    scaler.Scale(rgb, width, height, picture.data(), W, H);
  }
  return WriteSquarePixelPng(path, W, H, picture.data(), error);
}

std::string FramePngPath(const std::string& folder, uint64_t frame) {
  char name[32];
  // Five digits is a minimum; even a 20-digit number needs only 31 of the 32 bytes.
  std::snprintf(name, sizeof name, "frame-%05llu.png", static_cast<unsigned long long>(frame));
  return folder + "/" + name;
}

}  // namespace zenoflux
