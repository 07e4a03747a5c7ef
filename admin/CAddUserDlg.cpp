/*
 * Keeps the operator accounts in table l. CAddUserDlg adds an account, and CManageUserDlg lists
 * the accounts, changes a password or deletes an account. Both connect in OnInitDialog, then run
 * each action as one SQL statement on their own connection. Before that statement they use the
 * shared Exists query to check that the name is present, or, when adding, that it is not. Each
 * action reports its outcome with a message and leaves the dialog open.
 */
#include "admin/CAddUserDlg.h"

#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

// True only when the query ran and found at least one row with that exact name. A failed query
// counts as no such user, so adding goes on to the INSERT.
bool Exists(CDbConnection& db, const std::string& name) {
    CDbRecordset rs;
    return db.OpenQuery(rs, "SELECT * FROM l WHERE name = \"" + SqlText(name) + "\"") == 0 &&
           !rs.IsEOF();
}

}  // namespace

void CAddUserDlg::OnInitDialog() {
    ConnectToStation(db_);
}

void CAddUserDlg::OnCreate() {
    // The login trims the name it is given, so an account is made under the
    // trimmed name: one with blanks around it could never log in.
    const std::string name = Trim(userName);
    // The checks run in this order, so an empty password is reported even when the name is empty
    // too.
    if (password.empty()) {
        ui_.Show("Please enter a Password");
        return;
    }
    if (name.empty()) {
        ui_.Show("Please insert a User Name");
        return;
    }
    if (Exists(db_, name)) {
        ui_.Show("User Already Exist");
        return;
    }
    // The level stored is 2 for a supervisor and 1 otherwise, the values of kSupervisor and
    // kOperator that the login reads back.
    if (db_.Execute("INSERT INTO l (name,password, accesslevel) VALUES (\"" + SqlText(name) +
                    "\",\"" + SqlText(password) + "\", " + (supervisor ? "2" : "1") + ")") != 0) {
        ui_.Show("Error Inserting");
        return;
    }
    ui_.Show(name + " Added");
}

void CManageUserDlg::OnInitDialog() {
    if (ConnectToStation(db_)) {
        FillNames();
    }
}

// Rebuilt from scratch on each call; if the query fails, the list stays empty.
void CManageUserDlg::FillNames() {
    userNames.clear();
    CDbRecordset rs;
    if (db_.OpenQuery(rs, "SELECT Name FROM l") == 0) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            userNames.push_back(FieldText(rs.GetFieldValue(0)));
        }
    }
}

bool CManageUserDlg::UserExists(const std::string& name) {
    return Exists(db_, name);
}

// The name is used as held, untrimmed, since it is meant to come from the list FillNames built.
void CManageUserDlg::OnUpdate() {
    if (userName.empty()) {
        ui_.Show("Please Select a User");
        return;
    }
    if (password.empty()) {
        ui_.Show("Please Select a Password");
        return;
    }
    if (!UserExists(userName)) {
        ui_.Show("User Does Not Exist");
        return;
    }
    if (db_.Execute("UPDATE l SET password = \"" + SqlText(password) + "\" WHERE name = \"" +
                    SqlText(userName) + "\"") != 0) {
        ui_.Show("Error Inserting");
        return;
    }
    ui_.Show(userName + " Updated");
}

void CManageUserDlg::OnDelete() {
    if (userName.empty()) {
        ui_.Show("Please Select a User");
        return;
    }
    if (!UserExists(userName)) {
        ui_.Show("User Does Not Exist");
        return;
    }
    if (db_.Execute("DELETE * FROM l WHERE name = \"" + SqlText(userName) + "\"") != 0) {
        ui_.Show("Error Inserting");
        return;
    }
    ui_.Show(userName + " Deleted");
    // Refilled so the deleted name leaves the list; an update changes no name, so it needs no
    // refill.
    FillNames();
}

}  // namespace tarvex
