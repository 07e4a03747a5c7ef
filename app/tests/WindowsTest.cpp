// The real program's windows: log in through the login window, open the options
// from the main screen's menu, store them, leave.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <tuple>

#include "EveryDialog.h"
#include "app/CTarvexApp.h"
#include "app/qt/QtUi.h"
#include "db/CDbConnection.h"
#include "db/tests/OldVersions.h"
#include "platform/ProfileKeys.h"
#include "results/MeterStore.h"
#include "results/ResultRow.h"
#include "testsupport/FileText.h"
#include "testsupport/PseudoTerminal.h"
#include "testsupport/SimulatorProcess.h"
#include "testsupport/StationDb.h"

namespace tarvex {
namespace {

// The real program's Qt application, on the offscreen platform.
class OffscreenApplication {
  public:
    // QApplication keeps the argument count by reference and uses argv for as long as it lives, so
    // both are members declared before it. They are built first and outlive it.
    OffscreenApplication() : application_(argc_, argv_) {}

  private:
    // Members are built in declaration order, so the platform variable is set before
    // `application_` is constructed and reads it.
    test::ScopedEnv offscreen_{"QT_QPA_PLATFORM", "offscreen"};
    int argc_ = 1;
    // argv must point at writable characters. The array holds "tarvex" and its terminating NUL.
    char name_[7] = "tarvex";
    // The argument vector ends with a null pointer, as argv does.
    char* argv_[2] = {name_, nullptr};
    QApplication application_;
};

// The fixture queues steps, each tied to a window title, then runs the whole program. The poll in
// RunProgram works off the steps one after the other as their windows come up modal.
class Windows : public test::StationDbTest {
  protected:
    void LogInAsSupervisor() {
        // The login window is filled in and confirmed; this user is shown as a Supervisor on the
        // main screen.
        When("Login", [](QWidget* login) {
            login->findChild<QLineEdit*>("userName")->setText("zup");
            login->findChild<QLineEdit*>("password")->setText("tqbnxe");
            login->findChild<QPushButton*>("ok")->click();
        });
    }

    // Works the window that is open now, once it is the one named.
    void When(const QString& title, std::function<void(QWidget*)> step) {
        // Steps run strictly in the order they were queued; only the first is ever compared with
        // the open window.
        steps_.push_back({title, std::move(step)});
    }

    void RunProgram() {
        QTimer poll;
        // On each tick, only the active modal widget is looked at, matched by its title or its
        // object name. A step for the main screen therefore waits until every dialog above it has
        // closed.
        QObject::connect(&poll, &QTimer::timeout, [this] {
            QWidget* window = QApplication::activeModalWidget();
            if (window == nullptr || steps_.empty() ||
                (window->windowTitle() != steps_.front().first &&
                 window->objectName() != steps_.front().first)) {
                return;
            }
            // The step is taken off the queue before it runs. A step that opens a dialog with its
            // own loop keeps this timer firing, and the next tick then tries the next step instead
            // of repeating this one.
            auto step = std::move(steps_.front().second);
            steps_.erase(steps_.begin());
            step(window);
        });
        poll.start(20);
        // A window the steps never reach fails the test instead of waiting forever.
        QTimer::singleShot(15000, [this] {
            QWidget* open = QApplication::activeModalWidget();
            ADD_FAILURE() << "still waiting for the window \""
                          << (steps_.empty() ? "" : steps_.front().first.toStdString())
                          << "\"; open: " << (open ? open->windowTitle().toStdString() : "none");
            for (auto* label : open ? open->findChildren<QLabel*>() : QList<QLabel*>()) {
                std::fprintf(stderr, "  %s\n", label->text().toStdString().c_str());
            }
            std::_Exit(1);
        });
        // The profile is written just before the program starts, so it uses this fixture's
        // database.
        Profile().WriteProfileString(keys::kSettings, keys::kDBPath, dbPath.string());
        // The main screen's port is a pseudo-terminal with nobody at the far end.
        Profile().WriteProfileString("Ports", "COM1",
                                     mainPort.empty() ? pty.SlaveName() : mainPort);
        Profile().WriteProfileString("Ports", "COM3", pty.SlaveName());  // chosen in the options
        QtUi ui;
        // Run returns only when the program ends, either through the main screen's Exit or through
        // a refused database update.
        CTarvexApp app(ui, Profile(), home.Path());
        app.Run();
        // Stays empty when nobody logged in, as in the test of the older database.
        user_ = app.UserName();
    }

