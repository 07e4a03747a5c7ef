// The run screen on a real serial port: a pseudo-terminal whose far end the test
// plays as the test set, or the simulator.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "calibration/CCalibrationRunDlg.h"
#include "calibration/CRefCorrectionDlg.h"
#include "calibration/tests/CalibrationFixture.h"
#include "platform/Profile.h"
#include "platform/TextUtil.h"
#include "platform/qt/WaitForEvents.h"
#include "protocol/NorvikDLL.h"
#include "serial/CommPortLink.h"
#include "serial/EventGate.h"
#include "serial/qt/QtScreenRuntime.h"
#include "testsupport/PseudoTerminal.h"
#include "testsupport/SimulatorProcess.h"

namespace tarvex {
namespace {

using State = CCalibrationRunDlg::PointState;

// Formats only the low 16 bits of `word` as four upper-case hex digits, so wider values lose their
// upper bits; for example, 0x12345 gives "2345". Because of the mask, four digits and the
// terminator always fit in `text`.
std::string Hex4(unsigned long long word) {
    char text[8];
    std::snprintf(text, sizeof text, "%04llX", word & 0xFFFF);
    return text;
}

// An energy reply ("0031" or "0032") in which phase `p` alone measured `wh`, at
// the point's volts and amps, over `count` time-base counts.
std::string EnergyReply(const char* code, int p, double wh, float volts, float amps,
                        unsigned count) {
    // The energy of 2^30 accumulator units at this point, as the station decodes it.
    std::string unit = code;
    // Each phase is four 16-bit words, low word first. The second word of phase `p` is 4000, so
    // that phase holds 0x4000 << 16, which is the 2^30 units named above, and the other phases
    // hold nothing.
    for (int i = 0; i < 3; ++i) {
        unit += i == p ? ",0000,4000,0000,0000" : ",0000,0000,0000,0000";
    }
    // The trailing two words are the count. They are zero in this unit reply and are set to
    // `count` only in the reply that is built below.
    unit += ",0000,0000";
    float v[3] = {}, a[3] = {};
    v[p] = volts;
    a[p] = amps;
    // Decodes the unit reply with the volts and amps placed on phase `p` alone, which gives the
    // energy the station reads for 2^30 units at this point.
    const double perUnit = norvik::CalcEnergy(unit.c_str(), 3, 0, v[0], a[0], 0, v[1], a[1], 0,
                                              v[2], a[2], 1, 0, 1, 1, 0, 0, 86400, 64, 1)
                               .energy;
    // Scales the unit reply to `wh`, rounding to the nearest whole unit. For example, if `perUnit`
    // were 24 Wh, then 12 Wh would give 2^29, which is sent as 0000,2000,0000,0000.
    const auto accumulator =
        static_cast<unsigned long long>(std::llround(wh / perUnit * 1073741824.0));
    std::string reply = code;
    // Writes the accumulator of phase `p` as four words, low word first, and writes zeros for the
    // other phases. Only one phase ever carries energy in these replies.
    for (int i = 0; i < 3; ++i) {
        const unsigned long long value = i == p ? accumulator : 0;
        reply += "," + Hex4(value) + "," + Hex4(value >> 16) + "," + Hex4(value >> 32) + "," +
                 Hex4(value >> 48);
    }
    // The count is sent as two words, low word first. For example, 3110400 is 0x2F7600, which
    // gives ",7600,002F".
    return reply + "," + Hex4(count) + "," + Hex4(count >> 16);
}

// Builds a flags reply: progress as two words, the time-base count as two words, then four zero
// words. For example, FlagsReply(14, 1555200) gives
// "0033,000E,0000,BB00,0017,0000,0000,0000,0000".
std::string FlagsReply(unsigned progress, unsigned count) {
    return "0033," + Hex4(progress) + "," + Hex4(progress >> 16) + "," + Hex4(count) + "," +
           Hex4(count >> 16) + ",0000,0000,0000,0000";
}

// Drives the run screen against the far end of a pseudo-terminal. Every command the station sends
// is read with Next, and each one is answered with Reply before the next is read.
class CalibrationRun : public test::CalibrationFixture {
  protected:
    // QCoreApplication keeps references to argc and argv for its lifetime, so both are static
    // here. The application is created only when none exists, which lets other suites in the same
    // process share it.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "calibration_tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            new QCoreApplication(argc, argv);
        }
    }

