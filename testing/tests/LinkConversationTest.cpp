// The main screen's line for real: the serial port on a pseudo-terminal, the
// program's gate and timers on Qt's event loop, and the simulator at the far end.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>

#include "LinkFixture.h"
#include "calibration/CCalibrationRunDlg.h"
#include "platform/Profile.h"
#include "platform/ProfileKeys.h"
#include "serial/CommPortLink.h"
#include "serial/EventGate.h"
#include "serial/qt/QtScreenRuntime.h"
#include "testing/CMeterTestDlg.h"
#include "testsupport/FakeScreenRuntime.h"
#include "testsupport/PseudoTerminal.h"
#include "testsupport/ScriptedUi.h"
#include "testsupport/SimulatorProcess.h"
#include "testsupport/StationDb.h"

namespace tarvex {
namespace {

using test::LinkConversation;

// The simulator's greeting must name model 64 before the caption built from it is checked. The
// sent log must open with the two-round ask that every open performs.
TEST_F(LinkConversation, TheGreetingsRevisionNamesTheTestSet) {
    StartSimulator();
    auto& s = Open();
    ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 64; }));
    EXPECT_EQ(s.controls.caption, "Norvik - Tarvex 64 Three-Phase Meter Test Set - Default");
    // rfind with position 0 tests for a prefix, so anything sent after the first two rounds does
    // not affect this check.
    EXPECT_EQ(link.sent.rfind("0038;0014;0038;0014;", 0), 0u);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

TEST_F(LinkConversation, SilenceLeavesNoTestSetDetected) {
    // A pseudo-terminal with no process on its far end: the port opens but never answers.
    test::PseudoTerminal nobody;
    Profile().WriteProfileString("Ports", "COM1", nobody.SlaveName());
    auto& s = Open();
    // The station asked, twice, and nothing came back.
    EXPECT_EQ(nobody.Read(20), "0038;0014;0038;0014;");
    // Gives queued timers and events a moment to run, so the station can conclude that nothing
    // answered before its model and caption are read.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Model 99 goes with the no-test-set caption below; it is the value left when no greeting has
    // named a model.
    EXPECT_EQ(s.TestSetModel(), 99);
    EXPECT_EQ(s.controls.caption, "Norvik - No Testset Detected - Default");
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

TEST_F(LinkConversation, AResultSurvivesResetTestsetAndTheGreetingAfterIt) {
    StartSimulator();
    auto& s = Open();
    ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 64; }));
    // Writes a result into the first row, so there is something that a reset or a new greeting
    // could wipe out.
    gate.Click([&] { s.UpdateResultRow(100.25); });
    const auto rows = s.controls.rows;
    // Proves the row no longer holds its plain plan text, so the equality check after the reset
    // means the result itself survived.
    ASSERT_NE(rows[0], "1\tDisk\tWH\tAll Element\tFL\t10");
    // Replies from before the reset are skipped, so only a greeting that follows this menu command
    // is counted.
    const auto before = received.size();
    gate.Click([&] { s.OnMenuCommand(MenuCommand::ResetTestset); });
    // The reset's answer, its greeting, and the revision asked for after it.
    ASSERT_TRUE(RunUntil([&] {
        // The revision reply is only complete once its closing semicolon has arrived after the
        // greeting; a partly received reply would end the wait too early.
        const auto greeting = received.find("0011,0011,0011,0011;", before);
        return greeting != std::string::npos && Received("0014,", greeting) &&
               received.find(';', received.find("0014,", greeting)) != std::string::npos;
    }));
    // Lets the station handle the revision it has just received before the rows and model are
    // compared.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(s.controls.rows, rows);
    EXPECT_EQ(s.TestSetModel(), 64);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

TEST_F(LinkConversation, AMissingDeviceIsToldAndNothingGoesOut) {
    // A path under the test's home directory that does not exist, so opening the port fails rather
    // than staying silent.
    Profile().WriteProfileString("Ports", "COM1", (home / "no-such-device").string());
    auto& s = Open();
    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{"The requested port is taken.  Please select a new one"});
    // A failed open leaves the model at the no-test-set value.
    EXPECT_EQ(s.TestSetModel(), 99);
}

TEST_F(LinkConversation, VoltsSwitchedOffAtThePanel) {
    StartSimulator();
    auto& s = Open();
    ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 64; }));
    // The simulator's front panel switches the volts off; the station hears of it over the line.
    ASSERT_TRUE(sim->Panel("volts-off"));
    // Waits for the test set's report of the panel change to arrive before looking for the
    // station's reaction to it.
    ASSERT_TRUE(RunUntil([&] { return Received("0038,0200;"); }));
    // The station's reaction is an end command for the outputs; after it the button text must read
    // as off.
    ASSERT_TRUE(RunUntil([&] { return link.sent.find("0028,0001;") != std::string::npos; }));
    EXPECT_EQ(s.controls.voltsButtonText, "&Volts Off");
    ASSERT_TRUE(RunUntil([&] { return Received("0028;"); }));  // the test set's answer
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

