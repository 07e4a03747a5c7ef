// Runs that can be trusted: late replies, a corrupted reply, line noise, a test set
// that falls silent, Stop in a cycling run and a test the test set ends itself.
// Every result is compared with what the simulator was told the meter registers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "LinkFixture.h"

namespace tarvex {
namespace {

class TrustedRun : public test::PlanRun {
  protected:
    void Sql(const std::string& statement) {
        CDbConnection db;
        ASSERT_EQ(db.Open(dbPath.string(), true), 1);
        ASSERT_EQ(db.Execute(statement), 0) << statement;
    }

    // Every row that has a result reads `registration` (within 0.01); the number of
    // rows with a result.
    int CheckResults(const CMeterTestDlg& s, double registration) {
        int results = 0;
        for (int row = 0; row < static_cast<int>(s.controls.rows.size()); ++row) {
            const auto value = s.ParseResultRow(row)[ResultColumns::kAsLeft];
            if (value.empty()) {
                continue;
            }
            ++results;
            EXPECT_NEAR(std::atof(value.c_str()), registration, 0.01)
                << s.controls.rows[static_cast<size_t>(row)];
        }
        return results;
    }

    // Lets the event loop run for `ms` whatever happens.
    void Idle(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    // What the station sends while the event loop runs for `ms` and nobody acts.
    std::string SentWhileIdle(int ms) {
        const auto before = link.sent.size();
        Idle(ms);
        return link.sent.substr(before);
    }

    void Press(Button b) {
        gate.Click([&] { screen->OnButton(b); });
    }
};

// Replies that come late and unevenly, as from a busy test set, while short rows
// follow each other: no reading of one row or of a moment before its END is ever
// taken for its result.
TEST_F(TrustedRun, LateRepliesBetweenShortRowsNeverMakeAWrongRow) {
    Prepare();
    Sql("UPDATE testd SET revs = \"1\" WHERE testid = 76");
    // Rows 7 and 8 repeat rows 1 and 4.
    for (const char* copy : {"6, 1", "4, 4"}) {
        const std::string shift(copy, 1), from(copy + 3);
        Sql("INSERT INTO testd SELECT testid, MeterPlanID, testdd + " + shift +
            ", testType, energyUnit, meterElement, load, revs, rotation, phaseRotation, "
            "phaseAVoltsAngle, phaseBVoltsAngle, phaseCVoltsAngle, phaseAAbsoluteVolts, "
            "phaseBAbsoluteVolts, phaseCAbsoluteVolts, phaseAAmpsAngle, phaseBAmpsAngle, "
            "phaseCAmpsAngle, phaseAAbsoluteAmps, phaseBAbsoluteAmps, phaseCAbsoluteAmps FROM "
            "testd WHERE testid = 76 AND testdd = " +
            from);
    }
    StartSimulator({"--speedup", "40", "--registration", "100.25", "--latency", "10,90"});
    auto& s = Open();
    RunPlan(s, 120);
    ASSERT_EQ(s.controls.rows.size(), 8u);
    EXPECT_EQ(CheckResults(s, 100.25), 8) << ::testing::PrintToString(s.controls.rows);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

// A meter just below its lower limit (98) and one changed digit in a real-energy
// reply, in each of the replies a subtest's result could be made of: never a
// PASS, and a result only when it is the meter's own.
TEST_F(TrustedRun, OneChangedDigitInAnEnergyReplyNeverMakesAPass) {
    for (const char* corrupt :
         {"31,2,16,0", "31,2,16,8", "31,3,16,0", "31,3,16,8", "31,4,16,0", "31,4,16,8"}) {
        SCOPED_TRACE(corrupt);
        screen.reset();
        sim.reset();
        ui.messages.clear();
        Prepare();
        Sql("UPDATE Options SET runAllSub = 0");
        StartSimulator({"--speedup", "400", "--registration", "97.9", "--corrupt", corrupt});
        auto& s = Open();
        RunPlan(s);
        const auto row = s.ParseResultRow(0);
        EXPECT_NE(row[ResultColumns::kPassFail], "PASS");
        if (CheckResults(s, 97.9) == 0) {
            EXPECT_FALSE(ui.Texts().empty());  // no result without a word why
        }
        gate.Click([&] { s.OnExit(); });
    }
}

// Line noise that drops, doubles, adds and flips bytes: each run ends by itself,
// either with every row right or stopped with a message; never a wrong value.
TEST_F(TrustedRun, UnderLineNoiseARunIsRightOrStopsWithAMessage) {
    const struct {
        const char* rate;
        const char* seed;
    } cases[] = {{"0.001", "1"}, {"0.01", "2"}, {"0.01", "3"}};
    for (const auto& [rate, seed] : cases) {
        SCOPED_TRACE(std::string(rate) + " seed " + seed);
        screen.reset();
        sim.reset();
        ui.messages.clear();
        Prepare();
        StartSimulator({"--speedup", "400", "--registration", "100.25", "--seed", seed});
        auto& s = Open();
        ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 64; }));
        ASSERT_TRUE(sim->Panel(std::string("noise ") + rate));
        gate.Click([&] { s.OnButton(Button::Start); });
        ASSERT_TRUE(RunUntil([&] { return s.controls.Enabled(Button::Start); }, 120))
            << s.StateWord() << " " << s.controls.status;
        if (CheckResults(s, 100.25) < 6) {
            EXPECT_FALSE(ui.Texts().empty());
        }
        gate.Click([&] { s.OnExit(); });
    }
}

// The cable pulled in the middle of a subtest: within seconds the run stops and
// the operator is told where; the next Start opens the line again and runs.
TEST_F(TrustedRun, ATestSetThatFallsSilentStopsTheRunAndTheNextStartGreetsItAgain) {
    Prepare();
    StartSimulator({"--speedup", "20", "--registration", "100.25"});
    auto& s = Open();
    ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 64; }));
    Press(Button::Start);
    ASSERT_TRUE(RunUntil([&] { return s.StateWord() == "TEST"; }));
    ASSERT_TRUE(sim->Panel("unplug"));
    ASSERT_TRUE(RunUntil([&] { return s.controls.Enabled(Button::Start); }, 15));
    const auto texts = ui.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("The test set does not answer on port 1 (", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("Check the cable and the test set; the run is stopped."),
              std::string::npos);
    EXPECT_EQ(CheckResults(s, 100.25), 0);  // the subtest cut short kept nothing

    ASSERT_TRUE(sim->Panel("plug"));
    ui.messages.clear();
    const auto before = link.sent.size();
    Press(Button::Start);
    EXPECT_EQ(link.sent.substr(before, 10), "0038;0014;");  // greeted afresh
    ASSERT_TRUE(RunUntil([&] { return s.controls.Enabled(Button::Start); }, 60));
    EXPECT_EQ(CheckResults(s, 100.25), 6);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