    // The main screen's port on the simulator, with calibration set 1, and a
    // supervisor logged in; false when the simulator did not start.
    bool OnSimulator(std::vector<std::string> args = {}) {
        // The simulator's path also becomes the main screen's port, and calibration set 1 is
        // chosen in the profile.
        sim = std::make_unique<test::SimulatorProcess>(TARVEX_SIM_PROGRAM, home / "testset", dbPath,
                                                       std::move(args));
        mainPort = (home / "testset").string();
        Profile().WriteProfileInt(keys::kSettings, keys::kCalID, 1);
        LogInAsSupervisor();
        // The login step is queued even when the simulator failed. The caller's ASSERT_TRUE stops
        // the test before RunProgram is reached.
        return !sim->Name().empty();
    }

    test::PseudoTerminal pty;
    std::unique_ptr<test::SimulatorProcess> sim;
    std::string mainPort;  // the main screen's port, when not the silent pseudo-terminal
    // Each entry pairs a window title or object name with what to do in that window.
    std::vector<std::pair<QString, std::function<void(QWidget*)>>> steps_;
    // The user the program reports once Run has returned.
    std::string user_;
};

TEST_F(Windows, LogInThroughTheLoginWindowAndStoreTheOptions) {
    // Every test creates the offscreen application first, because widgets need a QApplication
    // before they are built.
    OffscreenApplication application;

    When("Login", [](QWidget* login) {
        // The login window has no close button, so logging in (or leaving) is the only way out of
        // it.
        EXPECT_FALSE(login->windowFlags() & Qt::WindowCloseButtonHint);
        auto* password = login->findChild<QLineEdit*>("password");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        login->findChild<QLineEdit*>("userName")->setText("zup");
        password->setText("tqbnxe");
        login->findChild<QPushButton*>("ok")->click();
    });
    When("Norvik", [](QWidget* main) {
        // The plan's subtests under the ten headings, the test set, the operator.
        auto* results = main->findChild<QTreeWidget*>("results");
        ASSERT_NE(results, nullptr);
        EXPECT_EQ(results->columnCount(), 10);
        EXPECT_EQ(results->headerItem()->text(9), "P-F");
        ASSERT_EQ(results->topLevelItemCount(), 6);
        EXPECT_EQ(results->topLevelItem(3)->text(3), "Left Element");
        // The first row is drawn in a dark blue of RGB 0, 0, 144.
        EXPECT_EQ(results->topLevelItem(0)->foreground(0).color(), QColor(0, 0, 144));
        // COM1 is a pseudo-terminal that never answers, so the title reports no test set detected.
        EXPECT_EQ(main->windowTitle(), "Norvik - No Testset Detected - Default");
        EXPECT_EQ(main->findChild<QLabel*>("operator")->text(), "Operator: zup (Supervisor)");
        EXPECT_FALSE(main->windowFlags() & Qt::WindowCloseButtonHint);
        // What has not landed is greyed, menu item and button alike.
        EXPECT_TRUE(main->findChild<QAction*>("User Fields")->isEnabled());
        EXPECT_TRUE(main->findChild<QPushButton*>("Start")->isEnabled());
        EXPECT_TRUE(main->findChild<QPushButton*>("Store Results")->isEnabled());
        EXPECT_TRUE(main->findChild<QPushButton*>("Report")->isEnabled());
        EXPECT_TRUE(main->findChild<QPushButton*>("Calibration")->isEnabled());
        EXPECT_TRUE(main->findChild<QAction*>("Reset Testset")->isEnabled());
        EXPECT_TRUE(main->findChild<QPushButton*>("Reset")->isEnabled());
        // Escape and Enter leave it open.
        QTest::keyClick(main, Qt::Key_Escape);
        QTest::keyClick(main, Qt::Key_Return);
        // Neither key closed the main screen.
        EXPECT_TRUE(main->isVisible());
        auto* options = main->findChild<QAction*>("Options");
        ASSERT_NE(options, nullptr);
        // The menu runs the options window in its own loop: let this step return first.
        QTimer::singleShot(0, options, &QAction::trigger);
    });
    When("Test Options", [](QWidget* options) {
        auto* port = options->findChild<QComboBox*>("comPort");
        // The port list holds 20 entries.
        EXPECT_EQ(port->count(), 20);
        EXPECT_EQ(port->currentText(), "01");
        // "03" is the port that COM3 points at. After the run, the Options table holds comPort 3,
        // and choosing 50 Hz leaves Speed at 72000.
        port->setCurrentText("03");
        options->findChild<QRadioButton*>("fiftyHz")->setChecked(true);
        options->findChild<QPushButton*>("ok")->click();
    });
    When("Norvik", [](QWidget* main) {
        // The main screen is back, and the user management window is opened from the menu after
        // this step returns.
        QTimer::singleShot(0, main->findChild<QAction*>("Manage Users"), &QAction::trigger);
    });
    // The 300-character user inserted before the run is listed in this window.
    When("Manage User", [](QWidget* manage) {
        // A 300-character name neither widens the window nor pushes its buttons away.
        manage->adjustSize();
        EXPECT_LT(manage->width(), 640);
        for (auto* button : manage->findChildren<QPushButton*>()) {
            EXPECT_LE(button->geometry().right(), manage->width()) << button->text().toStdString();
        }
        // reject closes the window without storing anything.
        static_cast<QDialog*>(manage)->reject();
    });
    When("Norvik", [](QWidget* main) {
        EXPECT_EQ(main->findChild<QComboBox*>("form")->currentText(), "16S CL200 120V");
        // Store Results with a Meter ID typed: stored, and the field is emptied.
        auto* meterId = main->findChild<QLineEdit*>("meterId");
        ASSERT_NE(meterId, nullptr);
        // A field holds what its column holds, however much is pasted into it.
        QApplication::clipboard()->setText(QString(300, 'P'));
        meterId->setFocus();
        meterId->paste();
        EXPECT_EQ(meterId->text(), QString(255, 'P'));
        meterId->clear();
        QTest::keyClicks(meterId, "W-1");
        // No subtest has a result: the store asks first.
        QTimer::singleShot(100, [] {
            auto* question = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(question, nullptr);
            // None of the six subtests has been run, so all six lack a result.
            EXPECT_EQ(question->text(),
                      "6 of 6 subtests have no result. Store the results anyway?");
            question->button(QMessageBox::Yes)->click();
        });
        main->findChild<QPushButton*>("Store Results")->click();
        // When click returns, the store has finished and the field has been emptied.
        EXPECT_EQ(meterId->text(), "");
        main->findChild<QPushButton*>("Exit")->click();  // only Exit ends the program
    });
    {
        CDbConnection db;
        ASSERT_EQ(db.Open(dbPath.string(), true), 1);
        // The over-long user is inserted before the program starts, so it is in the list when
        // Manage User opens.
        ASSERT_EQ(db.Execute("INSERT INTO l (name, password, accesslevel) VALUES (\"" +
                             std::string(300, 'w') + "\", \"x\", 1)"),
                  0);
    }
    RunProgram();

    // An empty queue means every window came up and its step ran.
    EXPECT_TRUE(steps_.empty());
    EXPECT_EQ(user_, "zup");
    CDbConnection db;
    ASSERT_EQ(db.Open(dbPath.string(), true), 1);
    CDbRecordset rs;
    ASSERT_EQ(db.OpenQuery(rs, "SELECT comPort, Speed FROM Options"), 0);
    // Port "03" is stored as 3. Choosing 50 Hz left Speed at 72000.
    EXPECT_EQ(FieldText(rs.GetFieldValue(0)), "3");
    EXPECT_EQ(FieldText(rs.GetFieldValue(1)), "72000");
    ASSERT_EQ(db.OpenQuery(rs, "SELECT MeterID, OperatorID FROM RGeneralInformation"), 0);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(FieldText(rs.GetFieldValue(0)), "W-1");
    EXPECT_EQ(FieldText(rs.GetFieldValue(1)), "zup");
    // The store also wrote data.log in the Tarvex folder of the test's home.
    EXPECT_TRUE(std::filesystem::exists(home / "Tarvex/data.log"));
}

TEST_F(Windows, ASupervisorMakesAFormFromTheMenu) {
    OffscreenApplication application;

    LogInAsSupervisor();
    When("Norvik", [](QWidget* main) {
        // The form editor is opened from the menu once this step has returned.
        QTimer::singleShot(0, main->findChild<QAction*>("Edit Form"), &QAction::trigger);
    });
    When("Form Maintenance:", [](QWidget* form) {
        auto* nameBox = form->findChild<QComboBox*>("name");
        ASSERT_NE(nameBox, nullptr);
        // Focus moves only in the active window: wait for it, however busy the machine.
        form->activateWindow();
        // The window is given up to 200 waits of 10 ms each (about two seconds) to become active.
        for (int i = 0; i < 200 && !form->isActiveWindow(); ++i) {
            QTest::qWait(10);
        }
        nameBox->lineEdit()->setFocus();
        QTest::keyClicks(nameBox->lineEdit(), "88S Window form");
        // Leaving the field makes the form.
        QTest::keyClick(nameBox->lineEdit(), Qt::Key_Tab);
        // The focus change is handled before the close is queued, so the form already exists when
        // the window goes.
        QApplication::processEvents();
        QTimer::singleShot(0, form, [form] { static_cast<QDialog*>(form)->reject(); });
    });
    // Closing the form editor asks a question. The button is found by its text with its shortcut
    // ampersand removed, because Qt may put one there.
    When("Tarvex", [](QWidget* box) {  // "Are you sure you want to Exit without Storing ...?"
        for (auto* button : box->findChildren<QPushButton*>()) {
            if (button->text().remove('&') == "Yes") {
                button->click();
            }
        }
    });
    When("Norvik", [](QWidget* main) { main->findChild<QPushButton*>("Exit")->click(); });
    RunProgram();

    EXPECT_TRUE(steps_.empty());
    CDbConnection db;
    ASSERT_EQ(db.Open(dbPath.string(), true), 1);
    CDbRecordset rs;
    ASSERT_EQ(db.OpenQuery(rs,
                           "SELECT MeterPlan.MeterPlanID, MeterPlan.PlanName FROM form, "
                           "MeterPlan WHERE form.name = \"88S Window form\" AND "
                           "MeterPlan.formid = form.formid"),
              0);
    ASSERT_FALSE(rs.IsEOF());
    // The new form gets a meter plan with ID 0, named after the form.
    EXPECT_EQ(FieldText(rs.GetFieldValue(0)), "0");
    EXPECT_EQ(FieldText(rs.GetFieldValue(1)), "88S Window form");
}

// The subtest editor from the menu: an operator sees the subtests and can change
// nothing; a supervisor still cannot pick what the form does not allow.
TEST_F(Windows, TheMeterTestPlanWindowFollowsTheAccessLevelAndTheForm) {
    OffscreenApplication application;
    {
        CDbConnection db;
        ASSERT_EQ(db.Open(dbPath.string(), true), 1);
        // An operator at access level 1, next to the supervisor already in the database.
        ASSERT_EQ(db.Execute("INSERT INTO l (name, password, accesslevel) VALUES (\"ann\", "
                             "\"pw\", 1)"),
                  0);
    }
    // The program is run once per user. Each pass queues its own four steps and runs the whole
    // program, so the references captured by the Login step stay valid while it runs.
    for (const auto& [user, password, level] :
         std::vector<std::tuple<std::string, std::string, int>>{{"ann", "pw", 1},
                                                                {"zup", "tqbnxe", 2}}) {
        When("Login", [&](QWidget* login) {
            login->findChild<QLineEdit*>("userName")->setText(QString::fromStdString(user));
            login->findChild<QLineEdit*>("password")->setText(QString::fromStdString(password));
            login->findChild<QPushButton*>("ok")->click();
        });
        When("Norvik", [](QWidget* main) {
            QTimer::singleShot(0, main->findChild<QAction*>("Meter TestPlan"), &QAction::trigger);
        });
        When("Meter Test Plan", [level](QWidget* plan) {
            auto* list = plan->findChild<QTreeWidget*>("subtests");
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->topLevelItemCount(), 6);
            EXPECT_EQ(list->topLevelItem(3)->text(3), "Left Element");
            // Only access level 2 and above may add or delete subtests.
            EXPECT_EQ(plan->findChild<QPushButton*>("Add Up")->isEnabled(), level >= 2);
            EXPECT_EQ(plan->findChild<QPushButton*>("Delete")->isEnabled(), level >= 2);
            // Form 76 allows no VAH, QH, element pairs or single phase.
            const QStringList notAllowed = {"VAH",          "QH",         "Left-Center",
                                            "Center-Right", "Left-Right", "Single Phase"};
            for (auto* radio : plan->findChildren<QRadioButton*>()) {
                const auto text = radio->text();
                const bool refused = notAllowed.contains(text);
                // A radio button is enabled only for a supervisor and only when form 76 allows its
                // choice.
                EXPECT_EQ(radio->isEnabled(), level >= 2 && !refused) << text.toStdString();
            }
            plan->findChild<QPushButton*>("Exit")->click();
        });
        When("Norvik", [](QWidget* main) { main->findChild<QPushButton*>("Exit")->click(); });
        RunProgram();
        // Each pass must use up all of its steps before the next user logs in.
        EXPECT_TRUE(steps_.empty()) << user;
    }
}

// A label of the log-file user fields changed through its own small window.
TEST_F(Windows, AUserFieldLabelIsChangedAndStoredForEveryForm) {
    OffscreenApplication application;
    LogInAsSupervisor();
    When("Norvik", [](QWidget* main) {
        QTimer::singleShot(0, main->findChild<QAction*>("User Fields"), &QAction::trigger);
    });
    When("Log File User Fields", [](QWidget* fields) {
        auto* label = fields->findChild<QPushButton*>("label1");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "User 1");
        // Clicking the label opens the Change Field Label window, so the click is queued to happen
        // after this step has returned.
        QTimer::singleShot(0, label, &QPushButton::click);
    });
    When("Change Field Label", [](QWidget* ask) {
        ask->findChild<QLineEdit*>()->setText("Route");
        // Accepting the window takes the new label; the list window shows it when it comes back.
        static_cast<QDialog*>(ask)->accept();
    });
    When("Log File User Fields", [](QWidget* fields) {
        EXPECT_EQ(fields->findChild<QPushButton*>("label1")->text(), "Route");
        // The value contains quotes, and the database check below finds it stored with the quotes
        // intact.
        fields->findChild<QLineEdit*>("value1")->setText("North \"7\"");
        fields->findChild<QPushButton*>("ok")->click();
    });
    When("Norvik", [](QWidget* main) { main->findChild<QPushButton*>("Exit")->click(); });
    RunProgram();

