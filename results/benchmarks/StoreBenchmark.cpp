// Storing a tested meter and looking a stored meter up, on stations that hold 10
// thousand to 10 million stored results, and eight stations storing at once; on a
// station database file and, beside a PostgreSQL server, on the server.
//   build/bin/results_benchmarks
//   TARVEX_BENCH_ROWS=100000 build/bin/results_benchmarks   (skips the largest)
//   pg_virtualenv -t build/bin/results_benchmarks              (the server's too)
// The files are made once and kept in build/bench-data; the server's databases
// live as long as the server.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db/CDbConnection.h"
#include "db/StationDatabase.h"
#include "platform/OperatorMessage.h"
#include "results/DataLog.h"
#include "results/MeterRecord.h"
#include "results/MeterStore.h"
#include "results/ResultRow.h"
#include "results/benchmarks/ServerStation.h"

namespace {

using namespace tarvex;

std::filesystem::path DataFolder() {
    const auto folder = std::filesystem::current_path() / "bench-data";
    std::filesystem::create_directories(folder);
    return folder;
}

long LargestWanted() {
    const char* rows = std::getenv("TARVEX_BENCH_ROWS");
    return rows ? std::atol(rows) : 10'000'000L;
}

std::string MeterId(long meter) {
    return "M" + std::to_string(10'000'000 + meter);
}

void Run(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error);
        std::exit(1);
    }
}

// A station with `rows` stored results: six subtests of form 76 for each meter,
// and each meter's general, pulse-initiator, nameplate, demand and measurement rows.
std::filesystem::path StationWithMeters(long rows) {
    const auto path = DataFolder() / ("meters-" + std::to_string(rows) + ".mdb");
    if (std::filesystem::exists(path)) {
        return path;
    }
    const auto building = DataFolder() / "building-meters.mdb";
    std::filesystem::remove(building);
    std::string error;
    if (!CreateStationDatabase(building, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    sqlite3* db = nullptr;
    sqlite3_open(building.c_str(), &db);
    Run(db, "PRAGMA synchronous = OFF");
    Run(db, "BEGIN");
    const char* statements[] = {
        "INSERT INTO StoredResults (MeterID, SecondaryID, testID, testdd, MeterPlanID, AsFound, "
        "AsLeft, RegisterAsFound, PassFail, RegisterAsLeft) VALUES (?1, '0', 76, ?2, 0, 100.12, "
        "100.12, '0', 'PASS', '0')",
        "INSERT INTO RGeneralInformation (MeterID, SecondaryID, OperatorID, TestPlanName, "
        "TestDate, StartTime, StopTime, FailureCode) VALUES (?1, '0', 'zup', '16S CL200 120V', "
        "'12/05/2026', '08:03:09', '08:04:10', '')",
        "INSERT INTO RPulseInitiator (MeterID, SecondaryID) VALUES (?1, '0')",
        "INSERT INTO RNamePlate (MeterID, SecondaryID, Dials, MeterForm, Kh, Hertz) VALUES (?1, "
        "'0', '5', '16S CL200 120V', '7.2', '60')",
        "INSERT INTO RDemandData (MeterID, SecondaryID, AsFoundMaxKW) VALUES (?1, '0', '0')",
        "INSERT INTO RMeasurements (MeterID, SecondaryID, AsFoundFL, AsLeftFL) VALUES (?1, '0', "
        "100.12, 100.12)",
    };
    sqlite3_stmt* inserts[6] = {};
    for (int i = 0; i < 6; ++i) {
        sqlite3_prepare_v2(db, statements[i], -1, &inserts[i], nullptr);
    }
    for (long row = 0; row < rows; ++row) {
        const auto id = MeterId(row / 6);
        const int subtest = static_cast<int>(row % 6) + 1;
        for (int i = 0; i < (subtest == 1 ? 6 : 1); ++i) {
            sqlite3_bind_text(inserts[i], 1, id.c_str(), -1, SQLITE_TRANSIENT);
            if (i == 0) {
                sqlite3_bind_int(inserts[i], 2, subtest);
            }
            sqlite3_step(inserts[i]);
            sqlite3_reset(inserts[i]);
        }
    }
    for (auto* insert : inserts) {
        sqlite3_finalize(insert);
    }
    Run(db, "COMMIT");
    sqlite3_close(db);
    std::filesystem::rename(building, path);
    return path;
}

// Whether the benchmarks run beside a server (PGHOST names it).
bool ServerAvailable() {
    return std::getenv("PGHOST") != nullptr;
}

void ServerRun(PGconn* server, const std::string& sql) {
    PGresult* result = PQexec(server, sql.c_str());
    if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), PQerrorMessage(server));
        std::exit(1);
    }
    PQclear(result);
}

