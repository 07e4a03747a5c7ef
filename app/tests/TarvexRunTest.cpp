// tarvex-run end to end: the program against the test-set simulator over a
// pseudo-terminal, on a temporary station database and profile.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "db/CDbConnection.h"
#include "platform/Profile.h"
#include "testsupport/EngineDb.h"
#include "testsupport/FileText.h"
#include "testsupport/ProgramProcess.h"
#include "testsupport/SimulatorProcess.h"

namespace tarvex {
namespace {

// On a station database in a file and on a PostgreSQL server alike.
class TarvexRun : public test::EngineDbTest {
  protected:
    void SetUp() override {
        test::EngineDbTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        test::WriteFirstStartProfile(database);
    }

    // Starts the simulator on the path home/testset with `--speedup` and `--registration`. The
    // registration is the reading the simulated meter gives. With "100.25", every row of a passing
    // run shows 100.25, and with "103" every row fails. The default speedup of "400" makes a run
    // finish quickly. The tests that act during a run pass "4" instead, so the run is still going
    // when they act.
    void StartSimulator(const std::string& registration, const char* speedup = "400") {
        sim = std::make_unique<test::SimulatorProcess>(
            TARVEX_SIM_PROGRAM, home / "testset", database,
            std::vector<std::string>{"--speedup", speedup, "--registration", registration});
        // An empty name means the simulator did not come up; the assertion ends this helper before
        // any port is written.
        ASSERT_FALSE(sim->Name().empty());
        // Port 1 of the program is pointed at the same path the simulator was started on, which is
        // why error messages about the test set speak of "port 1".
        Profile().WriteProfileString("Ports", "COM1", (home / "testset").string());
    }

