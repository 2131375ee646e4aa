// The coverage counters of the fuzzer, one byte for each place in the
// instrumented code, which a run in another process hands back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zenoflux {

uint8_t* CoverageCounters();
size_t CoverageCounterCount();

}  // namespace zenoflux
