// From the program's start to its Login window, as `tarvex` starts: a new
// process loading the program's libraries, the Qt application, the operator
// interface, the profile and first-start checks, the database's version check and
// the Login window's own start. The process is this program run again (it links
// what `tarvex` links), on the offscreen platform, on a station database of its
// own; the argument is the number of busy loops running beside it.
//   build/bin/app_benchmarks
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CTarvexApp.h"
#include "app/qt/QtUi.h"
#include "app/qt/StationApplication.h"
#include "db/StationDatabase.h"
#include "platform/Profile.h"
#include "platform/ProgramFolder.h"
#include "testsupport/BusyLoops.h"

namespace {

using Clock = std::chrono::steady_clock;

// The program's start in this child: it writes a byte to `done` when its Login
// window is on the screen, and ends.
[[noreturn]] void StartProgram(int done) {
    int argc = 1;
    char name[] = "tarvex";
    char* argv[] = {name, nullptr};
    tarvex::StationApplication application(argc, argv);
    tarvex::QtUi ui;
    tarvex::CTarvexApp tarvex(ui, tarvex::Profile(), tarvex::ProgramFolder());
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [done] {
        QWidget* window = QApplication::activeModalWidget();
        if (window != nullptr && window->windowTitle() == "Login" && window->isVisible()) {
            const char byte = 1;
            [[maybe_unused]] const auto n = ::write(done, &byte, 1);
            ::_exit(0);
        }
    });
    watch.start(1);
    tarvex.Run();
    ::_exit(1);
}

void BM_StartToLogin(benchmark::State& state) {
    char folderTemplate[] = "/tmp/tarvex-start-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(folderTemplate);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string error;
    const auto db = folder / "qen1.mdb";
    if (!tarvex::CreateStationDatabase(db, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    tarvex::Profile profile;
    profile.WriteProfileString("Settings", "DBPath", db.string());
    profile.WriteProfileInt("Settings", "FormID", 76);
    profile.WriteProfileInt("Settings", "CalID", 1);
    profile.WriteProfileInt("Settings", "MeterPlanID", 0);
    const tarvex::test::BusyLoops load(static_cast<int>(state.range(0)));
    std::vector<double> times;
    for (auto _ : state) {
        int pipe[2];
        if (::pipe(pipe) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const auto start = Clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe[0]);
            const std::string fd = std::to_string(pipe[1]);
            ::execl("/proc/self/exe", "app_benchmarks", "--start-program", fd.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(pipe[1]);
        char byte = 0;
        const bool shown = ::read(pipe[0], &byte, 1) == 1;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ::close(pipe[0]);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        if (!shown) {
            state.SkipWithError("the Login window never came");
            return;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_StartToLogin)
    ->Arg(0)
    ->Arg(2)
    ->ArgNames({"busy_loops"})
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--start-program") {
        StartProgram(std::atoi(argv[2]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