    EXPECT_TRUE(steps_.empty());
    CDbConnection db;
    ASSERT_EQ(db.Open(dbPath.string(), true), 1);
    CDbRecordset rs;
    // The label and the value are found in the userfield row with formid -99.
    ASSERT_EQ(db.OpenQuery(rs, "SELECT user1name, user1val FROM userfield WHERE formid = -99"), 0);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(FieldText(rs.GetFieldValue(0)), "Route");
    EXPECT_EQ(FieldText(rs.GetFieldValue(1)), "North \"7\"");
}

// B on the real main window: the plan dialog, then the stored results in the list.
TEST_F(Windows, TheBButtonRecallsAStoredMeter) {
    OffscreenApplication application;
    {
        CDbConnection db;
        ASSERT_EQ(db.Open(dbPath.string(), true), 1);
        // Six stored rows for meter R-1 on form 76, one per subtest (testdd 1 to 6), with 100.5 as
        // found and 100.25 as left.
        for (int n = 1; n <= 6; ++n) {
            ASSERT_EQ(
                db.Execute("INSERT INTO StoredResults (MeterID, SecondaryID, testID, testdd, "
                           "MeterPlanID, AsFound, AsLeft, RegisterAsFound, PassFail, "
                           "RegisterAsLeft) VALUES (\"R-1\", \"0\", 76, " +
                           std::to_string(n) + ", 0, 100.5, 100.25, \"77\", \"PASS\", \"78\")"),
                0);
        }
    }
    LogInAsSupervisor();
    When("Norvik", [](QWidget* main) {
        main->findChild<QLineEdit*>("meterId")->setText("R-1");
        // B is pressed after this step, with the Meter ID already typed.
        QTimer::singleShot(0, main->findChild<QPushButton*>("B"), &QPushButton::click);
    });
    When("Select your test plan", [](QWidget* plans) {
        auto* list = plans->findChild<QListWidget*>("plans");
        ASSERT_NE(list, nullptr);
        // Only one plan can be chosen for the stored meter.
        EXPECT_EQ(list->count(), 1);
        plans->findChild<QPushButton*>("ok")->click();
    });
    When("Norvik", [](QWidget* main) {
        auto* results = main->findChild<QTreeWidget*>("results");
        // The stored values come back with three decimals: 100.5 as found in column 6, and 100.25
        // as left in column 8 of the last row.
        EXPECT_EQ(results->topLevelItem(0)->text(6), "100.500");
        EXPECT_EQ(results->topLevelItem(5)->text(8), "100.250");
        EXPECT_EQ(main->findChild<QLineEdit*>("registerAsFound")->text(), "77");
        main->findChild<QPushButton*>("Exit")->click();
    });
    RunProgram();
    EXPECT_TRUE(steps_.empty());
}

