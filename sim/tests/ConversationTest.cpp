// The station's side of the line against the real simulator program on a
// pseudo-terminal: the serial port, the library's commands and decoders, and
// the delivered database's plan for form 76.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "db/CDbConnection.h"
#include "platform/Profile.h"
#include "protocol/NorvikDLL.h"
#include "serial/CCommPort.h"
#include "testsupport/SimulatorProcess.h"
#include "testsupport/StationDb.h"

namespace tarvex::sim {
namespace {

using namespace std::chrono_literals;

// What the main screen does with the line: owns the port, handles every byte on
// its own thread, keeps characters of the reply alphabet and cuts replies at ";".
class Station : public CommPortOwner {
  public:
    // Sets the flag under the mutex, so a waiter in Await cannot miss it between testing the flag
    // and going to sleep.
    void CommNotificationWaiting(CCommPort&) override {
        std::lock_guard lock(mutex_);
        waiting_ = true;
        wake_.notify_all();
    }
    // Only received characters matter. A ";" closes a reply, and every other byte outside 0-9, A-F
    // and "," is dropped. For example, "0028\r\n;" gives the reply "0028".
    void OnCommNotification(unsigned message, unsigned value, int) override {
        if (message != kCommRxChar) {
            return;
        }
        const char c = static_cast<char>(value);
        // The buffer is pushed even when it is empty, so a lone ";" still yields an (empty) reply.
        if (c == ';') {
            replies_.push_back(buffer_);
            buffer_.clear();
        } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == ',') {
            buffer_ += c;
        }
    }

    // StartSimulator writes the COM1 entry, pointing at the simulator's link, before calling this.
    bool Open() { return port.OpenPort(this, 1, 9600, 'N', 8, 1, 9, 512) && port.StartWorker(); }
    // A failed ASSERT only returns from Send. The caller goes on, and its next Await then times
    // out.
    void Send(const std::string& command) { ASSERT_TRUE(port.SendText(command)); }

    // The next reply of the given type word, skipping others; empty on time-out.
    std::string Await(const char* type, std::chrono::milliseconds timeout = 10s) {
        // Replies that do not match the type are discarded for good, not kept for a later Await.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            while (!replies_.empty()) {
                // The reply is copied before erase, because erasing the front invalidates a
                // reference to it.
                const std::string reply = replies_.front();
                replies_.erase(replies_.begin());
                // ParseTestSet turns a reply into its type word, such as "MEASURE" for "0021" or
                // "END" for "0028".
                if (std::string(norvik::ParseTestSet(reply.c_str())) == type) {
                    return reply;
                }
            }
            std::unique_lock lock(mutex_);
            // This returns at once if the flag is already set, and returns false at the deadline,
            // which ends the outer loop with an empty result.
            if (wake_.wait_until(lock, deadline, [this] { return waiting_; })) {
                waiting_ = false;
                // The lock is released before delivering, so a new notification can set the flag
                // meanwhile. DeliverPending is then called until it returns false.
                lock.unlock();
                while (port.DeliverPending()) {
                }
            }
        }
        return {};
    }

    CCommPort port;

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool waiting_ = false;
    std::string buffer_;
    std::vector<std::string> replies_;
};

// texts[1..3] are the volts angles A, B, C; [4..6] the volts; [7..9] the amps angles; [10..12] the
// amps.
struct Subtest {
    std::string texts[13];  // form number and the twelve phase values, as the station sends them
    int revs;
    std::string element;
};

class Conversation : public test::StationDbTest {
  protected:
    // A conversation with the test set never troubles the operator.
    void TearDown() override { EXPECT_EQ(messages.Texts(), std::vector<std::string>{}); }

    void StartSimulator(std::vector<std::string> extra) {
        const auto link = home / "testset";
        // An empty Name means the simulator did not come up, and the test stops there.
        sim = std::make_unique<test::SimulatorProcess>(TARVEX_SIM_PROGRAM, link, dbPath, extra);
        ASSERT_FALSE(sim->Name().empty());
        Profile profile;
        // The library's decoders read the same database through DBPath, so the station and the
        // simulator agree on the forms.
        profile.WriteProfileString("Ports", "COM1", link.string());
        profile.WriteProfileString("Settings", "DBPath", dbPath.string());
        ASSERT_TRUE(station.Open());
    }

