// The properties of each data-block chunk that the scenes rely on. The
// packer refuses to build a block whose chunks break one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

// The problems found in chunk `number` (1..13); empty when it is sound.
std::vector<std::string> CheckChunk(int number, const std::vector<uint8_t>& bytes);

}  // namespace pack