    // Points COM1 in the profile at the pseudo-terminal's slave, so that the screen's port 1 opens
    // the line whose master the test reads and writes.
    CalibrationRun() {
        Profile().WriteProfileString("Ports", "COM1", far.SlaveName());
        Sql("UPDATE Options SET querytime = 1");
        bench = MakeBenchSet();
    }
    // A screen still open at the end of a test is closed with OK through the gate, as a click
    // would be. `screen` is declared last, so it is destroyed before the port, runtime, gate and
    // terminal that its handlers use.
    ~CalibrationRun() override {
        if (screen) {
            gate.Click([&] { screen->OnOK(); });
        }
    }

    // Opens the screen; with `answer` the far end answers the greeting as model 64.
    CCalibrationRunDlg& Open(int calId, int level = 2, bool answer = true) {
        // The greeting is "0038;" then "0014;". Only the 0014 reply is answered, and the test then
        // waits until the screen has parsed model 64 from it.
        screen = std::make_unique<CCalibrationRunDlg>(ui, calId, level);
        screen->Attach(port, runtime);
        Click([&] { screen->OnInitDialog(); });
        if (answer) {
            EXPECT_EQ(Next(), "0038;");
            EXPECT_EQ(Next(), "0014;");
            Reply("0014,0001,0012,0000,6400,0000");
            EXPECT_TRUE(RunUntil([&] { return screen->TestSetModel() == 64; }));
        }
        // Set after the greeting so that every test starts from 36 seconds. At 120 V and 10 A this
        // gives E_ref = 1200 W × 36 s / 3600 = 12 Wh.
        screen->seconds = "36";
        return *screen;
    }

    // Clicks pass through the gate, like received bytes, so a handler never runs in the middle of
    // the screen's byte handling.
    void Click(const std::function<void()>& handler) { gate.Click(handler); }
    // Every reply carries the ';' terminator the station reads as the end of a message.
    void Reply(const std::string& reply) { far.Write(reply + ";"); }

    // Returns whether `done` became true before `ms` milliseconds ran out, with events handled in
    // between, so that queued bytes and posted work reach the screen.
    bool RunUntil(const std::function<bool()>& done, int ms = 5000) {
        return HandleEventsUntil(done, std::chrono::milliseconds(ms), std::chrono::milliseconds(5));
    }

    // The next command the station sends ("" when none comes in `ms`).
    std::string Next(int ms = 5000) {
        // Bytes collect across polling rounds, so a command split over several reads is still
        // returned whole.
        std::string command;
        RunUntil(
            [&] {
                char c;
                // Stops at the first ';', so a second command already sent stays queued for the
                // next call. If no ';' comes, the partial bytes are returned, so "" means nothing
                // arrived at all.
                while (::read(far.Master(), &c, 1) == 1) {
                    command += c;
                    if (c == ';') {
                        return true;
                    }
                }
                return false;
            },
            ms);
        return command;
    }

