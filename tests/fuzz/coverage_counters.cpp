// The fuzzer's coverage counters: the section the instrumented code counts
// in, whose bounds the linker gives. Compiled without coverage itself: code
// that is instrumented declares these bounds in its own way.
#include "tests/fuzz/coverage_counters.h"

extern "C" uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern "C" uint8_t __stop___sancov_cntrs[] __attribute__((weak));

namespace zenoflux {

uint8_t* CoverageCounters() { return __start___sancov_cntrs; }
size_t CoverageCounterCount() { return size_t(__stop___sancov_cntrs - __start___sancov_cntrs); }

}  // namespace zenoflux