TEST_F(LinkConversation, ABarCodeScanFillsTheIdsAndSelectsThePlan) {
    {
        // The plan row is written, and the bar code field lengths are set, before the screen
        // opens, so the screen sees them from the start.
        CDbConnection db;
        ASSERT_EQ(db.Open(dbPath.string(), true), 1);
        ASSERT_EQ(db.Execute("INSERT INTO MeterPlan (formid, MeterPlanID, GroupID, PlanName) "
                             "VALUES (2, 7, 4, \"Y7\")"),
                  0);
        // first and second are the lengths of the two ids taken from a scan. With "Y712345678" the
        // six characters after the first three give "234567" and the next one gives "8".
        ASSERT_EQ(db.Execute("UPDATE Options SET first = 6, second = 1"), 0);
    }
    StartSimulator();
    auto& s = Open();
    ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 64; }));
    ASSERT_TRUE(sim->Panel("barcode Y712345678"));
    // The scan is handled asynchronously, so the test waits until the form has changed to the one
    // whose plan name matches the scan's prefix.
    ASSERT_TRUE(RunUntil([&] { return s.FormId() == 2; }));
    EXPECT_EQ(s.PlanId(), 7);
    EXPECT_EQ(s.controls.meterId, "234567");
    EXPECT_EQ(s.controls.secondaryId, "8");
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});

    // A prefix that no plan carries: the operator is told, and the form selected by the earlier
    // scan is kept.
    ASSERT_TRUE(sim->Panel("barcode Q912345678"));
    ASSERT_TRUE(RunUntil([&] { return !ui.messages.empty(); }));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Request Form does not Exist in Database"});
    EXPECT_EQ(s.FormId(), 2);
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

using test::PlanRun;

TEST_F(PlanRun, FormSeventySixRunsToItsEndAndEveryRowFindsTheMetersRegistration) {
    // Prepare comes before StartSimulator and Open, so the screen reads the prepared plan.
    Prepare();
    // A speedup of 400 keeps the whole six-row plan short. Every element reports 100.25, so each
    // row's result should match it.
    StartSimulator({"--speedup", "400", "--registration", "100.25"});
    auto& s = Open();
    RunPlan(s);
    ASSERT_EQ(s.controls.rows.size(), 6u);
    // Each row is checked within 0.01, because the simulator's figures come through the station's
    // arithmetic and are not exact.
    for (int row = 0; row < 6; ++row) {
        const auto columns = s.ParseResultRow(row);
        EXPECT_NEAR(std::atof(columns[ResultColumns::kAsLeft].c_str()), 100.25, 0.01)
            << s.controls.rows[static_cast<size_t>(row)];
        EXPECT_EQ(columns[ResultColumns::kPassFail], "PASS");
    }
    EXPECT_EQ(s.StateWord(), "STOP");
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

TEST_F(PlanRun, EachElementRowFindsItsOwnElement) {
    Prepare();
    // Each of the three elements reports its own registration, in element order.
    StartSimulator({"--speedup", "400", "--registration", "100.25,99.80,100.10"});
    auto& s = Open();
    RunPlan(s);
    // The first three rows test all elements together, so they see the mean: (100.25 + 99.80 +
    // 100.10) / 3 = 100.05. The last three rows each see one element.
    const double expected[] = {100.05, 100.05, 100.05, 100.25, 99.80, 100.10};
    for (int row = 0; row < 6; ++row) {
        EXPECT_NEAR(std::atof(s.ParseResultRow(row)[ResultColumns::kAsLeft].c_str()), expected[row],
                    0.01)
            << s.controls.rows[static_cast<size_t>(row)];
    }
    // The figures follow: the weighted average of the three loads, the elements'
    // full-load balance, and X Bar of the element rows.
    EXPECT_NEAR(std::atof(s.controls.weightedAvgs.c_str()), 100.05, 0.01);
    // The full-load balance is the largest element figure minus the smallest: 100.25 - 99.80 =
    // 0.45.
    EXPECT_NEAR(std::atof(s.controls.flBalance.c_str()), 0.45, 0.01);
    EXPECT_NEAR(std::atof(s.controls.stats[0][0].c_str()), 100.05, 0.01);
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

TEST_F(PlanRun, ATestSetThatSamplesItsOutputsIsCorrectedAndRunsThePlan) {
    Prepare();
    {
        // Full load and one element: enough to sample, warm up and run.
        CDbConnection db;
        ASSERT_EQ(db.Open(dbPath.string(), true), 1);
        // Removes subtests 2, 3, 5 and 6. Moving 4 down to 2 keeps the numbering without a gap,
        // which the two-row check below relies on.
        ASSERT_EQ(db.Execute("DELETE * FROM testd WHERE testid = 76 AND testdd IN (2, 3, 5, 6)"),
                  0);
        ASSERT_EQ(db.Execute("UPDATE testd SET testdd = 2 WHERE testid = 76 AND testdd = 4"), 0);
    }
    // Slow enough that the sampling run's five seconds hold a voltage reading, as
    // they do at the test set's own pace.
    StartSimulator(
        {"--speedup", "10", "--registration", "100.25", "--model", "31", "--volts-error", "2"});
    auto& s = Open();
    // Model 31 is the sampling test set, and the run below depends on its model being known first.
    ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 31; }));
    gate.Click([&] { s.OnButton(Button::Start); });
    // The run includes a sampling pass, so it is given a longer wait than the default. State and
    // status are printed if it times out.
    ASSERT_TRUE(RunUntil([&] { return s.controls.Enabled(Button::Start); }, 60))
        << s.StateWord() << " " << s.controls.status;
    // The outputs run 2% high: the sampled factor of band 1 brings them back.
    EXPECT_NEAR(s.SampleFactor(3), 0.98, 0.001);
    // The sampling command asked for the nominal 120 V (0x2EE0 hundredths).
    EXPECT_NE(link.sent.find(",2EE0,2EE0,2EE0,3,6,9780,6;"), std::string::npos) << link.sent;
    // The set-ups that followed asked for 117.6 V (11759 hundredths, 0x2DEF), so the
    // meter saw 120 V.
    EXPECT_NE(link.sent.find(",2DEF,2DEF,2DEF,1,6,"), std::string::npos) << link.sent;
    ASSERT_EQ(s.controls.rows.size(), 2u);
    for (int row = 0; row < 2; ++row) {
        EXPECT_NEAR(std::atof(s.ParseResultRow(row)[ResultColumns::kAsLeft].c_str()), 100.25, 0.01)
            << s.controls.rows[static_cast<size_t>(row)];
    }
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

