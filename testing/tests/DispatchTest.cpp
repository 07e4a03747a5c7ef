// Bytes in, commands, messages, state and displays out: the test set's replies as
// the main screen handles them, its poll timers, and the gate around them.
#include <gtest/gtest.h>

#include <cstdio>

#include "ScreenFixture.h"
#include "admin/CFailureCodeDlg.h"
#include "testing/PlanTime.h"

namespace tarvex {
namespace {

using test::ScreenLog;

// A bar code as the test set sends it: each character as a field.
std::string BarcodeReply(const std::string& text) {
    std::string reply = "003A";
    for (const char c : text) {
        char field[8];
        std::snprintf(field, sizeof field, ",%04X", static_cast<unsigned char>(c));
        reply += field;
    }
    return reply + ";";
}

constexpr const char* kFlags = "0033,0005,0000,0100,0000,0007,0000,0009,0000;";
constexpr const char* kEnergy =
    "0031,0000,0000,0100,0000,0000,0000,0100,0000,0000,0000,0100,0000,0010,0000;";
constexpr const char* kRevision64 = "0014,0001,0002,0003,64,0005;";

class Dispatch : public test::ScreenTest {
  protected:
    CMeterTestDlg& Ready() {
        auto& s = Open();
        Sent();
        ui.messages.clear();
        return s;
    }
    void State(const char* word) {
        Click([&] { screen->SetScreenState(word); });
    }
    // A subtest set up as a run does it: the test set known, the controls greyed,
    // the set-up sent and timer 6 armed; what went out is taken.
    void SetUpSubtest() {
        Receive(kRevision64);  // the answer to the greeting
        Click([&] {
            screen->EnableTestControls(false);
            screen->RunSubtest(1);
        });
        Sent();
    }
};

TEST_F(Dispatch, CharactersOutsideTheReplyAlphabetAreDroppedAndRepliesCutAtTheSemicolon) {
    Ready();
    Receive("0\r0a11;");  // assembled as "0011": a greeting that is not the greeting
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"0011"});
    Receive("0011,0011,0011,0011;");
    EXPECT_EQ(Sent(), (ScreenLog{"0014;"}));
    // A reply longer than 255 characters keeps its first 255, the rest up to ";" goes.
    ui.messages.clear();
    Receive("0011" + std::string(300, '1') + ";");
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"0011" + std::string(251, '1')});
    Receive("0011,0011,0011,0011;");
    EXPECT_EQ(Sent(), (ScreenLog{"0014;"}));
}

// A subtest whose set-up cannot be read stops the run and names what is missing;
// a demand subtest shows its interval's unit beside the count.
TEST_F(Dispatch, ASubtestSetUpNamesWhatThePlanLacks) {
    const std::pair<std::string, std::string> cases[] = {
        {"DELETE * FROM testkyz WHERE testid = 76", "the plan has no pulse settings (testkyz)"},
        {"DELETE * FROM testdemand WHERE testid = 76",
         "the plan has no demand settings (testdemand)"},
        {"UPDATE testd SET testType = \"Odd\" WHERE testid = 76",
         "the test type \"Odd\" is not known (testtype)"},
    };
    for (const auto& [damage, missing] : cases) {
        std::filesystem::remove(dbPath);
        std::filesystem::copy_file(test::DeliveredStationTemplate(), dbPath);
        Sql(damage);
        auto& s = Ready();
        SetUpSubtest();
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Subtest 1 of \"16S CL200 120V\" cannot be "
                                                       "set up: " +
                                                       missing + ". The run was stopped."})
            << damage;
        EXPECT_EQ(s.StopReason(), ui.Texts().back());
    }

    std::filesystem::remove(dbPath);
    std::filesystem::copy_file(test::DeliveredStationTemplate(), dbPath);
    Sql("UPDATE testd SET testType = \"Dmnd\" WHERE testid = 76 AND testdd = 1");
    Sql("UPDATE testdemand SET demandUnits = 2, demand = \"10\" WHERE testid = 76");
    auto& s = Ready();
    ui.answers = {MessageAnswer::Ok};
    SetUpSubtest();
    EXPECT_EQ(s.controls.revLabel, "Current KW");
    EXPECT_EQ(s.controls.revUnit, "sec");
}

