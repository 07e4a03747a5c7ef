#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "protocol/NorvikDLL.h"
#include "results/ErrorCurve.h"
#include "results/MeterStore.h"
#include "results/ReportDocument.h"
#include "results/ResultRow.h"
#include "serial/ReplyAssembler.h"
#include "serial/TestSetLink.h"
#include "testing/Conversation.h"
#include "testing/MainMenu.h"
#include "testing/MeterTimes.h"
#include "testing/ScreenControls.h"
#include "testing/StateFlags.h"
#include "testing/SubtestSetup.h"

namespace tarvex {

// What the program itself does for the main screen's menu.
class AppCommands {
  public:
    virtual ~AppCommands() = default;
    virtual void ShowHelp() = 0;
    virtual void ShowAbout() = 0;
};

// The main test screen, "Norvik": the window the operator works in. One object
// holds the selections, the run's state, the results list, the timers and the
// line to the test set; its operations live in files by concern (set-up and
// plans, results list, link and dispatch, run control, commands). It reaches the
// outside only through the database, the profile, `Ui`, `TestSetLink`,
// `ScreenTimers` and `Clock`; everything enters it through the screen's gate.
class CMeterTestDlg : public DialogLogic {
  public:
    CMeterTestDlg(Ui& ui, AppCommands& app, std::string userName, int accessLevel);
    ~CMeterTestDlg() override;
    const char* Kind() const override { return "Norvik"; }

    // The outside world; set before OnInitDialog.
    void Attach(TestSetLink& link, ScreenTimers& timers, const Clock& clock);

    // ---- Start-up and the operator
    void OnInitDialog();
    const std::string& UserName() const { return userName_; }
    int AccessLevel() const { return accessLevel_; }

    // ---- Handlers: each entry of the gate
    void OnCommChar(unsigned char character);
    void OnTimer(int id);
    void OnMenuCommand(MenuCommand command);
    void OnButton(Button button);
    void OnGroupSelected(const std::string& group);
    void OnFormDropDown();  // the Form box opens
    void OnFormCloseUp();   // the Form box closes
    void OnFormSelected(const std::string& plan);
    void OnFormEnter(const std::string& typed);      // Enter in the Form box
    void OnFormFocusLost(const std::string& typed);  // the Form box loses focus
    void OnCalibrationDropDown();
    void OnCalibrationSelected(const std::string& title);
    void OnRowSelected(int row);
    void OnPercentErrorChanged(bool checked);
    // Exit: the timers stop and the port is released; the window may close. With
    // the outputs on or a run going, the end command goes out first and the port
    // is released once the test set acknowledges it (or says nothing for
    // `kAnswerMs`): `exitFinished` is told then, and OnExit returns false.
    bool OnExit();
    std::function<void()> exitFinished;
    // The watchdog's timer: a poll overdue, or a quiet line while an END is awaited.
    static constexpr int kWatchdogTimer = 7;
    // How long a request may wait for its answer before the watchdog acts.
    static constexpr int kAnswerMs = 1500;
    // Exit's wait for the end command's acknowledgement.
    static constexpr int kExitTimer = 8;

    // Not greyed by the run state.
    bool MenuEnabled(MenuCommand command) const;
    bool ButtonEnabled(Button button) const;

    // ---- Operations of the screen used by the other parts
    void EnableTestControls(bool enable);
    void LoadSubtestList(int selectIndex);
    void ShowPlanInfo();
    void ShowSubtestDetails(int index);  // one-based
    ResultColumns ParseResultRow(int index) const;
    void UpdateResultRow(double value);
    // The bar from the counter beside it, and the plan's place and time left.
    void ShowProgress();
    // Shows every result of the list as percent error or as registration: the
    // list and its average are never of two units.
    void ShowResultsIn(bool percentError);
    void ClearMeterFields();
    void LoadMultiunitSettings();
    void SaveCalibrationPlan();
    void SetScreenState(const std::string& word);
    std::string StateWord() const { return flags_.Word(); }
    void OnStop();

    // ---- The link: port, greeting, dispatch
    int ChooseTestSetPort();
    bool OpenTestSetPort();
    void CloseTestSetPort();
    void Dispatch(const std::string& reply);