    // One point played from its measure command to the energy replies: the test
    // set measured `wh` on the point's phase; its last flags say `flagsCount`
    // time-base counts went by, the energy replies `replyCount`.
    void PlayPoint(const CalibrationPoint& point, double wh, unsigned flagsCount = 3110400,
                   unsigned replyCount = 3110400) {
        // The measure command must open with the form of the point's phase: 3D for phase A, 3E for
        // B and 3F for C.
        const std::string measure = Next();
        const char* form[] = {"21,3D,", "21,3E,", "21,3F,"};
        EXPECT_EQ(measure.rfind(form[point.PhaseIndex()], 0), 0u) << measure;
        EXPECT_NE(measure.find(",4,6,1D,0;"), std::string::npos) << measure;  // count 29, kind 3
        // Acknowledges the measure command, after which the station starts polling the flags with
        // "33;".
        Reply("0021");
        EXPECT_EQ(Next(), "33;");
        // Midway flags report progress 14 over half the final count. The test waits until the
        // screen shows 14 before sending the "0028" that the station answers by reading the final
        // flags.
        Reply(FlagsReply(14, flagsCount / 2));
        EXPECT_EQ(Next(), "33;");
        EXPECT_TRUE(RunUntil([&] { return screen->progress == 14; }));
        Reply("0028");
        EXPECT_EQ(Next(), "0033;");
        // The final flags give the count that the energy replies are scaled against. If it is
        // twice `replyCount`, the station reads twice the energy.
        Reply(FlagsReply(29, flagsCount));
        EXPECT_EQ(Next(), "0031;");
        const int p = point.PhaseIndex();
        const auto v = static_cast<float>(point.voltage), a = static_cast<float>(point.current);
        // On a "VAR" point the measured energy travels in the 0032 reply and the 0031 reply is
        // zero; on a "WH" point it is the other way round.
        const bool var = point.energy == "VAR";
        Reply(EnergyReply("0031", p, var ? 0 : wh, v, a, replyCount));
        EXPECT_EQ(Next(), "0032;");
        Reply(EnergyReply("0032", p, var ? wh : 0, v, a, replyCount));
    }

    // Nothing more comes from the station for a while.
    bool Quiet(int ms = 300) { return Next(ms).empty(); }

    test::PseudoTerminal far;
    // The first handler feeds each received byte to the screen. The last handler posts a Drain
    // onto the runtime, so queued events are handled during the event loop. The runtime and the
    // port take the gate in their initializers, so the gate must stay declared above them.
    EventGate gate{EventGate::Handlers{[this](unsigned char c) { screen->OnCommChar(c); },
                                       [](int) {}, nullptr,
                                       [this] { runtime.Post([this] { gate.Drain(); }); }}};
    QtScreenRuntime runtime{gate};
    // Work the port hands over is posted to the runtime rather than run where the port produced
    // it.
    CommPortLink port{gate, [this](std::function<void()> work) { runtime.Post(std::move(work)); }};
    std::unique_ptr<CCalibrationRunDlg> screen;
    int bench = 0;
};

