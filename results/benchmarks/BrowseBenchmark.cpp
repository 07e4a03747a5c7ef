// The stored-results browser and tarvex-export on stations holding 10 thousand to
// 10 million stored results: the first page of a filter, one meter's visits, and
// an export of a million result rows (its rate and the memory it takes); on a
// station database file and, beside a PostgreSQL server, on the server.
//   build/bin/results_benchmarks --benchmark_filter='Browse|Visits|Export'
//   TARVEX_BENCH_ROWS=1000000 ...   (skips the largest)
//   pg_virtualenv -t build/bin/results_benchmarks ...   (the server's too)
// The stations are made once (build/bench-data/browse-N.mdb; the server's
// databases live as long as the server). Each has a year of tests: six results a
// meter, five operators, one meter in fifty with a failed row and one in twenty
// tested twice (its first test in the history).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>

#include "db/CDbConnection.h"
#include "db/StationDatabase.h"
#include "platform/OperatorMessage.h"
#include "results/CStoredResultsDlg.h"
#include "results/StoredTestExport.h"
#include "results/StoredTests.h"
#include "results/benchmarks/ServerStation.h"

namespace {

using namespace tarvex;

long LargestWanted() {
    const char* rows = std::getenv("TARVEX_BENCH_ROWS");
    return rows ? std::atol(rows) : 10'000'000L;
}

bool ServerAvailable() {
    return std::getenv("PGHOST") != nullptr;
}

void Check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "%s\n", what.c_str());
        std::exit(1);
    }
}

// What each meter of the station is: the SQL both engines compute it with, from
// its number m (0, 1, ...).
const char* const kId = "'B' || (10000000 + m)";
const char* const kDate =
    "substr('0' || (1 + (m % 365) / 31), -2, 2) || '/' || substr('0' || (1 + (m % 365) % 28), "
    "-2, 2) || '/2026'";
const char* const kTime =
    "substr('0' || (7 + m % 10), -2, 2) || ':' || substr('0' || (m % 60), -2, 2) || ':00'";
const char* const kOperator = "'op' || (m % 5)";
const char* const kVerdict = "CASE WHEN m % 50 = 7 AND r = 3 THEN 'FAIL' ELSE 'PASS' END";

std::string Fill(const std::string& meters, const std::string& results, bool server) {
    // PostgreSQL's substr takes no negative start: right() does the same there.
    auto sql = [&](std::string text) {
        if (server) {
            for (size_t at; (at = text.find("substr('0' || ")) != std::string::npos;) {
                const auto end = text.find(", -2, 2)", at);
                text = text.substr(0, at) + "right('0' || " + text.substr(at + 14, end - at - 14) +
                       ", 2)" + text.substr(end + 8);
            }
        }
        return text;
    };
    std::string s;
    const auto each = " FROM " + meters;
    s +=
        sql("INSERT INTO StoredResults (MeterID, SecondaryID, testID, testdd, MeterPlanID, "
            "AsFound, AsLeft, RegisterAsFound, PassFail, RegisterAsLeft) SELECT " +
            std::string(kId) + ", '0', 76, r, 0, 100.12, 100.12, '0', " + kVerdict + ", '0' FROM " +
            results + ";\n");
    s +=
        sql("INSERT INTO RGeneralInformation (MeterID, SecondaryID, OperatorID, TestPlanName, "
            "TestDate, StartTime, StopTime, FailureCode) SELECT " +
            std::string(kId) + ", '0', " + kOperator + ", '16S CL200 120V', " + kDate + ", " +
            kTime + ", " + kTime + ", CASE WHEN m % 50 = 7 THEN '03' ELSE '' END" + each + ";\n");
    s += sql(
        "INSERT INTO RMeasurements (MeterID, SecondaryID, AsFoundFL, AsLeftFL, AveAccAsLeft, "
        "AveAccAsFound) SELECT " +
        std::string(kId) + ", '0', 100.12, 100.12, 100 + (m % 7) * 0.01, 100.12" + each + ";\n");
    // One meter in twenty tested before: that test in the history, a year earlier.
    s +=
        sql("INSERT INTO RGeneralInformationHistory (MeterID, SecondaryID, Visit, ReplacedAt, "
            "OperatorID, TestPlanName, TestDate, StartTime, StopTime, FailureCode) SELECT " +
            std::string(kId) + ", '0', 1, '2026-01-01 08:00:00', " + kOperator +
            ", '16S CL200 120V', replace(" + kDate + ", '2026', '2025'), " + kTime + ", " + kTime +
            ", ''" + each + " WHERE m % 20 = 3;\n");
    s += sql(
        "INSERT INTO RMeasurementsHistory (MeterID, SecondaryID, Visit, ReplacedAt, "
        "AveAccAsLeft) SELECT " +
        std::string(kId) + ", '0', 1, '2026-01-01 08:00:00', 99.9" + each + " WHERE m % 20 = 3;\n");
    s += sql(
        "INSERT INTO StoredResultsHistory (MeterID, SecondaryID, Visit, ReplacedAt, testID, "
        "testdd, MeterPlanID, AsFound, AsLeft, PassFail) SELECT " +
        std::string(kId) + ", '0', 1, '2026-01-01 08:00:00', 76, r, 0, 99.9, 99.9, 'PASS' FROM " +
        results + " WHERE m % 20 = 3;\n");
    return s;
}