TEST_F(PlanRun, VoltsOnThenOffAndJogTwiceLeaveOutputsButtonAndFlagAgreeing) {
    Prepare();
    // A speedup of 20 is slow enough for the volts-on sample to take a reading.
    StartSimulator({"--speedup", "20"});
    auto& s = Open();
    ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 64; }));
    gate.Click([&] { s.OnButton(Button::VoltsOnOff); });
    // Volts On is only complete once the flag is set and Start is enabled again; checking earlier
    // would see a half-done switch.
    ASSERT_TRUE(RunUntil([&] { return s.marks.voltsOn && s.controls.Enabled(Button::Start); }));
    EXPECT_EQ(s.controls.voltsButtonText, "&Volts On");
    // The voltage-only command: no current on any phase.
    EXPECT_NE(link.sent.find(",0,0,0,2EE0,2EE0,2EE0,3,0,1,0;"), std::string::npos) << link.sent;
    // Let the line fall quiet, then switch off: at once, without a pause.
    ASSERT_TRUE(RunUntil([&] { return !gate.Busy() && gate.Queued() == 0; }));
    // The log is cleared so the exact check that follows sees only what the switch-off sends.
    link.sent.clear();
    gate.Click([&] { s.OnButton(Button::VoltsOnOff); });
    // An exact match proves the end command went out alone, with no pause or poll ahead of it.
    EXPECT_EQ(link.sent, "0028,0001;");
    EXPECT_FALSE(s.marks.voltsOn);
    EXPECT_EQ(s.controls.voltsButtonText, "&Volts Off");

    link.sent.clear();
    gate.Click([&] { s.OnMenuCommand(MenuCommand::JogTestSet); });
    EXPECT_TRUE(s.Flags().jog);
    EXPECT_EQ(s.controls.status, "Jogging\nTest Set");
    // The jog command is the first thing sent after the clear. It is a set-up that starts with 22.
    EXPECT_EQ(link.sent.rfind("22,", 0), 0u) << link.sent;
    gate.Click([&] { s.OnMenuCommand(MenuCommand::JogTestSet); });
    EXPECT_FALSE(s.Flags().jog);
    EXPECT_EQ(s.StateWord(), "STOP");
    // "0028,0000;" is exactly ten characters, so the last ten characters of the log hold the
    // closing end command.
    EXPECT_EQ(link.sent.substr(link.sent.size() - 10), "0028,0000;");
    EXPECT_TRUE(s.controls.Enabled(Button::Start));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

TEST_F(PlanRun, StopAtAnyMomentOfARunLetsNothingElseOut) {
    Prepare();
    StartSimulator({"--speedup", "50"});
    auto& s = Open();
    ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 64; }));
    // Each pass starts a new run from STOP and stops it once the screen reaches the named state.
    // That covers every stage a run goes through.
    for (const char* word : {"WARMUP", "TEST", "DONE", "TESTDONE"}) {
        gate.Click([&] { s.OnButton(Button::Start); });
        ASSERT_TRUE(RunUntil([&] { return s.StateWord() == word; })) << word;
        gate.Click([&] { s.OnButton(Button::Stop); });
        // The log length at Stop is kept, so that anything sent afterwards shows up as growth in
        // the log.
        const auto stopped = link.sent.size();
        EXPECT_EQ(link.sent.substr(stopped - 10), "0028,0000;") << word;
        EXPECT_EQ(s.StateWord(), "STOP") << word;
        EXPECT_TRUE(s.controls.Enabled(Button::Start)) << word;
        // Replies to polls sent before Stop still come in; they ask nothing more.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        // The event loop is run for 300 ms so that replies already on their way are read and
        // handled. Processing them must not send anything.
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_EQ(link.sent.size(), stopped) << word << ": " << link.sent.substr(stopped);
    }
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

class Runs : public PlanRun {
  protected:
    // Prepares the plan, applies the extra SQL, starts the simulator at the given speedup with
    // registration 100.25, and returns the open screen once model 64 is known. Failures are
    // EXPECTs, so later steps still run.
    CMeterTestDlg& Ready(std::vector<std::string> sql = {}, const char* speedup = "400") {
        Prepare();
        CDbConnection db;
        EXPECT_EQ(db.Open(dbPath.string(), true), 1);
        for (const auto& statement : sql) {
            EXPECT_EQ(db.Execute(statement), 0) << statement;
        }
        StartSimulator({"--speedup", speedup, "--registration", "100.25"});
        auto& s = Open();
        EXPECT_TRUE(RunUntil([&] { return s.TestSetModel() == 64; }));
        return s;
    }
    // A row has a result when its As Left column is not empty.
    static bool HasResult(const CMeterTestDlg& s, int row) {
        return !s.ParseResultRow(row)[ResultColumns::kAsLeft].empty();
    }
    void Press(Button b) {
        gate.Click([&] { screen->OnButton(b); });
    }
};

