// The properties of each data-block chunk that the scenes rely on. The
// packer refuses to build a block whose chunks break one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

// The problems found in chunk `number` (1..13); empty when it is sound.
std::vector<std::string> CheckChunk(int number, const std::vector<uint8_t>& bytes);

// The problems of chunk `number` that lie between it and other chunks, such
// as sparkle paths that must start on stars of the star picture;
// `chunks[n - 1]` is chunk n as the block holds it.
std::vector<std::string> CheckAcrossChunks(int number, const std::vector<std::vector<uint8_t>>& chunks);

}  // namespace pack