TEST_F(CalibrationRun, OnePointFromStartToStore) {
    struct Case {
        const char* name;
        int row;  // in the list of `energy`
        std::string energy;
        double temp;
        double measured;  // Wh or varh the test set reports
        unsigned flagsCount;
        const char* correction;  // C' as the row shows it
        const char* stored;      // percentcorrect after Store
        std::vector<std::string> told;
    };
    const std::string pressStore = "Press Store To Save Your Results";
    const std::string divide =
        "Divide By Zero Error.  Please Cycle the Power and ReCalibrate This Point";
    // Each correction is E_ref / E_measured × temp. For example, 12 / 12.06 = 0.995025; with temp
    // 1.002, 12 / 12 × 1.002 = 1.002000; and for the VAR point, 5.98 / (5.98 × 0.99) = 1.010101.
    // Zero energy keeps 1 and warns.
    const Case cases[] = {
        // E_ref = 12 Wh at 36 s, 120 V, 10 A and Ke 0.00002.
        {"a standard 0.5% high",
         2,
         "WH",
         1,
         12.06,
         3110400,
         "0.995025",
         "      1.00",
         {pressStore}},
        {"temp 1.002", 2, "WH", 1.002, 12, 3110400, "1.002000", "      1.00", {pressStore}},
        // The last flags saw twice the counts the energy covers: twice the energy.
        {"count scaling", 2, "WH", 1, 12, 6220800, "0.500000", "      0.50", {pressStore}},
        {"zero energy", 2, "WH", 1, 0, 3110400, "1.000000", "      1.00", {divide, pressStore}},
        // "VAR" at 90 degrees, 240 V, 2.5 A: 299 pulses, E_ref = 5.98 varh.
        {"a VAR point", 0, "VAR", 1, 5.98 * 0.99, 3110400, "1.010101", "      1.01", {pressStore}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with every row at factor 1 and at its own temp. tempcal is emptied so
        // that the check below sees only this case's row.
        Sql("UPDATE cald SET temp = " + std::to_string(c.temp) +
            ", percentcorrect = 1 WHERE calid = " + std::to_string(bench));
        Sql("DELETE * FROM tempcal");
        ui.messages.clear();
        auto& s = Open(bench);
        Click([&] { s.OnEnergy(c.energy); });
        Click([&] { s.OnRowSelected(c.row); });
        // The point is copied before Start, so later changes to the screen's list do not change
        // what PlayPoint expects.
        const auto point = s.Points()[static_cast<size_t>(c.row)];
        Click([&] { s.OnStart(); });
        // The time left is read before any byte is exchanged, right after Start has disabled the
        // controls.
        EXPECT_FALSE(s.controlsEnabled);
        EXPECT_EQ(s.timeLeft, "0:00:51");
        PlayPoint(point, c.measured, c.flagsCount, 3110400);
        // After both energy replies of a run's last point, the station sends the end command
        // "0028;" and then enables the controls again.
        EXPECT_EQ(Next(), "0028;");
        EXPECT_TRUE(RunUntil([&] { return s.controlsEnabled; }));
        EXPECT_EQ(ui.Texts(), c.told);
        const auto& row = s.rows[static_cast<size_t>(c.row)];
        // The correction is the last tab-separated field of the row, shown with six decimals.
        EXPECT_EQ(row.substr(row.rfind('\t') + 1), c.correction) << row;
        // tempcal keeps the correction to two decimals in a field ten wide. For example, 0.995025
        // is stored as "      1.00".
        EXPECT_EQ(Rows("SELECT energy, phase, phaseangle, voltage, current, cal FROM tempcal"),
                  (std::vector<std::vector<std::string>>{
                      {c.energy, point.phase, point.angleText, point.voltageText, point.currentText,
                       FormatNumber("%10.2f", std::stod(c.correction))}}));
        ui.messages.clear();
        // Emptied so that the stamp read below can only come from this Store.
        Sql("DELETE * FROM CalibrationStored");
        Click([&] { s.OnStore(); });
        EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"The Following may contain Errors\n\n",
                                                        "Calibration Stored"}));
        // When the set's factors were stored, for the reports of its meters.
        const auto stamp =
            Value("SELECT StoredAt FROM CalibrationStored WHERE calid = " + std::to_string(bench));
        // The stamp must be 19 characters with '-' at offsets 4 and 7 and a space at 10, in the
        // shape of a date followed by a time.
        EXPECT_EQ(stamp.size(), 19u) << stamp;
        EXPECT_EQ(stamp.substr(4, 1) + stamp.substr(7, 1) + stamp.substr(10, 1), "-- ") << stamp;
        EXPECT_EQ(Value("SELECT percentcorrect FROM cald WHERE calid = " + std::to_string(bench) +
                        " AND energy = \"" + c.energy + "\" AND phase = \"" + point.phase + "\""),
                  c.stored);
        // The stored factor keeps far more than the two decimals shown: correction / temp × 1e6
        // must agree to within 1.5. For example, 0.995025 / 1 × 1e6 = 995025.
        EXPECT_NEAR(std::stod(Value("SELECT percentcorrect * 1000000 FROM cald WHERE calid = " +
                                    std::to_string(bench) + " AND energy = \"" + c.energy +
                                    "\" AND phase = \"" + point.phase + "\"")),
                    std::stod(c.correction) / c.temp * 1e6, 1.5);
        // Every other row keeps its factor.
        EXPECT_EQ(Count("cald", "calid = " + std::to_string(bench) +
                                    " AND percentcorrect = 1 AND (energy <> \"" + c.energy +
                                    "\" OR phase <> \"" + point.phase + "\")"),
                  3);
        Click([&] { s.OnOK(); });
        // Resetting here stops the destructor from clicking OK a second time and gives the next
        // case a fresh screen.
        screen.reset();
    }
}