    // ---- The run's steps, called by the buttons and the dispatch
    bool OnStart();
    void OnLoop();
    void OnCycle();
    void RunSubtest(int n);
    void StartWarmup(int seconds);
    void StartSampling();
    bool StartDwell();
    int ReadMeterWarmup();
    bool EvaluateSample(const norvik::EnergyVals& voltages);
    double CalculateEnergy(const std::string& reply);
    void ComputeError(bool realReading);
    void JogTestSet();
    void SlewTestSet();
    int ReadSlewValue();
    void OnVoltsOnOff();
    void ApplyVoltsOn();
    void InsertTempRow(const ResultColumns& row);
    void UpdateElementStatistics(const std::string& valueText, const std::string& load,
                                 const std::string& element);
    void ComputeWeightedAverage();
    // ---- Storing the tested meter
    void OnStoreresults();
    // Stores the tested meter and makes the screen ready for the next; true only
    // when it was stored.
    bool StoreResults();
    void OnTestFinished();  // the end of a run: notice and automatic save
    void OnAsLeft();
    void OnCleanStoredResults();
    // Appends a line to debug.log while tracing is on (it never is, unless a
    // developer turns it on here).
    void WriteTrace(const std::string& text);

    // ---- The test report: a PDF of the meter on the screen, opened in a viewer
    void OnReport();
    // Writes the report's fields to a file: "" or what went wrong (the program
    // sets it; without it reports cannot be made).
    std::function<std::string(const ReportDocument& report, const std::string& path)> renderReport;
    // The report of the meter on the screen, as the Report button writes it.
    ReportDocument ScreenReport();

    // ---- Stored results brought back (the B button)
    void OnRecall();
    // Places a pending recall's stored values in the list, when the screen still
    // shows its meter and plan; called first by the dialog buttons and Start.
    void ApplyPendingRecall();
    bool RecallPending() const { return recall_.has_value(); }
    // The meter on the screen as the database keys it: the trimmed Meter ID and
    // Secondary ID ("0" when empty).
    std::string MeterKey() const;

    // ---- Bar codes
    bool ApplyBarCode(const std::string& code);
    void SelectPlanByName(const std::string& name);

    // ---- Plain data the view shows and tests read
    ScreenControls controls;
    const StateFlags& Flags() const { return flags_; }
    int TestSetModel() const { return model_; }
    const std::string& TestSetDescription() const { return testSetDescription_; }
    int FormId() const { return formId_; }
    int PlanId() const { return planId_; }
    int CalId() const { return calId_; }
    bool ResultsStored() const { return resultsStored_; }
    double SampleFactor(int i) const { return sampleFactors_[static_cast<size_t>(i)]; }
    int GarbledReplies() const { return garbled_; }
    // The test set's outputs are on: volts on alone, or a run under way (its
    // controls greyed; the state words may linger after volts on).
    bool OutputsOn() const {
        return marks.voltsOn ||
               (RunInProgress() && !flags_.stop && !controls.Enabled(Button::ResultsList));
    }
    // The logs the last store (or the start) could not write; their blocks wait.
    const std::vector<std::string>& FailedLogs() const { return failedLogs_; }
    // Why the station stopped the last run by itself ("" when it did not).
    const std::string& StopReason() const { return stopReason_; }

    // Shows the state before a box or a pause (the view sets it).
    std::function<void()> refreshView;
    // Runs a dialog that lives beside a run (Nameplate, Misc, User) so that the run
    // goes on underneath: replies and timers keep being handled while it is open.
    // The owner of the screen's gate sets it; without it the dialog simply runs.
    std::function<void(const std::function<void()>&)> runBeside;
    // Told when a run has ended, before anything is stored (the list still holds
    // the run's results).
    std::function<void()> runFinished;
    // What the end of a run stores, in place of the Options' automatic save
    // (1 nothing, 2 store, 3 ask): a runner without an operator decides itself.
    std::optional<int> automaticSave;