std::filesystem::path FileStation(long rows) {
    const auto folder = std::filesystem::current_path() / "bench-data";
    std::filesystem::create_directories(folder);
    const auto path = folder / ("browse-" + std::to_string(rows) + ".mdb");
    if (std::filesystem::exists(path)) {
        return path;
    }
    const auto building = folder / "building-browse.mdb";
    std::filesystem::remove(building);
    std::string error;
    Check(CreateStationDatabase(building, error), error);
    sqlite3* db = nullptr;
    sqlite3_open(building.c_str(), &db);
    const std::string meters = std::to_string(rows / 6);
    const std::string script =
        "PRAGMA synchronous = OFF; BEGIN;\n"
        "CREATE TEMP TABLE meter (m INTEGER PRIMARY KEY);\n"
        "WITH RECURSIVE n(m) AS (SELECT 0 UNION ALL SELECT m + 1 FROM n WHERE m + 1 < " +
        meters +
        ") INSERT INTO meter SELECT m FROM n;\n"
        "CREATE TEMP TABLE result (r INTEGER PRIMARY KEY);\n"
        "INSERT INTO result VALUES (1), (2), (3), (4), (5), (6);\n" +
        Fill("meter", "meter, result", false) + "COMMIT; ANALYZE;";
    char* failure = nullptr;
    Check(sqlite3_exec(db, script.c_str(), nullptr, nullptr, &failure) == SQLITE_OK,
          failure ? failure : "?");
    sqlite3_close(db);
    std::filesystem::rename(building, path);
    return path;
}

std::string ServerStation(long rows) {
    bool made = false;
    const auto uri = bench::ServerStationDatabase("bench_browse_" + std::to_string(rows), made);
    if (!made) {
        return uri;
    }
    PGconn* server = PQconnectdb(uri.c_str());
    const std::string meters = "generate_series(0, " + std::to_string(rows / 6 - 1) + ") m";
    PGresult* filled = PQexec(
        server, ("BEGIN;\n" + Fill(meters, meters + ", generate_series(1, 6) r", true) + "COMMIT;")
                    .c_str());
    Check(PQresultStatus(filled) == PGRES_COMMAND_OK, PQerrorMessage(server));
    PQclear(filled);
    PQclear(PQexec(server, "VACUUM (ANALYZE)"));
    PQclear(PQexec(server, "CHECKPOINT"));
    PQfinish(server);
    return uri;
}

// range(0) stored results; range(1) 0 on the file, 1 on the server.
struct Station {
    explicit Station(benchmark::State& state) {
        SetMessageHandler([](const OperatorMessage& m) {
            std::fprintf(stderr, "%s\n", m.text.c_str());
            return MessageAnswer::Ok;
        });
        const auto where = state.range(1) == 0 ? FileStation(state.range(0)).string()
                                               : ServerStation(state.range(0));
        Check(db.Open(where, true, CDbConnection::Access::ReadOnly) == 1, "cannot open " + where);
    }
    CDbConnection db;
};

void Sizes(benchmark::internal::Benchmark* b) {
    for (const long rows : {10'000L, 1'000'000L, 10'000'000L}) {
        if (rows > LargestWanted()) {
            continue;
        }
        b->Args({rows, 0});
        if (ServerAvailable()) {
            b->Args({rows, 1});
        }
    }
    b->ArgNames({"results", "server"});
}

// The filters a shop uses most; range(2) picks one.
StoredTestFilter Filter(long which) {
    StoredTestFilter f;
    switch (which) {
        case 1:
            f.fromDay = "2026-03-01";
            f.toDay = "2026-03-07";
            break;
        case 2:
            f.verdict = StoredTestFilter::Verdict::Fail;
            break;
        case 3:
            f.operatorId = "op3";
            f.history = true;
            break;
        case 4:
            f.meterIdContains = "0042";
            break;
        default:
            break;
    }
    return f;
}

void BM_BrowseFirstPage(benchmark::State& state) {
    Station station(state);
    const auto filter = Filter(state.range(2));
    std::vector<StoredTest> tests;
    std::string error;
    for (auto _ : state) {
        StoredTestCursor cursor;
        Check(ReadStoredTests(station.db, filter, StoredTestOrder::NewestFirst, cursor,
                              CStoredResultsDlg::kPage, tests, error),
              error);
    }
    state.counters["shown"] = static_cast<double>(tests.size());
}
BENCHMARK(BM_BrowseFirstPage)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const long rows : {10'000L, 1'000'000L, 10'000'000L}) {
            for (long filter = 0; filter <= 4; ++filter) {
                if (rows > LargestWanted()) {
                    continue;
                }
                b->Args({rows, 0, filter});
                if (ServerAvailable()) {
                    b->Args({rows, 1, filter});
                }
            }
        }
        b->ArgNames({"results", "server", "filter"});
    })
    ->Unit(benchmark::kMillisecond);

// One meter's tests, its latest and its earlier visits, as the browser shows them
// for an ID typed whole.
void BM_MeterVisits(benchmark::State& state) {
    Station station(state);
    const long twice = state.range(0) / 6 / 20;  // meters tested twice: 20 k + 3
    long k = 0;
    std::vector<StoredTest> visits;
    std::string error;
    for (auto _ : state) {
        const auto id = "B" + std::to_string(10'000'000 + 20 * k + 3);
        k = (k + 7919) % twice;
        Check(ReadMeterVisits(station.db, id, "0", visits, error), error);
    }
    state.counters["visits"] = static_cast<double>(visits.size());
}
BENCHMARK(BM_MeterVisits)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// A stream that only counts what it is given, as a file would take it.
class CountingBuffer : public std::streambuf {
  public:
    long long bytes = 0;

  protected:
    int_type overflow(int_type c) override {
        ++bytes;
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += n;
        return n;
    }
};

long PeakKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Every test of a million stored results to CSV: result rows a second, and the
// peak memory of the process before and after.
void BM_ExportMillionResults(benchmark::State& state) {
    Station station(state);
    const long before = PeakKilobytes();
    long rows = 0;
    long long bytes = 0;
    for (auto _ : state) {
        CountingBuffer buffer;
        std::ostream out(&buffer);
        std::string error;
        Check(ExportStoredTests(
                  station.db, {}, StoredTestOrder::MeterId, ExportFormat::Csv, out,
                  [&](const ExportProgress& p) {
                      rows = p.rows;
                      return true;
                  },
                  error),
              error);
        bytes = buffer.bytes;
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["MB_written"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_MB_before"] = static_cast<double>(before) / 1024;
    state.counters["peak_MB_after"] = static_cast<double>(PeakKilobytes()) / 1024;
}
BENCHMARK(BM_ExportMillionResults)
    ->Apply([](benchmark::internal::Benchmark* b) {
        b->Args({1'000'000, 0});
        if (ServerAvailable()) {
            b->Args({1'000'000, 1});
        }
        b->ArgNames({"results", "server"});
    })
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