// The plan's time left: each subtest's revolutions at the power its set-up
// applies, the running one by the share its counter has not reached.
TEST_F(Dispatch, ThePlansPlaceAndTimeLeftFollowTheRun) {
    auto& s = Ready();
    Receive(kRevision64);
    Click([&] { s.OnButton(Button::Start); });
    Click([&] {
        s.controls.selected = 5;  // the last subtest: phase C alone, 3600 W
        s.RunSubtest(6);
    });
    // 5 revolutions of 7.2 Wh at 3600 W.
    EXPECT_EQ(s.controls.planProgress,
              "Subtest 6 of 6 \u00b7 Right Element \u00b7 FL \u00b7 about 36 s left");
    Click([&] {
        s.controls.revCount = "2";
        s.ShowProgress();
    });
    EXPECT_EQ(s.controls.progress, 40);
    EXPECT_EQ(s.controls.planProgress,
              "Subtest 6 of 6 \u00b7 Right Element \u00b7 FL \u00b7 about 22 s left");
    EXPECT_EQ(TimeLeftText(185), "about 3 min 5 s left");
    Click([&] { s.OnStop(); });
    EXPECT_EQ(s.controls.planProgress, "");

    // A warm-up counts down on the station's clock as its watch goes on.
    Click([&] {
        s.EnableTestControls(false);
        s.controls.selected = 0;
        s.StartWarmup(10);
    });
    EXPECT_EQ(s.controls.countdown, "Warm-up \u00b7 10 s left");
    clock.seconds += 4;
    timers.Advance(CMeterTestDlg::kAnswerMs);
    EXPECT_EQ(s.controls.countdown, "Warm-up \u00b7 6 s left");
    Click([&] { s.OnStop(); });
    EXPECT_EQ(s.controls.countdown, "");
}

// The meter's overall verdict stands from the end of a run until its meter is
// stored, also by the Automatic Save option at the end of the plan.
TEST_F(Dispatch, TheOverallVerdictStandsUntilTheMeterIsStored) {
    auto& s = Ready();
    Receive(kRevision64);
    Click([&] { s.OnButton(Button::Start); });
    for (int i = 0; i < 6; ++i) {
        Click([&] {
            s.controls.selected = i;
            s.UpdateResultRow(i == 3 ? 103 : 100.1);
        });
    }
    Click([&] { s.OnStop(); });
    EXPECT_EQ(s.controls.verdict, "FAIL: row 4");
    s.controls.meterId = "V-9";
    s.automaticSave = 2;                // On
    ui.answers = {MessageAnswer::Yes};  // the failed row: store anyway
    ui.dialogs.push_back([](DialogLogic& d) {
        auto& failure = dynamic_cast<CFailureCodeDlg&>(d);
        failure.OnInitDialog();
        failure.code = "03";
        return failure.OnOK();
    });
    Click([&] { s.OnTestFinished(); });
    EXPECT_TRUE(s.ResultsStored());
    EXPECT_EQ(s.controls.verdict, "");
}

TEST_F(Dispatch, WhileInDistortionEveryCharacterIsDropped) {
    Ready();
    State("DISTORTION");
    Receive("0011,0011,0011,0011;");
    EXPECT_TRUE(Sent().empty());
    State("STOP");
    Receive("0011,0011,0011,0011;");
    EXPECT_EQ(Sent(), (ScreenLog{"0014;"}));
}

TEST_F(Dispatch, ARevisionNamesTheTestSetAndKeepsResultsNotYetStored) {
    auto& s = Ready();
    Receive(kRevision64);
    EXPECT_EQ(s.TestSetModel(), 64);
    EXPECT_EQ(s.TestSetDescription(), "Tarvex 64 Three-Phase Meter Test Set");
    EXPECT_EQ(s.controls.caption, "Norvik - Tarvex 64 Three-Phase Meter Test Set - Default");
    // A result in the list survives Reset Testset and the greeting after it.
    Click([&] { s.UpdateResultRow(100.25); });
    const auto withResult = s.controls.rows;
    Click([&] { s.OnMenuCommand(MenuCommand::ResetTestset); });
    Receive("0017;0011,0011,0011,0011;");
    Receive("0014,0001,0002,0003,55,0005;");
    EXPECT_EQ(Sent(), (ScreenLog{"17;", "0014;"}));
    EXPECT_EQ(s.controls.rows, withResult);
    EXPECT_EQ(s.TestSetDescription(), "Unknown Testset");
    // A list without results is shown anew.
    Click([&] { s.OnButton(Button::Reset); });
    Click([&] { s.OnRowSelected(4); });
    Receive("0011,0011,0011,0011;");  // greeted again, it is asked again
    Receive(kRevision64);
    EXPECT_EQ(s.controls.selected, 0);
}

