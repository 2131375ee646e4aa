// zenoflux-pack: appends the 13-chunk data block to the linked program and
// writes the block's offset into the program's DataOffset record.
//
//   zenoflux-pack --program FILE --data FOLDER [--chunk N FILE]... --out zenoflux.exe
//
// Chunk n comes from the file given with --chunk n, else from
// FOLDER/chunkNN-*.bin. Every chunk must have its file.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "control/data_block.h"
#include "tools/pack/checks.h"

namespace {

// The whole file at once (a build with the sanitizers makes a large program).
std::vector<uint8_t> ReadFile(const std::string& path) {
  // Opening at the end lets tellg give the size without a second call. An empty result stands for
  // a missing, an empty and an unreadable file alike.
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return {};
  const std::streamoff size = f.tellg();
  // tellg gives -1 when it fails, so this test catches that case as well as an empty file.
  if (size <= 0) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  f.seekg(0);
  f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) return {};
  return bytes;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "zenoflux-pack: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage =
      "usage: zenoflux-pack --program FILE --data FOLDER [--chunk N FILE]... --out FILE";
  std::string program, data, out;
  std::vector<std::string> given(zenoflux::ChunkCount);  // the file named for each chunk, empty for none
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that needs a value but stands last on the command line fails the count test and
    // falls through to the usage message.
    if ((a == "--program" || a == "--data" || a == "--out") && i + 1 < argc) {
      (a == "--program" ? program : a == "--data" ? data : out) = argv[++i];
    } else if (a == "--chunk" && i + 2 < argc) {
      // atoi gives 0 for text that does not start with a number, and the range test below then
      // turns it away.
      const int n = std::atoi(argv[i + 1]);
      if (n < 1 || n > zenoflux::ChunkCount)
        return Fail("--chunk takes a chunk number from 1 to 13, not " + std::string(argv[i + 1]));
      // Chunk numbers start at 1 and the list at 0, so --chunk 13 fills given[12]. When a number
      // is given twice, the later file replaces the earlier one.
      given[size_t(n - 1)] = argv[i + 2];
      i += 2;
    } else {
      return Fail(usage);
    }
  }
  if (program.empty() || data.empty() || out.empty()) return Fail(usage);
  std::error_code folderError;
  if (!std::filesystem::is_directory(data, folderError))
    return Fail("the data folder " + data + " is not a folder");

  std::vector<uint8_t> image = ReadFile(program);
  if (image.empty()) return Fail("cannot read the program " + program);
  // Only a marker with the record's offset behind it counts.
  const size_t room = image.size() >= 4 ? image.size() - 4 : 0;
  // The search returns the length it was given when it finds nothing, which is why the result is
  // compared with room and not with the image size.
  const size_t found = zenoflux::FindDataOffsetMarker(image.data(), room);
  if (found == room) return Fail("no DataOffset record in " + program);
  // The second search starts one byte past the first hit. With two markers there would be no
  // telling which record the program reads, so nothing is patched.
  if (zenoflux::FindDataOffsetMarker(image.data(), room, found + 1) != room)
    return Fail("the DataOffset marker occurs twice in " + program);
  // The offset is stored as a signed 32-bit number; this bound keeps the end of the block, and not
  // just its start, within that range.
  if (image.size() > 0x7FFFFFFF - zenoflux::DataBlockSize) return Fail("the program is too large");
  // The block is written straight after the program, so the program's own length is the block's
  // offset.
  const int32_t offset = static_cast<int32_t>(image.size());
  // The offset goes in behind the marker with its low byte first: 0x00012345 is stored as 45 23 01
  // 00.
  for (size_t b = 0; b < 4; ++b)
    image[found + zenoflux::DataOffsetMarkerSize + b] = static_cast<uint8_t>(offset >> (8 * b));

  std::vector<uint8_t> block;
  block.reserve(zenoflux::DataBlockSize);
  // Problems only clear this flag and the loops go on, so one run reports the faults of all chunks
  // together.
  bool sound = true;
  // Every pass of the loop below adds one entry here and one to files, even for a bad chunk, so
  // that index n - 1 means chunk n in both.
  std::vector<std::vector<uint8_t>> chunks;
  std::vector<std::string> files;  // the file of each chunk, empty for none
  for (int n = 1; n <= zenoflux::ChunkCount; ++n) {
    const zenoflux::Chunk& c = zenoflux::Chunks[n - 1];
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "chunk%02d-", n);
    std::string path = given[size_t(n - 1)];
    if (path.empty()) {
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(data, ec)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 can match only at the start of the name, so this asks whether the
        // name begins with the prefix, such as chunk03- for chunk 3.
        if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".bin") path = entry.path().string();
      }
    } else if (!std::filesystem::is_regular_file(path, folderError)) {
      std::fprintf(stderr, "zenoflux-pack: chunk %d: %s is not a file\n", n, path.c_str());
      sound = false;
      chunks.emplace_back();
      files.push_back(path);
      continue;
    }
    if (path.empty()) {
      std::fprintf(
          stderr,
          "zenoflux-pack: chunk %d has no file: put it in %s/%s*.bin or name it with --chunk %d FILE\n", n,
          data.c_str(), prefix, n);
      sound = false;
    }
    // A chunk without a file goes on as zeros of the right length; sound is already false by then,
    // so these zeros never reach the output.
    std::vector<uint8_t> bytes(c.size, 0);
    if (!path.empty()) {
      bytes = ReadFile(path);
      // A file that cannot be read arrives here with 0 bytes and is reported as having the wrong
      // size.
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
    // The chunks lie end to end in number order. The copy must come before the move below, which
    // empties bytes.
    block.insert(block.end(), bytes.begin(), bytes.end());
    chunks.push_back(std::move(bytes));
    files.push_back(path);
  }
  // Properties between chunks; a chunk of the wrong size takes no part.
  for (int n = 1; n <= zenoflux::ChunkCount; ++n) {
    if (files[size_t(n - 1)].empty()) continue;
    for (const std::string& problem : pack::CheckAcrossChunks(n, chunks)) {
      std::fprintf(stderr, "zenoflux-pack: chunk %d (%s): %s\n", n, files[size_t(n - 1)].c_str(),
                   problem.c_str());
      sound = false;
    }
  }
  // Nothing has been written up to this point, so a rejected chunk leaves an existing output file
  // as it was.
  if (!sound) return Fail("the data block was not built");
  if (block.size() != size_t(zenoflux::DataBlockSize)) return Fail("the data block has the wrong size");

  const std::string temporary = out + ".part";
  {
    // The inner scope closes the stream, and so flushes its buffer, before the mode is set and the
    // file takes its final name.
    std::ofstream f(temporary, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    f.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    if (!f) return Fail("cannot write " + temporary);
  }
  ::chmod(temporary.c_str(), 0755);
  std::error_code renamed;
  std::filesystem::rename(temporary, out, renamed);
  if (renamed) return Fail("cannot write " + out + ": " + renamed.message());
  return 0;
}
