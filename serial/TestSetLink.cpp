/*
 * Chooses, opens and closes the test set's port on top of any TestSetLink, reading the port number
 * from the database.
 */
#include "serial/TestSetLink.h"

#include <cstdlib>

#include "db/FirstValue.h"
#include "platform/Ui.h"

namespace tarvex {

int ChooseTestSetPort(CDbConnection& db, int calId) {
    const bool multiunit = FirstText(db, "SELECT dorvancode FROM Options") == "multiunit";
    const std::string port =
        multiunit ? FirstText(db, "SELECT comport FROM calh WHERE calid = " + std::to_string(calId))
                  : FirstText(db, "SELECT comPort FROM Options");
    // atoi gives 0 for empty or non-numeric text, and 0 or a negative number falls back to port 1.
    const int number = std::atoi(port.c_str());
    return number > 0 ? number : 1;
}

bool OpenTestSetPort(TestSetLink& link, int port, Ui& ui) {
    if (!link.Open(port)) {
        ui.Show("The requested port is taken.  Please select a new one");
        return false;
    }
    link.Send("0038;");
    link.Send("0014;");
    return true;
}

void CloseTestSetPort(TestSetLink& link) {
    while (!link.Close()) {
    }
}

}  // namespace tarvex