TEST_F(Dispatch, AnEndThatSaysTheMeterIsNotInstalledStops) {
    auto& s = Ready();
    Receive("0028,0002;");
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Meter Not Properly Installed"});
    EXPECT_EQ(Sent(), (ScreenLog{"pause 100", "0028,0000;"}));
    EXPECT_EQ(s.StateWord(), "STOP");
    EXPECT_EQ(s.controls.status, "Testing\nStopped");
}

TEST_F(Dispatch, TestSetErrorsAreShownAndStopTwice) {
    const std::pair<const char*, const char*> replies[] = {
        {"001F,0001;", "001F,0001"}, {"002F,0001;", "002F,0001"}, {"003F,0004;", "003F,0004"}};
    for (const auto& [reply, shown] : replies) {
        auto& s = Ready();
        State("TEST");
        Receive(reply);
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{shown});
        EXPECT_EQ(Sent(), (ScreenLog{"pause 100", "0028,0000;", "pause 100", "0028,0000;"}));
        EXPECT_EQ(s.StateWord(), "STOP");
        EXPECT_TRUE(s.controls.Enabled(Button::Start));
    }
}

TEST_F(Dispatch, VoltsSwitchedOffAtThePanel) {
    auto& s = Ready();
    Receive("0038,0202;");
    EXPECT_EQ(Sent(), (ScreenLog{"0028,0001;"}));
    EXPECT_EQ(s.controls.voltsButtonText, "&Volts Off");
    EXPECT_FALSE(s.marks.voltsOn);
    // Mid-run, the END answering it stops the run and the subtest gets no result.
    State("TEST");
    Click([&] { s.EnableTestControls(false); });
    Receive("0038,0200;0028;");
    EXPECT_EQ(Sent(), (ScreenLog{"0028,0001;", "pause 100", "0028,0000;"}));
    EXPECT_EQ(s.StateWord(), "STOP");
    EXPECT_TRUE(s.controls.Enabled(Button::Start));
    EXPECT_EQ(s.controls.rows[0], "1\tDisk\tWH\tAll Element\tFL\t10");
}

TEST_F(Dispatch, ThePanelsStartSwitchStopsARunInAnyOfItsStates) {
    for (const char* word : {"WARMUP", "SLEW", "TESTDONE", "TEST"}) {
        auto& s = Ready();
        State(word);
        Click([&] { s.EnableTestControls(false); });
        Receive("0038,0404;");
        EXPECT_EQ(Sent(), (ScreenLog{"pause 100", "0028,0000;"})) << word;
        EXPECT_EQ(s.StateWord(), "STOP") << word;
        EXPECT_TRUE(s.controls.Enabled(Button::Start)) << word;
        EXPECT_TRUE(ui.messages.empty()) << word;
    }
    // Idle, it starts a run: without a test set that stops at once, and is told.
    auto& s = Ready();
    Receive("0038,0404;");
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"No Testset Detected"});
    EXPECT_EQ(Sent(), (ScreenLog{"pause 100", "0028,0000;"}));
    EXPECT_TRUE(s.controls.Enabled(Button::Start));
    // With one, the run warms the meter up.
    Receive(kRevision64);
    Receive("0038,0404;");
    EXPECT_EQ(s.StateWord(), "WARMUP");
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("21,", 0), 0u) << sent[0];
    EXPECT_FALSE(s.controls.Enabled(Button::Start));
}

