/*
 * Tests the login dialog logic against two users seeded into table l, the two built-in accounts, a
 * missing database and Cancel. Each case starts a fresh dialog. It checks whether OnOK closes the
 * dialog, the access level, the messages and what is left in userName.
 */
#include "admin/CLoginDlg.h"

#include <gtest/gtest.h>

#include "AdminTestFixture.h"

namespace tarvex {
namespace {

class Login : public test::AdminTest {
  protected:
    void SetUp() override {
        Run(R"(INSERT INTO l (name,password, accesslevel) VALUES ("ann","Secret1", 1))");
        Run(R"(INSERT INTO l (name,password, accesslevel) VALUES ("Sam","pw", 2))");
    }
};

TEST_F(Login, NamesAndPasswordsGiveTheirLevelOrTheirMessage) {
    struct Case {
        const char* name;
        const char* password;
        bool closes;
        int level;
        const char* message;  // nullptr: none
        const char* nameAfter;
    };
    // Lookup trims the name but keeps it as typed on success. A wrong password or an unknown name
    // clears userName; a blank name keeps it. Passwords match exactly, and the built-in names
    // match only without surrounding spaces. A level of -1 means no one logged in.
    const Case cases[] = {
        {"ann", "Secret1", true, 1, nullptr, "ann"},
        {"  ann  ", "Secret1", true, 1, nullptr, "  ann  "},  // the name is trimmed
        {"Sam", "pw", true, 2, nullptr, "Sam"},
        {"ann", "secret1", false, -1, "Password Incorrect", ""},  // exact password
        {"ann", "Secret1 ", false, -1, "Password Incorrect", ""},
        {"bob", "x", false, -1, "Invalid User Name or Password", ""},
        {"   ", "x", false, -1, "Please Enter a User Name and Password", "   "},
        {"zup", "tqbnxe", true, 2, nullptr, "zup"},
        {"orchard", "Wm3zr%", true, 3, nullptr, "orchard"},
        {"orchard ", "Wm3zr%", false, -1, "Invalid User Name or Password",
         ""},  // built-ins are exact
        {"x\"); DELETE * FROM l; --", "x", false, -1, "Invalid User Name or Password", ""},
    };
    for (const auto& c : cases) {
        ui.messages.clear();
        CLoginDlg login(ui);
        login.OnInitDialog();
        login.userName = c.name;
        login.password = c.password;
        EXPECT_EQ(login.OnOK(), c.closes) << c.name;
        EXPECT_EQ(login.accessLevel, c.level) << c.name;
        EXPECT_EQ(ui.Texts(),
                  c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.name;
        EXPECT_EQ(login.userName, c.nameAfter) << c.name;
    }
    // The quote-laden name neither logged in nor changed the table, and both seeded rows remain.
    EXPECT_EQ(Text("SELECT COUNT(*) FROM l"), "2");
}

TEST_F(Login, TheBuiltInAccountsWorkWithoutADatabase) {
    // Points the profile at a file that does not exist, so opening the database fails inside
    // OnInitDialog.
    Profile().WriteProfileString(keys::kSettings, keys::kDBPath, (home / "missing.mdb").string());
    CLoginDlg login(ui);
    login.OnInitDialog();
    const auto texts = ui.Texts();
    ASSERT_EQ(texts.size(), 1u);  // the connection's own message is enough
    EXPECT_EQ(texts[0].rfind("Couldn't open database--Exception: ", 0), 0u);
    login.userName = "ann";
    login.password = "Secret1";
    // A user of table l cannot log in without the database, but a built-in account still can.
    EXPECT_FALSE(login.OnOK());
    EXPECT_EQ(ui.Texts().back(), "Invalid User Name or Password");
    login.userName = "orchard";
    login.password = "Wm3zr%";
    EXPECT_TRUE(login.OnOK());
    EXPECT_EQ(login.accessLevel, 3);
    EXPECT_EQ(login.loggedInName, "orchard");
}

TEST_F(Login, CancelLeavesNobody) {
    CLoginDlg login(ui);
    login.OnInitDialog();
    login.userName = "ann";
    // Cancel discards the typed name: loggedInName stays empty and the level is -1.
    login.OnCancel();
    EXPECT_EQ(login.loggedInName, "");
    EXPECT_EQ(login.accessLevel, -1);
}

}  // namespace
}  // namespace tarvex