TEST_F(Runs, WithRunAllSubOffOnlyTheSelectedSubtestRuns) {
    auto& s = Ready({"UPDATE Options SET runAllSub = 0"});
    // Row index 2 is selected, so only it may get a result. The rows on either side, 0 and 3, must
    // stay empty.
    gate.Click([&] { s.OnRowSelected(2); });
    Press(Button::Start);
    ASSERT_TRUE(RunUntil([&] { return s.controls.Enabled(Button::Start); }));
    EXPECT_TRUE(HasResult(s, 2));
    EXPECT_FALSE(HasResult(s, 0));
    EXPECT_FALSE(HasResult(s, 3));
    EXPECT_EQ(s.StateWord(), "STOP");
}

TEST_F(Runs, CycleRepeatsTheSubtestAndLoopStartsOverUntilStop) {
    auto& s = Ready();
    Press(Button::Cycle);
    ASSERT_TRUE(RunUntil([&] {
        // Row 0's previous column fills with a value other than empty or NA only after the subtest
        // has produced a result again. Row 1 must still be empty, which proves Cycle never moved
        // on.
        return s.ParseResultRow(0)[ResultColumns::kPrevious] != "" &&
               s.ParseResultRow(0)[ResultColumns::kPrevious] != "NA";
    }));
    EXPECT_FALSE(HasResult(s, 1));
    Press(Button::Stop);
    EXPECT_FALSE(s.marks.cycleMode);
    EXPECT_TRUE(s.controls.Enabled(Button::Start));

    // Reset clears the results, so the Loop pass starts from an empty list.
    Press(Button::Reset);
    Press(Button::Loop);
    // Past the last row, back to the first: its second result.
    ASSERT_TRUE(RunUntil(
        [&] { return HasResult(s, 5) && s.controls.selected == 0 && s.StateWord() == "TEST"; }));
    Press(Button::Stop);
    EXPECT_FALSE(s.marks.loopMode);
    EXPECT_TRUE(s.controls.Enabled(Button::Start));
}

TEST_F(Runs, ADwellRunsBeforeEachSubtestAndStopEndsItQuietly) {
    // Slow enough that the dwell command's own END (after dwell + 20 s of the test
    // set's time) comes well after the status is looked at.
    auto& s = Ready({"UPDATE MeterPlan SET dwell = 4 WHERE formid = 76"}, "20");
    Press(Button::Start);
    ASSERT_TRUE(RunUntil([&] { return s.controls.status == "Dwelling\nTest Set"; }));
    // Dwell plus 20 seconds, as a dwell set-up (dwell digit 6): 24 x 86400 counts.
    EXPECT_NE(link.sent.find(",3,6,A400,1F;"), std::string::npos) << link.sent;
    Press(Button::Stop);
    const auto stopped = link.sent.size();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(link.sent.size(), stopped) << link.sent.substr(stopped);
    EXPECT_TRUE(s.controls.Enabled(Button::Start));
}

TEST_F(Runs, SlewingBringsTheOutputsUpBeforeEachSubtest) {
    auto& s = Ready({"UPDATE Options SET enableSlewing = 1, slewValue = 2"});
    Press(Button::Start);
    ASSERT_TRUE(RunUntil([&] { return s.controls.Enabled(Button::Start); }));
    // The first slew command is the one that starts with 23,10. The next line also requires it to
    // exist, since two not-found results would compare equal.
    EXPECT_EQ(link.sent.find("23,"), link.sent.find("23,10,"));
    EXPECT_NE(link.sent.find("23,10,"), std::string::npos) << link.sent;
    for (int row = 0; row < 6; ++row) {
        EXPECT_TRUE(HasResult(s, row)) << row;
    }
}

TEST_F(Runs, WhatKeepsARunFromStarting) {
    auto& s = Ready();
    // The operator says No to the socket question: nothing starts.
    gate.Click([&] { s.OnFormDropDown(); });
    ui.answers = {MessageAnswer::No};
    // If the Start is refused, the log must not grow from here.
    const auto before = link.sent.size();
    Press(Button::Start);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Socket Change.\nContinue?"});
    EXPECT_EQ(link.sent.size(), before);
    EXPECT_TRUE(s.controls.Enabled(Button::Start));
    // A plan without subtests has nothing to run.
    {
        CDbConnection db;
        ASSERT_EQ(db.Open(dbPath.string(), true), 1);
        // With every subtest of plan 76 deleted, Start has no row to run even after Yes.
        ASSERT_EQ(db.Execute("DELETE * FROM testd WHERE testid = 76"), 0);
    }
    // Reset reloads the rows, so the deleted subtests are gone from the list before Start is
    // pressed.
    Press(Button::Reset);
    ui.answers = {MessageAnswer::Yes};
    Press(Button::Start);
    EXPECT_EQ(link.sent.size(), before);
    EXPECT_TRUE(s.controls.Enabled(Button::Start));
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

TEST_F(Runs, TwoCreepRowsLastAreAskedInTurnAndTheirResultsOutliveTheReset) {
    // Subtests 5 and 6 become creep rows, the last two in the list, and are asked about in that
    // order.
    auto& s = Ready({"UPDATE testd SET load = \"CT\" WHERE testid = 76 AND testdd IN (5, 6)"});
    // One answer per creep question, in order: Yes for the first row and No for the second.
    ui.answers = {MessageAnswer::Yes, MessageAnswer::No};
    Press(Button::Start);
    ASSERT_TRUE(RunUntil([&] { return HasResult(s, 5) && s.controls.Enabled(Button::Start); }));
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{"Did the Creep Test Pass?", "Did the Creep Test Pass?"}));
    EXPECT_EQ(s.ParseResultRow(4)[ResultColumns::kAsLeft], "100.000");
    // The No answer gives the second creep row a result of 0.000.
    EXPECT_EQ(s.ParseResultRow(5)[ResultColumns::kAsLeft], "0.000");
    EXPECT_EQ(s.controls.selected, 5);  // the last row stays selected
    // The last creep row resets the test set; the greeting that follows keeps the list.
    const auto reset = link.sent.find("17;");
    ASSERT_NE(reset, std::string::npos);
    const auto rows = s.controls.rows;
    ASSERT_TRUE(RunUntil([&] {
        // rfind takes the newest greeting, so an earlier greeting from the opening exchange cannot
        // end the wait.
        const auto greeting = received.rfind("0011,0011,0011,0011;");
        return greeting != std::string::npos &&
               received.find("0014,", greeting) != std::string::npos;
    }));
    // Gives the station time to handle the greeting before the rows are compared with the copy
    // taken before it.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(s.controls.rows, rows);
}

