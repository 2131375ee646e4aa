// zenoflux-pack: appends the 13-chunk data block to the linked program and
// writes the block's offset into the program's DataOffset record.
//
//   zenoflux-pack --program FILE --data FOLDER --out zenoflux.exe
//
// Chunk n comes from FOLDER/chunkNN-*.bin; a chunk without a file is zero
// bytes of its size.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "control/show.h"
#include "tools/pack/checks.h"

namespace {

constexpr char Marker[] = "ZENOFLUX-DATAAT=";
constexpr size_t MarkerSize = 16;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "zenoflux-pack: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program, data, out;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--program")
      program = argv[i + 1];
    else if (a == "--data")
      data = argv[i + 1];
    else if (a == "--out")
      out = argv[i + 1];
  }
  if (program.empty() || data.empty() || out.empty()) {
    return Fail("usage: zenoflux-pack --program FILE --data FOLDER --out FILE");
  }

  std::vector<uint8_t> image = ReadFile(program);
  if (image.empty()) return Fail("cannot read the program " + program);
  size_t found = std::string::npos;
  for (size_t i = 0; i + MarkerSize + 4 <= image.size(); ++i) {
    if (std::memcmp(&image[i], Marker, MarkerSize) == 0) {
      if (found != std::string::npos) return Fail("the DataOffset marker occurs twice in " + program);
      found = i;
    }
  }
  if (found == std::string::npos) return Fail("no DataOffset record in " + program);
  if (image.size() > 0x7FFFFFFF - zenoflux::DataBlockSize) return Fail("the program is too large");
  const int32_t offset = static_cast<int32_t>(image.size());
  for (int b = 0; b < 4; ++b) image[found + MarkerSize + b] = static_cast<uint8_t>(offset >> (8 * b));

  std::vector<uint8_t> block;
  block.reserve(zenoflux::DataBlockSize);
  bool sound = true;
  std::vector<std::vector<uint8_t>> chunks;
  std::vector<std::string> files;  // the file of each chunk, empty for none
  for (int n = 1; n <= 13; ++n) {
    const zenoflux::Chunk& c = zenoflux::Chunks[n - 1];
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "chunk%02d-", n);
    std::string path;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".bin") path = entry.path().string();
    }
    std::vector<uint8_t> bytes(c.size, 0);
    if (!path.empty()) {
      bytes = ReadFile(path);
      if (bytes.size() != c.size) {
        std::fprintf(stderr, "zenoflux-pack: %s holds %zu bytes; chunk %d is %u bytes\n", path.c_str(),
                     bytes.size(), n, c.size);
        sound = false;
        chunks.push_back(std::move(bytes));
        files.push_back(path);
        continue;
      }
      for (const std::string& problem : pack::CheckChunk(n, bytes)) {
        std::fprintf(stderr, "zenoflux-pack: chunk %d (%s): %s\n", n, path.c_str(), problem.c_str());
        sound = false;
      }
    }
    block.insert(block.end(), bytes.begin(), bytes.end());
    chunks.push_back(std::move(bytes));
    files.push_back(path);
  }
  // Properties between chunks; a chunk of the wrong size takes no part.
  for (int n = 1; n <= 13; ++n) {
    if (files[size_t(n - 1)].empty()) continue;
    for (const std::string& problem : pack::CheckAcrossChunks(n, chunks)) {
      std::fprintf(stderr, "zenoflux-pack: chunk %d (%s): %s\n", n, files[size_t(n - 1)].c_str(),
                   problem.c_str());
      sound = false;
    }
  }
  if (!sound) return Fail("the data block was not built");
  if (block.size() != size_t(zenoflux::DataBlockSize)) return Fail("the data block has the wrong size");

  const std::string temporary = out + ".part";
  {
    std::ofstream f(temporary, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    f.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    if (!f) return Fail("cannot write " + temporary);
  }
  ::chmod(temporary.c_str(), 0755);
  std::filesystem::rename(temporary, out);
  return 0;
}
