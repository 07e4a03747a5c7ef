// A subtest's result from the test set's readings, with readings made to order: a
// small responder answers each command as a test set would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>

#include "ScreenFixture.h"

namespace tarvex {
namespace {

using test::ScreenLog;

std::string Hex4(std::uint64_t word) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(word & 0xFFFF));
    return text;
}

std::string Words64(double value) {
    const auto bits = static_cast<std::uint64_t>(std::llround(value));
    return Hex4(bits) + "," + Hex4(bits >> 16) + "," + Hex4(bits >> 32) + "," + Hex4(bits >> 48);
}

std::string Words32(std::uint32_t value) {
    return Hex4(value) + "," + Hex4(value >> 16);
}

// At 120 V and 30 A on model 64 a phase's full scale is 6 x 150 x 50 = 45000; at
// 60 Hz the time base is 86400 counts a second.
constexpr double kT = 86400.0 * 3600.0;

class ErrorComputation : public test::ScreenTest {
  protected:
    void SetUp() override {
        Sql("UPDATE Options SET querytime = 0");
        // The scripted test set's energies are chosen for the arithmetic, not for the
        // power applied: the limit set here is wide enough to take them.
        Sql("UPDATE SelectLimit SET flUpper = 400, llUpper = 400, pfUpper = 400");
        auto& s = Open();
        Receive("0014,0001,0002,0003,64,0005;");
        Sent();
        (void)s;
    }

    // The reply a test set gives to `command`, with `wh` and `varh` as the energies
    // its standard measured (spread over three phases of form 76's full load).
    std::string Answer(const std::string& command) const {
        const auto energy = [&](const char* code, double measured) {
            const double accumulator = measured / 3 * kT / 45000 * 1073741824.0;
            return std::string(code) + "," + Words64(accumulator) + "," + Words64(accumulator) +
                   "," + Words64(accumulator) + "," + Words32(counts) + ";";
        };
        if (command.rfind("21,", 0) == 0) {
            return "0021;";
        }
        if (command == "0033;") {
            return "0033," + Words32(revs) + "," + Words32(counts) + "," + Words32(revs) + "," +
                   Words32(counts) + ";";
        }
        if (command == "0031;") {
            return energy("0031", wh);
        }
        if (command == "0032;") {
            return energy("0032", varh);
        }
        if (command == "0034;" || command == "35;") {
            return std::string(command == "35;" ? "0035" : "0034") +
                   ",0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000;";
        }
        return "";
    }

    // Plays the test set through warm-up and the selected subtest to its result.
    void RunSubtest() {
        Click([&] { screen->OnButton(Button::Start); });
        bool ended = false;
        for (int step = 0; step < 200 && !screen->controls.Enabled(Button::Start); ++step) {
            const auto sent = Sent();
            std::string replies;
            for (const auto& command : sent) {
                replies += Answer(command);
            }
            // The warm-up's and the subtest's ENDs, once each has been set up.
            if (!ended && screen->StateWord() == "TEST" && replies.empty()) {
                replies = "0028;";
                ended = true;
            } else if (screen->StateWord() == "WARMUP" && replies.empty()) {
                replies = "0028;";
            }
            if (replies.empty()) {
                timers.Advance(2000);  // the result poll
                continue;
            }
            Receive(replies);
        }
    }

    std::string AsLeft(int row = 0) const {
        return screen->ParseResultRow(row)[ResultColumns::kAsLeft];
    }

    double wh = 72.0;
    double varh = 0;
    std::uint32_t revs = 10;
    std::uint32_t counts = 864000;  // ten seconds of the time base
};