    // Subtest n of form 76's default plan, read as the sequencer reads it.
    Subtest ReadSubtest(int n) {
        CDbConnection db;
        // Open is expected to give 1 and OpenQuery 0 on success.
        EXPECT_EQ(db.Open(dbPath.string(), true), 1);
        CDbRecordset rs;
        EXPECT_EQ(db.OpenQuery(rs,
                               "SELECT form.formnumber, phaseAVoltsAngle, phaseBVoltsAngle, "
                               "phaseCVoltsAngle, phaseAAbsoluteVolts, phaseBAbsoluteVolts, "
                               "phaseCAbsoluteVolts, phaseAAmpsAngle, phaseBAmpsAngle, "
                               "phaseCAmpsAngle, phaseAAbsoluteAmps, phaseBAbsoluteAmps, "
                               "phaseCAbsoluteAmps, revs, meterElement FROM testd, form WHERE "
                               "testd.testid = form.formid AND testid = 76 AND MeterPlanID = 0 "
                               "AND testdd = " +
                                   std::to_string(n)),
                  0);
        Subtest subtest;
        subtest.texts[0] = FieldText(rs.GetFieldValue(0));
        for (int i = 1; i < 13; ++i) {
            char text[32];
            // %g writes numbers as the station sends them, for example 120.0 as "120" and 2.5 as
            // "2.5".
            std::snprintf(text, sizeof text, "%g", rs.GetFieldValue(i).AsDouble());
            subtest.texts[i] = text;
        }
        // atoi gives 0 if the revs field is not a number.
        subtest.revs = std::atoi(FieldText(rs.GetFieldValue(13)).c_str());
        subtest.element = FieldText(rs.GetFieldValue(14));
        return subtest;
    }

    // Runs a subtest as the station does and gives its registration.
    double RunSubtest(const Subtest& s) {
        const auto& t = s.texts;
        std::string command = norvik::Measure(
            t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(), t[5].c_str(),
            t[6].c_str(), t[7].c_str(), t[8].c_str(), t[9].c_str(), t[10].c_str(), t[11].c_str(),
            t[12].c_str(), 1, 0, s.revs, 0, 0, 0, 1, 0, 0, 0, 86400, 64);
        EXPECT_FALSE(command.empty());
        // The set-up's hex letters are sent in capitals.
        for (auto& c : command) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        station.Send(command);
        EXPECT_EQ(station.Await("MEASURE"), "0021");
        EXPECT_EQ(station.Await("END"), "0028");
        station.Send("0033;");
        // values[3] is the revolution count reached, and values[0] is the time-base count that
        // CalcEnergy uses as the run's length.
        const auto flags = norvik::Flags(station.Await("FLAGS").c_str(), 1);
        EXPECT_EQ(flags->values[3], static_cast<unsigned>(s.revs));
        station.Send("0031;");
        const std::string reply = station.Await("QUERYRE");
        const auto number = [&](int i) { return static_cast<float>(std::atof(t[i].c_str())); };
        // Each phase's angle is the amps angle minus the volts angle: number(7) - number(1) for
        // phase A, then its volts number(4) and its amps number(10).
        const auto energy = norvik::CalcEnergy(
            reply.c_str(), 0, number(7) - number(1), number(4), number(10), number(8) - number(2),
            number(5), number(11), number(9) - number(3), number(6), number(12), 1,
            flags->values[0], 0, 1, 1, 7, 86400, 64, 1);
        // This is 100 x Kh x revs / energy, with Kh 7.2 Wh a revolution. For example, 10 revs at
        // 100.25 % measure 72 / 1.0025 ≈ 71.82 Wh, giving 100.25.
        return 100 * 7.2 * s.revs / energy.energy;
    }

    Station station;
    std::unique_ptr<test::SimulatorProcess> sim;
};