    // Marks the run and the sequencer set.
    struct RunMarks {
        bool voltsOn = false;     // the test set's voltage outputs are on
        bool voltsOnly = false;   // the run only brings voltage up
        bool loopMode = false;    // set by Loop, cleared by Stop
        bool cycleMode = false;   // set by Cycle, cleared by Stop
        bool creep = false;       // the creep test's verdict is in
        bool warmupEcho = false;  // the END of a warm-up begun with outputs off is ignored once
        bool socketAcknowledged = true;  // "Socket Change." confirmed for this meter
        int countDisplayMode = 0;        // the test-type value of the subtest
        int countDivisor = 1;            // count per revolution, never 0
        int dwellSeconds = 0;
        int warmupSeconds = 0;
    };
    RunMarks marks;

  private:
    // The screen's parts (one object, files by concern).
    bool Allowed(Access access);
    void LogIn();
    void ApplyAccess();
    void ReadOptions();
    void LoadGroupAndPercentError();
    void ShowCaption();
    void AfterPlanChange();
    void RudLookup(const std::string& code);
    void SelectPlan(int formId, int planId);
    void ShowOperatorNotes();
    void OnReset();
    void OnClear();
    void OnViStats();
    void OnResetTestset();
    void RunDialogCommand(MenuCommand command);
    void AfterPlanMaintenance(const std::string& before);
    bool MayDiscardResults();
    std::string PlanSnapshot();
    void RunBesideRun(DialogLogic& dialog);
    void OnNameplate();
    void OnMisc();
    // The meter's error curve from the list as shown, against the form's limits.
    ErrorCurve ScreenErrorCurve();
    void OnErrorCurve();
    void OnStoredResults();
    void OnMeterPlan();
    void OnUser();
    void OnNotes();
    void OnOptions();
    void OnCalibration();
    void OnTestLimits();
    bool IsMultiunit();
    bool IsZivediZizu();
    bool OptionFlag(const char* column);
    void Send(const std::string& command);
    void Pause();
    void Tell(const std::string& text);
    bool Ask(const std::string& text);
    void StopOnFailure();
    void OutputsOff();
    void RefreshRowDisplay();
    bool RequireTestSet();
    void AdvanceOrEnd(bool fromRealEnergy);
    void EndOfTest();
    bool RunInProgress() const;
    bool UnstoredResults() const;
    bool RunCreepAdvance();
    void OnGarbled(const std::string& reply);
    void Poll(const char* ask);
    std::string LinkName();
    void StopWithMessage(const std::string& text);
    void OnWatchdog();
    void OnLinkSilent(const std::string& unanswered);
    bool ClosingReadingsTrusted(bool realReading);
    bool EnergyFitsOutputs(double measured, bool realReading, std::string& expected);
    void OnEnd(const std::string& reply, const StateFlags& at);
    void OnFlags(const std::string& reply);
    void OnEndWithoutReply();
    bool ReopenLostLink();
    void FinishExit();
    void OnRevision(const std::string& reply);
    void OnSwitches(const std::string& reply);
    void OnBarcode(const std::string& reply);
    void ShowCount();
    void EstimatePlanTime();
    void StartCountdown(const std::string& what, int seconds);
    void UpdateCountdown();
    void ShowPlanProgress();
    StoreResult::Outcome StoreMeter();
    MeterOnScreen ScreenMeter();
    bool UserDataEntered();
    std::vector<LogBlock> ResultLogBlocks(const MeterRecord& record);
    void WriteLogs(PendingLogs& pending);
    std::string Text(const std::string& sql, int field = 0);
    int RowCount() const { return static_cast<int>(controls.rows.size()); }
    int SelectedRow() const { return controls.selected; }

    // The operator and the program.
    Ui& ui_;
    AppCommands& app_;
    std::string userName_;
    int accessLevel_;

    // The outside world.
    TestSetLink* link_ = nullptr;
    ScreenTimers* timers_ = nullptr;
    const Clock* clock_ = nullptr;
    CDbConnection db_;  // the screen's own connection, for its whole life
    Profile profile_;

    // Selections: what is being tested.
    int formId_ = 1;
    int planId_ = 1;
    int calId_ = 0;
    int startupCalId_ = 0;  // the copy taken at start-up: a single station computes with it

