// The data block that the packer appends to the program: thirteen chunks one
// after the other, and the record inside the program through which it learns
// where in its own file the block begins. The show, the packer, the web
// page's data section and the tests all take the layout from here.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zenoflux {

// One chunk of the data block: where it lies relative to the block, its size.
struct Chunk {
  int32_t offset;
  uint16_t size;
};
inline constexpr int ChunkCount = 13;
inline constexpr Chunk Chunks[ChunkCount] = {
    {0, 40600},      {40600, 32000},  {72600, 1683},   {74283, 64000}, {138283, 10000},
    {148283, 589},   {148872, 64000}, {212872, 64000}, {276872, 768},  {277640, 64000},
    {341640, 64000}, {405640, 64000}, {469640, 64000},
};
inline constexpr int32_t DataBlockSize = 533640;
static_assert(
    [] {
      int32_t end = 0;
      for (const Chunk& c : Chunks) {
        if (c.offset != end) return false;
        end += c.size;
      }
      return end == DataBlockSize;
    }(),
    "the chunks lie one after the other and fill the block");

// The DataOffset record: the marker's sixteen characters, then the block's
// offset in the program file, 32 bits little-endian. It occurs once in the
// program; the packer finds it by its marker and writes the real offset.
inline constexpr char DataOffsetMarker[] = "ZENOFLUX-DATAAT=";
inline constexpr size_t DataOffsetMarkerSize = sizeof DataOffsetMarker - 1;
inline constexpr size_t DataOffsetRecordSize = DataOffsetMarkerSize + 4;
// What the record holds until the packer writes the real offset: the offset
// of a file laid out by hand.
inline constexpr int32_t DefaultDataOffset = 59952;

struct DataOffsetRecord {
  char marker[DataOffsetMarkerSize];
  int32_t value;
};
static_assert(sizeof(DataOffsetRecord) == DataOffsetRecordSize);

constexpr DataOffsetRecord DataOffsetRecordOf(int32_t offset) {
  DataOffsetRecord r{};
  for (size_t i = 0; i < DataOffsetMarkerSize; ++i) r.marker[i] = DataOffsetMarker[i];
  r.value = offset;
  return r;
}

// Where the marker next begins in bytes [from, size), or `size` if nowhere.
inline size_t FindDataOffsetMarker(const uint8_t* bytes, size_t size, size_t from = 0) {
  if (from >= size) return size;
  const uint8_t* end = bytes + size;
  const uint8_t* at =
      std::search(bytes + from, end, DataOffsetMarker, DataOffsetMarker + DataOffsetMarkerSize);
  return size_t(at - bytes);
}

}  // namespace zenoflux
