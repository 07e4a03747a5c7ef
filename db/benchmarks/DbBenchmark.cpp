// Speed of the station database layer.
//   build/bin/db_benchmarks                      (10 million stored results)
//   TARVEX_BENCH_ROWS=100000 build/bin/db_benchmarks
// The large database is made once and kept in build/bench-data.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/CDbConnection.h"
#include "db/StationDatabase.h"
#include "platform/OperatorMessage.h"

namespace {

using tarvex::CDbConnection;
using tarvex::CDbRecordset;

std::filesystem::path DataFolder() {
    const auto folder = std::filesystem::current_path() / "bench-data";
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path FreshStation(const std::string& name) {
    const auto path = DataFolder() / name;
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
    return rows ? std::atol(rows) : 10'000'000L;
}

std::string MeterId(long meter) {
    return "M" + std::to_string(10'000'000 + meter);
}

// A station that has stored `rows` results: six subtests for each meter.
std::filesystem::path StationWithResults(long rows) {
    const auto path = DataFolder() / ("stored-" + std::to_string(rows) + ".mdb");
    if (std::filesystem::exists(path)) {
        return path;
    }
    const auto building = FreshStation("building.mdb");
    sqlite3* db = nullptr;
    sqlite3_open(building.c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO StoredResults (MeterID, SecondaryID, testID, testdd, "
                       "MeterPlanID, AsFound, AsLeft, RegisterAsFound, PassFail, RegisterAsLeft) "
                       "VALUES (?, '0', 76, ?, 0, 100.12, 100.12, '0', 'PASS', '0')",
                       -1, &insert, nullptr);
    for (long row = 0; row < rows; ++row) {
        const auto id = MeterId(row / 6);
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
    explicit StoredMeters(long rows) : meters(rows / 6) {
        db.Open(StationWithResults(rows).string(), true);
    }
    std::string Next() {
        const auto id = MeterId(meter);
        meter = (meter + 7919) % meters;
        return id;
    }
    CDbConnection db;
    long meters;
    long meter = 0;
};

void Quiet() {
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

}  // namespace

BENCHMARK_MAIN();