TEST_F(Windows, StoredResultsFindsExportsAndOpensAMeter) {
    OffscreenApplication application;
    {
        CDbConnection db;
        ASSERT_EQ(db.Open(dbPath.string(), true), 1);
        // Two meters are stored through the same path the main screen uses, each with all six rows
        // passing.
        for (const char* id : {"W-1", "W-2"}) {
            MeterOnScreen screen;
            screen.meterId = id;
            screen.operatorId = "zup";
            screen.planName = "16S CL200 120V";
            screen.formId = 76;
            screen.nowDate = "12/01/2026";
            screen.nowTime = "08:00:00";
            for (int i = 1; i <= 6; ++i) {  // every subtest of the plan
                ResultColumns row;
                row.text = {std::to_string(i), "Disk", "WH",      "All Element", "FL", "5",
                            "100.500",         "NA",   "100.250", "PASS"};
                screen.rows.push_back(FormatRow(row));
            }
            // ReadMeterRecord builds the record from the screen's fields, and WriteMeter must
            // report it stored.
            ASSERT_EQ(WriteMeter(db, ReadMeterRecord(db, screen), {}).outcome, StoreResult::Stored);
        }
    }
    // The path is captured by reference in a step, so it is kept as a local that lasts until the
    // CSV is checked.
    const auto exported = (home / "w2.csv").string();
    LogInAsSupervisor();
    When("Norvik", [](QWidget* main) {
        QTimer::singleShot(0, main->findChild<QAction*>("Stored Results"), &QAction::trigger);
    });
    When("Stored Results", [](QWidget* browser) {
        auto* tests = browser->findChild<QTreeWidget*>("tests");
        EXPECT_EQ(tests->topLevelItemCount(), 2);
        // Lower-case "w-2" finds W-2, so the search ignores case.
        browser->findChild<QLineEdit*>("meterId")->setText("w-2");
        browser->findChild<QPushButton*>("search")->click();
        ASSERT_EQ(tests->topLevelItemCount(), 1);
        EXPECT_EQ(tests->topLevelItem(0)->text(0), "W-2");
        EXPECT_EQ(tests->topLevelItem(0)->text(8), "PASS");
        auto* rows = browser->findChild<QTreeWidget*>("rows");
        ASSERT_EQ(rows->topLevelItemCount(), 6);
        EXPECT_EQ(rows->topLevelItem(1)->text(7), "100.250");
        // The export's file window is opened after this step returns, so its own loop does not run
        // inside the step.
        QTimer::singleShot(0, browser->findChild<QPushButton*>("exportCsv"), &QPushButton::click);
    });
    When("Export to CSV", [&](QWidget* files) {
        auto* dialog = qobject_cast<QFileDialog*>(files);
        ASSERT_NE(dialog, nullptr);
        // "fileNameEdit" is the name field of Qt's own file dialog. Pressing Return there accepts
        // the typed path.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(exported));
        QTest::keyClick(name, Qt::Key_Return);
    });
    When("Stored Results", [](QWidget* browser) {
        // The summary counts the single meter the search found.
        EXPECT_NE(browser->findChild<QLabel*>("summary")->text().indexOf("1 tested"), -1);
        // Open leads through plan selection back to the main screen, with W-2 loaded.
        browser->findChild<QPushButton*>("open")->click();
    });
    When("Select your test plan", [](QWidget* plans) {
        auto* list = plans->findChild<QListWidget*>("plans");
        ASSERT_EQ(list->count(), 1);
        plans->findChild<QPushButton*>("ok")->click();
    });
    When("Norvik", [](QWidget* main) {
        EXPECT_EQ(main->findChild<QLineEdit*>("meterId")->text(), "W-2");
        auto* results = main->findChild<QTreeWidget*>("results");
        EXPECT_EQ(results->topLevelItem(1)->text(8), "100.250");
        main->findChild<QPushButton*>("Exit")->click();
    });
    RunProgram();
    EXPECT_TRUE(steps_.empty());
    const auto csv = test::FileText(exported);
    // Seven newlines: one after the header and one after each of the six rows.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 7) << csv;  // the header and six rows
    // W-2's rows start a line right after a CR LF.
    EXPECT_NE(csv.find("\r\nW-2,0,0,"), std::string::npos) << csv;
}