// The same station on the server: the rows made by the server itself.
std::string ServerStationWithMeters(long rows) {
    bool made = false;
    const auto uri = bench::ServerStationDatabase("bench_meters_" + std::to_string(rows), made);
    if (!made) {
        return uri;
    }
    PGconn* server = PQconnectdb(uri.c_str());
    const std::string last = std::to_string(rows - 1), meters = std::to_string(rows / 6 - 1);
    ServerRun(server,
              "INSERT INTO StoredResults (MeterID, SecondaryID, testID, testdd, MeterPlanID, "
              "AsFound, AsLeft, RegisterAsFound, PassFail, RegisterAsLeft) SELECT 'M' || "
              "(10000000 + r / 6), '0', 76, r % 6 + 1, 0, 100.12, 100.12, '0', 'PASS', '0' "
              "FROM generate_series(0, " +
                  last + ") r");
    const std::string each = " FROM generate_series(0, " + meters + ") m";
    ServerRun(server,
              "INSERT INTO RGeneralInformation (MeterID, SecondaryID, OperatorID, TestPlanName, "
              "TestDate, StartTime, StopTime, FailureCode) SELECT 'M' || (10000000 + m), '0', "
              "'zup', '16S CL200 120V', '12/05/2026', '08:03:09', '08:04:10', ''" +
                  each);
    ServerRun(server,
              "INSERT INTO RPulseInitiator (MeterID, SecondaryID) SELECT 'M' || "
              "(10000000 + m), '0'" +
                  each);
    ServerRun(server,
              "INSERT INTO RNamePlate (MeterID, SecondaryID, Dials, MeterForm, Kh, Hertz) "
              "SELECT 'M' || (10000000 + m), '0', '5', '16S CL200 120V', '7.2', '60'" +
                  each);
    ServerRun(server,
              "INSERT INTO RDemandData (MeterID, SecondaryID, AsFoundMaxKW) SELECT "
              "'M' || (10000000 + m), '0', '0'" +
                  each);
    ServerRun(server,
              "INSERT INTO RMeasurements (MeterID, SecondaryID, AsFoundFL, AsLeftFL) "
              "SELECT 'M' || (10000000 + m), '0', 100.12, 100.12" +
                  each);
    // A shop's server long past its loading: the tables vacuumed and counted, the
    // load's pages written, so no maintenance of the load runs during the benchmarks.
    ServerRun(server, "VACUUM (ANALYZE)");
    PQclear(PQexec(server, "CHECKPOINT"));  // a login that may not: the server's own in time
    PQfinish(server);
    return uri;
}

// The station database of a benchmark: range(0) stored results, on the file
// (range(1) 0) or on the server (1).
std::string StationDatabase(const benchmark::State& state) {
    return state.range(1) == 0 ? StationWithMeters(state.range(0)).string()
                               : ServerStationWithMeters(state.range(0));
}

void Quiet() {
    SetMessageHandler([](const OperatorMessage& m) {
        std::fprintf(stderr, "%s\n", m.text.c_str());
        return MessageAnswer::Ok;
    });
}