TEST_F(Runs, APulseConstantLargerThanKhEndsTheRun) {
    // A pulse constant of 9 on a KYZ first row; the run must end with a message before it sets
    // that row up.
    auto& s = Ready({"UPDATE testd SET testType = \"KYZ\" WHERE testid = 76 AND testdd = 1",
                     "UPDATE testkyz SET pulseConstant = 1, pulseConstantValue = \"9\" WHERE "
                     "testid = 76"});
    const auto before = link.sent.size();
    Press(Button::Start);
    ASSERT_TRUE(RunUntil([&] { return s.controls.Enabled(Button::Start); }));
    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{"Pulse Constant is greater than Kh.  Ending Test"});
    // The search starts at the log length taken before Start, so any set-up of the first KYZ row
    // sent since then would be found.
    EXPECT_EQ(link.sent.find("21,10,1,", before), std::string::npos) << link.sent.substr(before);
    EXPECT_FALSE(HasResult(s, 0));
}

TEST_F(Runs, WithoutATestSetNothingIsSetUp) {
    Prepare();
    test::PseudoTerminal nobody;
    // COM1 points at the silent pseudo-terminal, so the station never learns of a test set.
    Profile().WriteProfileString("Ports", "COM1", nobody.SlaveName());
    auto& s = Open();
    Press(Button::Start);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"No Testset Detected"});
    // An exact match: the two rounds of asking, then one end command from Start, with no set-up in
    // between.
    EXPECT_EQ(link.sent, "0038;0014;0038;0014;0028,0000;");
    EXPECT_TRUE(s.controls.Enabled(Button::Start));
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

TEST_F(PlanRun, OnASamplingTestSetPhaseAAtZeroAndVoltsAboveTheBandsDoNotHang) {
    Prepare();
    {
        CDbConnection db;
        ASSERT_EQ(db.Open(dbPath.string(), true), 1);
        // Only subtests 1 and 2 remain, so the run covers one zero phase A row and one 601 V row.
        ASSERT_EQ(db.Execute("DELETE * FROM testd WHERE testid = 76 AND testdd > 2"), 0);
        // Row 1 has phase A at zero volts and zero amps; the sampling must still finish rather
        // than wait for that phase.
        ASSERT_EQ(db.Execute("UPDATE testd SET phaseAAbsoluteVolts = 0, phaseAAbsoluteAmps = 0 "
                             "WHERE testid = 76 AND testdd = 1"),
                  0);
        ASSERT_EQ(db.Execute("UPDATE testd SET phaseAAbsoluteVolts = 601 WHERE testid = 76 AND "
                             "testdd = 2"),
                  0);
    }
    StartSimulator({"--speedup", "10", "--model", "31"});
    auto& s = Open();
    ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 31; }));
    gate.Click([&] { s.OnButton(Button::Start); });
    // The wait ends once Start is enabled again; the checks below then tell a finished row from a
    // refused one.
    ASSERT_TRUE(RunUntil([&] { return s.controls.Enabled(Button::Start); }, 60))
        << s.StateWord() << " " << s.controls.status;
    EXPECT_FALSE(s.ParseResultRow(0)[ResultColumns::kAsLeft].empty());
    // 601 V is above every voltage band: never sampled, never corrected; the test set
    // has no range for it, so nothing is set up and the run ends (the library says why).
    EXPECT_EQ(s.SampleFactor(9), -1.0);
    EXPECT_TRUE(s.ParseResultRow(1)[ResultColumns::kAsLeft].empty());
    EXPECT_EQ(s.StateWord(), "STOP");
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