TEST_F(Windows, TheCalibrationRunOpensOnTheSimulatorAndSwitchesItsList) {
    OffscreenApplication application;
    // The simulator must be running, because the calibration window opens on it.
    ASSERT_TRUE(OnSimulator());
    When("Norvik", [](QWidget* main) {
        QTimer::singleShot(0, main->findChild<QPushButton*>("Calibration"), &QPushButton::click);
    });
    When("Run Calibration Test", [](QWidget* run) {
        auto* points = run->findChild<QTreeWidget*>("points");
        ASSERT_NE(points, nullptr);
        EXPECT_EQ(run->findChild<QComboBox*>("Test Name")->currentText(), "Default");
        // The list holds 108 points. The first is a WH point with 0.25 in column 4.
        ASSERT_EQ(points->topLevelItemCount(), 108);
        EXPECT_EQ(points->topLevelItem(0)->text(0), "WH");
        EXPECT_EQ(points->topLevelItem(0)->text(4), "0.25");
        EXPECT_EQ(run->findChild<QLineEdit*>("Ref. Ke")->text(), "0.000020");
        // Choosing VAR redraws the list with VAR points, the first showing 30.00 in column 2. WH
        // then brings the WH list back.
        run->findChild<QRadioButton*>("VAR")->click();
        EXPECT_EQ(points->topLevelItem(0)->text(0), "VAR");
        EXPECT_EQ(points->topLevelItem(0)->text(2), "30.00");
        run->findChild<QRadioButton*>("WH")->click();
        EXPECT_EQ(points->topLevelItem(0)->text(0), "WH");
        run->findChild<QPushButton*>("OK")->click();
    });
    When("Norvik", [](QWidget* main) { main->findChild<QPushButton*>("Exit")->click(); });
    RunProgram();
    EXPECT_TRUE(steps_.empty());
}

