#include "tests/harness.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "control/show.h"
#include "display/display.h"

namespace zenoflux::testing {

Machine::Machine(MachineConfig config) : pc(std::move(config)) {
  pc.SetConsole([this](std::string_view text) { console += text; });
  pc.SetFrameSink([this](const Frame& f) {
    ShownFrame s;
    s.number = f.number;
    s.mode = f.mode;
    s.width = f.width;
    s.height = f.height;
    s.startAddress = f.startAddress;
    s.beganAt = f.beganAt;
    s.period = f.period;
    s.palette = pc.vga.dac.entry;
    if (keepPixels(f.number)) {
      s.pixels.resize(size_t(f.width) * f.height);
      f.ToIndexed(s.pixels.data());
      // In the 256-colour mode the attribute palette maps indices one to one;
      // in the 16-colour mode keep the colour-table index the pixel shows.
      if (!pc.vga.attribute.eightBitColour()) {
        for (uint8_t& p : s.pixels) p = pc.vga.attribute.ColourIndex(p);
      }
    }
    frames.push_back(std::move(s));
  });
}

int Machine::RunShow() { return pc.Run(ZenofluxMain); }

int Machine::RunProgram(const std::function<void(Runtime&)>& body, bool mode13) {
  return pc.Run([&](Pc& machine) {
    Runtime rt(machine);
    if (mode13) SetMode13(rt);
    body(rt);
    rt.Halt(0);
  });
}

TempFolder::TempFolder() {
  char pattern[] = "/tmp/zenoflux-test-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) std::abort();
  path_ = made;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string BuiltProgram() { return std::string(ZENOFLUX_BINARY_DIR) + "/zenoflux.exe"; }
std::string SourceDir() { return ZENOFLUX_SOURCE_DIR; }

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void SavePng(const ShownFrame& frame, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(frame.width) * 3);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const Rgb6Entry c = frame.Colour(x, y);
      row[size_t(x) * 3 + 0] = static_cast<uint8_t>((c.red << 2) | (c.red >> 4));
      row[size_t(x) * 3 + 1] = static_cast<uint8_t>((c.green << 2) | (c.green >> 4));
      row[size_t(x) * 3 + 2] = static_cast<uint8_t>((c.blue << 2) | (c.blue >> 4));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

}  // namespace zenoflux::testing