TEST_F(Runs, AMultiUnitStationSlewsByItsCalibrationSet) {
    // Station-wide slewing is off and only the calibration set enables it. A slew command
    // therefore shows that the set's setting was used.
    auto& s = Ready({"UPDATE Options SET dorvancode = \"multiunit\", enableSlewing = 0",
                     "UPDATE calh SET enableSlewing = 1, slewvalue = 3, formid = 76, "
                     "meterplanid = 0 WHERE calid = 1"});
    // The row is selected before runAllSub is cleared; the option is written straight to the
    // database and applies from the next Start.
    gate.Click([&] { s.OnRowSelected(0); });
    {
        CDbConnection db;
        ASSERT_EQ(db.Open(dbPath.string(), true), 1);
        ASSERT_EQ(db.Execute("UPDATE Options SET runAllSub = 0"), 0);
    }
    Press(Button::Start);
    ASSERT_TRUE(RunUntil([&] { return s.controls.Enabled(Button::Start); }));
    EXPECT_NE(link.sent.find("23,10,"), std::string::npos) << link.sent;
    EXPECT_TRUE(HasResult(s, 0));
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

TEST_F(Runs, JogAndVoltsOnEndedByStopAndTheirRefusals) {
    // Volts On samples first: slow enough for its sample to hold a voltage reading.
    auto& s = Ready({}, "20");
    // Jog, then Stop: the end command at once, the controls as they were.
    gate.Click([&] { s.OnMenuCommand(MenuCommand::JogTestSet); });
    ASSERT_TRUE(s.Flags().jog);
    link.sent.clear();
    // Stop during a jog sends only the end command, clears the jog flag and returns the screen to
    // STOP.
    Press(Button::Stop);
    EXPECT_EQ(link.sent, "0028,0000;");
    EXPECT_EQ(s.StateWord(), "STOP");
    EXPECT_FALSE(s.Flags().jog);
    // Volts On, then Stop: the outputs go off with the end command for outputs on.
    Press(Button::VoltsOnOff);
    ASSERT_TRUE(RunUntil([&] { return s.marks.voltsOn && s.controls.Enabled(Button::Start); }));
    // The line must be idle before clearing, so the log then holds only what Stop sends.
    ASSERT_TRUE(RunUntil([&] { return !gate.Busy() && gate.Queued() == 0; }));
    link.sent.clear();
    Press(Button::Stop);
    // Stop with the outputs on sends an end command that differs from the one a jog gets, and
    // turns the button back to off.
    EXPECT_EQ(link.sent, "0028,0002;");
    EXPECT_FALSE(s.marks.voltsOn);
    EXPECT_EQ(s.controls.voltsButtonText, "&Volts Off");
    // The socket question answered No: neither jogs nor switches anything.
    gate.Click([&] { s.OnFormDropDown(); });
    // Two No answers, one for the jog's socket question and one for Volts On's, so neither action
    // goes ahead.
    ui.answers = {MessageAnswer::No, MessageAnswer::No};
    link.sent.clear();
    gate.Click([&] { s.OnMenuCommand(MenuCommand::JogTestSet); });
    EXPECT_FALSE(s.Flags().jog);
    EXPECT_EQ(link.sent, "");
    Press(Button::VoltsOnOff);
    EXPECT_EQ(link.sent, "");
    EXPECT_FALSE(s.marks.voltsOn);
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{"Socket Change.\nContinue?", "Socket Change.\nContinue?"}));
}

TEST_F(Runs, StopDuringASamplingRun) {
    Prepare();
    // A speedup of 2 holds the sampling run long enough for the SAMPLE state to be seen before
    // Stop.
    StartSimulator({"--speedup", "2", "--model", "31"});
    auto& s = Open();
    ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 31; }));
    Press(Button::Start);
    ASSERT_TRUE(RunUntil([&] { return s.StateWord() == "SAMPLE"; }));
    Press(Button::Stop);
    const auto stopped = link.sent.size();
    EXPECT_EQ(link.sent.substr(stopped - 10), "0028,0000;");
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(link.sent.size(), stopped) << link.sent.substr(stopped);
    EXPECT_TRUE(s.controls.Enabled(Button::Start));
}