// Every window of the program fits a 1366x768 laptop screen with its title bar
// and a panel: at most 1366x700 of content, however the window is laid out.
TEST_F(Windows, EveryWindowFitsALaptopScreen) {
    OffscreenApplication application;
    // Only the database path and the silent port are set, because the dialogs are opened one by
    // one instead of through the running program.
    Profile().WriteProfileString(keys::kSettings, keys::kDBPath, dbPath.string());
    Profile().WriteProfileString("Ports", "COM1", pty.SlaveName());
    QtUi ui;
    test::NoApp app;
    // One entry per window of the program; each is shown with RunDialog and measured while it is
    // up.
    const auto dialogs = test::EveryDialog(ui, app);
    for (const auto& dialog : dialogs) {
        QSize least;
        QString title;
        // Once the dialog's window is up (a loaded machine takes its time), it is
        // measured, tried and closed.
        QTimer poll;
        int waited = 0;
        // Each tick takes the modal widget or, failing that, the active window. While there is
        // none, 50 ms is added per tick, and up to 10 seconds are waited.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* window = QApplication::activeModalWidget();
            if (window == nullptr) {
                window = QApplication::activeWindow();
            }
            // After 10 seconds without a window, the assertion below reports the dialog's kind.
            // The assertion only leaves this handler, and the poll has already been stopped.
            if (window == nullptr && (waited += 50) < 10000) {
                return;
            }
            poll.stop();
            ASSERT_NE(window, nullptr) << dialog->Kind();
            title = window->windowTitle();
            // The smallest size the window accepts is the larger of its size hint and its set
            // minimum in each direction.
            least = window->minimumSizeHint().expandedTo(window->minimumSize());
            // No text field takes more than its column holds, however much is pasted.
            QApplication::clipboard()->setText(QString(300, 'x'));
            // Every field the user can type into gets 300 pasted characters and must keep at most
            // 255. Its text is then put back.
            for (auto* edit : window->findChildren<QLineEdit*>()) {
                if (edit->isVisible() && edit->isEnabled() && !edit->isReadOnly()) {
                    const QString before = edit->text();
                    edit->selectAll();
                    edit->paste();
                    EXPECT_LE(edit->text().size(), 255)
                        << dialog->Kind() << " " << edit->objectName().toStdString();
                    edit->setText(before);  // the window closes as it opened
                }
            }
            // The main screen closes only through Exit, so that one button is clicked; every other
            // window is simply closed.
            if (auto* exit = window->findChild<QPushButton*>("Exit");
                exit && !title.isEmpty() && title.startsWith("Norvik")) {
                // The main screen's controls explain themselves.
                EXPECT_FALSE(window->findChild<QPushButton*>("Start")->toolTip().isEmpty());
                EXPECT_FALSE(exit->toolTip().isEmpty());
                exit->click();
            } else {
                window->close();
            }
        });
        poll.start(50);
        // RunDialog returns once the poll has closed the window, so the sizes are checked
        // afterwards.
        ui.RunDialog(*dialog);
        poll.stop();
        EXPECT_LE(least.width(), 1366) << dialog->Kind() << " " << title.toStdString();
        // The width limit is 1366 and the height limit 700, which leaves room for the title bar
        // and a panel on a 768-line screen.
        EXPECT_LE(least.height(), 700)
            << dialog->Kind() << " " << least.width() << "x" << least.height();
    }
}

