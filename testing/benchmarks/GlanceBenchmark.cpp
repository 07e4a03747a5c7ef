// What the main screen draws for the technician on every reply of a run (the
// phasor panel, the plan's place and the verdict), against the reply's time on
// the line at 9600 baud; and the error curve of a 90-row plan opened.
//   build/bin/testing_benchmarks --benchmark_filter='Glance|ErrorCurve'
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChartView>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "results/qt/ErrorCurveChart.h"
#include "testing/PlanTime.h"
#include "testing/qt/GlanceWidgets.h"
#include "testing/qt/PhasorWidget.h"
#include "testsupport/OffscreenGui.h"
#include "testsupport/WireTime.h"

namespace {

using namespace tarvex;

// The shortest reply of a run ("0038,0000;", a status poll) and a volts or amps
// reading ("0034," with three 64-bit words and two more: 75 bytes with its ';').
constexpr double kPollWire = 10 * test::kByteSeconds;
constexpr double kReadingWire = 75 * test::kByteSeconds;

ScreenControls RunningSubtest() {
    ScreenControls c;
    c.grid = {{{"120.00", "0.00", "30.00", "60.00"},
               {"120.00", "240.00", "30.00", "300.00"},
               {"120.00", "120.00", "30.00", "180.00"}}};
    c.phaseSeq = "A-B-C";
    c.rmsVolts = std::array<double, 3>{120.02, 119.97, 120.01};
    c.rmsAmps = std::array<double, 3>{30.001, 29.998, 30.003};
    return c;
}

// The panel as the window holds it, shown on the offscreen screen.
struct Panel {
    QWidget window;
    GlanceWidgets glance{&window};
    Panel() {
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(glance.Phasors());
        auto* column = new QVBoxLayout;
        column->addWidget(glance.Verdict());
        column->addWidget(glance.PlanProgress());
        layout->addLayout(column);
        window.resize(480, 160);
        window.show();
        QApplication::processEvents();
    }
    // The reply's view update and the paint it leads to.
    void Reply(const ScreenControls& c) {
        glance.Show(c, true);
        QApplication::processEvents();
    }
};

// A volts or amps reading: new lengths for the phasors, a new time left.
void BM_GlanceOnReadingReply(benchmark::State& state) {
    test::UseOffscreenGui();
    Panel panel;
    auto c = RunningSubtest();
    int n = 0;
    const double cpu = test::ThreadCpuSeconds();
    for (auto _ : state) {
        (*c.rmsVolts)[n % 3] = 120 + (n % 7) * 0.01;
        c.planProgress =
            "Subtest 3 of 6 \u00b7 All Element \u00b7 PF \u00b7 " + TimeLeftText(250 - (n % 200));
        ++n;
        panel.Reply(c);
    }
    test::ReportShareOfWire(state, test::ThreadCpuSeconds() - cpu, kReadingWire);
}
BENCHMARK(BM_GlanceOnReadingReply)->Unit(benchmark::kMicrosecond);

// A status poll: nothing the panel draws changed, but the view is brought up to
// date all the same.
void BM_GlanceOnPollReply(benchmark::State& state) {
    test::UseOffscreenGui();
    Panel panel;
    auto c = RunningSubtest();
    c.planProgress = "Subtest 3 of 6 \u00b7 All Element \u00b7 PF \u00b7 about 1 min 5 s left";
    panel.Reply(c);
    const double cpu = test::ThreadCpuSeconds();
    for (auto _ : state) {
        panel.Reply(c);
    }
    test::ReportShareOfWire(state, test::ThreadCpuSeconds() - cpu, kPollWire);
}
BENCHMARK(BM_GlanceOnPollReply)->Unit(benchmark::kMicrosecond);

// The error curve of a 90-row plan, from its rows to the window painted once.
void BM_ErrorCurveOf90RowsOpens(benchmark::State& state) {
    test::UseOffscreenGui();
    static const char* const kElements[] = {"All Element", "Left Element", "Center Element",
                                            "Right Element"};
    static const char* const kLoads[] = {"FL", "LL", "PF"};
    std::vector<std::string> rows;
    for (int i = 0; i < 90; ++i) {
        const auto value = std::to_string(99.8 + (i % 9) * 0.05);
        rows.push_back(std::to_string(i + 1) + "\tDisk\t" + (i < 45 ? "WH" : "VARH") + "\t" +
                       kElements[i % 4] + "\t" + kLoads[i % 3] + "\t10\t" + value + "\t\tNA\t\t" +
                       value + "\t\tPASS");
    }
    const LimitSet limits{{99, 101}, {98, 102}, {98, 102}, {98, 102}, {97, 103}};
    for (auto _ : state) {
        const auto curve = MakeErrorCurve(rows, false, limits);
        QDialog dialog;
        auto* view = new QChartView(MakeErrorCurveChart(curve), &dialog);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(view);
        dialog.resize(900, 560);
        dialog.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(view->grab());
    }
}
BENCHMARK(BM_ErrorCurveOf90RowsOpens)->Unit(benchmark::kMillisecond);

}  // namespace