// The end of a run over the line: the notice and each automatic-save option.
TEST_F(Runs, TheEndOfARunNoticesAndStoresByTheAutomaticSaveOption) {
    auto& s = Ready({"UPDATE Options SET simpleNotification = 1"});
    // Counts the stored meters in RGeneralInformation. The cases below never clear the table, so
    // the count only grows.
    const auto stored = [&] {
        CDbConnection db;
        EXPECT_EQ(db.Open(dbPath.string(), true), 1);
        CDbRecordset rs;
        EXPECT_EQ(db.OpenQuery(rs, "SELECT COUNT(*) FROM RGeneralInformation"), 0);
        return rs.GetFieldValue(0).AsInteger();
    };
    struct Case {
        const char* what;
        int option;
        const char* meterId;
        std::deque<MessageAnswer> answers;
        std::vector<std::string> told;
        long long storedAfter;
    };
    // storedAfter is cumulative, 0, 0, 1, 1, 2, 2: each case adds one to the count only when it
    // stores.
    const Case cases[] = {
        {"1: nothing is stored", 1, "A-1", {}, {}, 0},
        {"2 without a Meter ID", 2, "", {}, {"Please Enter Meter ID"}, 0},
        {"2 stores without a word", 2, "A-2", {}, {}, 1},
        {"3, No", 3, "A-3", {MessageAnswer::No}, {"Would you like to Store Results?"}, 1},
        {"3, Yes",
         3,
         "A-3",
         {MessageAnswer::Yes},
         {"Would you like to Store Results?", "Results Stored"},
         2},
        {"3, Yes without a Meter ID",
         3,
         "",
         {MessageAnswer::Yes},
         {"Would you like to Store Results?", "Please Enter Meter ID"},
         2},
    };
    for (const auto& c : cases) {
        {
            CDbConnection db;
            ASSERT_EQ(db.Open(dbPath.string(), true), 1);
            ASSERT_EQ(
                db.Execute("UPDATE Options SET automaticSaveOption = " + std::to_string(c.option)),
                0);
        }
        // The Meter ID is set directly on the controls, since options 2 and 3 refuse to store when
        // it is empty.
        s.controls.meterId = c.meterId;
        ui.messages.clear();
        ui.answers = c.answers;
        // The selection returns to row 0 so that each run goes through the whole plan and ends on
        // its last row.
        gate.Click([&] { s.OnRowSelected(0); });  // a run ends on its last row
        Press(Button::Start);
        // The pass picture is cleared when a run starts, so the check after the run sees only this
        // run's outcome.
        EXPECT_FALSE(s.controls.passPicture) << c.what;
        ASSERT_TRUE(RunUntil([&] { return s.controls.Enabled(Button::Start); })) << c.what;
        EXPECT_EQ(ui.Texts(), c.told) << c.what;
        EXPECT_EQ(stored(), c.storedAfter) << c.what;
        EXPECT_TRUE(s.controls.passPicture) << c.what;  // every row passed
    }
    // A failed row: the fail notice instead of the picture.
    {
        CDbConnection db;
        ASSERT_EQ(db.Open(dbPath.string(), true), 1);
        ASSERT_EQ(db.Execute("UPDATE Options SET automaticSaveOption = 1"), 0);
        // A full-load upper limit of 100.1 is below the simulator's 100.25, so the full-load rows
        // fail.
        ASSERT_EQ(db.Execute("UPDATE SelectLimit SET flUpper = 100.1"), 0);
    }
    ui.messages.clear();
    gate.Click([&] { s.OnRowSelected(0); });
    Press(Button::Start);
    ASSERT_TRUE(RunUntil([&] { return s.controls.Enabled(Button::Start); }));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"FAIL\n\nThe meter failed a test."});
    EXPECT_FALSE(s.controls.passPicture);
}

// A bar code read after an unstored run: the meter is stored first, then the code
// selects the next meter's plan, and its own run starts with its own times.
TEST_F(Runs, ABarCodeStoresTheLastMeterThenStartsTheNext) {
    // Plan 5 copies plan 0 of form 76 under the name Y7, with its own subtest, KYZ, disk and
    // demand rows. autoStart makes a scan that selects it start a run.
    auto& s =
        Ready({"UPDATE Options SET first = 6, second = 1, autoStart = 1",
               "INSERT INTO MeterPlan SELECT formid, 5, 1, \"Y7\", amps, volts, mtrh, "
               "manufacturer, TypeModel, Class, Dials, rr, kr, pkh, dwell FROM MeterPlan "
               "WHERE formid = 76 AND MeterPlanID = 0",
               "INSERT INTO testd SELECT testid, 5, testdd, testType, energyUnit, "
               "meterElement, load, revs, rotation, phaseRotation, phaseAVoltsAngle, "
               "phaseBVoltsAngle, phaseCVoltsAngle, phaseAAbsoluteVolts, "
               "phaseBAbsoluteVolts, phaseCAbsoluteVolts, phaseAAmpsAngle, "
               "phaseBAmpsAngle, phaseCAmpsAngle, phaseAAbsoluteAmps, phaseBAbsoluteAmps, "
               "phaseCAbsoluteAmps FROM testd WHERE testid = 76 AND MeterPlanID = 0",
               "INSERT INTO testkyz (testid, MeterPlanID, pulseConstant) VALUES (76, 5, 0)",
               "INSERT INTO testdisk SELECT testid, 5, flagsPerRev FROM testdisk WHERE "
               "testid = 76 AND MeterPlanID = 0",
               "INSERT INTO testdemand (testid, MeterPlanID, demandUnits) VALUES (76, 5, 0)"});
    // The clock's time is the start time stored for this run.
    clock.time = "09:00:00";
    s.controls.meterId = "OLD-1";
    Press(Button::Start);
    ASSERT_TRUE(RunUntil([&] { return s.controls.Enabled(Button::Start); }));

    // Refused (no Meter ID): the code goes with the store that did not happen.
    s.controls.meterId = "";
    ui.answers = {MessageAnswer::Yes};
    ASSERT_TRUE(sim->Panel("barcode Y7X1234567"));
    ASSERT_TRUE(RunUntil([&] { return ui.messages.size() == 2; }));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Would you like to store your results?",
                                                    "Meter ID Required"}));
    // The refused store keeps the scan from selecting plan 5; the plan stays at 0.
    EXPECT_EQ(s.PlanId(), 0);

    s.controls.meterId = "OLD-1";
    // 10:00:00 is both the stop time of the old meter, stored by this scan, and the start time of
    // the new meter's run.
    clock.time = "10:00:00";
    ui.messages.clear();
    ui.answers = {MessageAnswer::Yes};
    ASSERT_TRUE(sim->Panel("barcode Y7X1234567"));
    // The new run takes its own time, so the wait is given a longer limit, 20, than the default.
    ASSERT_TRUE(RunUntil([&] { return s.PlanId() == 5 && s.controls.Enabled(Button::Start); }, 20));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Would you like to store your results?"});
    EXPECT_EQ(s.controls.meterId, "123456");
    EXPECT_EQ(s.controls.secondaryId, "7");
    EXPECT_TRUE(
        HasResult(s, 5));  // the new meter's run went through  // the new meter's run went through

    // 10:30:00 becomes the stop time stored for the new meter.
    clock.time = "10:30:00";
    Press(Button::StoreResults);
    CDbConnection db;
    ASSERT_EQ(db.Open(dbPath.string(), true), 1);
    CDbRecordset rs;
    ASSERT_EQ(db.OpenQuery(rs,
                           "SELECT MeterID, SecondaryID, StartTime, StopTime, TestPlanName "
                           "FROM RGeneralInformation ORDER BY StartTime"),
              0);
    std::vector<std::string> rows;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string row;
        for (int i = 0; i < 5; ++i) {
            row += FieldText(rs.GetFieldValue(i)) + "|";
        }
        rows.push_back(row);
    }
    // Sorted by start time, the old meter's row comes before the new one's. Each row's times are
    // the clock values set before its start and its store.
    EXPECT_EQ(rows, (std::vector<std::string>{"OLD-1|0|09:00:00|10:00:00|16S CL200 120V|",
                                              "123456|7|10:00:00|10:30:00|Y7|"}));
}