TEST_F(Windows, AnOlderDatabaseAsksBeforeTheLoginAndNoEndsTheProgram) {
    OffscreenApplication application;
    // The database is turned into an older version, so the program asks about updating before
    // anything else.
    test::MakeOldVersion(dbPath, test::OldVersion::V116);
    When("Tarvex", [](QWidget* box) {
        auto* question = dynamic_cast<QMessageBox*>(box);
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), "Would you like to update to version 1.17?");
        // Answering No ends the program before the login window, so no login step is queued.
        question->button(QMessageBox::No)->click();
    });
    RunProgram();
    EXPECT_TRUE(steps_.empty());
    // Nobody logged in.
    EXPECT_EQ(user_, "");
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// Waits on the window's event loop until `ready`, then does `step` once.
void WhenReady(QObject* owner, std::function<bool()> ready, std::function<void()> step) {
    // The timer belongs to `owner`, so it is deleted with the window.
    auto* poll = new QTimer(owner);
    // It polls every 20 ms and stops before running `step`, so the step runs exactly once, on the
    // first tick where `ready` holds.
    QObject::connect(poll, &QTimer::timeout,
                     [poll, ready = std::move(ready), step = std::move(step)] {
                         if (ready()) {
                             poll->stop();
                             step();
                         }
                     });
    poll->start(20);
}