    // Starts tarvex-run with `args`; its output goes to files of the test's folder.
    pid_t Start(std::vector<std::string> args) {
        // The program's own path becomes the first argument, ahead of the options the test gives.
        args.insert(args.begin(), TARVEX_RUN_PROGRAM);
        // Standard output goes to the file "out" and standard error to "err". Wait reads both back
        // once the program has ended.
        return test::StartProgram(std::move(args), home / "out", home / "err");
    }
    int Wait(pid_t pid) {
        // Wait blocks until the program has ended and then loads both files, so `out` and `err`
        // always hold a finished run. The tests compare the returned status with 0 to 3, the
        // program's exit codes.
        const int status = test::WaitForProgram(pid);
        out = test::FileText(home / "out");
        err = test::FileText(home / "err");
        return status;
    }
    // Run is Start and Wait together, for runs the test does not need to touch while they are
    // going.
    int Run(std::vector<std::string> args) { return Wait(Start(std::move(args))); }
    // Waits, 20 s at most, until the running program's progress shows `line`.
    bool WaitForProgress(const std::string& line) {
        // The deadline uses the steady clock, so a change of the wall clock neither shortens nor
        // stretches the 20 seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The whole error file is read again on every 20 ms pass, because progress lines are
        // written to standard error while the program runs.
        while (test::FileText(home / "err").find(line) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    std::vector<std::string> Logged(std::vector<std::string> extra = {}) {
        // The login and the meter every run needs. `extra` is appended after them, so an option
        // given again comes later on the command line. For example, `Logged({"--meter-id",
        // "CLI-2"})` yields two `--meter-id` options, and the stored log shows CLI-2 was the one
        // used.
        std::vector<std::string> args = {"--user",    "zup", "--password", "tqbnxe",
                                         "--form-id", "76",  "--meter-id", "CLI-1"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    long long Count(const std::string& sql) {
        // Each count opens its own connection, so it sees what the finished program committed.
        // EXPECT is used rather than ASSERT because this helper returns a value.
        CDbConnection db;
        EXPECT_EQ(db.Open(database, true), 1);
        CDbRecordset rs;
        EXPECT_EQ(db.OpenQuery(rs, sql), 0);
        // Gives -1 when the query yields no row, which no real count can be.
        return rs.IsEOF() ? -1 : rs.GetFieldValue(0).AsInteger();
    }

    std::string SimulatorStatus() {
        // Asks the simulator through its panel file for its state by running the simulator program
        // once more and reading all it prints. The answer is empty if the process cannot be
        // started.
        const std::string command = std::string(TARVEX_SIM_PROGRAM) + " --press " +
                                    (home / "testset.panel").string() + " status";
        std::string answer;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            // fgets stops after 255 characters or a newline; longer lines arrive in pieces that
            // are simply appended.
            while (std::fgets(buffer, sizeof buffer, pipe)) {
                answer += buffer;
            }
            ::pclose(pipe);
        }
        return answer;
    }

    // The simulator of the current test; it is replaced whenever StartSimulator is called.
    std::unique_ptr<test::SimulatorProcess> sim;
    // Standard output and standard error of the last program that Wait saw end.
    std::string out, err;
};

TEST_P(TarvexRun, APassingMeterGivesEveryRowItsRegistrationAndStatusZero) {
    // A registration of 100.25 passes every row. Without `--store` nothing may reach
    // RGeneralInformation, and the JSON reports `stored` as false.
    StartSimulator("100.25");
    ASSERT_EQ(Run(Logged({"--json"})), 0) << err;
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    const auto rows = document["rows"].toArray();
    // The plan of form 76 has six subtests, so six rows are expected.
    ASSERT_EQ(rows.size(), 6) << out;
    for (const auto& row : rows) {
        EXPECT_NEAR(row.toObject()["result"].toString().toDouble(), 100.25, 0.01);
        EXPECT_EQ(row.toObject()["verdict"].toString(), "PASS");
    }
    EXPECT_EQ(rows[3].toObject()["element"].toString(), "Left Element");
    // All rows read 100.25, so the weighted average is 100.25 whatever the weights.
    EXPECT_NEAR(document["averages"].toObject()["weighted"].toString().toDouble(), 100.25, 0.01);
    EXPECT_FALSE(document["stored"].toBool());
    EXPECT_EQ(document["verdict"].toString(), "PASS");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RGeneralInformation"), 0);
    EXPECT_NE(err.find("subtest 6 of 6"), std::string::npos) << err;
}

TEST_P(TarvexRun, AFailingMeterGivesStatusOneAndAStoreTheMainScreenWouldMake) {
    // A registration of 103 fails every row. `--yes` answers the store question and
    // `--failure-code` answers the failure-code question; without them the run would stop with
    // status 2, as the cases of WhatKeepsAPlanFromRunningEndsWithStatusTwo show.
    StartSimulator("103");
    ASSERT_EQ(Run(Logged({"--store", "--yes", "--secondary-id", "S-2", "--failure-code", "03"})), 1)
        << err;
    EXPECT_NE(out.find("103.000   FAIL"), std::string::npos) << out;
    EXPECT_NE(out.find("Verdict: FAIL: rows 1, 2, 3, 4, 5, 6\n"), std::string::npos) << out;
    EXPECT_NE(err.find("A test has Failed Do you still want to store results? -> Yes"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Failure Code: 03"), std::string::npos) << err;
    // One stored meter with failure code 03 and six stored rows, one per subtest, all marked FAIL.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RGeneralInformation WHERE FailureCode = \"03\""), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM StoredResults WHERE MeterID = \"CLI-1\" AND "
                    "SecondaryID = \"S-2\" AND PassFail = \"FAIL\""),
              6);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RMeasurements WHERE AsLeftFL > 102.99"), 1);
    // The data.log block: the header, the nameplate, then a detail per row.
    const auto log = test::FileText(home / "Tarvex/data.log");
    // The block starts at the first header line; the +2 steps over the CR LF before it, so the
    // block begins with "H,".
    const auto block = log.substr(log.find("\r\nH,") + 2);
    // rfind with position 0 only matches at the start, so this checks that the block begins with
    // the meter and secondary IDs.
    EXPECT_EQ(block.rfind("H,CLI-1,S-2,", 0), 0u) << block;
    EXPECT_NE(block.find(",zup,6;\r\nN,16,7.2,120.00,30.00,"), std::string::npos) << block;
    // The detail line of row 6 carries the 103.000 reading both as found and as left, and the FAIL
    // verdict.
    EXPECT_NE(block.find("T,6,Disk,WH,Right Element,FL,5,103.000,NA,103.000,FAIL;\r\n"),
              std::string::npos)
        << block;
    EXPECT_NE(out.find("Log: " + (home / "Tarvex/data.log").string()), std::string::npos) << out;
}

// A stored meter whose log could not be written is its own outcome: status 3,
// the log named; the block waits and is written by the next run.
TEST_P(TarvexRun, ALogThatCannotBeWrittenGivesStatusThreeAndIsWrittenNextTime) {
    // A registration of 100.1 passes, so the only trouble in this run is the log.
    StartSimulator("100.1");
    const auto logs = home / "shop logs";
    // A plain file is written where the log folder should be, so the program cannot create
    // data.log below it.
    std::ofstream(logs) << "a file where the folder belongs";
    Profile().WriteProfileString("Settings", "LogPath", logs.string());
    // Status 3 comes with `stored` true, so the meter reached the database even though its log did
    // not.
    ASSERT_EQ(Run(Logged({"--store", "--json"})), 3) << err;
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    EXPECT_TRUE(document["stored"].toBool());
    const auto failed = document["failedLogs"].toArray();
    // Two log paths are reported, and the first is data.log in the blocked folder.
    ASSERT_EQ(failed.size(), 2) << out;
    EXPECT_EQ(failed[0].toString().toStdString(), (logs / "data.log").string());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RGeneralInformation WHERE MeterID = \"CLI-1\""), 1);

    // With the file gone the folder can be made. The second run uses CLI-2, which comes later on
    // the command line than the CLI-1 from Logged.
    std::filesystem::remove(logs);
    ASSERT_EQ(Run(Logged({"--meter-id", "CLI-2", "--store"})), 0) << err;
    const auto log = test::FileText(logs / "data.log");
    // CLI-1's held block lands before CLI-2's, and only once, because its first and last positions
    // in the log are the same.
    EXPECT_LT(log.find("\r\nH,CLI-1,"), log.find("\r\nH,CLI-2,")) << log;
    EXPECT_EQ(log.find("\r\nH,CLI-1,"), log.rfind("\r\nH,CLI-1,"));

    // A profile the station cannot use is refused, never taken for a first start.
    const auto profile = Profile().Path();
    // Two profiles are tried: one with an empty DBPath and one with a NUL byte in it. The length
    // 21 keeps the string up to and including the embedded NUL, which building it from the plain
    // literal would drop.
    for (const std::string& text :
         {std::string("[Settings]\nDBPath=\n"), std::string("[Settings]\nDBPath=/x\0y\n", 21)}) {
        // Binary mode with truncation writes exactly these bytes, so the comparison below is byte
        // for byte.
        std::ofstream(profile, std::ios::binary | std::ios::trunc) << text;
        EXPECT_EQ(Run(Logged({"--store"})), 2) << err;
        EXPECT_NE(err.find(profile.string()), std::string::npos) << err;
        // The profile is left exactly as written, where a first start would have rewritten it.
        EXPECT_EQ(test::FileText(profile), text);
    }
}

TEST_P(TarvexRun, WhatKeepsAPlanFromRunningEndsWithStatusTwo) {
    // A failing registration is needed, so that a store raises the question and the failure code
    // that the first two cases leave unanswered.
    StartSimulator("103");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* said;
    };
    const Case cases[] = {
        {"a question without an answer", Logged({"--store"}),
         "The run needs an answer to: A test has Failed Do you still want to store results?"},
        {"a failed meter without its code", Logged({"--store", "--yes"}),
         "The run needs an answer to: Failure Code"},
        {"nobody logged in", {"--form-id", "76", "--meter-id", "X"}, "Please log in"},
        {"a wrong password",
         {"--user", "zup", "--password", "x", "--form-id", "76", "--meter-id", "X"},
         "could not log in"},
        {"no such plan", Logged({"--plan", "9"}), "Form 76 has no meter plan 9."},
        {"no such calibration set", Logged({"--cal-id", "77"}), "There is no calibration set 77."},
        {"no meter", {"--form-id", "76"}, "--meter-id is required"},
        {"a port that is no number", Logged({"--port", "one"}), "--port takes a whole number"},
        {"both answers", Logged({"--yes", "--no"}), "--yes and --no cannot both be given"},
        {"an over-long Meter ID", Logged({"--meter-id", std::string(300, '7')}),
         "--meter-id holds at most 255 characters"},
    };
    // Every case must end with status 2 and print its own message on standard error.
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), 2) << c.what << "\n" << err;
        EXPECT_NE(err.find(c.said), std::string::npos) << c.what << "\n" << err;
    }
    // None of the refused runs may have stored anything.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RGeneralInformation"), 0);
    // `--help` is not a refusal: it ends with status 0 and prints the usage on standard output.
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out.find("--meter-id TEXT"), std::string::npos);
}

