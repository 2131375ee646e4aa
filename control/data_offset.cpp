#include "control/data_block.h"
#include "control/show.h"

namespace zenoflux {

namespace {

// The record the packer finds by its marker and fills with the real offset of
// the data block once the program is linked. It is read through a volatile
// view, so the compiler keeps no copy of its value.
__attribute__((used)) const volatile DataOffsetRecord DataOffsetField = DataOffsetRecordOf(DefaultDataOffset);

}  // namespace

int32_t DataOffset() { return DataOffsetField.value; }

}  // namespace zenoflux
