// What the station adds to a plan's time: form 76's default plan, run headless
// (the screen's logic on the program's gate and Qt loop, no window) against
// testset-sim pacing its line at 9600 baud, with the delivered query time.
//
// Physical time is the time the run cannot do without, on one timeline, each
// stretch counted once (their union): the device's runs at the chosen speed-up
// (from set-up to END, taken from the simulator's log), the pauses the station
// must make (the query time after a command, a plan's dwell), and the wire time
// of every byte both ways (10 bits a byte at 9600 baud). Polls inside a device
// run are inside its stretch; a timer that fires and sends nothing is no
// physical time. The second argument is the number of busy loops running beside
// the plan (a loaded machine). cpu_per_wall is the station's own CPU time over
// the run's wall time: what waiting for the test set costs.
//   build/bin/testing_benchmarks
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "db/CDbConnection.h"
#include "db/StationDatabase.h"
#include "platform/Profile.h"
#include "platform/qt/WaitForEvents.h"
#include "serial/CommPortLink.h"
#include "serial/EventGate.h"
#include "serial/qt/QtScreenRuntime.h"
#include "testing/CMeterTestDlg.h"
#include "testsupport/BusyLoops.h"
#include "testsupport/WireTime.h"

namespace {

using namespace tarvex;
using Clock = std::chrono::steady_clock;

using test::kByteSeconds;

double Seconds(Clock::time_point t, Clock::time_point origin) {
    return std::chrono::duration<double>(t - origin).count();
}

struct Interval {
    double from, to;
};

double UnionLength(std::vector<Interval> intervals) {
    std::sort(intervals.begin(), intervals.end(),
              [](const Interval& a, const Interval& b) { return a.from < b.from; });
    double total = 0, end = -1e300;
    for (const auto& i : intervals) {
        if (i.to <= end) {
            continue;
        }
        total += i.to - std::max(i.from, end);
        end = i.to;
    }
    return total;
}

// Answers every question Yes and says nothing.
class QuietUi : public Ui {
  public:
    MessageAnswer Message(const OperatorMessage& m) override {
        std::fprintf(stderr, "message: %s\n", m.text.c_str());
        return m.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
    std::optional<std::string> AskText(const std::string&, const std::string&,
                                       const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> ChooseFile(const std::string&, const std::string&, bool) override {
        return std::nullopt;
    }
    bool OpenDocument(const std::string&) override { return false; }
    bool RunDialog(DialogLogic&) override { return false; }
};

struct NoApp : AppCommands {
    void ShowHelp() override {}
    void ShowAbout() override {}
};

// The link and timers, with every byte and every wait put on the timeline.
class TimedLink : public TestSetLink {
  public:
    TimedLink(TestSetLink& inner, std::vector<Interval>& timeline, Clock::time_point origin)
        : inner_(inner), timeline_(timeline), origin_(origin) {}
    bool Open(int n) override { return inner_.Open(n); }
    bool Send(const std::string& command) override {
        const double at = Seconds(Clock::now(), origin_);
        timeline_.push_back({at, at + command.size() * kByteSeconds});
        return inner_.Send(command);
    }
    bool Close() override { return inner_.Close(); }

  private:
    TestSetLink& inner_;
    std::vector<Interval>& timeline_;
    Clock::time_point origin_;
};

class TimedTimers : public ScreenTimers {
  public:
    TimedTimers(QtScreenRuntime& inner, std::vector<Interval>& timeline, Clock::time_point origin)
        : inner_(inner), timeline_(timeline), origin_(origin) {}
    void SetTimer(int id, int ms) override {
        armed_[id] = {Seconds(Clock::now(), origin_), ms / 1000.0};
        inner_.SetTimer(id, ms);
    }
    void KillTimer(int id) override {
        armed_.erase(id);
        inner_.KillTimer(id);
    }
    void Pause(int ms) override {
        const double at = Seconds(Clock::now(), origin_);
        timeline_.push_back({at, at + ms / 1000.0});
        inner_.Pause(ms);
    }
    // Of the timers, only a dwell is a wait the run needs; the polls and the
    // watchdog wait for the test set, whose runs are counted already.
    void Fired(int id) {
        if (id != 0) {
            armed_.erase(id);
            return;
        }
        if (const auto it = armed_.find(id); it != armed_.end()) {
            timeline_.push_back({it->second.first, it->second.first + it->second.second});
            armed_.erase(it);
        }
    }

  private:
    QtScreenRuntime& inner_;
    std::vector<Interval>& timeline_;
    Clock::time_point origin_;
    std::map<int, std::pair<double, double>> armed_;
};

// The device's runs, from the simulator's log: a set-up to its END, in device seconds.
std::vector<Interval> DeviceRuns(const std::string& logPath) {
    std::ifstream log(logPath);
    std::vector<Interval> runs;
    double setupAt = -1;
    for (std::string line; std::getline(log, line);) {
        double at = 0;
        char direction[4] = {};
        char text[2048] = {};
        if (std::sscanf(line.c_str(), "[%lf] %3s %2047s", &at, direction, text) != 3) {
            continue;
        }
        const std::string t = text;
        if (std::string(direction) == "->" &&
            (t.rfind("21,", 0) == 0 || t.rfind("22,", 0) == 0 || t.rfind("23,", 0) == 0)) {
            setupAt = at;
        } else if (std::string(direction) == "->" && t.rfind("28", 0) == 0) {
            setupAt = -1;
        } else if (std::string(direction) == "<-" && t == "0028" && setupAt >= 0) {
            runs.push_back({setupAt, at});
            setupAt = -1;
        }
    }
    return runs;
}

std::string SimProgram() {
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path() / "testset-sim").string();
}

double ProcessCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_PlanOverhead(benchmark::State& state) {
    const double speedup = static_cast<double>(state.range(0));
    const int busyLoops = static_cast<int>(state.range(1));
    static int argc = 1;
    static char name[] = "testing_benchmarks";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        new QCoreApplication(argc, argv);
    }
    for (auto _ : state) {
        char folderTemplate[] = "/tmp/tarvex-bench-XXXXXX";
        const std::filesystem::path folder = ::mkdtemp(folderTemplate);
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        const auto db = folder / "qen1.mdb";
        std::string error;
        if (!CreateStationDatabase(db, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        Profile profile;
        profile.WriteProfileString("Settings", "DBPath", db.string());
        profile.WriteProfileInt("Settings", "FormID", 76);
        profile.WriteProfileInt("Settings", "CalID", 1);
        profile.WriteProfileInt("Settings", "MeterPlanID", 0);
        const auto link = folder / "testset";
        profile.WriteProfileString("Ports", "COM1", link.string());
        const auto logPath = (folder / "sim.log").string();
        char speed[32];
        std::snprintf(speed, sizeof speed, "%g", speedup);
        const std::string command = SimProgram() + " --link " + link.string() + " --db " +
                                    db.string() + " --no-stdin --deterministic --pace --verbose " +
                                    "--registration 100.25 --speedup " + speed + " >/dev/null 2>" +
                                    logPath + " & echo $!";
        FILE* started = ::popen(command.c_str(), "r");
        int pid = 0;
        if (started == nullptr || std::fscanf(started, "%d", &pid) != 1) {
            state.SkipWithError("no simulator");
            return;
        }
        ::pclose(started);
        while (!std::filesystem::exists(link)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // Its greeting goes out at 9600 baud: the station opens the line after it, as
        // a station started after its test set does.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto simStart = Clock::now();

        std::vector<Interval> timeline;
        QuietUi ui;
        NoApp app;
        std::unique_ptr<CMeterTestDlg> screen;
        TimedTimers* timers = nullptr;
        QtScreenRuntime* runtime = nullptr;
        int replyBytes = 0;  // received since the last reply's end
        EventGate gate{
            EventGate::Handlers{[&](unsigned char c) {
                                    // A reply was on the wire, byte after byte,
                                    // before its ";" arrived.
                                    ++replyBytes;
                                    if (c == ';') {
                                        const double at = Seconds(Clock::now(), simStart);
                                        timeline.push_back({at - replyBytes * kByteSeconds, at});
                                        replyBytes = 0;
                                    }
                                    screen->OnCommChar(c);
                                },
                                [&](int id) {
                                    timers->Fired(id);
                                    screen->OnTimer(id);
                                },
                                nullptr, [&] { runtime->Post([&] { gate.Drain(); }); }}};
        QtScreenRuntime qtRuntime{gate};
        runtime = &qtRuntime;
        CommPortLink port{gate,
                          [&](std::function<void()> work) { qtRuntime.Post(std::move(work)); }};
        TimedLink timedLink(port, timeline, simStart);
        TimedTimers timedTimers(qtRuntime, timeline, simStart);
        timers = &timedTimers;
        screen = std::make_unique<CMeterTestDlg>(ui, app, "zup", 2);
        SystemClock clock;
        screen->Attach(timedLink, timedTimers, clock);
        gate.Click([&] { screen->OnInitDialog(); });
        HandleEventsUntil([&] { return screen->TestSetModel() == 64; }, std::chrono::hours(1));
        const test::BusyLoops load(busyLoops);
        const auto start = Clock::now();
        const double cpuAtStart = ProcessCpuSeconds();
        timeline.clear();
        gate.Click([&] { screen->OnButton(Button::Start); });
        HandleEventsUntil([&] { return screen->controls.Enabled(Button::Start); },
                          std::chrono::hours(1));
        const auto end = Clock::now();
        const double cpu = ProcessCpuSeconds() - cpuAtStart;
        gate.Click([&] { screen->OnExit(); });
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);

        const double origin = Seconds(start, simStart);
        const double finish = Seconds(end, simStart);
        for (const auto& run : DeviceRuns(logPath)) {
            const Interval wall{run.from / speedup, run.to / speedup};
            if (wall.to > origin) {
                timeline.push_back(wall);
            }
        }
        for (auto& i : timeline) {
            i.from = std::clamp(i.from, origin, finish);
            i.to = std::clamp(i.to, origin, finish);
        }
        const double wallTime = finish - origin;
        const double physical = UnionLength(timeline);
        state.SetIterationTime(wallTime);
        state.counters["wall_s"] = wallTime;
        state.counters["physical_s"] = physical;
        state.counters["ratio"] = physical > 0 ? wallTime / physical : 0;
        state.counters["cpu_per_wall"] = wallTime > 0 ? cpu / wallTime : 0;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}
BENCHMARK(BM_PlanOverhead)
    ->Args({10, 0})
    ->Args({200, 0})
    ->Args({200, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
