// The library's time against the time the test set's reply takes on the line.
// At 9600 baud, 8N1, a byte takes 10 bits: 1.0417 ms.
//   build/bin/protocol_benchmarks
//   NORVIK_REOPEN_EACH_LOOKUP=1 build/bin/protocol_benchmarks   (open per lookup)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/StationDatabase.h"
#include "platform/Profile.h"
#include "protocol/NorvikDLL.h"
#include "testsupport/WireTime.h"

namespace {

using tarvex::test::kByteSeconds;
using tarvex::test::ReportShareOfWire;
using tarvex::test::ThreadCpuSeconds;

// A private profile naming a fresh delivered database.
void UseFreshStation() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    const auto folder = std::filesystem::current_path() / "bench-data" / "protocol";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    std::string error;
    const auto db = folder / "qen1.mdb";
    if (!tarvex::CreateStationDatabase(db, error)) {
        std::abort();
    }
    tarvex::Profile().WriteProfileString("Settings", "DBPath", db.string());
    norvik::SetMessageHandler([](const std::string&, norvik::MessageStyle) { std::abort(); });
}

// Measure of a full-load subtest of form 76: three current factors, three
// current ranges, three voltage ranges. It serves the shortest reply, "0028;".
void BM_Measure(benchmark::State& state) {
    UseFreshStation();
    const double cpu = ThreadCpuSeconds();
    for (auto _ : state) {
        benchmark::DoNotOptimize(norvik::Measure("16", "0", "240", "120", "120", "120", "120", "0",
                                                 "240", "120", "30", "30", "30", 1, 0, 10, 0, 0, 0,
                                                 1, 0, 0, 0, 86400, 64));
    }
    ReportShareOfWire(state, ThreadCpuSeconds() - cpu, 5 * kByteSeconds);
}
BENCHMARK(BM_Measure)->Unit(benchmark::kMicrosecond);

// The same with values never asked for before, so no lookup's statement is
// ready: the cost of a plan's first subtest.
void BM_MeasureNewValues(benchmark::State& state) {
    UseFreshStation();
    int n = 0;
    for (auto _ : state) {
        const std::string volts = std::to_string(1 + n % 599);  // more texts than are kept
        const std::string amps = "30." + std::to_string(n++);
        benchmark::DoNotOptimize(norvik::Measure(
            "16", "0", "240", "120", volts.c_str(), volts.c_str(), volts.c_str(), "0", "240", "120",
            amps.c_str(), amps.c_str(), amps.c_str(), 1, 0, 10, 0, 0, 0, 1, 0, 0, 0, 86400, 64));
    }
    state.counters["wire_ms"] = 5 * kByteSeconds * 1000;
}
BENCHMARK(BM_MeasureNewValues)->Unit(benchmark::kMicrosecond);

// CalcEnergy of a real-energy reply with its six correction factors. The reply
// is 75 bytes on the line.
void BM_CalcEnergyCorrected(benchmark::State& state) {
    UseFreshStation();
    const std::string reply =
        "0031,0000,4000,0000,0000,0000,4000,0000,0000,0000,4000,0000,0000,000A,0000";
    const double wire = (reply.size() + 1) * kByteSeconds;
    const double cpu = ThreadCpuSeconds();
    for (auto _ : state) {
        benchmark::DoNotOptimize(norvik::CalcEnergy(reply.c_str(), 0, 0, 120, 30, 240, 120, 30, 120,
                                                    120, 30, 1, 10, 0, 1, 1, 0, 86400, 64, 1));
    }
    ReportShareOfWire(state, ThreadCpuSeconds() - cpu, wire);
}
BENCHMARK(BM_CalcEnergyCorrected)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