// Stop sends "0028,0000;" and enables the controls at once. The acknowledgement, flags and energy
// that come late must send no command, store no row and show no message.
TEST_F(CalibrationRun, StopEndsThePointAndLateRepliesChangeNothing) {
    auto& s = Open(bench);
    Click([&] { s.OnStart(); });
    const auto measure = Next();
    EXPECT_EQ(measure.rfind("21,3D,", 0), 0u);
    Reply("0021");
    EXPECT_EQ(Next(), "33;");
    Click([&] { s.OnStop(); });
    EXPECT_EQ(Next(), "0028,0000;");
    EXPECT_TRUE(s.controlsEnabled);
    // The acknowledgement of the end command and a stray flags reply.
    Reply("0028");
    Reply(FlagsReply(29, 3110400));
    Reply(EnergyReply("0031", 0, 12, 120, 10, 3110400));
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(s.State(), State::Idle);
    EXPECT_EQ(Count("tempcal", "1 = 1"), 0);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

TEST_F(CalibrationRun, ALateAcknowledgementNeverFinishesTheNextPointEarly) {
    auto& s = Open(bench);
    // Row 1 is CALB. Start then runs CALB and CALC in turn, with "0028,0000;" between them.
    Click([&] { s.OnRowSelected(1); });  // CALB, then CALC
    const auto points = s.Points();
    Click([&] { s.OnStart(); });
    PlayPoint(points[1], 12);
    EXPECT_EQ(Next(), "0028,0000;");
    // The next measure command goes out; the end command's acknowledgement comes after it.
    const auto measure = Next();
    EXPECT_EQ(measure.rfind("21,3F,", 0), 0u) << measure;
    // This "0028" answers the end command sent before the measure, so it must not count as the
    // measure's acknowledgement. The screen keeps waiting for "0021".
    Reply("0028");
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(s.State(), State::AwaitingAcknowledgement);
    // The point runs its whole course.
    Reply("0021");
    EXPECT_EQ(Next(), "33;");
    Reply("0028");
    EXPECT_EQ(Next(), "0033;");
    Reply(FlagsReply(29, 3110400));
    EXPECT_EQ(Next(), "0031;");
    Reply(EnergyReply("0031", 2, 11.94, 120, 10, 3110400));
    EXPECT_EQ(Next(), "0032;");
    Reply(EnergyReply("0032", 2, 0, 120, 10, 3110400));
    EXPECT_EQ(Next(), "0028;");
    // The last acknowledgement finishes nothing again.
    Reply("0028");
    EXPECT_TRUE(Quiet());
    // One tempcal row each for CALB and CALC; the late acknowledgement adds nothing.
    EXPECT_EQ(Count("tempcal", "1 = 1"), 2);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Press Store To Save Your Results"});
}

// At level 3 Start runs the WH point and then each VAR row, with zero, one or four of them. Every
// run ends with "Factory Calibration Finished", and the factors are written to cald without
// pressing Store.
TEST_F(CalibrationRun, FactoryRunsGoOnToVarAndAlwaysFinish) {
    for (int varRows : {0, 1, 4}) {
        SCOPED_TRACE(varRows);
        const std::string id = std::to_string(bench);
        // Leaves the set with its WH CALA row only; the loop below then adds VAR rows on CALA with
        // currents of 1, 2, 3 and 4 A.
        Sql("DELETE * FROM cald WHERE calid = " + id +
            " AND (energy = \"VAR\" OR phase <> \"CALA\")");
        for (int i = 0; i < varRows; ++i) {
            Sql("INSERT INTO cald (calid, energy, phase, phaseangle, voltage, current, "
                "percentcorrect, temp) VALUES (" +
                id + ", \"VAR\", \"CALA\", 90, 120, " + std::to_string(i + 1) + ", 1, 1)");
        }
        ui.messages.clear();
        auto& s = Open(bench, 3);
        Click([&] { s.OnStart(); });
        PlayPoint(s.Points()[0], 12.06);
        for (int i = 0; i < varRows; ++i) {
            ASSERT_TRUE(RunUntil([&] { return s.energy == "VAR" && s.selected == i; }));
            const auto point = s.Points()[static_cast<size_t>(i)];
            // The first VAR point follows the WH point with no end command in between; each later
            // one follows a "0028,0000;".
            if (i > 0) {
                EXPECT_EQ(Next(), "0028,0000;");
            }
            PlayPoint(point, 1);
        }
        EXPECT_EQ(Next(), "0028;");
        EXPECT_TRUE(RunUntil([&] { return s.controlsEnabled; }));
        EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"The Following may contain Errors\n\n",
                                                        "Factory Calibration Finished"}));
        EXPECT_EQ(
            Value("SELECT percentcorrect FROM cald WHERE calid = " + id + " AND energy = \"WH\""),
            "      1.00");
        // 12 / 12.06 = 0.995025, which is shown as "      1.00" yet is below 0.996, so the stored
        // value is not rounded.
        EXPECT_EQ(
            Count("cald", "calid = " + id + " AND energy = \"WH\" AND percentcorrect < 0.996"), 1);
        EXPECT_EQ(Count("cald", "calid = " + id + " AND energy = \"VAR\" AND percentcorrect <> 1"),
                  varRows);
        Click([&] { s.OnOK(); });
        screen.reset();
    }
}