TEST_F(ErrorComputation, EnergyTestsGiveTheRegistration) {
    Sql("UPDATE Options SET runAllSub = 0");  // the selected subtest alone
    // Watts over 999 show without decimals.
    const struct {
        double measured;
        const char* expected;
        const char* watts;
    } cases[] = {{72.0, "100.000", "25920"}, {72.36, "99.502", "26050"}};
    for (const auto& [measured, expected, watts] : cases) {
        wh = measured;
        RunSubtest();
        EXPECT_EQ(AsLeft(), expected) << measured;
        EXPECT_EQ(screen->controls.idealEnergy, "72.0000");
        EXPECT_EQ(screen->controls.watts, watts);
        Click([&] { screen->OnButton(Button::Reset); });
    }
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

TEST_F(ErrorComputation, QHourAndVaHourConvertTheReactiveEnergy) {
    Sql("UPDATE Options SET runAllSub = 0");
    const struct {
        const char* unit;
        double wh, varh;
        const char* expected;  // 72 Wh ideal over the converted energy
    } cases[] = {{"QH", 144.0, 0, "100.000"}, {"VAH", 43.2, 57.6, "100.000"}};
    for (const auto& c : cases) {
        Sql(std::string("UPDATE testd SET energyUnit = \"") + c.unit +
            "\" WHERE testid = 76 AND testdd = 1");
        Click([&] { screen->OnButton(Button::Reset); });
        wh = c.wh;
        varh = c.varh;
        RunSubtest();
        EXPECT_EQ(AsLeft(), c.expected) << c.unit;
    }
}

TEST_F(ErrorComputation, ACreepRowAsksAndTakesTheAnswerAsItsResult) {
    Sql("UPDATE Options SET runAllSub = 0");
    Sql("UPDATE testd SET load = \"CT\" WHERE testid = 76 AND testdd = 1");
    Click([&] { screen->OnButton(Button::Reset); });
    screen->controls.percentError = true;
    ui.answers = {MessageAnswer::No};
    RunSubtest();
    EXPECT_EQ(AsLeft(), "-100.000");
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Did the Creep Test Pass?"});
    screen->controls.percentError = false;
    Click([&] { screen->OnButton(Button::Reset); });
    ui.answers = {MessageAnswer::Yes};
    RunSubtest();
    EXPECT_EQ(AsLeft(), "100.000");
}

TEST_F(ErrorComputation, ADemandReadingCancelledGivesNoResultAndStops) {
    Sql("UPDATE Options SET runAllSub = 0");
    Sql("UPDATE testd SET testType = \"Dmnd\" WHERE testid = 76 AND testdd = 1");
    Sql("UPDATE testdemand SET demandUnits = 3, demand = \"10\" WHERE testid = 76");
    Click([&] { screen->OnButton(Button::Reset); });
    // Text that is no number is asked again; Cancel then ends the run without a result.
    ui.texts = {std::string("abc"), std::nullopt};
    RunSubtest();
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Please Reset Meter",
                                                    "The demand reading must be a number."}));
    EXPECT_EQ(AsLeft(), "");
    EXPECT_EQ(screen->StateWord(), "STOP");
    EXPECT_TRUE(ui.texts.empty());
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

TEST_F(ErrorComputation, RepliesArrivingWhileAQuestionIsOpenAreHandledAfterItInOrder) {
    Sql("UPDATE Options SET runAllSub = 0");
    Sql("UPDATE testd SET load = \"CT\" WHERE testid = 76 AND testdd = 1");
    Click([&] { screen->OnButton(Button::Reset); });
    ui.answers = {MessageAnswer::Yes};
    std::size_t queuedDuringQuestion = 0;
    std::size_t logAtQuestion = 0;
    ui.whileShown = [&](const OperatorMessage& m) {
        if (m.text != "Did the Creep Test Pass?") {
            return;
        }
        for (const char c : std::string("0011,0011,0011,0011;0011,0011,0011,0011;")) {
            gate->PushByte(static_cast<unsigned char>(c));
        }
        queuedDuringQuestion = gate->Queued();  // nothing handled inside the box
        logAtQuestion = log.size();
    };
    RunSubtest();
    EXPECT_EQ(queuedDuringQuestion, 40u);
    // Both greetings were answered once the question closed, none lost.
    ASSERT_GT(logAtQuestion, 0u);
    EXPECT_EQ(std::count(log.begin() + static_cast<long>(logAtQuestion), log.end(), "0014;"), 2);
    EXPECT_EQ(AsLeft(), "100.000");
    EXPECT_EQ(gate->Queued(), 0u);
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

class Displays : public ErrorComputation {
  protected:
    std::vector<std::string> TempRows() {
        CDbConnection db;
        EXPECT_EQ(db.Open(dbPath.string(), true), 1);
        CDbRecordset rs;
        std::vector<std::string> rows;
        if (db.OpenQuery(rs,
                         "SELECT form, volta, ampa, voltphaseb, type, load, tempdate, "
                         "temptime, measure FROM temp") == 0) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                std::string row;
                for (int i = 0; i < 9; ++i) {
                    row += (i ? "|" : "") + FieldText(rs.GetFieldValue(i));
                }
                rows.push_back(row);
            }
        }
        return rows;
    }
};

