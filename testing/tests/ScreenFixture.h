#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Profile.h"
#include "platform/ProfileKeys.h"
#include "serial/EventGate.h"
#include "testing/CMeterTestDlg.h"
#include "testsupport/FakeScreenRuntime.h"
#include "testsupport/ScriptedUi.h"
#include "testsupport/StationDb.h"

namespace tarvex::test {

struct RecordedApp : AppCommands {
    void ShowHelp() override { calls.push_back("help"); }
    void ShowAbout() override { calls.push_back("about"); }
    std::vector<std::string> calls;
};

// The main screen on a copy of the delivered database, with a scripted operator,
// a recording link, timers on a fake clock and a fixed clock. Everything enters
// through the screen's gate, as in the program; the log holds what went out.
class ScreenTest : public StationDbTest {
  protected:
    // The profile as a first start leaves it.
    ScreenTest() { WriteFirstStartProfile(dbPath); }

    CMeterTestDlg& Open(int level = 2, const std::string& user = "zup") {
        screen = std::make_unique<CMeterTestDlg>(ui, app, user, level);
        screen->Attach(link, timers, clock);
        gate = std::make_unique<EventGate>(
            EventGate::Handlers{[this](unsigned char c) { screen->OnCommChar(c); },
                                [this](int id) { screen->OnTimer(id); }, nullptr, nullptr});
        timers.gate = gate.get();
        Click([&] { screen->OnInitDialog(); });
        return *screen;
    }

    void Click(const std::function<void()>& handler) { gate->Click(handler); }

    // Bytes from the test set, as the port delivers them, then handled.
    void Receive(const std::string& bytes) {
        for (const char c : bytes) {
            gate->PushByte(static_cast<unsigned char>(c));
        }
        gate->Drain();
    }

    // What went out since the last call.
    ScreenLog Sent() {
        ScreenLog sent(log.begin() + static_cast<long>(seen_), log.end());
        seen_ = log.size();
        return sent;
    }

    void Sql(const std::string& sql) {
        CDbConnection db;
        ASSERT_EQ(db.Open(dbPath.string(), true), 1);
        ASSERT_EQ(db.Execute(sql), 0) << sql;
    }

    ScriptedUi ui;
    RecordedApp app;
    ScreenLog log;
    RecordingLink link{log};
    FakeTimers timers{log};
    FixedClock clock;
    std::unique_ptr<CMeterTestDlg> screen;
    std::unique_ptr<EventGate> gate;

  private:
    std::size_t seen_ = 0;
};

}  // namespace tarvex::test