// A run that cycles never falls quiet; Stop ends it at once all the same.
TEST_F(TrustedRun, StopEndsACyclingRun) {
    Prepare();
    StartSimulator({"--speedup", "400", "--registration", "100.25"});
    auto& s = Open();
    ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 64; }));
    Press(Button::Cycle);
    // The first row has its result and is being run again.
    ASSERT_TRUE(RunUntil([&] {
        return !s.ParseResultRow(0)[ResultColumns::kAsLeft].empty() && s.StateWord() == "TEST";
    }));
    Press(Button::Stop);
    EXPECT_TRUE(s.controls.Enabled(Button::Start));
    EXPECT_EQ(s.StateWord(), "STOP");
    EXPECT_FALSE(s.marks.cycleMode);
    EXPECT_EQ(SentWhileIdle(500), "");
    EXPECT_EQ(CheckResults(s, 100.25), 1);
}

// The test set ends a subtest because the meter is not installed: the run is over
// for good, nothing more is asked and no question about a test that never ran.
TEST_F(TrustedRun, AMeterNotInstalledEndsTheRunForGood) {
    Prepare();
    StartSimulator({"--speedup", "400", "--not-installed"});
    auto& s = Open();
    RunPlan(s);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Meter Not Properly Installed"});
    EXPECT_EQ(s.StateWord(), "STOP");
    EXPECT_EQ(SentWhileIdle(500), "");
    EXPECT_EQ(CheckResults(s, 100), 0);
}

// A test set that samples its outputs: the warm-up lasts its full time (30 s of the
// test set's time, 1.5 s at twenty times), whatever the sampling left on the line.
TEST_F(TrustedRun, AWarmUpOnASamplingTestSetRunsItsFullLength) {
    Prepare();
    Sql("UPDATE Options SET meterWarmup = 30, runAllSub = 0");
    StartSimulator({"--speedup", "20", "--registration", "100.25", "--model", "31"});
    auto& s = Open();
    ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 31; }));
    Press(Button::Start);
    ASSERT_TRUE(RunUntil([&] { return s.StateWord() == "WARMUP"; }));
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil([&] { return s.StateWord() != "WARMUP"; }));
    const auto lasted = std::chrono::duration<double>(std::chrono::steady_clock::now() - began);
    EXPECT_GT(lasted.count(), 1.3);
    ASSERT_TRUE(RunUntil([&] { return s.controls.Enabled(Button::Start); }, 30));
    EXPECT_EQ(CheckResults(s, 100.25), 1);
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// A register row counts the kilowatt-hours the meter's register shows: a meter
// that registers right passes, and the count shown is a whole number.
TEST_F(TrustedRun, ARegisterRowOfACorrectMeterPasses) {
    Prepare();
    Sql("UPDATE Options SET runAllSub = 0");
    Sql("UPDATE testd SET testType = \"Rfrnce\", revs = \"1\" WHERE testid = 76 AND testdd = 1");
    StartSimulator({"--speedup", "400", "--registration", "100.25"});
    auto& s = Open();
    RunPlan(s);
    EXPECT_EQ(CheckResults(s, 100.25), 1);
    EXPECT_EQ(s.ParseResultRow(0)[ResultColumns::kPassFail], "PASS");
    EXPECT_EQ(s.controls.idealEnergy, "1000.00");
    EXPECT_EQ(s.controls.revCount, "1");
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// The test set switched off in the middle of a subtest (the simulator killed): the
// run stops within seconds, said once in plain words, and Start greets it again
// once it is back.
TEST_F(TrustedRun, ATestSetSwitchedOffMidRunIsToldOnceAndStartGreetsItAgain) {
    Prepare();
    StartSimulator({"--speedup", "20", "--registration", "100.25"});
    auto& s = Open();
    ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 64; }));
    Press(Button::Start);
    ASSERT_TRUE(RunUntil([&] { return s.StateWord() == "TEST"; }));
    sim.reset();
    ASSERT_TRUE(RunUntil([&] { return s.controls.Enabled(Button::Start); }, 15));
    Idle(300);
    const auto texts = ui.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().rfind("The test set does not answer on port 1 (", 0), 0u)
        << ::testing::PrintToString(texts);
    EXPECT_LE(texts.size(), 2u) << ::testing::PrintToString(texts);
    EXPECT_EQ(CheckResults(s, 100.25), 0);

    StartSimulator({"--speedup", "400", "--registration", "100.25"});
    ui.messages.clear();
    Press(Button::Start);
    ASSERT_TRUE(RunUntil([&] { return s.controls.Enabled(Button::Start); }, 60));
    EXPECT_EQ(CheckResults(s, 100.25), 6);
}

}  // namespace
}  // namespace tarvex
