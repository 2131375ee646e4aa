#include <cstring>

#include "control/show.h"

namespace zenoflux {

namespace {

// The record the packer finds by its marker and fills with the real offset of
// the data block once the program is linked. It is read through a volatile
// view, so the compiler keeps no copy of its value.
struct DataOffsetRecord {
  char marker[16];
  int32_t value;
};

__attribute__((used)) const volatile DataOffsetRecord DataOffsetField = {
    {'Z', 'E', 'N', 'O', 'F', 'L', 'U', 'X', '-', 'D', 'A', 'T', 'A', 'A', 'T', '='}, DefaultDataOffset};

}  // namespace

int32_t DataOffset() { return DataOffsetField.value; }

}  // namespace zenoflux
