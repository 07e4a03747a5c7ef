#include <gtest/gtest.h>

#include "platform/Profile.h"
#include "testing/CMeterTestDlg.h"
#include "testsupport/LoginSteps.h"
#include "testsupport/ScriptedUi.h"
#include "testsupport/StationDb.h"

namespace tarvex {
namespace {

struct RecordedApp : AppCommands {
    void ShowHelp() override { calls.push_back("help"); }
    void ShowAbout() override { calls.push_back("about"); }
    std::vector<std::string> calls;
};

class MainScreen : public test::StationDbTest {
  protected:
    MainScreen() { Profile().WriteProfileString("Settings", "DBPath", dbPath.string()); }

    // Each dialog a command opens is closed at once, as Cancel would.
    void CloseEveryDialog(int count) {
        for (int i = 0; i < count; ++i) {
            ui.dialogs.push_back([](DialogLogic&) { return false; });
        }
    }

    void LogInWith(const std::string& name, const std::string& password) {
        ui.dialogs.push_back(test::LogInStep(name, password));
    }

    test::ScriptedUi ui;
    RecordedApp app;
};

TEST_F(MainScreen, EachCommandChecksItsAccessRuleFirst) {
    struct Expectation {
        int level;
        const char* supervisorAnswer;  // nullptr: allowed
        const char* loggedInAnswer;
    };
    const Expectation levels[] = {
        {-1, "Supervisor Access Needed", "Please log in"},
        {1, "Supervisor Access Needed", nullptr},
        {2, nullptr, nullptr},
        {3, nullptr, nullptr},
    };
    for (const auto& expectation : levels) {
        CMeterTestDlg screen(ui, app, "ann", expectation.level);
        screen.OnInitDialog();
        for (const auto& item : MainMenu()) {
            if (item.command == MenuCommand::Login) {
                continue;  // it replaces the user; tried below
            }
            ui.messages.clear();
            ui.opened.clear();
            CloseEveryDialog(1);
            screen.OnMenuCommand(item.command);
            const char* refusal = item.access == Access::Supervisor ? expectation.supervisorAnswer
                                  : item.access == Access::LoggedIn ? expectation.loggedInAnswer
                                                                    : nullptr;
            if (refusal) {
                EXPECT_EQ(ui.Texts(), std::vector<std::string>{refusal}) << item.item;
                EXPECT_TRUE(ui.opened.empty()) << item.item;
            } else {
                const bool opensDialog = item.command == MenuCommand::Options ||
                                         item.command == MenuCommand::AddUser ||
                                         item.command == MenuCommand::ManageUsers;
                EXPECT_EQ(ui.opened.size(), opensDialog ? 1u : 0u) << item.item;
                // Only the dialogs a command opened may have spoken.
                if (!opensDialog) {
                    EXPECT_TRUE(ui.messages.empty()) << item.item;
                }
            }
            ui.dialogs.clear();
        }
    }
}

TEST_F(MainScreen, CommandsOpenTheirDialogs) {
    CMeterTestDlg screen(ui, app, "zup", 2);
    screen.OnInitDialog();
    CloseEveryDialog(3);
    screen.OnMenuCommand(MenuCommand::Options);
    screen.OnMenuCommand(MenuCommand::AddUser);
    screen.OnMenuCommand(MenuCommand::ManageUsers);
    screen.OnMenuCommand(MenuCommand::HelpTarvex);
    screen.OnMenuCommand(MenuCommand::AboutTarvex);
    EXPECT_EQ(ui.opened, (std::vector<std::string>{"Test Options", "Add User", "Manage User"}));
    EXPECT_EQ(app.calls, (std::vector<std::string>{"help", "about"}));
}

TEST_F(MainScreen, LoggingInAgainReplacesTheUserAndTheControlsFollow) {
    CMeterTestDlg screen(ui, app, "ann", 1);
    screen.OnInitDialog();
    EXPECT_TRUE(screen.testControlsEnabled);
    EXPECT_FALSE(screen.percentErrorEnabled);

    LogInWith(" zup ", "tqbnxe");
    screen.OnMenuCommand(MenuCommand::Login);
    EXPECT_EQ(ui.opened, std::vector<std::string>{"Login"});
    EXPECT_EQ(screen.AccessLevel(), -1);  // the built-in names are exact: " zup " is not one
    EXPECT_EQ(ui.Texts().back(), "Not a valid user.  Please log in");
    EXPECT_FALSE(screen.testControlsEnabled);
    EXPECT_FALSE(screen.stopEnabled);
    EXPECT_FALSE(screen.percentErrorEnabled);
    EXPECT_TRUE(screen.exitEnabled);

    LogInWith("zup", "tqbnxe");
    screen.OnMenuCommand(MenuCommand::Login);
    EXPECT_EQ(screen.UserName(), "zup");
    EXPECT_EQ(screen.AccessLevel(), 2);
    EXPECT_TRUE(screen.testControlsEnabled);
    EXPECT_TRUE(screen.stopEnabled);
    EXPECT_TRUE(screen.percentErrorEnabled);
}

}  // namespace
}  // namespace tarvex
