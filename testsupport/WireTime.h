#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>

namespace tarvex::test {

// A byte on the test set's line at 9600 baud, 8N1: 10 bits, 1.0417 ms.
constexpr double kByteSeconds = 10.0 / 9600.0;

inline double ThreadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The CPU time of one iteration as a share of a reply's wire time, in percent:
// the counters "wire_ms" and "cpu_of_wire_pct".
inline void ReportShareOfWire(benchmark::State& state, double cpuSeconds, double wireSeconds) {
    const double perCall =
        cpuSeconds / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["wire_ms"] = wireSeconds * 1000;
    state.counters["cpu_of_wire_pct"] = perCall / wireSeconds * 100;
}

}  // namespace tarvex::test
