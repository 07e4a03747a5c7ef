/*
 * Builds the main test screen's menu as one fixed table. Each entry pairs a top-level menu name
 * and an item caption with the access level it needs and the command it issues. Entries under the
 * same menu name sit together, and the table order is the order the items appear in. In each
 * caption, the letter after "&" is the item's access key, as in Windows menu captions.
 */
#include "testing/MainMenu.h"

namespace tarvex {

const std::vector<MenuItem>& MainMenu() {
    // A function-local static is built on the first call only, and C++11 makes that initialisation
    // thread-safe. Every later call gets the same vector.
    static const std::vector<MenuItem> menu = {
        {"Test Plan", "&New Test Plan", Access::Supervisor, MenuCommand::NewTestPlan},
        {"Test Plan", "New Test Plan &Group", Access::Supervisor, MenuCommand::NewTestPlanGroup},
        {"Edit", "&Meter TestPlan", Access::LoggedIn, MenuCommand::MeterTestPlan},
        {"Edit", "Meter &NamePlate", Access::LoggedIn, MenuCommand::MeterNamePlate},
        {"Edit", "Notes to &Operator", Access::LoggedIn, MenuCommand::NotesToOperator},
        {"Edit", "Test &Limits", Access::Supervisor, MenuCommand::TestLimits},
        {"Edit", "&User Fields", Access::LoggedIn, MenuCommand::UserFields},
        {"Edit", "&Stored Results", Access::LoggedIn, MenuCommand::StoredResults},
        {"Run", "&Jog TestSet", Access::Anyone, MenuCommand::JogTestSet},
        {"Run", "&Reset Testset", Access::Anyone, MenuCommand::ResetTestset},
        {"Run", "&Dead Meter", Access::LoggedIn, MenuCommand::DeadMeter},
        {"Run", "Error &Curve", Access::Anyone, MenuCommand::ErrorCurve},
        {"Settings", "&Clean Stored Results", Access::Supervisor, MenuCommand::CleanStoredResults},
        {"Settings", "&Add Error Code", Access::Supervisor, MenuCommand::AddErrorCode},
        {"Settings", "&Options", Access::Anyone, MenuCommand::Options},
        {"Operator", "L&ogin", Access::Anyone, MenuCommand::Login},
        {"Operator", "&Add User", Access::Supervisor, MenuCommand::AddUser},
        {"Operator", "&Manage Users", Access::Supervisor, MenuCommand::ManageUsers},
        {"Supervisor", "&Edit Form", Access::Supervisor, MenuCommand::EditForm},
        {"Help", "Help &Tarvex", Access::Anyone, MenuCommand::HelpTarvex},
        {"Help", "&About Tarvex", Access::Anyone, MenuCommand::AboutTarvex},
    };
    // The returned reference stays valid for the rest of the program, because the vector is
    // static.
    return menu;
}

}  // namespace tarvex