TEST_F(Dispatch, AFlagsReplyWithinTwoSecondsKeepsTimerFiveQuiet) {
    auto& s = Ready();
    SetUpSubtest();
    s.marks.countDisplayMode = 0;
    s.marks.countDivisor = 2;
    Receive("0021;");
    EXPECT_EQ(s.StateWord(), "TEST");
    EXPECT_TRUE(timers.Armed(5));
    timers.Advance(1000);
    Receive(kFlags);
    EXPECT_EQ(Sent(), (ScreenLog{"0033;", "pause 100", "0031;"}));
    EXPECT_EQ(s.controls.revCount, "2");  // values[3] = 5, by the divisor 2
    // The plan's place and the bar agree with the counter.
    EXPECT_EQ(s.controls.planProgress, "Subtest 1 of 6 \u00b7 All Element \u00b7 FL");
    EXPECT_EQ(s.controls.progress, std::atoi(s.controls.revCount.c_str()) * 100 /
                                       std::atoi(s.controls.revTotal.c_str()));
    timers.Advance(1000);
    EXPECT_TRUE(Sent().empty());
    // Without a flags reply, timer 5 asks for one.
    Click([&] { s.OnStop(); });
    SetUpSubtest();
    timers.KillTimer(6);
    Receive("0021;");
    timers.Advance(2000);
    EXPECT_EQ(Sent(), (ScreenLog{"0033;"}));
}

TEST_F(Dispatch, TheCountShownFollowsTheDisplayMode) {
    auto& s = Ready();
    const std::pair<int, const char*> modes[] = {{1, "7"}, {3, "5"}, {0, "5"}, {2, "5"}};
    for (const auto& [mode, shown] : modes) {
        s.marks.countDisplayMode = mode;
        s.marks.countDivisor = 1;
        Click([&] { s.OnTimer(6); });  // the poll asks
        Receive(kFlags);
        Receive(kEnergy);                               // the energy it asks for next
        EXPECT_EQ(s.controls.revCount, shown) << mode;  // mode 2 leaves the last one
    }
}

TEST_F(Dispatch, AfterStopNothingGoesOutButStopsOwnEndCommand) {
    auto& s = Ready();
    SetUpSubtest();
    Receive("0021;");
    Click([&] { s.OnButton(Button::Stop); });
    EXPECT_EQ(Sent(), (ScreenLog{"pause 100", "0028,0000;"}));
    timers.Advance(5000);
    Receive(kFlags);  // answering a poll sent before Stop
    Receive("0034,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000;");
    EXPECT_TRUE(Sent().empty());
}

TEST_F(Dispatch, AKilledTimersWaitingExpiryNeverActs) {
    auto& s = Ready();
    SetUpSubtest();
    Receive("0021;");
    Click([&] {
        timers.Advance(2500);  // timer 5 expires while this handler runs: it waits
        s.OnStop();            // and is killed before its turn
    });
    timers.Advance(5000);
    EXPECT_EQ(Sent(), (ScreenLog{"pause 100", "0028,0000;"}));
}

TEST_F(Dispatch, RepliesArrivingDuringAPauseAreHandledAfterItInOrder) {
    auto& s = Ready();
    State("TEST");
    timers.duringPause = [&] {
        // Mid-pause: the energy reply, and timer 6 expiring between its bytes.
        const std::string energy = kEnergy;
        for (std::size_t i = 0; i < energy.size(); ++i) {
            gate->PushByte(static_cast<unsigned char>(energy[i]));
            if (i == 10) {
                gate->PushTimer(6);
            }
        }
    };
    Click([&] { s.OnTimer(6); });
    Receive(kFlags);
    // The flags handler finished (its "0031;") before the timer and the reply ran;
    // the timer asked nothing while "0031;" waited for its answer.
    EXPECT_EQ(Sent(), (ScreenLog{"0033;", "pause 100", "0031;", "pause 100", "0032;"}));
    EXPECT_EQ(s.StateWord(), "TEST");
}