TEST_F(Displays, WattsVarsAndAngleFollowTheReadings) {
    Sql("UPDATE Options SET runAllSub = 0");
    wh = 250.5 / 360;  // 250.5 W over ten seconds
    varh = 250.5 / 360;
    RunSubtest();
    EXPECT_EQ(screen->controls.watts, "250.50");
    EXPECT_EQ(screen->controls.vars, "250.50");
    EXPECT_EQ(screen->controls.angle, "45.00");
    // Power flowing back: the angle moves to the other half-plane.
    Click([&] { screen->OnButton(Button::Reset); });
    wh = -250.5 / 360;
    RunSubtest();
    EXPECT_EQ(screen->controls.angle, "135.00");
}

// While the counts run, the energy reply was read later than the flags before it:
// the live watts pair the energy with its own time (30 Wh in 10 s is 10800 W,
// not the 21600 W that the flags' 5 s would make of it).
TEST_F(Displays, LiveWattsPairTheEnergyWithTheTimeItWasReadAt) {
    Click([&] {
        screen->SetScreenState("TEST");
        screen->OnTimer(6);
    });
    ASSERT_EQ(Sent(), (test::ScreenLog{"0033;"}));
    Receive("0033," + Words32(5) + "," + Words32(432000) + "," + Words32(5) + "," +
            Words32(432000) + ";");
    ASSERT_EQ(Sent(), (test::ScreenLog{"pause 0", "0031;"}));
    wh = 30;
    Receive(Answer("0031;"));
    EXPECT_EQ(screen->controls.watts, "10800");
}

TEST_F(Displays, WithoutAReadingOfTimeTheDisplaysKeepWhatTheyShow) {
    Sql("UPDATE Options SET runAllSub = 0");
    RunSubtest();
    ASSERT_EQ(screen->controls.watts, "25920");
    // A flags reply saying no time has passed, then an energy reply.
    Receive("0033,0000,0000,0000,0000,0000,0000,0000,0000;");
    Receive(Answer("0031;"));
    EXPECT_EQ(screen->controls.watts, "25920");
}

TEST_F(Displays, TheStatisticsBoxShowsPhaseReadingsOnlyFromTheStationsOwnTestSets) {
    Click([&] { screen->OnButton(Button::ViStats); });
    const std::string volts = "0034," + Words64(1440 * (0.8e6 * 0.8e6)) + "," +
                              Words64(1440 * (0.8e6 * 0.8e6)) + "," +
                              Words64(1440 * (0.8e6 * 0.8e6)) + ",0000,0000;";
    // The polls of a running test, answered until the voltages are asked for.
    Click([&] { screen->SetScreenState("TEST"); });
    const auto answerUntilVolts = [&] {
        Click([&] { screen->OnTimer(6); });
        for (int step = 0; step < 20; ++step) {
            std::string replies;
            for (const auto& command : Sent()) {
                if (command == "0034;") {
                    return true;
                }
                replies += Answer(command);
            }
            Receive(replies);
        }
        return false;
    };
    ASSERT_TRUE(answerUntilVolts());
    Receive(volts);
    EXPECT_EQ(screen->controls.stats[0][1], "120.0");  // 0.8 of the 150 V range
    // The phasor panel has the readings too.
    ASSERT_TRUE(screen->controls.rmsVolts.has_value());
    EXPECT_NEAR((*screen->controls.rmsVolts)[2], 120.0, 0.05);
    Receive("0011,0011,0011,0011;");                   // greeted, the station asks what it is
    Receive("0014,0001,0002,0003,55,0005;");           // a test set of another make
    Receive(Answer("35;"));
    ASSERT_TRUE(answerUntilVolts());
    Receive(volts);
    EXPECT_EQ(screen->controls.stats[0][1], "---");
}