// The calibration run borrows the main screen's port, and gives it back.
TEST_F(LinkConversation, TheCalibrationRunTakesThePortAndGivesItBack) {
    StartSimulator();
    auto& s = Open();
    ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 64; }));
    const auto sentBefore = link.sent.size();
    bool runHeardTheTestSet = false;
    // The dialog handler works the calibration run and records whether that run heard the test
    // set. Returning true closes the dialog.
    ui.dialogs = {[&](DialogLogic& d) {
        runHeardTheTestSet = WorkCalibrationRun(d, [](CCalibrationRunDlg&, EventGate&) {});
        return true;
    }};
    gate.Click([&] { s.OnButton(Button::Calibration); });
    EXPECT_TRUE(runHeardTheTestSet);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});  // the port was free for it
    // The main screen has its port again and greets the test set.
    EXPECT_EQ(link.sent.substr(sentBefore), "0038;0014;");
    // Only bytes received after the port is returned count toward the new greeting's revision.
    const auto heard = received.size();
    ASSERT_TRUE(RunUntil([&] { return Received("0014,", heard); }));
}

// A supervisor calibrates the test set whose reference standard misreads each
// phase, then a test on that calibration set reads the meter's own registration.
TEST_F(PlanRun, FactorsMeasuredByTheCalibrationRunCorrectTheNextTest) {
    Prepare();
    CDbConnection db;
    ASSERT_EQ(db.Open(dbPath.string(), true), 1);
    // Only the first subtest (full load: 120 V, 30 A, 0 degrees on each phase).
    ASSERT_EQ(db.Execute("UPDATE Options SET runAllSub = 0"), 0);
    // One calibration set named Bench, with a row per phase at 120 V, 30 A and 0 degrees, matching
    // the first subtest.
    ASSERT_EQ(db.Execute("INSERT INTO calh (title, ke, comport) VALUES (\"Bench\", 0.00002, 1)"),
              0);
    for (const char* phase : {"CALA", "CALB", "CALC"}) {
        ASSERT_EQ(db.Execute("INSERT INTO cald (calid, energy, phase, phaseangle, voltage, "
                             "current, percentcorrect, temp) SELECT calid, \"WH\", \"" +
                             std::string(phase) +
                             "\", 0, 120, 30, 1, 1 FROM calh WHERE title = \"Bench\""),
                  0);
    }
    // The reference standard misreads by 0.5 %, -0.25 % and 0.2 %. Their mean is 0.15 %, so
    // uncorrected results read 100 / 1.0015.
    StartSimulator({"--speedup", "400", "--registration", "100", "--standard-error",
                    "0.5,-0.25,0.2", "--cal-seconds", "36"});
    // Runs the plan and returns the first row's As Left value as a number.
    const auto firstSubtest = [&](CMeterTestDlg& s) {
        RunPlan(s);
        return std::atof(s.ParseResultRow(0)[ResultColumns::kAsLeft].c_str());
    };
    // On the Default set the standard's error shows in the result.
    auto& before = Open();
    EXPECT_NEAR(firstSubtest(before), 100 / 1.0015, 0.002);

    ui.dialogs = {[&](DialogLogic& d) {
        return WorkCalibrationRun(d, [&](CCalibrationRunDlg& run, EventGate& click) {
            click.Click([&] {
                run.OnTitleSelected("Bench");
                run.seconds = "36";
                run.OnStart();
            });
            // The run has finished once its controls are enabled again; Store is clicked only
            // after that.
            ASSERT_TRUE(RunUntil([&] { return run.controlsEnabled; }, 30));
            click.Click([&] { run.OnStore(); });
        });
    }};
    gate.Click([&] { before.OnButton(Button::Calibration); });
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Press Store To Save Your Results",
                                                    "The Following may contain Errors\n\n",
                                                    "Calibration Stored"}));
    EXPECT_EQ(before.controls.calibration, "Bench");
    // The screen exits so that the next Open starts a new screen, which must pick up Bench as its
    // set.
    gate.Click([&] { before.OnExit(); });

    // The station's next start tests on the set it calibrated.
    auto& after = Open();
    EXPECT_EQ(after.controls.calibration, "Bench");
    // Once the stored factors correct the standard, the result matches the registration of 100.
    EXPECT_NEAR(firstSubtest(after), 100, 0.002);
}

}  // namespace
}  // namespace tarvex