TEST_F(Dispatch, AGarbledReplyIsCountedNeverUsedAndAskedAgain) {
    auto& s = Ready();
    SetUpSubtest();
    Receive("0021;");
    timers.Advance(500);
    Sent();
    Receive("0033,0005,0000,010,0000,0007,0000,0009,0000;");  // a digit lost to noise
    EXPECT_EQ(s.GarbledReplies(), 1);
    EXPECT_EQ(s.controls.status, "Line noise\n1 garbled");
    EXPECT_EQ(Sent(), (ScreenLog{"pause 100", "0033;"}));
    EXPECT_EQ(s.controls.revCount, "");
    // Its answer never came either: the watchdog asks once more, timer 5 not at all.
    timers.Advance(2000);
    EXPECT_EQ(Sent(), (ScreenLog{"0033;"}));
    Receive(kFlags);
    Sent();
    Receive("0031,0000;");  // an energy reply cut short
    EXPECT_EQ(Sent(), (ScreenLog{"pause 100", "0031;"}));
    EXPECT_EQ(s.GarbledReplies(), 2);
    // After Stop a garbled reply asks nothing.
    Click([&] { s.OnStop(); });
    Sent();
    Receive("0033,1;");
    EXPECT_TRUE(Sent().empty());
}

// Misc opened during a run: the test set's answers go on being handled underneath.
TEST_F(Dispatch, ARunGoesOnWhileMiscIsOpen) {
    auto& s = Ready();
    s.runBeside = [&](const std::function<void()>& work) { gate->RunOpen(work); };
    s.controls.meterId = "M1";
    SetUpSubtest();
    Receive("0021;");
    timers.Advance(500);
    EXPECT_EQ(Sent(), (ScreenLog{"0033;"}));
    ScreenLog whileOpen;
    ui.dialogs = {[&](DialogLogic& dialog) {
        EXPECT_STREQ(dialog.Kind(), "Enter Any Required Codes or Comment");
        Receive(kFlags);
        whileOpen = Sent();
        return false;
    }};
    Click([&] { s.OnButton(Button::Misc); });
    EXPECT_EQ(whileOpen, (ScreenLog{"pause 100", "0031;"}));
}

TEST_F(Dispatch, ABarCodeFillsTheIdsAndSelectsThePlan) {
    Sql("INSERT INTO MeterPlan (formid, MeterPlanID, GroupID, PlanName) VALUES (2, 7, 4, \"Y7\")");
    Sql("UPDATE Options SET first = 6, second = 2");
    auto& s = Ready();
    Receive(BarcodeReply("Y7X123456AB"));
    EXPECT_EQ(s.controls.meterId, "123456");
    EXPECT_EQ(s.controls.secondaryId, "AB");
    EXPECT_EQ(s.controls.group, "RUD type");  // the plan's own group, once selected
    EXPECT_EQ(s.FormId(), 2);
    EXPECT_EQ(s.PlanId(), 7);
    EXPECT_TRUE(ui.messages.empty());

    // Swapped fields, and a code whose form is not in the database.
    Sql("UPDATE Options SET BarCodeSwap = 1");
    Receive(BarcodeReply("Q1X654321CD"));
    EXPECT_EQ(s.controls.meterId, "CD");
    EXPECT_EQ(s.controls.secondaryId, "654321");
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Request Form does not Exist in Database"});
    EXPECT_EQ(s.FormId(), 2);

    // The short layout: a further identification, held and shown with the meter,
    // gone with a code of the long layout.
    Sql("UPDATE Options SET first = -3, second = 5, BarCodeSwap = 0");
    ui.messages.clear();
    Receive(BarcodeReply("Y7F0154321"));
    EXPECT_EQ(s.controls.furtherId, "F01");
    EXPECT_EQ(s.controls.meterId, "54321");
    Sql("UPDATE Options SET first = 6, second = 2");
    Receive(BarcodeReply("Y7X123456AB"));
    EXPECT_EQ(s.controls.furtherId, "");

    // Too short for the settings.
    ui.messages.clear();
    Receive(BarcodeReply("Y7X1234"));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"The barcode is not long enough for the "
                                                   "settings.\nPlease Modify them on the Options "
                                                   "screen"});
    // During a run nothing is stored or applied.
    ui.messages.clear();
    State("TEST");
    Receive(BarcodeReply("Y7X999999ZZ"));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Please stop your current test first"});
    EXPECT_EQ(s.controls.meterId, "123456");
}

