/*
 * Tests the add-user and manage-user logic on table l. It checks the order of the checks and their
 * messages, the stored level and password, and a delete that fails while another connection holds
 * the write lock. sqlite3 is called directly only to take and release that lock.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "AdminTestFixture.h"
#include "admin/CAddUserDlg.h"

namespace tarvex {
namespace {

class Users : public test::AdminTest {};

TEST_F(Users, AddingChecksInOrderAndStoresTheLevel) {
    struct Case {
        const char* name;
        const char* password;
        bool supervisor;
        const char* message;
    };
    // An empty password is reported before an empty name. Names are trimmed and compared without
    // regard to case when checking for duplicates.
    const Case cases[] = {
        {"", "", false, "Please enter a Password"},
        {"", "pw", false, "Please insert a User Name"},
        {"ann", "pw", false, "ann Added"},
        {" ann ", "other", true, "User Already Exist"},  // the trimmed name exists
        {"ANN", "other", true, "User Already Exist"},    // names compare without regard to case
        {"O\"Brien", "p\"w", true, "O\"Brien Added"},
    };
    CAddUserDlg add(ui);
    add.OnInitDialog();
    for (const auto& c : cases) {
        ui.messages.clear();
        add.userName = c.name;
        add.password = c.password;
        add.supervisor = c.supervisor;
        add.OnCreate();
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{c.message}) << c.name;
    }
    // supervisor false is stored as level 1 and true as level 2. The password is stored exactly as
    // typed.
    EXPECT_EQ(Text(R"(SELECT accesslevel FROM l WHERE name = "ann")"), "1");
    EXPECT_EQ(Text(R"(SELECT password FROM l WHERE name = "ann")"), "pw");
    // The quote is doubled inside the SQL literal to match the stored name O"Brien.
    EXPECT_EQ(Text(R"(SELECT accesslevel FROM l WHERE name = "O""Brien")"), "2");
    EXPECT_EQ(Text(R"(SELECT password FROM l WHERE name = "O""Brien")"), "p\"w");
}

TEST_F(Users, ManagingChangesPasswordsAndDeletesAccounts) {
    Run(R"(INSERT INTO l (name,password, accesslevel) VALUES ("ann","old", 2))");
    CManageUserDlg manage(ui);
    manage.OnInitDialog();
    EXPECT_EQ(manage.userNames, std::vector<std::string>{"ann"});

    // Both actions check the user before the password, and Delete needs no password. Update keeps
    // the existing level 2.
    const std::vector<std::tuple<std::string, std::string, bool, std::string>> steps = {
        {"", "new", true, "Please Select a User"},   {"ann", "", true, "Please Select a Password"},
        {"bob", "new", true, "User Does Not Exist"}, {"ann", "new", true, "ann Updated"},
        {"", "", false, "Please Select a User"},     {"bob", "", false, "User Does Not Exist"},
        {"ann", "", false, "ann Deleted"},
    };
    for (const auto& [name, password, update, message] : steps) {
        ui.messages.clear();
        manage.userName = name;
        manage.password = password;
        if (update) {
            manage.OnUpdate();
        } else {
            manage.OnDelete();
        }
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{message}) << name;
        if (message == "ann Updated") {
            EXPECT_EQ(Text(R"(SELECT password FROM l WHERE name = "ann")"), "new");
            EXPECT_EQ(Text(R"(SELECT accesslevel FROM l WHERE name = "ann")"), "2");
        }
    }
    EXPECT_EQ(Text("SELECT COUNT(*) FROM l"), "0");
    // userNames is refreshed after the delete, so it is now empty.
    EXPECT_TRUE(manage.userNames.empty());
}

TEST_F(Users, AFailedDeleteSaysSoAndDeletesNothing) {
    Run(R"(INSERT INTO l (name,password, accesslevel) VALUES ("ann","pw", 1))");
    CManageUserDlg manage(ui);
    manage.OnInitDialog();
    // The lock timeout is a static setting, and it applies to connections opened from now on.
    CDbConnection::SetLockTimeout(std::chrono::milliseconds(20));
    CDbConnection blocker;
    ASSERT_EQ(blocker.Open(dbPath.string(), true), 1);
    // BEGIN IMMEDIATE takes the write lock and holds it until the ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(blocker.SqliteHandle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    manage.OnInitDialog();  // its connection now waits only briefly
    ui.messages.clear();
    manage.userName = "ann";
    manage.OnDelete();
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"ERROR:  Table open by another used already",
                                                    "Error Inserting"}));
    sqlite3_exec(blocker.SqliteHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
    // The default is put back so that later tests do not inherit the 20 ms wait.
    CDbConnection::SetLockTimeout(CDbConnection::kDefaultLockTimeout);
    // The failed delete removed nothing.
    EXPECT_EQ(Text("SELECT COUNT(*) FROM l"), "1");
}

}  // namespace
}  // namespace tarvex