TEST_F(CalibrationRun, StartIsRefusedWithoutKeSecondsOrATestSet) {
    struct Case {
        const char* name;
        std::string ke, seconds;
        bool testSet;
        bool takePort;
        std::vector<std::string> told;
    };
    // A Ke of 0.00000001 is refused just as an empty Ke is. A taken port gives its own message
    // followed by the test-set message.
    const Case cases[] = {
        {"no Ke", "", "36", true, false, {"Ref Ke is empty."}},
        {"a Ke too small to count", "0.00000001", "36", true, false, {"Ref Ke is empty."}},
        {"a Ke that is text", "abc", "36", true, false, {"Ref Ke is empty."}},
        {"no seconds", "0.00002", "", true, false, {"Please fill the Seconds Field."}},
        {"seconds as text", "0.00002", "ten", true, false, {"Please fill the Seconds Field."}},
        {"no test set", "0.00002", "36", false, false, {"No Testset Detected"}},
        {"a taken port",
         "0.00002",
         "36",
         false,
         true,
         {"The requested port is taken.  Please select a new one", "No Testset Detected"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        CCommPort other;
        if (c.takePort) {
            // Takes port 1 before the screen opens, so the screen cannot open its line and sends
            // no greeting.
            ASSERT_TRUE(other.OpenPort(nullptr, 1, 9600, 'N', 8, 1, 0, 512));
        }
        auto& s = Open(bench, 2, c.testSet);
        // The greeting still goes out when the test set stays silent, and is read here so that
        // Quiet below sees only what Start sends.
        if (!c.testSet && !c.takePort) {
            EXPECT_EQ(Next(), "0038;");
            EXPECT_EQ(Next(), "0014;");
        }
        s.ke = c.ke;
        s.seconds = c.seconds;
        Click([&] { s.OnStart(); });
        EXPECT_TRUE(s.controlsEnabled);
        EXPECT_EQ(s.State(), State::Idle);
        EXPECT_EQ(ui.Texts(), c.told);
        // A refused Start must send no command at all.
        EXPECT_TRUE(Quiet(100));
        Click([&] { s.OnOK(); });
        screen.reset();
        other.ClosePort();
    }
}

// Set 1 is the delivered Default set with 108 rows. Choosing the bench set must swap Ke, the rows
// and the CalID in the profile together.
TEST_F(CalibrationRun, ChoosingAnotherSetShowsItsOwnKeAndRows) {
    auto& s = Open(1);
    EXPECT_EQ(s.title, "Default");
    EXPECT_EQ(s.ke, "0.000020");
    EXPECT_EQ(s.rows.size(), 108u);
    EXPECT_EQ(s.rows[0],
              "  WH\t\tCALA\t\t      0.00\t\t    120.00\t\t      0.25\t\t0.0000\t\t1.000000");
    Sql("UPDATE calh SET ke = 0.0009765625 WHERE calid = " + std::to_string(bench));
    Click([&] { s.OnTitleDropDown(); });
    EXPECT_EQ(s.titles, (std::vector<std::string>{"Default", "Bench"}));
    // The title "bench" finds the set titled "Bench", so titles are matched regardless of case.
    Click([&] { s.OnTitleSelected("bench"); });
    EXPECT_EQ(s.CalId(), bench);
    EXPECT_EQ(s.ke, "0.0009765625");  // shown whole: leaving the box writes it back
    EXPECT_EQ(s.rows.size(), 3u);
    EXPECT_EQ(Profile().GetProfileInt("Settings", "CalID", 0), bench);
    Click([&] { s.OnKeFocusLost(); });
    // Ke × 1e10 reading 9765625.00 shows that leaving the box wrote every digit of the shown Ke
    // back.
    EXPECT_EQ(Value("SELECT ke * 10000000000 FROM calh WHERE calid = " + std::to_string(bench)),
              "9765625.00");
    // A Ke that is not wholly a number is refused with a message and not written.
    s.ke = "1e-5; DROP TABLE calh";
    Click([&] { s.OnKeFocusLost(); });
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Error Updating\nRef. Ke is not a number."});
    Click([&] { s.OnEnergy("VAR"); });
    EXPECT_EQ(s.rows.size(), 1u);
}

// The test set simulator as a reference standard with a known error per phase:
// the factors measured undo it, and then correct a test's energy.
TEST_F(CalibrationRun, FactorsMeasuredOnTheSimulatorUndoItsStandardsError) {
    // The simulator runs 36 times faster and errs by 0.5, -0.25 and 0.2 percent on phases A, B and
    // C. The factors measured should undo this: for example, 1 / 1.005 = 0.995025.
    test::SimulatorProcess sim(
        TARVEX_SIM_PROGRAM, home / "testset", dbPath,
        {"--cal-seconds", "36", "--speedup", "36", "--standard-error", "0.5,-0.25,0.2"});
    ASSERT_FALSE(sim.Name().empty());
    Profile().WriteProfileString("Ports", "COM1", (home / "testset").string());
    auto& s = Open(bench, 2, false);
    ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 64; }));
    s.seconds = "36";
    Click([&] { s.OnStart(); });
    ASSERT_TRUE(RunUntil([&] { return s.controlsEnabled; }, 30000));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Press Store To Save Your Results"});
    Click([&] { s.OnStore(); });
    const double errors[] = {0.5, -0.25, 0.2};
    const char* phases[] = {"CALA", "CALB", "CALC"};
    for (int p = 0; p < 3; ++p) {
        const double factor =
            std::stod(Value(
                "SELECT percentcorrect * 1000000 FROM cald WHERE calid = " + std::to_string(bench) +
                " AND energy = \"WH\" AND phase = \"" + phases[p] + "\"")) /
            1e6;
        EXPECT_NEAR(factor, 1 / (1 + errors[p] / 100), 1.5e-6) << phases[p];
    }
    Click([&] { s.OnOK(); });
    screen.reset();

    // A measurement at a grid point: with the set's correction the energy the
    // outputs delivered, without it the standard's error.
    CCommPort line;
    struct Collect : CommPortOwner {
        std::string bytes;
        // Each pending notification is delivered and each received character is collected, so the
        // test can look for replies in `bytes`.
        void CommNotificationWaiting(CCommPort& port) override { port.DeliverPending(); }
        void OnCommNotification(unsigned message, unsigned value, int) override {
            if (message == kCommRxChar) {
                bytes += static_cast<char>(value);
            }
        }
    } owner;
    ASSERT_TRUE(line.OpenPort(&owner, 1, 9600, 'N', 8, 1, kEvRxChar, 512));
    ASSERT_TRUE(line.StartWorker());
    // Sets up 120 V and 10 A on phase B for 36 seconds, with E_ref = 12 Wh. The simulator answers
    // "0028;" once the measurement has finished.
    const std::string setup =
        norvik::Measure("62", "0", "0", "0", "0", "120", "0", "0", "0", "0", "0", "10", "0", -1, 0,
                        29, 3, 0, 0, 0, 0, 0, 0, 86400, 64);
    line.SendText(setup);
    ASSERT_TRUE(RunUntil([&] { return owner.bytes.find("0028;") != std::string::npos; }, 10000));
    owner.bytes.clear();
    line.SendText("0031;");
    ASSERT_TRUE(RunUntil([&] { return owner.bytes.find(';') != std::string::npos; }));
    // Keeps the reply from its "0031" up to, but not including, the ';'.
    const std::string reply = owner.bytes.substr(owner.bytes.find("0031"),
                                                 owner.bytes.find(';') - owner.bytes.find("0031"));
    // With skip 1 the set's factor is left out. For example, phase B errs by -0.25%, so the
    // reading is 12 × 0.9975 = 11.97 Wh; with the factor 1 / 0.9975 it comes back to 12 Wh.
    const auto energy = [&](int skip) {
        return norvik::CalcEnergy(reply.c_str(), 3, 0, 0, 0, 0, 120, 10, 0, 0, 0, 1, 0, skip, 1, 0,
                                  0, 86400, 64, bench)
            .energy;
    };
    EXPECT_NEAR(energy(1), 12 * 0.9975, 1e-4);
    EXPECT_NEAR(energy(0), 12, 1e-4);
    line.ClosePort();
}

