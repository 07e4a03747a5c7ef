// Speed of the station database layer.
//   build/bin/db_benchmarks                      (10 million stored results)
//   TARVEX_BENCH_ROWS=100000 build/bin/db_benchmarks
// The large database is made once and kept in build/bench-data.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "db/PlanRows.h"
#include "db/StationDatabase.h"
#include "platform/OperatorMessage.h"

namespace {

using tarvex::CDbConnection;
using tarvex::CDbRecordset;

// Relative to the working directory, and created when missing.
std::filesystem::path DataFolder() {
    const auto folder = std::filesystem::current_path() / "bench-data";
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path FreshStation(const std::string& name) {
    const auto path = DataFolder() / name;
    // Any earlier file of that name is removed first, because `CreateStationDatabase` refuses an
    // existing file; a failure ends the run with its message.
    std::filesystem::remove(path);
    std::string error;
    if (!tarvex::CreateStationDatabase(path, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return path;
}

long RowsWanted() {
    const char* rows = std::getenv("TARVEX_BENCH_ROWS");
    // Parsed with `atol`: unset gives 10 million, and text that is not a number gives 0.
    return rows ? std::atol(rows) : 10'000'000L;
}

std::string MeterId(long meter) {
    // A fixed-width id: meter 5 is "M10000005".
    return "M" + std::to_string(10'000'000 + meter);
}

// A station that has stored `rows` results: six subtests for each meter.
std::filesystem::path StationWithResults(long rows) {
    // One kept file per row count, e.g. "stored-100000.mdb"; once it exists it is reused as it is.
    const auto path = DataFolder() / ("stored-" + std::to_string(rows) + ".mdb");
    if (std::filesystem::exists(path)) {
        return path;
    }
    // Built under another name and renamed at the end, so an interrupted build never leaves a file
    // the exists check would take as complete.
    const auto building = FreshStation("building.mdb");
    sqlite3* db = nullptr;
    sqlite3_open(building.c_str(), &db);
    // Synchronous writes off and one transaction, so millions of inserts do not each wait on the
    // disk.
    sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO StoredResults (MeterID, SecondaryID, testID, testdd, "
                       "MeterPlanID, AsFound, AsLeft, RegisterAsFound, PassFail, RegisterAsLeft) "
                       "VALUES (?, '0', 76, ?, 0, 100.12, 100.12, '0', 'PASS', '0')",
                       -1, &insert, nullptr);
    for (long row = 0; row < rows; ++row) {
        // Row 13 is meter 2 ("M10000002") with testdd 13 % 6 + 1 = 2, so each meter gets testdd 1
        // to 6.
        const auto id = MeterId(row / 6);
        // SQLITE_TRANSIENT makes SQLite copy the text, since `id` ends with the iteration.
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, static_cast<int>(row % 6 + 1));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::filesystem::rename(building, path);
    return path;
}

// A connection to the station with `rows` stored results, and the meters in an
// order that jumps about the table.
struct StoredMeters {
    // Building the database happens here, before any timed loop; 100000 rows give 16666 meters.
    explicit StoredMeters(long rows) : meters(rows / 6) {
        db.Open(StationWithResults(rows).string(), true);
    }
    std::string Next() {
        const auto id = MeterId(meter);
        // The id is taken before the step, so the first is meter 0. With 16666 meters the order is
        // 0, 7919, 15838, then 23757 - 16666 = 7091.
        meter = (meter + 7919) % meters;
        return id;
    }
    CDbConnection db;
    long meters;
    long meter = 0;
};

void Quiet() {
    // Each message goes to stderr and is answered Ok, so no benchmark waits on an operator.
    tarvex::SetMessageHandler([](const tarvex::OperatorMessage& m) {
        std::fprintf(stderr, "%s\n", m.text.c_str());
        return tarvex::MessageAnswer::Ok;
    });
}

// What the protocol library does for each range lookup: open, query, close.
void BM_OpenQueryClose(benchmark::State& state) {
    Quiet();
    const auto path = FreshStation("lookup.mdb").string();
    for (auto _ : state) {
        // Made and destroyed inside the loop, so each iteration times the open and close together
        // with the query.
        CDbConnection db;
        db.Open(path, true, CDbConnection::Access::ReadOnly);
        CDbRecordset rs;
        db.OpenQuery(rs, "SELECT rangedetail FROM voltrange WHERE range > 120");
        benchmark::DoNotOptimize(rs.GetFieldValue(0));
    }
}
BENCHMARK(BM_OpenQueryClose)->Unit(benchmark::kMicrosecond);

// One INSERT through the statement runner, semaphore included.
void BM_ExecuteInsert(benchmark::State& state) {
    Quiet();
    const auto path = FreshStation("insert.mdb").string();
    CDbConnection db;
    db.Open(path, true);
    // Numbers each insert, so every row's asfound differs.
    long n = 0;
    for (auto _ : state) {
        db.Execute(
            "INSERT INTO tmeasure (load, element, asleft, asfound,type) VALUES (\"FL\", "
            "\"All Element\", 100.1, " +
            std::to_string(n++) + ", \"Disk\")");
    }
}
BENCHMARK(BM_ExecuteInsert)->Unit(benchmark::kMicrosecond);

// Recalling one meter's results among millions.
void BM_RecallMeter(benchmark::State& state) {
    Quiet();
    StoredMeters stored(RowsWanted());
    for (auto _ : state) {
        CDbRecordset rs;
        stored.db.OpenQuery(rs,
                            "SELECT MeterPlanID, testID, SecondaryID FROM StoredResults WHERE "
                            "MeterID = \"" +
                                stored.Next() + "\" AND SecondaryID = \"0\"");
        // Every meter was stored with exactly six rows, so any other count means the lookup
        // failed.
        if (rs.GetRecordCount() != 6) {
            state.SkipWithError("meter not found");
        }
    }
    state.counters["rows"] = static_cast<double>(RowsWanted());
}
BENCHMARK(BM_RecallMeter)->Unit(benchmark::kMicrosecond);

// Storing one meter's six results among millions: its old rows go, six new come.
void BM_StoreMeter(benchmark::State& state) {
    Quiet();
    StoredMeters stored(RowsWanted());
    for (auto _ : state) {
        const auto id = stored.Next();
        // Each iteration times one delete and six inserts, each its own `Execute`.
        stored.db.Execute("DELETE * FROM StoredResults WHERE MeterID = \"" + id +
                          "\" AND SecondaryID = \"0\" AND testID = 76");
        for (int n = 1; n <= 6; ++n) {
            stored.db.Execute(
                "INSERT INTO StoredResults (MeterID, SecondaryID, testID, testdd, "
                "MeterPlanID, AsFound, AsLeft, RegisterAsFound, PassFail, RegisterAsLeft) "
                "VALUES (\"" +
                id + "\", \"0\", 76, " + std::to_string(n) +
                ", 0, 100.25, 100.25, \"0\", \"PASS\", \"0\")");
        }
    }
    state.counters["rows"] = static_cast<double>(RowsWanted());
}
BENCHMARK(BM_StoreMeter)->Unit(benchmark::kMillisecond);

// Create RUD on the delivered database: every RUD code's plan made again.
void BM_CreateRud(benchmark::State& state) {
    Quiet();
    const auto path = FreshStation("create-rud.mdb");
    CDbConnection db;
    db.Open(path.string(), true);
    for (auto _ : state) {
        // Run again and again on the same database; the first failure ends the benchmark.
        const auto result = tarvex::GenerateRudPlans(db);
        if (result.failed) {
            state.SkipWithError("Create RUD failed");
            return;
        }
    }
}
BENCHMARK(BM_CreateRud)->Unit(benchmark::kMillisecond);

// The existence check of a Secondary ID, which nearly every stored meter shares
// ("0"): it costs what the caller reads, not the size of the table.
void BM_SecondaryIdExists(benchmark::State& state) {
    Quiet();
    // Each argument builds and keeps its own "stored-N.mdb" on first use.
    StoredMeters stored(state.range(0));
    for (auto _ : state) {
        CDbRecordset rs;
        // Every row built by `StationWithResults` has SecondaryID "0", so the query matches the
        // whole table.
        stored.db.OpenQuery(rs, "SELECT * FROM StoredResults WHERE SecondaryID = \"0\"");
        if (rs.GetRecordCount() < 1) {
            state.SkipWithError("no row");
        }
    }
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SecondaryIdExists)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(RowsWanted())
    ->Unit(benchmark::kMicrosecond);

// Reading every row of a query over a million rows: the memory stays that of one row.
void BM_ReadEveryRow(benchmark::State& state) {
    Quiet();
    StoredMeters stored(state.range(0));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    long rows = 0;
    for (auto _ : state) {
        CDbRecordset rs;
        stored.db.OpenQuery(rs, "SELECT * FROM StoredResults WHERE SecondaryID = \"0\"");
        // `rows` starts again each iteration, so the counter holds the last iteration's count.
        for (rows = 0; !rs.IsEOF(); rs.MoveNext()) {
            ++rows;
        }
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    state.counters["rows_read"] = static_cast<double>(rows);
    state.counters["peak_growth_MB"] =
        static_cast<double>(after.ru_maxrss - before.ru_maxrss) / 1024;
}
BENCHMARK(BM_ReadEveryRow)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Several stations inserting into one file at once, each statement through Execute:
// rows stored and lost, and the longest any statement took (its wait included).
void BM_ConcurrentWriters(benchmark::State& state) {
    Quiet();
    const int writers = static_cast<int>(state.range(0));
    constexpr int kRows = 300;
    for (auto _ : state) {
        // A fresh file each iteration, so the counts cover only this run's rows.
        const auto path = FreshStation("writers.mdb");
        std::vector<std::pair<pid_t, int>> children;  // process, pipe for its worst time
        for (int w = 0; w < writers; ++w) {
            int fds[2];
            // One pipe per child, through which the child sends its worst time as the raw bytes of
            // a double.
            if (pipe(fds) != 0) {
                state.SkipWithError("pipe");
                return;
            }
            const pid_t pid = fork();
            // The child opens its own connection after the fork and shares none with the parent.
            if (pid == 0) {
                close(fds[0]);
                CDbConnection db;
                db.Open(path.string(), true);
                double worst = 0;
                for (int i = 0; i < kRows; ++i) {
                    const auto start = std::chrono::steady_clock::now();
                    db.Execute(
                        "INSERT INTO tmeasure (load, element, asleft, asfound, type) "
                        "VALUES (\"FL\", \"All Element\", " +
                        std::to_string(w) + ", " + std::to_string(i) + ", \"Disk\")");
                    worst = std::max(worst, std::chrono::duration<double, std::milli>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
                }
                [[maybe_unused]] auto n = write(fds[1], &worst, sizeof worst);
                // `_exit` ends the child without running the destructors and exit handlers it
                // inherited from the parent.
                _exit(0);
            }
            // With the write end closed here, a child that dies without writing gives end of file,
            // and its time is skipped.
            close(fds[1]);
            children.emplace_back(pid, fds[0]);
        }
        double worst = 0;
        for (const auto& [pid, fd] : children) {
            double mine = 0;
            // Blocks until that child writes or exits.
            if (read(fd, &mine, sizeof mine) == sizeof mine) {
                worst = std::max(worst, mine);
            }
            close(fd);
            waitpid(pid, nullptr, 0);
        }
        CDbConnection db;
        db.Open(path.string(), true);
        CDbRecordset rs;
        db.OpenQuery(rs, "SELECT COUNT(*) FROM tmeasure");
        // Counted after every child is reaped. Example: 8 writers × 300 rows expect 2400, and any
        // shortfall is reported as lost.
        const auto stored = rs.GetFieldValue(0).integer;
        state.counters["stored"] = static_cast<double>(stored);
        state.counters["lost"] = static_cast<double>(writers * kRows - stored);
        state.counters["worst_ms"] = worst;
    }
}
// One iteration, because each iteration forks the writers and builds a fresh database.
BENCHMARK(BM_ConcurrentWriters)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