    // The test set.
    int model_ = 99;  // 99 until a revision reply: no test set detected
    std::string testSetDescription_ = "No Testset Detected";
    std::string testSetRevision_;  // "1.4.2" as its revision reply says
    int queryTimeMs_ = 0;
    long speed_ = 86400;
    ReplyAssembler replies_;  // the reply being received
    bool flagsReceived_ = false;
    std::unique_ptr<norvik::NorvikFlags> latestFlags_;
    double firstMeasured_ = 0;
    double secondMeasured_ = 0;
    std::string barCode_;
    std::string pendingBarCode_;
    Conversation conversation_;            // what was asked and which answers count
    std::string lastWatchFlags_;           // the last flags reply: counts that stand still
    bool linkLost_ = false;                // the test set fell silent: Start opens the port again
    int closingRetries_ = 0;               // closing readings read again for want of agreement
    std::string stopReason_;               // what StopWithMessage told, for a runner
    std::vector<std::string> failedLogs_;  // logs that could not be written
    bool exiting_ = false;                 // Exit waits for the end command's acknowledgement
    bool barcodeTooShort_ = false;         // the last bar code failed the length check
    unsigned long commandsSent_ = 0;       // every command that went out
    int garbled_ = 0;                      // garbled replies seen, shown on the status line
    int garbledInARow_ = 0;                // garbled poll answers since the last good one

    // The sequencer.
    SubtestSetup ReadSubtestSetup(int n);
    void StopForMissingSetup(int n);
    void LoadPulseSettings(SubtestSetup& setup);
    void ApplyVoltageCorrection(SubtestSetup& setup);
    void ApplyFormPhaseUse(SubtestSetup& setup);
    void UseRudFormNumber(SubtestSetup& setup);
    bool SamplingNeeded();
    bool SocketChangeConfirmed();
    bool SendCommand(const char* command);
    int CountPerRevolution(const SubtestSetup& setup, bool& refused);
    bool SlewingEnabled();
    bool CommonSetup(SubtestSetup& setup);
    std::string MeasureCommand(SubtestSetup& setup, int energyModeOverride, int& count);
    SubtestSetup setup_;                  // the subtest being set up
    bool singleSubtestStop_ = false;      // runAllSub off: the next RunSubtest ends the run
    bool samplingRequested_ = false;      // sample factors are to be measured
    bool firstSubtestPending_ = false;    // set by Start, cleared when the warm-up goes out
    int sampleRetries_ = 0;               // samples taken again for want of a voltage reading
    std::array<double, 12> setPoints_{};  // sampled set points, band x phase
    std::array<std::string, 3> correctedVolts_;  // absolute volts as last sent
    std::array<double, 3> requestedVolts_{};     // nominal volts of the subtest sampled
    std::array<double, 6> elementResults_{};     // FL and PF results of the three elements

    // Readings of the running subtest.
    norvik::EnergyVals energy_{};
    norvik::EnergyVals wattRecord_{};
    double wattReadAt_ = 0;  // the time counts the watt record's energy was read at
    norvik::EnergyVals lastVoltage_{};
    bool whFlag_ = true;
    double elapsedCounts_ = 0;
    double demandKw_ = 0, wattKw_ = 0, varKw_ = 0;
    double demandEnergy_ = 0, demandTime_ = 0;
    double kh_ = 0;

    // The run.
    StateFlags flags_;
    std::array<double, 12> sampleFactors_;  // 4 voltage bands x 3 phases; -1 unsampled
    bool resultsStored_ = true;
    bool verdictDue_ = false;             // a run started: its end judges the meter
    std::vector<double> subtestSeconds_;  // each subtest's estimated time, from Start
    std::string countdownWhat_;           // "Warm-up" or "Dwell" while one runs
    double countdownEndsAt_ = 0;          // on the clock's Seconds()
    std::string planPlace_;               // "Subtest 3 of 6 · All Element · PF" while running
    MeterTimes times_;  // the meter's test date, start and stop (a recalled meter's)
    std::string weightedAverageAsLeft_;
    bool traceOn_ = false;  // debug.log
    struct RecallKeys {
        std::string meterId, secondaryId;
        int formId = 0, planId = 0;
    };
    struct StoredRow {
        std::string asFound, asLeft, registerAsFound, registerAsLeft, passFail;
    };
    std::optional<StoredRow> ReadStoredRow(const RecallKeys& keys, int testdd);
    std::optional<RecallKeys> recall_;  // pending until applied or dropped
    std::string formWiring_;            // form.c: "2" labels the phases "A-B", "B", "C-B"
};

}  // namespace tarvex
