// The main screen's line for real: the serial port on a pseudo-terminal, the
// program's gate and timers on Qt's event loop, and the simulator at the far end.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calibration/CCalibrationRunDlg.h"
#include "platform/Profile.h"
#include "platform/ProfileKeys.h"
#include "platform/qt/WaitForEvents.h"
#include "serial/CommPortLink.h"
#include "serial/EventGate.h"
#include "serial/qt/QtScreenRuntime.h"
#include "testing/CMeterTestDlg.h"
#include "testsupport/FakeScreenRuntime.h"
#include "testsupport/ScriptedUi.h"
#include "testsupport/SimulatorProcess.h"
#include "testsupport/StationDb.h"

namespace tarvex::test {

struct NoApp : AppCommands {
    void ShowHelp() override {}
    void ShowAbout() override {}
};

// Records what the screen sends before the port writes it.
class LoggingLink : public TestSetLink {
  public:
    explicit LoggingLink(TestSetLink& inner) : inner_(inner) {}
    bool Open(int n) override { return inner_.Open(n); }
    bool Send(const std::string& command) override {
        sent += command;
        return inner_.Send(command);
    }
    bool Close() override { return inner_.Close(); }
    std::string Describe() const override { return inner_.Describe(); }
    std::string sent;

  private:
    TestSetLink& inner_;
};

class LinkConversation : public StationDbTest {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "testing_tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            new QCoreApplication(argc, argv);
        }
    }

    LinkConversation() { WriteFirstStartProfile(dbPath); }
    ~LinkConversation() override {
        if (screen) {
            gate.Click([&] { screen->OnExit(); });
        }
    }

    void StartSimulator(std::vector<std::string> extra = {}) {
        sim = std::make_unique<SimulatorProcess>(TARVEX_SIM_PROGRAM, home / "testset", dbPath,
                                                 std::move(extra));
        ASSERT_FALSE(sim->Name().empty());
        Profile().WriteProfileString("Ports", "COM1", (home / "testset").string());
    }

    CMeterTestDlg& Open() {
        screen = std::make_unique<CMeterTestDlg>(ui, app, "zup", 2);
        screen->Attach(link, runtime, clock);
        gate.Click([&] { screen->OnInitDialog(); });
        return *screen;
    }

    // Runs the event loop until `done`, for at most `seconds`.
    bool RunUntil(const std::function<bool()>& done, int seconds = 10) {
        return HandleEventsUntil(done, std::chrono::seconds(seconds),
                                 std::chrono::milliseconds(20));
    }

    bool Received(const std::string& text, std::size_t from = 0) const {
        return received.find(text, from) != std::string::npos;
    }

    // Plays the operator on the calibration run screen the main screen opens: its
    // own gate, runtime and port, as its window gives it; `work` (clicking through
    // that gate) runs once the test set has answered it, then OK closes it. False
    // when it never answered.
    bool WorkCalibrationRun(DialogLogic& dialog,
                            const std::function<void(CCalibrationRunDlg&, EventGate&)>& work) {
        auto& run = dynamic_cast<CCalibrationRunDlg&>(dialog);
        QtScreenRuntime* post = nullptr;
        EventGate runGate{EventGate::Handlers{[&](unsigned char c) { run.OnCommChar(c); },
                                              [](int) {}, nullptr,
                                              [&] { post->Post([&] { runGate.Drain(); }); }}};
        QtScreenRuntime runRuntime{runGate};
        post = &runRuntime;
        CommPortLink runPort{
            runGate, [&](std::function<void()> posted) { runRuntime.Post(std::move(posted)); }};
        run.Attach(runPort, runRuntime);
        runGate.Click([&] { run.OnInitDialog(); });
        const bool answered = RunUntil([&] { return run.TestSetModel() == 64; });
        if (answered) {
            work(run, runGate);
        }
        runGate.Click([&] { run.OnOK(); });
        return answered;
    }

    ScriptedUi ui;
    NoApp app;
    std::string received;
    EventGate gate{EventGate::Handlers{[this](unsigned char c) {
                                           received += static_cast<char>(c);
                                           screen->OnCommChar(c);
                                       },
                                       [this](int id) { screen->OnTimer(id); }, nullptr,
                                       [this] { runtime.Post([this] { gate.Drain(); }); }}};
    QtScreenRuntime runtime{gate};
    CommPortLink port{gate, [this](std::function<void()> work) { runtime.Post(std::move(work)); }};
    LoggingLink link{port};
    FixedClock clock;
    std::unique_ptr<SimulatorProcess> sim;
    std::unique_ptr<CMeterTestDlg> screen;
};

class PlanRun : public LinkConversation {
  protected:
    void Prepare() {
        CDbConnection db;
        ASSERT_EQ(db.Open(dbPath.string(), true), 1);
        // The delivered query time and warm-up; runs end without the question whether
        // to store: the store has tests of its own.
        ASSERT_EQ(db.Execute("UPDATE Options SET automaticSaveOption = 1"), 0);
    }
    // Runs the plan from Start to the end of its last row.
    void RunPlan(CMeterTestDlg& s, int seconds = 60) {
        ASSERT_TRUE(RunUntil([&] { return s.TestSetModel() == 64; }));
        gate.Click([&] { s.OnButton(Button::Start); });
        ASSERT_TRUE(RunUntil([&] { return s.controls.Enabled(Button::Start); }, seconds))
            << s.StateWord() << " " << s.controls.status;
    }
};

}  // namespace tarvex::test
