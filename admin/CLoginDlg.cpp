/*
 * Checks a name and password against the built-in accounts first, then against table l. On success
 * it leaves the trimmed name and its access level in loggedInName and accessLevel; Cancel resets
 * them to nobody.
 */
#include "admin/CLoginDlg.h"

#include "admin/AccessLevel.h"
#include "db/SqlText.h"
#include "db/StationConnection.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

// An account usable without the database, with a fixed access level.
struct BuiltInAccount {
    const char* name;
    const char* password;
    int level;
};

// Accounts that work before any is stored, and without a database.
constexpr BuiltInAccount kBuiltIn[] = {
    {"zup", "tqbnxe", kSupervisor},
    {"orchard", "Wm3zr%", kService},
};

}  // namespace

void CLoginDlg::OnInitDialog() {
    userName.clear();
    ConnectToStation(db_);  // without it the built-in accounts still work
}

bool CLoginDlg::OnOK() {
    // Compared before any trimming, so a built-in name must be typed exactly.
    for (const auto& account : kBuiltIn) {
        if (userName == account.name && password == account.password) {
            loggedInName = account.name;
            accessLevel = account.level;
            return true;
        }
    }
    const std::string name = Trim(userName);
    if (name.empty()) {
        ui_.Show("Please Enter a User Name and Password");
        return false;
    }
    CDbRecordset rs;
    // A missing connection, a failed query and an unknown name all give the same message.
    if (!db_.IsOpen() ||
        db_.OpenQuery(rs, "SELECT password, accesslevel FROM l WHERE name = \"" + SqlText(name) +
                              "\"") != 0 ||
        rs.IsEOF()) {
        ui_.Show("Invalid User Name or Password");
        // On any failure only the name is cleared; the password stays in its field.
        userName.clear();
        return false;
    }
    // The stored password must equal the typed one exactly, including case and blanks.
    if (FieldText(rs.GetFieldValue(0)) != password) {
        ui_.Show("Password Incorrect");
        userName.clear();
        return false;
    }
    loggedInName = name;
    // The level is taken as stored; it is not checked against the known levels.
    accessLevel = static_cast<int>(rs.GetFieldValue(1).AsInteger());
    return true;
}

void CLoginDlg::OnCancel() {
    loggedInName.clear();
    accessLevel = kNoUser;
}

}  // namespace tarvex
