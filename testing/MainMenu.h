#pragma once

#include <vector>

namespace tarvex {

enum class MenuCommand {
    NewTestPlan,
    NewTestPlanGroup,
    MeterTestPlan,
    MeterNamePlate,
    NotesToOperator,
    TestLimits,
    UserFields,
    StoredResults,
    JogTestSet,
    ResetTestset,
    DeadMeter,
    ErrorCurve,
    CleanStoredResults,
    AddErrorCode,
    Options,
    Login,
    AddUser,
    ManageUsers,
    EditForm,
    HelpTarvex,
    AboutTarvex,
};

// Who may use a command: anyone, a logged-in user, or a supervisor (level 2 and up).
enum class Access { Anyone, LoggedIn, Supervisor };

struct MenuItem {
    const char* menu;
    const char* item;
    Access access;
    MenuCommand command;
};

// The main test screen's menu, in order.
const std::vector<MenuItem>& MainMenu();

}  // namespace tarvex