TEST_F(Dispatch, TimersZeroAndSixAndTheEndsOfAWarmUp) {
    auto& s = Ready();
    timers.SetTimer(6, 500);
    timers.Advance(500);
    EXPECT_EQ(Sent(), (ScreenLog{"0033;"}));
    EXPECT_FALSE(timers.Armed(6));
    // A warm-up without rows ends in STOP.
    Sql("DELETE * FROM testd WHERE testid = 76");
    Click([&] { s.OnButton(Button::Reset); });
    State("WARMUP");
    Receive("0028;");
    EXPECT_EQ(s.StateWord(), "STOP");
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

TEST_F(Dispatch, ASampleEndingWithoutAVoltageReadingIsTakenAgainThenStops) {
    Sql("UPDATE Options SET querytime = 0");
    auto& s = Ready();
    Receive("0014,0001,0002,0003,31,0005;");  // a test set that samples its outputs
    Click([&] { s.OnButton(Button::Start); });
    const auto sampling = Sent();
    ASSERT_EQ(sampling.size(), 1u);
    EXPECT_NE(sampling[0].find(",3,6,9780,6;"), std::string::npos) << sampling[0];
    EXPECT_EQ(s.StateWord(), "SAMPLE");
    for (int retry = 0; retry < 3; ++retry) {
        Receive("0021;0028;");  // the sample is over, and no voltage reading came
        auto sent = Sent();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), sampling[0]) << retry;
    }
    Receive("0021;0028;");
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{
                              "The test set gave no voltage reading while sampling: the run is "
                              "stopped."});
    EXPECT_EQ(s.StateWord(), "STOP");
    EXPECT_TRUE(s.controls.Enabled(Button::Start));
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// A single-phase form drives phase A alone: phase B's values in the plan go out as
// 0 in the warm-up and in the subtest's set-up.
TEST_F(Dispatch, APhaseTheFormDoesNotUseGoesOutAsZero) {
    Sql("UPDATE testd SET phaseBAbsoluteVolts = 120, phaseBAbsoluteAmps = 15, "
        "phaseBVoltsAngle = 240 WHERE testid = 1");
    auto& s = Ready();
    Receive("0014,0001,0002,0003,64,0005;");
    Click([&] { s.OnFormSelected("1S CL100 120V"); });
    ASSERT_EQ(s.FormId(), 1);
    Sent();
    ui.messages.clear();
    Click([&] { s.OnButton(Button::Start); });
    Receive("0021;0028;");  // the warm-up, acknowledged and over
    std::vector<std::string> setups;
    for (const auto& command : Sent()) {
        if (command.rfind("21,", 0) == 0) {
            setups.push_back(command);
        }
    }
    ASSERT_EQ(setups.size(), 2u);  // the warm-up and the subtest
    for (const auto& setup : setups) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (auto comma = setup.find(','); comma != std::string::npos;
             comma = setup.find(',', start)) {
            fields.push_back(setup.substr(start, comma - start));
            start = comma + 1;
        }
        ASSERT_GE(fields.size(), 17u) << setup;
        EXPECT_EQ(fields[6], "0") << setup;      // phase B volts angle
        EXPECT_EQ(fields[12], "0") << setup;     // phase B current
        EXPECT_EQ(fields[15], "0") << setup;     // phase B volts
        EXPECT_EQ(fields[14], "2EE0") << setup;  // phase A volts: 120.00
    }
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// A flags record without counts ("Wait For Test Set", a profile's machine state
// 20) is never a reading: the run stops and says what the test set reports.
TEST_F(Dispatch, AFlagsRecordWithoutCountsStopsTheRunAndSaysWhy) {
    Profile().WriteProfileInt("Settings", "MachineState", 20);
    auto& s = Ready();
    State("TEST");
    Click([&] { s.EnableTestControls(false); });
    Click([&] { s.OnTimer(6); });
    Sent();
    Receive(kFlags);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{
                              "The test set reports \"Wait For Test Set\": no counts were read; "
                              "the run is stopped."});
    EXPECT_EQ(s.StateWord(), "STOP");
    EXPECT_EQ(Sent(), (ScreenLog{"pause 100", "0028,0000;"}));
}

}  // namespace
}  // namespace tarvex
