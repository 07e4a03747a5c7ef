// The B button and the recall applied, on stations holding 10 thousand to 10
// million stored results (the databases results_benchmarks makes and keeps in
// build/bench-data; run it first).
//   build/bin/testing_benchmarks --benchmark_filter=Recall
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "admin/CReturningDlgs.h"
#include "platform/Profile.h"
#include "testing/CMeterTestDlg.h"
#include "testsupport/FakeScreenRuntime.h"
#include "testsupport/ScriptedUi.h"

namespace {

using namespace tarvex;

// An AppCommands whose help and about commands do nothing, so the screen can run without an
// application behind it.
struct NoApp : AppCommands {
    void ShowHelp() override {}
    void ShowAbout() override {}
};

// Times one B press plus the recall it leaves pending, against the stored-results database whose
// row count is the benchmark argument. A missing database skips the run with an error rather than
// timing nothing.
void BM_RecallMeter(benchmark::State& state) {
    const auto rows = state.range(0);
    const auto db = std::filesystem::current_path() / "bench-data" /
                    ("meters-" + std::to_string(rows) + ".mdb");
    if (!std::filesystem::exists(db)) {
        state.SkipWithError("run results_benchmarks first: it makes the stations");
        return;
    }
    // XDG_CONFIG_HOME is set to a temporary folder before the Profile below is constructed and
    // written to.
    const auto config = std::filesystem::temp_directory_path() / "tarvex-recall-bench";
    std::filesystem::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    Profile profile;
    profile.WriteProfileString("Settings", "DBPath", db.string());
    profile.WriteProfileInt("Settings", "FormID", 76);
    profile.WriteProfileInt("Settings", "MeterPlanID", 0);
    profile.WriteProfileInt("Settings", "CalID", 1);

    test::ScriptedUi ui;
    NoApp app;
    test::ScreenLog log;
    test::RecordingLink link(log);
    test::FakeTimers timers(log);
    test::FixedClock clock;
    CMeterTestDlg screen(ui, app, "zup", 2);
    screen.Attach(link, timers, clock);
    screen.OnInitDialog();
    // meters is a sixth of the row count, and each pass steps the id by 7919 modulo it. With
    // 10,000 rows (1,666 meters) the ids run M10000000, M10001255, M10000844 and so on.
    const long meters = rows / 6;
    long meter = 0;
    for (auto _ : state) {
        screen.controls.meterId = "M" + std::to_string(10'000'000 + meter);
        meter = (meter + 7919) % meters;
        // One scripted answer is queued per pass. The next dialog must be a CSelectTestPlanDlg,
        // since the reference dynamic_cast throws otherwise; it takes the first plan name and
        // presses OK.
        ui.dialogs.push_back([](DialogLogic& d) {
            auto& plans = dynamic_cast<CSelectTestPlanDlg&>(d);
            plans.chosen = plans.names.front();
            return plans.OnOK();
        });
        screen.OnButton(Button::B);
        screen.ApplyPendingRecall();
        // Any message the screen raised ends the benchmark with that text instead of timing an
        // error path.
        if (!ui.messages.empty()) {
            state.SkipWithError(ui.messages.front().text.c_str());
            return;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Registers the row counts up to TARVEX_BENCH_ROWS, or all four when it is unset. For example,
// 500000 gives 10,000 and 100,000, and a non-numeric value reads as 0 and registers none.
void Sizes(benchmark::internal::Benchmark* b) {
    const char* wanted = std::getenv("TARVEX_BENCH_ROWS");
    const long largest = wanted ? std::atol(wanted) : 10'000'000L;
    for (const long n : {10'000L, 100'000L, 1'000'000L, 10'000'000L}) {
        if (n <= largest) {
            b->Arg(n);
        }
    }
}
BENCHMARK(BM_RecallMeter)->Apply(Sizes)->Unit(benchmark::kMillisecond);

}  // namespace