TEST_F(CalibrationRun, TheReferenceCorrectionTouchesOnlyItsSet) {
    CRefCorrectionDlg d(ui, bench);
    d.OnInitDialog();
    // The set's distinct voltages and currents are listed in numeric order: 2.5 comes before 10,
    // where text order would put "10" first.
    EXPECT_EQ(d.voltages, (std::vector<std::string>{"120", "240"}));
    EXPECT_EQ(d.currents, (std::vector<std::string>{"2.5", "10"}));
    struct Case {
        std::string energy, correction;
        bool updated;
    };
    // An empty energy, or a correction that is empty, zero, negative or text, is refused with
    // "Error Updating Options". Only the last case writes.
    const Case cases[] = {{"", "1.001", false}, {"WH", "", false},  {"WH", "0", false},
                          {"WH", "-1", false},  {"WH", "x", false}, {"WH", "1.001", true}};
    for (const auto& c : cases) {
        ui.messages.clear();
        d.energy = c.energy;
        d.correction = c.correction;
        d.phase = "CALB";
        EXPECT_EQ(d.OnUpdate(), c.updated) << c.correction;
        EXPECT_EQ(ui.Texts(), c.updated ? std::vector<std::string>{}
                                        : std::vector<std::string>{"Error Updating Options"});
    }
    // Exactly one row of the bench set takes the correction into temp, and no row of Default set 1
    // changes.
    EXPECT_EQ(Count("cald", "calid = " + std::to_string(bench) + " AND temp <> 1"), 1);
    EXPECT_EQ(Count("cald", "calid = 1 AND temp <> 1"), 0);
}

}  // namespace
}  // namespace tarvex
