#include "tools/pack/checks.h"

namespace pack {

std::vector<std::string> CheckChunk(int number, const std::vector<uint8_t>& bytes) {
  std::vector<std::string> problems;
  (void)bytes;
  switch (number) {
    default: break;
  }
  return problems;
}

}  // namespace pack