TEST_F(Displays, ElementResultsFeedTheStatisticsTable) {
    Sql("UPDATE Options SET runAllSub = 0");
    RunSubtest();  // row 1, "All Element": no statistics row
    EXPECT_TRUE(TempRows().empty());
    Click([&] { screen->OnRowSelected(3); });  // "Left Element"
    revs = 5;
    wh = 3 * 36.0;  // phase A alone counts: 36 Wh for 5 revolutions of Kh 7.2
    RunSubtest();
    EXPECT_EQ(AsLeft(3), "100.000");
    EXPECT_EQ(TempRows(),
              std::vector<std::string>{"16|120|30|240|Disk|FL|12/05/2026|08:03:09|    100.00"});
    // A statistics table that refuses the row stops the run and says so.
    Sql("DROP TABLE temp");
    Click([&] { screen->OnRowSelected(4); });
    ui.messages.clear();
    RunSubtest();
    ASSERT_FALSE(ui.messages.empty());
    const auto texts = ui.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Error Inserting temp"), texts.end());
    EXPECT_EQ(screen->StateWord(), "STOP");
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

TEST_F(ErrorComputation, DemandResultsForEachUnitFullAndPartial) {
    Sql("UPDATE Options SET runAllSub = 0");
    Sql("UPDATE testd SET testType = \"Dmnd\" WHERE testid = 76 AND testdd = 1");
    // 72 Wh in ten seconds is 25.92 kW; the row counts 10 revolutions of Kh 7.2.
    const struct {
        int units;
        const char* demand;
        const char* reading;   // what a meter registering exactly shows
        const char* interval;  // the ten seconds so far, in the demand's units
    } cases[] = {
        {1, "5", "25.92", "0.167"},      // a whole interval of 5 minutes: no scaling
        {1, "15", "17.28", "0.167"},     // 10 of 15 minutes
        {2, "15", "0.288", "10"},        // 10/60 of 15 seconds
        {3, "10", "0.432", "10"},        // 10 x 7.2 x 60 of 10,000; 10 revolutions
        {4, "10", "0.06", "72.000000"},  // 10 x 60 of 10,000; 72 Wh
    };
    for (const auto& c : cases) {
        Sql("UPDATE testdemand SET demandUnits = " + std::to_string(c.units) + ", demand = \"" +
            c.demand + "\" WHERE testid = 76");
        Click([&] { screen->OnButton(Button::Reset); });
        ui.texts = {std::string(c.reading)};
        RunSubtest();
        EXPECT_EQ(AsLeft(), "100.000") << c.units << " " << c.demand;
        EXPECT_EQ(screen->controls.revCount, c.interval) << c.units;
    }
}

TEST_F(ErrorComputation, PulseTestsCountPulsesOfTheirConstant) {
    Sql("UPDATE Options SET runAllSub = 0");
    Sql("UPDATE testd SET testType = \"KYZ\" WHERE testid = 76 AND testdd = 1");
    // Kind 2: 1000 / (value x 1000) pulses a revolution; the result as for a disk.
    Sql("UPDATE testkyz SET pulseConstant = 2, pulseConstantValue = \"0.5\" WHERE testid = 76");
    Click([&] { screen->OnButton(Button::Reset); });
    RunSubtest();
    EXPECT_EQ(AsLeft(), "100.000");
    EXPECT_EQ(screen->controls.revTotal, "20");  // 2 pulses a revolution, 10 revolutions
    // Kind 1: the ideal energy shown is K, the result K x 100 / measured.
    Sql("UPDATE testkyz SET pulseConstant = 1, pulseConstantValue = \"1.8\" WHERE testid = 76");
    Click([&] { screen->OnButton(Button::Reset); });
    wh = 72.0;
    RunSubtest();
    EXPECT_EQ(screen->controls.revTotal, "10");  // revs pulses, as written
    EXPECT_EQ(AsLeft(), "100.000");
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

TEST_F(ErrorComputation, ARegisterTestComparesTheRegistersKilowattHours) {
    Sql("UPDATE Options SET runAllSub = 0");
    Sql("UPDATE testd SET testType = \"Rfrnce\" WHERE testid = 76 AND testdd = 1");
    Click([&] { screen->OnButton(Button::Reset); });
    wh = 10000;          // the 10 kWh the register's 10 revolutions stand for
    counts = 288000000;  // the 3333 s that 10.8 kW take to deliver them
    RunSubtest();
    EXPECT_EQ(screen->controls.idealEnergy, "10000.00");
    EXPECT_EQ(AsLeft(), "100.000");
    // It needs no warm-up: the first set-up is its own, counting the register (kind 4).
    const auto first = std::find_if(log.begin(), log.end(),
                                    [](const std::string& c) { return c.rfind("21,", 0) == 0; });
    ASSERT_NE(first, log.end());
    std::vector<std::string> fields;
    std::stringstream split(*first);
    for (std::string field; std::getline(split, field, ',');) {
        fields.push_back(field);
    }
    ASSERT_GT(fields.size(), 17u);
    EXPECT_EQ(fields[17], "4") << *first;
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// A sampling run whose END comes before its own voltage reading: the reading of
// another subtest's sample (117 V at 120 V) never sets the 240 V set point (it
// would be 2 x 240 - 117 = 363 V); the sample is taken again.
TEST_F(ErrorComputation, ASampleEndingBeforeItsOwnReadingNeverUsesAnotherSubtestsVolts) {
    Sql("UPDATE testd SET phaseAAbsoluteVolts = 240, phaseBAbsoluteVolts = 240, "
        "phaseCAbsoluteVolts = 240 WHERE testid = 76 AND testdd = 2");
    Receive("0011,0011,0011,0011;");          // greeted, the station asks what it is
    Receive("0014,0001,0002,0003,31,0005;");  // a test set that samples its outputs
    const double scaled = 117.0 / 150;        // of the 150 V range
    const std::string volts117 = "0034," + Words64(1440 * (scaled * 1e6) * (scaled * 1e6)) + "," +
                                 Words64(1440 * (scaled * 1e6) * (scaled * 1e6)) + "," +
                                 Words64(1440 * (scaled * 1e6) * (scaled * 1e6)) + ",0000,0000;";
    // Row 1 at 120 V is sampled and reads 117 V; then the run is stopped.
    Click([&] { screen->OnButton(Button::Start); });
    Sent();
    Receive("0021;");
    ASSERT_EQ(Sent(), (test::ScreenLog{"0034;"}));
    Receive(volts117);
    Receive("0028;");
    EXPECT_NEAR(screen->SampleFactor(3), 123.0 / 120, 1e-6);  // band 1, phase A
    Receive("0021;");  // the warm-up that follows is acknowledged
    Click([&] { screen->OnButton(Button::Stop); });
    Receive("0028;");  // and so is the end command
    // Row 2 at 240 V: its sample ends before its voltages come.
    Click([&] { screen->OnRowSelected(1); });
    Sent();
    Click([&] { screen->OnButton(Button::Start); });
    const auto sampling = Sent();
    ASSERT_EQ(sampling.size(), 1u);
    Receive("0021;");
    Receive("0028;");
    EXPECT_EQ(screen->SampleFactor(6), -1.0);  // band 2, phase A: not measured
    const auto after = Sent();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), sampling[0]);  // sampled again
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// Two agreeing closing readings that the outputs cannot have delivered (72 Wh in
// ten seconds where 3 x 120 V x 30 A make 30 Wh): no result, and the run stops
// saying so.
TEST_F(ErrorComputation, AnEnergyTheOutputsCannotDeliverIsNoResult) {
    Sql("UPDATE SelectLimit SET flUpper = 102, llUpper = 102, pfUpper = 102");
    Sql("UPDATE Options SET runAllSub = 0");
    RunSubtest();
    EXPECT_EQ(AsLeft(), "");
    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{
                  "The test set measured 72.0000 Wh for subtest 1 where its outputs deliver "
                  "30.0000; no result was kept for it and the run is stopped. Check the test "
                  "set."});
    EXPECT_EQ(screen->StateWord(), "STOP");
    // The same energy over 24 seconds is what they deliver: the meter's result.
    ui.messages.clear();
    Click([&] { screen->OnButton(Button::Reset); });
    counts = 24 * 86400;
    RunSubtest();
    EXPECT_EQ(AsLeft(), "100.000");
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarvex
