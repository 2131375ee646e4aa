/*
 * Writes bytes or text into the output folder, throwing when the stream has failed, and scales
 * pictures into optional greyscale previews; table source is returned as a string, not written.
 */
#include "tools/content/output.h"

#include <fstream>
#include <stdexcept>

namespace content {

void Output::WriteBinary(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream f(folder + "/" + name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + folder + "/" + name);
}

void Output::WriteText(const std::string& name, const std::string& text) const {
  // Binary mode keeps each newline a single byte on every platform.
  std::ofstream f(folder + "/" + name, std::ios::binary);
  f << text;
  if (!f) throw std::runtime_error("cannot write " + folder + "/" + name);
}

void Output::Preview(const std::string& name, int width, int height, const std::vector<uint8_t>& levels,
                     int maxLevel) const {
  if (previewFolder.empty()) return;
  std::ofstream f(previewFolder + "/" + name, std::ios::binary);
  f << "P5\n" << width << " " << height << "\n255\n";
  // The product is an int, so it does not wrap at 255: level 32 of 63 gives 8160 / 63 = 129.
  for (uint8_t v : levels) f.put(static_cast<char>(v * 255 / maxLevel));
}

std::string ByteTable(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string s = "inline constexpr uint8_t " + name + "[" + std::to_string(bytes.size()) + "] = {\n";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) s += "   ";
    s += " " + std::to_string(bytes[i]) + ",";
    // Twenty bytes give rows of 16 and 4; the second test ends the short one.
    if (i % 16 == 15 || i + 1 == bytes.size()) s += "\n";
  }
  s += "};\n";
  return s;
}

}  // namespace content