struct Station {
    explicit Station(const benchmark::State& state) : meters(state.range(0) / 6) {
        db.Open(StationDatabase(state), true);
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

// The meter on the screen after a run of form 76.
MeterOnScreen TestedMeter(const std::string& id) {
    MeterOnScreen screen;
    screen.meterId = id;
    screen.registerAsFound = "12345.6";
    screen.weightedAverage = "100.00";
    screen.operatorId = "zup";
    screen.planName = "16S CL200 120V";
    screen.group = "Default";
    screen.formId = 76;
    screen.planId = 0;
    screen.nowDate = "12/05/2026";
    screen.nowTime = "08:03:09";
    const char* loads[] = {"FL", "LL", "PF", "FL", "FL", "FL"};
    const char* elements[] = {"All Element",  "All Element",    "All Element",
                              "Left Element", "Center Element", "Right Element"};
    for (int i = 0; i < 6; ++i) {
        ResultColumns row;
        row.text = {std::to_string(i + 1),
                    "Disk",
                    "WH",
                    elements[i],
                    loads[i],
                    "5",
                    "100.120",
                    "NA",
                    "100.120",
                    "PASS"};
        screen.rows.push_back(FormatRow(row));
    }
    return screen;
}

// The whole store of one meter: its record read, every table replaced in one
// transaction, and its data.log block appended.
void BM_StoreMeter(benchmark::State& state) {
    Quiet();
    Station station(state);
    const auto logs = DataFolder() / "logs";
    StoreSettings settings;
    settings.overwrite = true;  // a meter stored before: the table keeps its size
    for (auto _ : state) {
        const auto record = ReadMeterRecord(station.db, TestedMeter(station.Next()));
        if (WriteMeter(station.db, record, settings).outcome != StoreResult::Stored ||
            !WriteDataLog(record, logs).empty()) {
            state.SkipWithError("not stored");
            return;
        }
    }
    std::filesystem::remove_all(logs);
    state.counters["rows"] = static_cast<double>(state.range(0));
}

// Another program on the same disk writing and syncing 100 MB over and over while
// it lives: the load a station's disk meets beside backups and other programs.
class SyncingWriter {
  public:
    explicit SyncingWriter(const std::filesystem::path& file) {
        pid_ = ::fork();
        if (pid_ != 0) {
            return;
        }
        const std::string chunk(1 << 20, 'w');
        for (;;) {
            FILE* out = std::fopen(file.c_str(), "w");
            if (out == nullptr) {
                ::_exit(1);
            }
            for (int mb = 1; mb <= 100; ++mb) {
                std::fwrite(chunk.data(), 1, chunk.size(), out);
                if (mb % 10 == 0) {
                    std::fflush(out);
                    ::fsync(::fileno(out));
                }
            }
            std::fclose(out);
        }
    }
    ~SyncingWriter() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = -1;
};

// The whole store, as BM_StoreMeter, while another process writes and syncs 100 MB
// on the same disk: its median and its worst store.
void BM_StoreMeterBesideASyncingWriter(benchmark::State& state) {
    Quiet();
    Station station(state);
    const auto logs = DataFolder() / "logs";
    StoreSettings settings;
    settings.overwrite = true;
    const SyncingWriter writer(DataFolder() / "writer.bin");
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the writer under way
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto record = ReadMeterRecord(station.db, TestedMeter(station.Next()));
        if (WriteMeter(station.db, record, settings).outcome != StoreResult::Stored ||
            !WriteDataLog(record, logs).empty()) {
            state.SkipWithError("not stored");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
    }
    std::filesystem::remove_all(logs);
    std::filesystem::remove(DataFolder() / "writer.bin");
    std::sort(times.begin(), times.end());
    state.counters["rows"] = static_cast<double>(state.range(0));
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["max_ms"] = times.empty() ? 0 : times.back();
}

// Looking a stored meter up as the recall does: its plans, its keys, its
// secondary ID, its plan by name, its six results and its times.
void BM_LookUpMeter(benchmark::State& state) {
    Quiet();
    Station station(state);
    for (auto _ : state) {
        const auto id = station.Next();
        const std::string key = "MeterID = \"" + id + "\" AND SecondaryID = \"0\"";
        CDbRecordset rs;
        long found = 0;
        const auto count = [&](const std::string& sql) {
            station.db.OpenQuery(rs, sql);
            for (; !rs.IsEOF(); rs.MoveNext()) {
                ++found;
            }
        };
        count(
            "SELECT DISTINCT(form.Name) FROM StoredResults, form WHERE storedresults.testid = "
            "form.formid AND StoredResults.MeterID = \"" +
            id + "\" AND StoredResults.SecondaryID = \"0\"");
        count("SELECT MeterPlanID, testID, SecondaryID FROM StoredResults WHERE " + key);
        station.db.OpenQuery(rs, "SELECT * FROM StoredResults WHERE SecondaryID = \"0\"");
        found += rs.IsEOF() ? 0 : 1;
        count("SELECT MeterPlanID, testID FROM StoredResults, form WHERE " + key +
              " AND form.Name = \"16S CL200 120V\" AND form.formid = storedresults.testid");
        for (int n = 1; n <= 6; ++n) {
            count(
                "SELECT AsFound, AsLeft, RegisterAsFound, RegisterAsLeft, PassFail FROM "
                "StoredResults WHERE " +
                key + " AND testid = 76 AND testdd = " + std::to_string(n) +
                " AND MeterPlanID = 0 ORDER BY testdd");
        }
        count("SELECT StartTime,StopTime,TestDate FROM RGeneralInformation WHERE " + key);
        if (found < 16) {
            state.SkipWithError("meter not found");
            return;
        }
    }
    state.counters["rows"] = static_cast<double>(state.range(0));
}

// Eight stations storing meters at once, each on its own connection (a process
// of its own), on a station that holds 100 thousand stored results: meters stored
// per second, and none lost.
void BM_EightStationsStoring(benchmark::State& state) {
    Quiet();
    constexpr int kStations = 8, kMeters = 25;
    const std::string database = StationDatabase(state);
    long round = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        std::vector<pid_t> stations;
        for (int s = 0; s < kStations; ++s) {
            const pid_t child = ::fork();
            if (child == 0) {
                CDbConnection db;
                int failures = db.Open(database, true) == 1 ? 0 : 1;
                StoreSettings settings;
                settings.overwrite = true;
                for (int m = 0; m < kMeters; ++m) {
                    const auto id = "E" + std::to_string(round) + "-" + std::to_string(s) + "-" +
                                    std::to_string(m);
                    const auto stored =
                        WriteMeter(db, ReadMeterRecord(db, TestedMeter(id)), settings).outcome;
                    if (stored != StoreResult::Stored) {
                        // What the station's messages said came before, on standard error.
                        std::fprintf(stderr, "station %d: meter %s not stored (%d)\n", s,
                                     id.c_str(), static_cast<int>(stored));
                        ++failures;
                    }
                }
                ::_exit(failures == 0 ? 0 : 1);
            }
            stations.push_back(child);
        }
        bool lost = false;
        for (const pid_t pid : stations) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            lost = lost || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(seconds);
        CDbConnection db;
        db.Open(database, true);
        CDbRecordset rs;
        db.OpenQuery(rs, "SELECT COUNT(*) FROM RGeneralInformation WHERE MeterID LIKE \"E" +
                             std::to_string(round) + "-%\"");
        if (lost || rs.GetFieldValue(0).AsInteger() != kStations * kMeters) {
            state.SkipWithError("meters lost");
            return;
        }
        ++round;
    }
    state.counters["meters/s"] = benchmark::Counter(static_cast<double>(kStations * kMeters),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const long engine : {0L, 1L}) {
        if (engine == 1 && !ServerAvailable()) {
            continue;
        }
        for (const long rows : {10'000L, 100'000L, 1'000'000L, 10'000'000L}) {
            if (rows <= LargestWanted()) {
                b->Args({rows, engine});
            }
        }
    }
    b->ArgNames({"rows", "server"});
}

void Engines(benchmark::internal::Benchmark* b) {
    b->Args({100'000L, 0});
    if (ServerAvailable()) {
        b->Args({100'000L, 1});
    }
    b->ArgNames({"rows", "server"});
}

BENCHMARK(BM_StoreMeter)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookUpMeter)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreMeterBesideASyncingWriter)
    ->Args({std::min(LargestWanted(), 10'000'000L), 0})
    ->ArgNames({"rows", "server"})
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightStationsStoring)
    ->Apply(Engines)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