TEST_P(TarvexRun, SigtermStopsTheRunWithTheOutputsOffAndNothingStored) {
    // A speedup of 4 slows the run enough for the signal to land while subtests are still running.
    StartSimulator("100.25", "4");
    const pid_t run = Start(Logged({"--store"}));
    // The signal is sent only once subtest 2 has begun, so it interrupts a run in progress.
    ASSERT_TRUE(WaitForProgress("subtest 2 of 6: TEST")) << test::FileText(home / "err");
    ASSERT_EQ(::kill(run, SIGTERM), 0);
    // A run stopped by SIGTERM ends with status 2 and says "Stopped.".
    EXPECT_EQ(Wait(run), 2) << err;
    EXPECT_NE(err.find("tarvex-run: Stopped."), std::string::npos) << err;
    // The end command is on its way to the test set when the program ends.
    std::string status;
    // The simulator is asked up to 100 times, 20 ms apart (about two seconds), until it reports
    // its outputs off.
    for (int i = 0; i < 100 && status.find("outputs off") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        status = SimulatorStatus();
    }
    EXPECT_NE(status.find("outputs off"), std::string::npos) << status;
    // Neither results table gets a row from an interrupted run, even with `--store`.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RGeneralInformation"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM StoredResults"), 0);
}

TEST_P(TarvexRun, ATestSetThatFallsSilentEndsTheRunWithStatusTwoAndSaysWhatNeverCame) {
    StartSimulator("100.25", "4");
    const pid_t run = Start(Logged({"--store"}));
    ASSERT_TRUE(WaitForProgress("subtest 1 of 6: TEST")) << test::FileText(home / "err");
    // The simulator stops answering while subtest 1 is running.
    ASSERT_TRUE(sim->Panel("unplug"));
    EXPECT_EQ(Wait(run), 2) << err;
    // The message names the port and says which answer never came.
    EXPECT_NE(err.find("tarvex-run: The test set does not answer on port 1 ("), std::string::npos)
        << err;
    EXPECT_NE(err.find("No answer came to \""), std::string::npos) << err;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RGeneralInformation"), 0);
}

// Every test runs twice, once on each engine; EngineName gives each instance its name.
INSTANTIATE_TEST_SUITE_P(Engines, TarvexRun,
                         ::testing::Values(test::Engine::File, test::Engine::Server),
                         test::EngineName);

}  // namespace
}  // namespace tarvex