// Through the real window: Cycle, and once the first row has its result and runs
// again, Stop. The run ends at once and the outputs are shown off.
TEST_F(Windows, CycleThenStopThroughTheWindow) {
    OffscreenApplication application;
    // A speedup of 400 and a passing registration give the first row its result quickly.
    ASSERT_TRUE(OnSimulator({"--speedup", "400", "--registration", "100.25"}));
    bool startEnabled = false;
    // These locals are filled in by the window's handlers and checked once RunProgram has
    // returned.
    QString asLeft, outputsDuring, outputsAfter;
    When("Norvik", [&](QWidget* main) {
        auto* results = main->findChild<QTreeWidget*>("results");
        auto* outputs = main->findChild<QLabel*>("outputsOn");
        WhenReady(
            main, [main] { return main->windowTitle().contains("Tarvex 64"); },
            [&, main, results, outputs] {
                main->findChild<QPushButton*>("Cycle")->click();
                WhenReady(
                    main, [results] { return !results->topLevelItem(0)->text(8).isEmpty(); },
                    [&, main, results, outputs] {
                        outputsDuring = outputs->text();
                        main->findChild<QPushButton*>("Stop")->click();
                        // 300 ms after Stop, the Start button, the row and the indicator are read,
                        // and the program is left.
                        QTimer::singleShot(300, main, [&, main, results, outputs] {
                            startEnabled = main->findChild<QPushButton*>("Start")->isEnabled();
                            asLeft = results->topLevelItem(0)->text(8);
                            outputsAfter = outputs->text();
                            main->findChild<QPushButton*>("Exit")->click();
                        });
                    });
            });
    });
    RunProgram();
    EXPECT_TRUE(steps_.empty());
    // Start is enabled again, so the run has ended.
    EXPECT_TRUE(startEnabled);
    // The result the first row had before Stop stays on the screen.
    EXPECT_EQ(asLeft, "100.250");
    EXPECT_EQ(outputsDuring, "OUTPUTS ON");
    EXPECT_EQ(outputsAfter, "Outputs off");
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// Volts On, Off, On through the window: after each press the button, the
// indicator and the test set's outputs say the same; Exit then ends the outputs.
TEST_F(Windows, VoltsOnOffOnLeavesButtonIndicatorAndOutputsAgreeing) {
    OffscreenApplication application;
    // A speedup of 20 keeps each change on the test set slow enough to be seen between presses.
    ASSERT_TRUE(OnSimulator({"--speedup", "20", "--registration", "100.25"}));
    // What the button, the indicator and the test set said after each press.
    std::vector<std::string> seen;
    When("Norvik", [&](QWidget* main) {
        auto* volts = main->findChild<QPushButton*>("Volts On");
        auto* outputs = main->findChild<QLabel*>("outputsOn");
        auto* start = main->findChild<QPushButton*>("Start");
        // A press has settled once Start and the Volts button are enabled again, and the button
        // text and the indicator both show the state asked for. The "&" is the button's shortcut
        // marker.
        const auto settled = [start, volts, outputs](bool on) {
            return start->isEnabled() && volts->isEnabled() &&
                   volts->text() == (on ? "&Volts On" : "&Volts Off") &&
                   outputs->text() == (on ? "OUTPUTS ON" : "Outputs off");
        };
        // The command the press sent reaches the test set a moment later: it is given
        // up to two seconds to say the same as the window.
        const auto note = [&, volts, outputs] {
            // The indicator decides which state the test set should be in.
            const bool on = outputs->text() == "OUTPUTS ON";
            // Starting from the opposite state makes the loop ask the simulator at least once. It
            // then asks up to 100 times, 20 ms apart.
            bool testSetOn = !on;
            for (int i = 0; i < 100 && testSetOn != on; ++i) {
                testSetOn = sim->Status().find("outputs on") != std::string::npos;
                if (testSetOn != on) {
                    QTest::qWait(20);
                }
            }
            // Each entry records the button text, the indicator text and the test set's state,
            // separated by " | ".
            seen.push_back(volts->text().toStdString() + " | " + outputs->text().toStdString() +
                           " | " + (testSetOn ? "on" : "off"));
        };
        // Three presses, chained: On, Off, On. Each press is noted only after it has settled, and
        // Exit follows the third note.
        WhenReady(
            main, [main] { return main->windowTitle().contains("Tarvex 64"); },
            [=, &seen] {
                volts->click();
                WhenReady(
                    main, [=] { return settled(true); },
                    [=, &seen] {
                        note();
                        volts->click();
                        WhenReady(
                            main, [=] { return settled(false); },
                            [=, &seen] {
                                note();
                                volts->click();
                                WhenReady(
                                    main, [=] { return settled(true); },
                                    [=, &seen] {
                                        note();
                                        main->findChild<QPushButton*>("Exit")->click();
                                    });
                            });
                    });
            });
    });
    RunProgram();
    EXPECT_TRUE(steps_.empty());
    // After each press, all three agree on the state that press asked for.
    EXPECT_EQ(seen, (std::vector<std::string>{"&Volts On | OUTPUTS ON | on",
                                              "&Volts Off | Outputs off | off",
                                              "&Volts On | OUTPUTS ON | on"}));
    // Exit switched them off and waited for the test set to say so.
    EXPECT_NE(sim->Status().find("outputs off"), std::string::npos) << sim->Status();
}

}  // namespace
}  // namespace tarvex