TEST_F(Conversation, GreetingRevisionAndAFullPlanOfFormSeventySix) {
    // A speedup of 400 runs the device's time 400 times faster.
    StartSimulator({"--speedup", "400", "--registration", "100.25,99.80,100.10"});
    // A reset makes the test set greet again.
    station.Send("17;");
    EXPECT_EQ(station.Await("RESET"), "0017");
    EXPECT_EQ(station.Await("HELLO"), "0011,0011,0011,0011");
    // The switch query is sent before the revision query, so the SWITCHES and REVISION awaits find
    // their replies in that order.
    station.Send("0038;");
    station.Send("0014;");
    EXPECT_EQ(station.Await("SWITCHES"), "0038,0000");
    const auto revision = norvik::HandleRevision(station.Await("REVISION").c_str());
    EXPECT_STREQ(revision->modelCode, "64");

    // Subtests 1 to 3 load all elements equally, so they register at the mean, (100.25 + 99.80 +
    // 100.10) / 3 = 100.05. Subtests 4 to 6 load one element each.
    const double mean = (100.25 + 99.80 + 100.10) / 3;
    const std::pair<int, double> expected[] = {{1, mean},   {2, mean},  {3, mean},
                                               {4, 100.25}, {5, 99.80}, {6, 100.10}};
    for (const auto& [n, registration] : expected) {
        const auto subtest = ReadSubtest(n);
        // The tolerance is relative, 0.01 % of the expected registration.
        EXPECT_NEAR(RunSubtest(subtest), registration, registration * 0.0001)
            << "subtest " << n << " " << subtest.element;
    }
}

TEST_F(Conversation, RmsRepliesAndEndCommands) {
    // At speedup 1 the device keeps real time; no run here waits for an END of its own.
    StartSimulator({"--speedup", "1"});
    const auto s = ReadSubtest(1);
    const auto& t = s.texts;
    std::string command = norvik::VoltsOn(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(),
                                          t[4].c_str(), t[5].c_str(), t[6].c_str(), t[7].c_str(),
                                          t[8].c_str(), t[9].c_str(), "0", "0", "0", 64);
    station.Send(command);
    EXPECT_EQ(station.Await("MEASURE"), "0021");
    station.Send("0034;");
    const auto volts = norvik::CalcEnergy(station.Await("VOLTAGERMS").c_str(), 0, 0, 120, 0, 0, 120,
                                          0, 0, 120, 0, 1, 0, 1, 1, 0, 0, 86400, 64, 1);
    EXPECT_NEAR(volts.phaseB, 120, 0.01);
    // Every form of end command, with or without its argument, is acknowledged with the bare
    // "0028".
    for (const char* end : {"0028,0000;", "0028,0001;", "0028,0002;", "0028;"}) {
        station.Send(end);
        EXPECT_EQ(station.Await("END"), "0028") << end;
    }
    station.Send("35;");
    const auto amps = norvik::CalcEnergy(station.Await("CURRENTRMS").c_str(), 0, 0, 120, 30, 0, 120,
                                         30, 0, 120, 30, 1, 0, 1, 1, 0, 0, 86400, 64, 1);
    // After the ends the outputs are off, so phase A reads no current.
    EXPECT_EQ(amps.phaseA, 0);  // outputs off
}

}  // namespace
}  // namespace tarvex::sim

namespace tarvex::sim {
namespace {

int RunPress(const std::string& socketPath, const char* command) {
    const std::string line =
        std::string(TARVEX_SIM_PROGRAM) + " --press " + socketPath + " " + command + " 2>/dev/null";
    // On POSIX, system returns a wait status. A press that does not exit normally (for example,
    // one killed by a signal) counts as -1.
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Conversation, ThePanelIsPressedFromAnotherShell) {
    StartSimulator({"--speedup", "1"});
    // The simulator listens for panel presses on its link path with ".panel" added; volts-off
    // shows up on the line as a SWITCHES reply.
    EXPECT_EQ(RunPress((home / "testset.panel").string(), "volts-off"), 0);
    EXPECT_EQ(station.Await("SWITCHES"), "0038,0200");
    // A socket path that nobody listens on makes the press program exit with 1.
    EXPECT_EQ(RunPress((home / "nobody.panel").string(), "start"), 1);
}

}  // namespace
}  // namespace tarvex::sim
